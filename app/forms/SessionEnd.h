#pragma once

#include <QStringList>

class QApplication;

namespace Zavo {

// The desktop ending the program (SIGTERM at a shut-down, SIGHUP, SIGINT, the session manager's
// quit) closes it as its own exit does: the event loop stops and the start-up code closes the
// data files, so that the next start is an ordinary one. What was typed and not saved is not lost
// without a word: the session manager, when it lets the program ask, asks whether to close anyway
// (and the session goes on when the user says no); otherwise it is noted in the data folder and
// said at the next start.
class SessionEnd
{
public:
    // Takes the signals and the session manager's requests for the application.
    static void watch(QApplication& app);
    // Whether the desktop has asked the program to end.
    static bool ending();
    // What the open windows hold that is typed and not saved, a caption each.
    static QStringList unsavedWork();
    // Notes the unsaved work for the next start (nothing when there is none).
    static void noteUnsavedWork();
    // Says, once, what the last session's end left unsaved.
    static void tellUnsavedWorkOfLastSession();
    // The sentence that names the work left unsaved.
    static QString unsavedSentence(const QStringList& work);
    // The file the note is kept in.
    static QString notePath();
};

} // namespace Zavo
