/*
 * Decides where program files, data files and machine-wide settings lie. The folder of the running
 * program and its marker file are the starting facts; dataFolder() gathers them with the
 * environment and leaves the choice to chooseDataFolder(), which touches no disk. Nothing is
 * cached, so a changed override or variable counts from the next call.
 */
#include "ProgramFolder.h"

#include "PrivateFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace Zavo {

namespace {

// Returned by reference so that the setter below can assign to it; the empty string means no
// override.
QString& programFolderOverride()
{
    static QString folder;
    return folder;
}

QString& systemSettingsOverride()
{
    static QString folder;
    return folder;
}

} // namespace

QString programFolder()
{
    if (!programFolderOverride().isEmpty())
        return programFolderOverride();
    return QCoreApplication::applicationDirPath();
}

QString programFilePath(const QString& relative)
{
    return QDir(programFolder()).filePath(relative);
}

QString systemInstallMarker()
{
    return QStringLiteral("installed-system-wide");
}

bool installedForSystem()
{
    return QFileInfo::exists(QDir(programFolder()).filePath(systemInstallMarker()));
}

QString machineSettingsFolder()
{
    // Without the marker the settings override has no effect.
    if (!installedForSystem())
        return programFolder();
    if (!systemSettingsOverride().isEmpty())
        return systemSettingsOverride();
    return QStringLiteral(ZAVO_SYSTEM_SETTINGS_DIR);
}

void setSystemSettingsFolderOverride(const QString& folder)
{
    systemSettingsOverride() = folder;
}

QString chooseDataFolder(const DataFolderFacts& facts)
{
    // A relative ZAVO_HOME is resolved against the current directory, and it wins even over the
    // system marker.
    if (!facts.zavoHome.isEmpty())
        return QDir(facts.zavoHome).absolutePath();
    if (facts.programFolderWritable && !facts.installedForSystem)
        return facts.programFolder;
    return facts.userFolder;
}

QString dataFolder()
{
    // Whatever is written into the data folder is its user's alone.
    keepNewFilesPrivate();
    DataFolderFacts facts;
    facts.zavoHome = qEnvironmentVariable("ZAVO_HOME");
    facts.programFolder = programFolder();
    const QFileInfo folderInfo(facts.programFolder);
    facts.programFolderWritable = folderInfo.isDir() && folderInfo.isWritable();
    facts.installedForSystem = installedForSystem();
    // Every program of ours shares the one folder, whatever name the running program carries.
    facts.userFolder = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                           .filePath(QStringLiteral("Zavo"));
    const QString folder = chooseDataFolder(facts);
    // Of the possible choices, the user's folder is the one created here; a ZAVO_HOME that names
    // some other missing folder stays missing.
    if (folder == facts.userFolder)
        QDir().mkpath(folder);
    return folder;
}

QString dataFilePath(const QString& relative)
{
    return QDir(dataFolder()).filePath(relative);
}

void setProgramFolderOverride(const QString& folder)
{
    programFolderOverride() = folder;
}

} // namespace Zavo
