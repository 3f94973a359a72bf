#pragma once

#include <QString>
#include <QStringList>

namespace Zavo {

// Fire-and-forget hand-overs to the operating system.
class Shell
{
public:
    enum class WindowState
    {
        Normal,
        NormalNoFocus,
        MinimizedFocus
    };

    // Opens a web address with the default handler. Nothing comes back.
    static void openAddress(const QString& address);

    // Starts a program of the program folder by its bare file name (".exe" is added on Windows),
    // without arguments and without waiting. False when the program could not be started.
    static bool startProgram(const QString& bareName, WindowState state = WindowState::Normal);
    // The file startProgram would start; empty for a name that is not a plain file name.
    static QString programFile(const QString& bareName);

    // Starts the executable file at an absolute path, in its own folder, without arguments and
    // without waiting (the installer the updater has checked). False when it could not be started.
    static bool startFile(const QString& path, WindowState state = WindowState::Normal);

    // Starts a command found on the system's search path (the calculator), without waiting.
    static bool startCommand(const QString& command);

    // Tests replace the real shell: every call is recorded and starts report this result.
    struct Recorder
    {
        QStringList opened;
        QStringList started;
        bool startSucceeds = true;
    };
    static void setRecorder(Recorder* recorder);
};

} // namespace Zavo
