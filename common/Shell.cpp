/*
 * Hands addresses, program files and commands to the operating system and does not wait for what
 * it starts. While a recorder is set, the open and start calls note their argument there and
 * return before they reach the system. Names and paths are checked ahead of that point, so a
 * refused one is not recorded.
 */
#include "Shell.h"

#include "PrivateFiles.h"
#include "ProgramFolder.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QUrl>

namespace Zavo {

namespace {
// Not owned: whoever sets it keeps it alive until setRecorder(nullptr) brings the real calls back.
Shell::Recorder* recorder = nullptr;
}

void Shell::setRecorder(Recorder* r)
{
    recorder = r;
}

void Shell::openAddress(const QString& address)
{
    if (recorder) {
        recorder->opened.append(address);
        return;
    }
    QDesktopServices::openUrl(QUrl(address, QUrl::StrictMode));
}

QString Shell::programFile(const QString& bareName)
{
    // Only a plain file name: never a path that could lead out of the program folder.
    if (bareName.isEmpty() || bareName.contains(u'/') || bareName.contains(u'\\') ||
        bareName.startsWith(u'.'))
        return {};
#ifdef Q_OS_WIN
    const QString name = bareName + QStringLiteral(".exe");
#else
    const QString& name = bareName;
#endif
    return programFilePath(name);
}

bool Shell::startProgram(const QString& bareName, WindowState)
{
    const QString file = programFile(bareName);
    if (file.isEmpty())
        return false;
    // Asked before the file itself is looked at, so a recorded start needs no such program on
    // disk.
    if (recorder) {
        recorder->started.append(bareName);
        return recorder->startSucceeds;
    }
    const QFileInfo info(file);
    if (!info.isFile() || !info.isExecutable())
        return false;
    // The window state is the started program's own affair on this platform.
    const SessionMaskForChildren sessionMask;
    return QProcess::startDetached(file, {}, programFolder());
}

bool Shell::startFile(const QString& path, WindowState)
{
    const QFileInfo info(path);
    // A relative path would depend on the current folder of this process.
    if (path.isEmpty() || !info.isAbsolute())
        return false;
    if (recorder) {
        recorder->started.append(path);
        return recorder->startSucceeds;
    }
    if (!info.isFile() || !info.isExecutable())
        return false;
    const SessionMaskForChildren sessionMask;
    return QProcess::startDetached(path, {}, info.absolutePath());
}

bool Shell::startCommand(const QString& command)
{
    if (recorder) {
        recorder->started.append(command);
        return recorder->startSucceeds;
    }
    if (command.isEmpty())
        return false;
    const SessionMaskForChildren sessionMask;
    // With a separate, empty argument list the command is taken whole as a program name and is not
    // split at spaces.
    return QProcess::startDetached(command, {});
}

} // namespace Zavo
