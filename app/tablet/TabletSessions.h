#pragma once

#include "TabletServer.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <array>
#include <functional>

namespace Zavo {

// The answers of one tablet run when the subject sends them.
struct TabletSubmission
{
    QString subject;               // the subject's code
    std::array<int, 13> answers{}; // 0 to 4, in item order
    QString session;               // the tablet session's name
    QString device;                // the device's address
};

// The tablet sessions of the desktop, on the window thread: the server listens while one of them
// is open. Each session belongs to one subject and is paired with one device by a six-digit
// one-time code; from then on the device's session cookie reaches that subject's run and nothing
// else. Answers are held here as they are chosen, so a reloaded page or a dropped connection
// resumes where the subject was; the submission hands all thirteen to the submitter at once.
class TabletSessions : public QObject
{
    Q_OBJECT
public:
    static constexpr int Items = 13;
    static constexpr int Review = Items + 1; // the place after the last item: the review
    static constexpr int CodeMinutes = 10;
    static constexpr int WrongCodes = 5;
    static constexpr int HeldWaitSeconds = 20;

    enum class State
    {
        Waiting,   // the code is shown, no device yet
        Expired,   // the code ran out before a device used it
        Connected, // a device is paired, nothing answered yet
        Answering, // on an item
        Reviewing, // on the review
        Submitted,
        Closed,
    };

    using Submitter = std::function<bool(const TabletSubmission&, QString* why)>;

    explicit TabletSessions(QObject* parent = nullptr);
    ~TabletSessions() override;

    void setSubmitter(Submitter submitter) { m_submit = std::move(submitter); }
    // The item texts the page shows, 1 to 13.
    void setItems(const QStringList& items) { m_items = items; }
    // Server options for the next start (tests and the benchmark set their own).
    void setServerOptions(const TabletServer::Options& options)
    {
        m_options = options;
        m_optionsGiven = true;
    }
    // A warning for the desktop when the server listens without encryption; empty otherwise.
    QString plainWarning() const;

    // Opens a session for the subject, starting the server when none listens. -1 and *why when the
    // server cannot start.
    int open(const QString& subject, QString* why);
    void close(int id);
    // Ends every session and stops the server; the pages say the session has ended.
    void closeAll();
    // A fresh code for a session whose code ran out (or was never used).
    void renewCode(int id);

    int count() const { return int(m_sessions.size()); }
    QString subject(int id) const { return m_sessions.value(id).subject; }
    QString pairingCode(int id) const { return m_sessions.value(id).pairingCode; }
    State state(int id) const;
    int at(int id) const { return m_sessions.value(id).at; }
    int answered(int id) const;
    std::array<int, Items> answers(int id) const { return m_sessions.value(id).answers; }
    QString device(int id) const { return m_sessions.value(id).device; }
    QString name(int id) const;
    QString lastFailure(int id) const { return m_sessions.value(id).failure; }
    // The page's held requests that the session's end will answer.
    int heldWaits(int id) const { return int(m_sessions.value(id).waiters.size()); }
    bool anyOpen() const;

    bool listening() const { return m_server.isListening(); }
    bool encrypted() const { return m_server.encrypted(); }
    quint16 port() const { return m_server.port(); }
    // The address a tablet opens, e.g. https://192.168.1.20:8443/
    QString address() const;

    // The state in the clinic's words, for the desktop.
    static QString stateText(State state, int at, int answered);

    // For the benchmark: the longest the window thread spent on one request, and resets it.
    qint64 takeLongestHandlingMicroseconds();

signals:
    void changed(int id);
    // 5 wrong codes closed the sessions that were still waiting.
    void wrongCodesClosed();

private:
    struct Session
    {
        QString subject;
        QString pairingCode;
        QDateTime issued;
        QByteArray token; // the device's cookie, once paired
        QString device;
        bool paired = false;
        bool submitted = false;
        bool closed = false;
        int at = 1;
        std::array<int, Items> answers{};
        QString failure;
        QList<QPair<TabletExchangePointer, QDateTime>> waiters;
    };

    void arrived(const TabletExchangePointer& exchange);
    void drain();
    void handle(const TabletExchangePointer& exchange);
    TabletReply route(const TabletRequest& request);
    TabletReply pair(const TabletRequest& request);
    TabletReply stateReply(int id, bool withItems, int status = 200) const;
    int sessionOf(const TabletRequest& request) const;
    bool expired(const Session& session) const;
    QString newCode() const;
    void endSession(int id);
    void releaseWaiters(int id);
    void sweepWaiters();
    void stopWhenIdle();
    TabletReply closedReply() const;

    TabletServer m_server;
    TabletServer::Options m_options;
    bool m_optionsGiven = false;
    Submitter m_submit;
    QStringList m_items;
    QList<Session> m_sessions;
    QHostAddress m_listenAddress;
    QString m_runName; // names the sessions of one listening of the server
    int m_wrongCodes = 0;
    QList<TabletExchangePointer> m_inbox;
    QTimer m_drain;
    QTimer m_sweep;
    QTimer m_idleStop;
    qint64 m_longestMicroseconds = 0;
};

} // namespace Zavo
