#include "Startup.h"

#include "DataFiles.h"
#include "Dialogs.h"
#include "Fonts.h"
#include "Navigation.h"
#include "Version.h"

#include <QApplication>

namespace Zavo {

int runClinicProgram(QApplication& app)
{
    prepareApplication(app);
    QString message;
    QStringList notices;
    if (!DataFiles::openAll(&message, &notices)) {
        Dialogs::error(nullptr, message, programTitle());
        DataFiles::closeAll();
        return 1;
    }
    // A damaged flag or logo file is said once; the clinic's work goes on without it.
    for (const QString& notice : std::as_const(notices))
        Dialogs::warning(nullptr, notice, programTitle());
    int code = 0;
    showMainWindow();
    code = app.exec();
    DataFiles::closeAll();
    return code;
}

} // namespace Zavo
