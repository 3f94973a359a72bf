// The tablet server of the clinic program on a data folder of the test's own (ZAVO_HOME), driven
// through its standard input one command a line; each answer is one line of JSON on its output.
// The browser tests start it, pair real pages with it and kill it when they need a crash.
#include "AuditTrail.h"
#include "Clock.h"
#include "DataFiles.h"
#include "ScoreHistory.h"
#include "Subjects.h"
#include "TabletPage.h"
#include "TabletSessions.h"
#include "TabletSubmit.h"
#include "View.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

using namespace Zavo;

namespace {

// Compact JSON holds no raw newline, so the reader can take each line as one whole answer. The
// flush is needed because output to a pipe is buffered: without it the reader would wait for an
// answer that is still held here.
void say(const QJsonObject& object)
{
    const QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
    fwrite(line.constData(), 1, size_t(line.size()), stdout);
    fflush(stdout);
}

// The browser tests read these words, so a changed one must be changed there too. The switch has
// no default, which lets the compiler warn here when a state is added.
const char* stateName(TabletSessions::State state)
{
    switch (state) {
    case TabletSessions::State::Waiting:
        return "waiting";
    case TabletSessions::State::Expired:
        return "expired";
    case TabletSessions::State::Connected:
        return "connected";
    case TabletSessions::State::Answering:
        return "answering";
    case TabletSessions::State::Reviewing:
        return "reviewing";
    case TabletSessions::State::Submitted:
        return "submitted";
    case TabletSessions::State::Closed:
        return "closed";
    }
    return "";
}

// Reads what was saved for a subject from the score history, the Answer table and the audit trail,
// and not from the sessions, so it also tells what a host that was killed and started again finds.
QJsonObject stored(const QString& code)
{
    QJsonObject result;
    bool ok = false;
    const QList<ScoreHistory::Entry> entries = ScoreHistory::entries(code, &ok);
    QJsonArray administrations;
    for (const ScoreHistory::Entry& entry : entries)
        administrations.append(QJsonArray::fromStringList(entry.answers));
    result.insert(QStringLiteral("administrations"), administrations);
    View answers(DataFile::Main, QStringLiteral("Answer"));
    answers.open();
    QJsonArray row;
    // Without an Answer row the array stays empty; with one it has 13 texts, even when the subject
    // has answered nothing.
    if (answers.narrow(QStringLiteral("Code"), code) && answers.hasCurrent()) {
        for (int item = 1; item <= 13; ++item)
            row.append(answers.text(QString::number(item)));
    }
    result.insert(QStringLiteral("answers"), row);
    QList<AuditTrail::Entry> trail;
    AuditTrail::Filter filter;
    filter.code = code;
    AuditTrail::page(filter, 0, 100, &trail);
    QJsonArray audit;
    // The details are parsed so that they go out as a nested object; text that is not a JSON
    // object becomes an empty one.
    for (const AuditTrail::Entry& entry : trail)
        audit.append(QJsonObject{
            {QStringLiteral("action"), entry.action},
            {QStringLiteral("details"), QJsonDocument::fromJson(entry.details.toUtf8()).object()}});
    result.insert(QStringLiteral("audit"), audit);
    result.insert(QStringLiteral("chain"), AuditTrail::check().whole());
    return result;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QString message;
    // A failed start gives an error line in place of the ready line, and exit code 1.
    if (!DataFiles::openAll(&message)) {
        say({{QStringLiteral("error"), message}});
        return 1;
    }
    const QStringList args = app.arguments().mid(1);
    // The loop stops one short of the end so that a value follows the option; a last "--seed" with
    // no number is ignored. "--seed 3" makes codes 1 to 3, and a value that is no number reads as
    // 0 and makes none.
    for (int i = 0; i + 1 < args.size(); ++i) {
        if (args.at(i) == QStringLiteral("--seed")) {
            // Subjects 1 to n, registered and never answered.
            for (int code = 1; code <= args.at(i + 1).toInt(); ++code) {
                View ide(DataFile::Main, QStringLiteral("IDE"));
                ide.open();
                // A subject already there is left alone, so starting again on the same folder with
                // the same seed keeps the answers given before.
                if (!ide.narrow(QStringLiteral("Code"), QString::number(code)) || !ide.hasCurrent())
                    Subjects::add(QString::number(code),
                                  {{QStringLiteral("FName"), QStringLiteral("آزمودنی")},
                                   {QStringLiteral("LName"), QStringLiteral("شماره %1").arg(code)}},
                                  QStringList());
            }
        }
    }

    TabletSessions sessions;
    sessions.setItems(TabletPage::itemTexts());
    sessions.setSubmitter(&submitTabletAnswers);

    // How long the event loop waited past a 5 ms timer: the window thread's stalls.
    qint64 longestStall = 0;
    QElapsedTimer beat;
    beat.start();
    QTimer heartbeat;
    heartbeat.setInterval(5);
    // Each tick measures the time since the last one and takes off the planned 5 ms: a gap of 42
    // ms counts as a stall of 37. The largest is kept until a ping reports it.
    QObject::connect(&heartbeat, &QTimer::timeout,
                     [&] { longestStall = std::max(longestStall, beat.restart() - 5); });
    heartbeat.start();

    // Input is watched from the event loop, because a blocking read here would stop the timer and
    // whatever else the loop serves between commands.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray buffer;
    // The handler holds main's locals by reference; they outlive it because it runs inside
    // app.exec().
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char chunk[4096];
        const ssize_t got = read(STDIN_FILENO, chunk, sizeof chunk);
        // Zero is the end of the input and a negative count an error. Both end the program, so the
        // host does not stay behind when the test driving it has gone.
        if (got <= 0) {
            app.quit();
            return;
        }
        buffer.append(chunk, got);
        qsizetype end = 0;
        // One read can bring several commands or part of one: "ping\nsta" runs ping and keeps
        // "sta" until the rest arrives.
        while ((end = buffer.indexOf('\n')) >= 0) {
            const QStringList words = QString::fromUtf8(buffer.left(end)).split(u' ', Qt::SkipEmptyParts);
            buffer.remove(0, end + 1);
            const QString command = words.value(0);
            // The second word is a session's id for most commands but the subject's code for open
            // and stored. A missing word, or one that is no number, gives id 0.
            const int id = words.value(1).toInt();
            if (command == QStringLiteral("open")) {
                QString why;
                // The session is opened before the answer is put together, since the pairing code
                // is asked for by the new id. The same keys go out whether or not it opened, with
                // the reason in "error".
                const int opened = sessions.open(words.value(1), &why);
                say({{QStringLiteral("id"), opened},
                     {QStringLiteral("code"), sessions.pairingCode(opened)},
                     {QStringLiteral("port"), int(sessions.port())},
                     {QStringLiteral("address"), sessions.address()},
                     {QStringLiteral("warning"), sessions.plainWarning()},
                     {QStringLiteral("error"), why}});
            } else if (command == QStringLiteral("state")) {
                QJsonArray answers;
                for (int answer : sessions.answers(id))
                    answers.append(answer);
                say({{QStringLiteral("state"), QLatin1String(stateName(sessions.state(id)))},
                     {QStringLiteral("at"), sessions.at(id)},
                     {QStringLiteral("answers"), answers},
                     {QStringLiteral("device"), sessions.device(id)},
                     {QStringLiteral("name"), sessions.name(id)},
                     {QStringLiteral("listening"), sessions.listening()},
                     {QStringLiteral("held"), sessions.heldWaits(id)},
                     {QStringLiteral("text"), TabletSessions::stateText(sessions.state(id), sessions.at(id),
                                                                        sessions.answered(id))}});
            } else if (command == QStringLiteral("close")) {
                sessions.close(id);
                say({{QStringLiteral("ok"), true}});
            } else if (command == QStringLiteral("closeall")) {
                sessions.closeAll();
                say({{QStringLiteral("ok"), true}, {QStringLiteral("listening"), sessions.listening()}});
            } else if (command == QStringLiteral("renew")) {
                sessions.renewCode(id);
                say({{QStringLiteral("code"), sessions.pairingCode(id)}});
            } else if (command == QStringLiteral("expire")) {
                // The time set is one second past a code's whole life, counted from now: with a
                // life of 5 minutes that is 301 seconds ahead. A test need not wait for it.
                Clock::setFixed(QDateTime::currentDateTime().addSecs(TabletSessions::CodeMinutes * 60 + 1));
                say({{QStringLiteral("ok"), true}});
            } else if (command == QStringLiteral("stored")) {
                say(stored(words.value(1)));
            } else if (command == QStringLiteral("ping")) {
                // Covers the time since the last ping, so a test pings once before the step it
                // measures, to drop older stalls, and once after it.
                say({{QStringLiteral("ok"), true},
                     {QStringLiteral("stall"), longestStall},
                     {QStringLiteral("handling"), sessions.takeLongestHandlingMicroseconds()}});
                longestStall = 0;
            } else if (command == QStringLiteral("quit")) {
                sessions.closeAll();
                say({{QStringLiteral("ok"), true}});
                // quit() only asks the event loop to end: commands already in the buffer after
                // this one are still answered.
                app.quit();
            } else {
                // An empty line ends up here too, so every line read gets one answer and the
                // reader can pair them by order.
                say({{QStringLiteral("error"), QStringLiteral("unknown command")}});
            }
        }
    });
    // Sent after the files are open, the subjects are in and the input is watched, so a test that
    // waits for it can send commands at once.
    say({{QStringLiteral("ready"), true}});
    return app.exec();
}
