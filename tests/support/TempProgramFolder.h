#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace Zavo {

// A fresh folder for one test, standing for both the program folder and the data folder while the
// object lives (as the build folder does): ZAVO_HOME points at it, and so does programFolder().
class TempProgramFolder
{
public:
    TempProgramFolder();
    ~TempProgramFolder();
    TempProgramFolder(const TempProgramFolder&) = delete;
    TempProgramFolder& operator=(const TempProgramFolder&) = delete;

    QString path() const { return m_dir.path(); }
    QString filePath(const QString& relative) const { return m_dir.filePath(relative); }
    // Writes bytes to a file of the folder, making its sub-folder.
    void write(const QString& relative, const QByteArray& bytes) const;
    QByteArray read(const QString& relative) const;
    // Creates and opens the three data files.
    bool openData() const;

private:
    QTemporaryDir m_dir;
    QByteArray m_previousHome;
};

} // namespace Zavo
