#pragma once

class QCoreApplication;
class QString;

namespace Zavo {

// Qt's own Persian texts for the standard buttons, file choosers and input boxes, with our own
// Persian for the few standard buttons that translation leaves in English.
void installPersianTranslations(QCoreApplication& app);

// The text a standard button shows once the translations are in place (used by tests too).
QString standardButtonText(const char* sourceText);

} // namespace Zavo
