#pragma once

class QCoreApplication;

namespace Zavo {

// Qt's own Persian texts for the standard buttons, file choosers and input boxes, with our own
// Persian for the few standard buttons that translation leaves in English.
void installPersianTranslations(QCoreApplication& app);

} // namespace Zavo
