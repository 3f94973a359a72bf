#include "SkinLabel.h"

#include <QLabel>
#include <QStyle>

namespace Zavo {

namespace {
constexpr char skinnedProperty[] = "skinned";
}

void markSkinned(QLabel* label)
{
    if (!label)
        return;
    label->setProperty(skinnedProperty, true);
    // A style sheet that is already in place must see the new property.
    label->style()->unpolish(label);
    label->style()->polish(label);
    label->update();
}

QLabel* makeSkinLabel(QWidget* parent, const QString& name, const QString& caption)
{
    auto* label = new QLabel(caption, parent);
    label->setObjectName(name);
    markSkinned(label);
    return label;
}

} // namespace Zavo
