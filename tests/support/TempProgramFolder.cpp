#include "TempProgramFolder.h"

#include "DataFiles.h"
#include "ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace Zavo {

TempProgramFolder::TempProgramFolder() : m_previousHome(qgetenv("ZAVO_HOME"))
{
    qputenv("ZAVO_HOME", m_dir.path().toLocal8Bit());
    setProgramFolderOverride(m_dir.path());
}

TempProgramFolder::~TempProgramFolder()
{
    DataFiles::closeAll();
    setProgramFolderOverride({});
    if (m_previousHome.isEmpty())
        qunsetenv("ZAVO_HOME");
    else
        qputenv("ZAVO_HOME", m_previousHome);
}

void TempProgramFolder::write(const QString& relative, const QByteArray& bytes) const
{
    const QString target = filePath(relative);
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile file(target);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

QByteArray TempProgramFolder::read(const QString& relative) const
{
    QFile file(filePath(relative));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool TempProgramFolder::openData() const
{
    return DataFiles::openAll(nullptr);
}

} // namespace Zavo
