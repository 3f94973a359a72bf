#pragma once

#include <QString>

namespace Zavo {

// Program files (the programs themselves, the skin files) always lie in the folder of the running
// program. Data files (the three databases, zavo.ini, Back, the updater's downloads) lie in the data
// folder: ZAVO_HOME when set, else the program folder when this user may write it, else the
// user's own data folder. An installed copy marks its program folder as belonging to the system:
// its data always goes to the user's folder, even for a user who could write the program folder.

// The folder of the running program.
QString programFolder();
// A program file (skin file, one of our programs); relative parts use '/'.
QString programFilePath(const QString& relative);

// The folder that holds the data files; a user folder is created when it is chosen.
QString dataFolder();
// A data file; relative parts use '/'.
QString dataFilePath(const QString& relative);

// The name of the file that marks a program folder as installed for the whole system.
QString systemInstallMarker();
// Whether the running program's folder carries that marker (the installed package).
bool installedForSystem();

// The folder of the machine-wide settings, read by every user of the computer before the data
// folder's own: /etc/zavo for the installed package, the program folder for a portable copy.
QString machineSettingsFolder();
// Tests only: puts another folder in place of /etc/zavo; an empty path restores it.
void setSystemSettingsFolderOverride(const QString& folder);

// What decides the data folder, gathered so that the rule can be checked on its own.
struct DataFolderFacts
{
    QString zavoHome; // the ZAVO_HOME variable, empty when unset
    QString programFolder;
    bool programFolderWritable = false;
    bool installedForSystem = false; // the marker file lies in the program folder
    QString userFolder;              // the user's own data folder
};
QString chooseDataFolder(const DataFolderFacts& facts);

// Tests only: points programFolder() at another folder; an empty path restores the real one.
void setProgramFolderOverride(const QString& folder);

} // namespace Zavo
