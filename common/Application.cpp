#include "Application.h"

#include "Fonts.h"
#include "Translations.h"
#include "Version.h"

#include <QApplication>

namespace Zavo {

void prepareApplication(QApplication& app)
{
    QApplication::setApplicationName(programTitle());
    QApplication::setLayoutDirection(Qt::RightToLeft);
    registerFontSubstitutions();
    installPersianTranslations(app);
    app.setQuitOnLastWindowClosed(true);
}

} // namespace Zavo
