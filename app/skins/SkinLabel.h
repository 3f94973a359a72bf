#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace Zavo {

// Skinned labels (named "SkinLabel…"/"SkinLbl…") draw their captions in the look of the applied
// skin: every skin file styles QLabel[skinned="true"]. Marking works before or after a skin has
// been applied.
void markSkinned(QLabel* label);

// A skinned label with its objectName and caption.
QLabel* makeSkinLabel(QWidget* parent, const QString& name, const QString& caption = {});

} // namespace Zavo
