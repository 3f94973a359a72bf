#include "ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>

namespace Zavo {

QString programFolder()
{
    const QString home = qEnvironmentVariable("ZAVO_HOME");
    if (!home.isEmpty())
        return QDir(home).absolutePath();
    return QCoreApplication::applicationDirPath();
}

QString programPath(const QString& relative)
{
    return QDir(programFolder()).filePath(relative);
}

} // namespace Zavo
