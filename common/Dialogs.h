#pragma once

#include <QDate>
#include <QList>
#include <QMessageBox>
#include <QString>
#include <QVariant>

class QWidget;

namespace Zavo {

// Every modal interaction of the programs: notices, questions, warnings, the input box and the
// file choosers. Tests switch on the script, which records each dialog and answers it at once.
class Dialogs
{
public:
    // Plain OK box titled "پيام" without an icon that closes itself after delayMs exactly as if
    // OK were pressed. Only the box opened here is closed; if the user closed it first, the
    // pending close does nothing.
    static void notice(QWidget* owner, const QString& text, int delayMs = 1000);

    // Yes/No question; true for Yes. An empty title means the program title.
    static bool ask(QWidget* owner, const QString& text, const QString& title = {},
                    QMessageBox::Icon icon = QMessageBox::Question,
                    QMessageBox::StandardButton defaultButton = QMessageBox::Yes);

    // Yes/No/Cancel question with the question icon: the button pressed; Escape or the close box
    // is Cancel. While scripted, an empty queue answers Cancel, so nothing is lost by accident.
    static QMessageBox::StandardButton askYesNoCancel(QWidget* owner, const QString& text,
                                                      const QString& title = {});

    // A failure that may pass (a server not reached): "تلاش دوباره" or "بستن"; true to try again.
    // While scripted: recorded as a question and answered from the queue (empty: close).
    static bool retryOrClose(QWidget* owner, const QString& text, const QString& title = {});

    // Boxes with an icon and OK that wait for the user. An empty title means the program title.
    static void warning(QWidget* owner, const QString& text, const QString& title = {});
    static void error(QWidget* owner, const QString& text, const QString& title = QStringLiteral("Error"));
    static void information(QWidget* owner, const QString& text, const QString& title = {});
    // A box with OK only and no icon that waits for the user. An empty title means the program title.
    static void plain(QWidget* owner, const QString& text, const QString& title = {});

    // The input box: the typed text, or the empty text when cancelled.
    static QString input(QWidget* owner, const QString& prompt, const QString& title = {},
                         const QString& initial = {});
    // An input box for free text (a note): every character kept as typed, digits of any script
    // included.
    static QString textInput(QWidget* owner, const QString& prompt, const QString& title = {},
                             const QString& initial = {});

    // The input box for a passphrase: what is typed is shown as dots and taken as typed.
    static QString password(QWidget* owner, const QString& prompt, const QString& title = {});

    // File choosers: the chosen path, or the empty text when cancelled. A suggested name may carry
    // isolate marks for display; the returned path never does. Paths inside the chooser read
    // left to right.
    static QString openFileName(QWidget* owner, const QString& caption, const QString& folder,
                                const QString& filter);
    // Choosers of one kind ("backup", "pdf", ...) open in the folder where the last file of that
    // kind was chosen, while it exists, else in firstFolder. The folder is remembered in the data
    // folder's choosers.ini.
    static QString openFileName(QWidget* owner, const QString& caption, const QString& kind,
                                const QString& firstFolder, const QString& filter);
    static QString saveFileName(QWidget* owner, const QString& caption, const QString& kind,
                                const QString& firstFolder, const QString& fileName, const QString& filter);
    // A folder chooser of one kind: the chosen folder, or the empty text when cancelled. It opens,
    // and remembers, as the file choosers of a kind do. Scripted, it is recorded as an OpenFile.
    static QString folderName(QWidget* owner, const QString& caption, const QString& kind,
                              const QString& firstFolder);
    // The folder a chooser of the kind opens in.
    static QString startFolder(const QString& kind, const QString& firstFolder);
    // The user's documents folder as the desktop names it, or the home folder when it has none.
    static QString documentsFolder();
    // The calendar the choosers show a file's day of change in: the program's own, set at its
    // start (a day as "1403/01/05"); until then the day is shown as "2024/03/24". The choosers
    // show the day and the size in Persian digits.
    using DayText = QString (*)(const QDate& day);
    static void setDayText(DayText text);

    // ---- test seam ----
    enum class Kind
    {
        Notice,
        Question,
        Warning,
        Error,
        Information,
        Input,
        OpenFile,
        SaveFile,
        Plain,
        Choice,
        Password
    };
    struct Shown
    {
        Kind kind;
        QString title;
        QString text;
        int delayMs = 0;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        // The button Enter presses in a question.
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    };
    // While scripted, no dialog is shown: each is recorded, then answered from the queue
    // (true/false for questions, a text for the input box and choosers); an empty queue
    // answers No, or the empty text.
    static void setScripted(bool on);
    static bool scripted();
    static void queueAnswer(const QVariant& answer);
    static const QList<Shown>& shown();
    static QList<Shown> takeShown();
    static void resetScript();

private:
    static void message(QWidget* owner, Kind kind, QMessageBox::Icon icon, const QString& text,
                        const QString& title);
};

} // namespace Zavo
