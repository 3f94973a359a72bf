#include "SessionEnd.h"

#include "Dialogs.h"
#include "Frm1.h"
#include "FrmTest.h"
#include "ProgramFolder.h"
#include "Version.h"

#include <QApplication>
#include <QFile>
#include <QSaveFile>
#include <QSessionManager>
#include <QSocketNotifier>

#include <csignal>

#include <sys/socket.h>
#include <unistd.h>

namespace Zavo {

namespace {

int signalPipe[2] = {-1, -1};
bool endAsked = false;

void onSignal(int)
{
    // Only what a signal handler may do: the event loop reads the byte and ends the program.
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[0], &byte, 1);
}

void endForTheDesktop()
{
    SessionEnd::noteUnsavedWork();
    // Every event loop ends, an open dialog's too; the start-up code then closes the data. A loop
    // that had not begun yet (a message shown at the start was open) is not begun.
    endAsked = true;
    QCoreApplication::exit(0);
}

} // namespace

void SessionEnd::watch(QApplication& app)
{
    // Once for the program.
    if (signalPipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
        char byte = 0;
        [[maybe_unused]] const ssize_t read = ::read(signalPipe[1], &byte, 1);
        endForTheDesktop();
    });
    struct sigaction action = {};
    action.sa_handler = &onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGHUP, SIGINT})
        sigaction(signal, &action, nullptr);

    // The session manager asks before it ends the session: unsaved work is named, and the user may
    // keep the session going to save it.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &app, [](QSessionManager& manager) {
        const QStringList work = unsavedWork();
        if (work.isEmpty())
            return;
        if (manager.allowsInteraction()) {
            const bool close = Dialogs::ask(
                QApplication::activeWindow(),
                unsavedSentence(work) + QStringLiteral("\nبرنامه با این حال بسته شود؟"), programTitle());
            manager.release();
            if (!close)
                manager.cancel();
            return;
        }
        noteUnsavedWork();
    });
}

bool SessionEnd::ending()
{
    return endAsked;
}

QStringList SessionEnd::unsavedWork()
{
    QStringList work;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible())
            continue;
        if (auto* main = qobject_cast<Frm1*>(window))
            work += main->unsavedWork();
        else if (auto* questionnaire = qobject_cast<FrmTest*>(window))
            work += questionnaire->unsavedWork();
    }
    work.removeDuplicates();
    return work;
}

QString SessionEnd::notePath()
{
    return dataFolder() + QStringLiteral("/Zavo.unsaved");
}

QString SessionEnd::unsavedSentence(const QStringList& work)
{
    return QStringLiteral("این کارها ذخیره نشده بود:\n• ") + work.join(QStringLiteral("\n• "));
}

void SessionEnd::noteUnsavedWork()
{
    const QStringList work = unsavedWork();
    if (work.isEmpty())
        return;
    // Only which kind of work it was: no name, code or answer of a subject.
    QSaveFile note(notePath());
    if (note.open(QIODevice::WriteOnly))
        note.write(work.join(u'\n').toUtf8());
    note.commit();
}

void SessionEnd::tellUnsavedWorkOfLastSession()
{
    QFile note(notePath());
    if (!note.open(QIODevice::ReadOnly))
        return;
    const QStringList work = QString::fromUtf8(note.readAll()).split(u'\n', Qt::SkipEmptyParts);
    note.close();
    note.remove();
    if (work.isEmpty())
        return;
    Dialogs::information(
        QApplication::activeWindow(),
        QStringLiteral("برنامه بار گذشته با خاموش شدن رایانه یا خروج از حساب کاربری بسته شد.\n") +
            unsavedSentence(work) + QStringLiteral("\nآن‌ها را دوباره وارد کنید."),
        programTitle());
}

} // namespace Zavo
