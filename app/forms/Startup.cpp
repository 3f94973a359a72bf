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
    if (!DataFiles::openAll(&message)) {
        Dialogs::error(nullptr, message, programTitle());
        DataFiles::closeAll();
        return 1;
    }
    int code = 0;
    showMainWindow();
    code = app.exec();
    DataFiles::closeAll();
    return code;
}

} // namespace Zavo
