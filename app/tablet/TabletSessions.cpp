/*
 * Pairs tablets with sessions, keeps each session's thirteen answers and current place, and hands
 * a finished set to the submitter. Requests arrive from the server by a queued signal and collect
 * in m_inbox; drain() takes them in short slices, and handle() either parks a wait or replies with
 * what route() returns. Except for pairing, a request finds its session by its cookie. The flags
 * paired, submitted and closed decide both the desktop's State and the state sent to the page, so
 * a flag is set before held waits are released. Once no session is open, a short timer leads to
 * closeAll().
 */
#include "TabletSessions.h"

#include "Clock.h"
#include "TabletPage.h"
#include "TabletSettings.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkInterface>
#include <QRandomGenerator>

#include <cmath>

namespace Zavo {

namespace {

// pair() sets the cookie under this name and sessionOf() looks for the same one, so a change here
// cuts off tablets already paired.
constexpr char kCookie[] = "zt";

TabletReply json(int status, const QJsonObject& object)
{
    TabletReply reply;
    reply.status = status;
    reply.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return reply;
}

// Without a state the key is left out of the reply; "closed" marks a refusal that also ends the
// session.
TabletReply refusal(int status, const QString& message, const char* state = nullptr)
{
    QJsonObject object{{QStringLiteral("message"), message}};
    if (state)
        object.insert(QStringLiteral("state"), QLatin1String(state));
    return json(status, object);
}

// A whole number from a JSON value, or -1.
int wholeOf(const QJsonValue& value, int minimum, int maximum)
{
    // A number in a string, such as "3", is refused. -1 can stand for failure only because callers
    // pass a minimum of 0 or more.
    if (!value.isDouble())
        return -1;
    const double number = value.toDouble();
    // 3.0 passes and 3.5 does not. The range is checked before the cast, since converting a double
    // that int cannot hold is undefined.
    if (number != std::floor(number) || number < minimum || number > maximum)
        return -1;
    return int(number);
}

// Every byte is compared even after a difference, so the time taken does not tell how much of a
// guessed token was right. Empty arrays never match, which matters because a session has no token
// until it is paired.
bool sameBytes(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size() || a.isEmpty())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return difference == 0;
}

} // namespace

TabletSessions::TabletSessions(QObject* parent)
    : QObject(parent),
      m_server(this)
{
    m_server.setFiles(TabletPage::files());
    connect(&m_server, &TabletServer::requestArrived, this, &TabletSessions::arrived, Qt::QueuedConnection);
    m_drain.setSingleShot(true);
    // An interval of 0 fires on the next turn of the event loop, so drain() alternates with the
    // window's other events.
    m_drain.setInterval(0);
    connect(&m_drain, &QTimer::timeout, this, &TabletSessions::drain);
    m_sweep.setInterval(1000);
    connect(&m_sweep, &QTimer::timeout, this, &TabletSessions::sweepWaiters);
    // The server stays up three seconds after the last session ends, so a tablet can still ask for
    // its final state. The check is made again at the timeout because a session may have been
    // opened meanwhile.
    m_idleStop.setSingleShot(true);
    m_idleStop.setInterval(3000);
    connect(&m_idleStop, &QTimer::timeout, this, [this] {
        if (!anyOpen())
            closeAll();
    });
}

TabletSessions::~TabletSessions()
{
    // Done here, while the timers, sessions and server that closeAll() uses still exist.
    closeAll();
}

QString TabletSessions::plainWarning() const
{
    return listening() && !encrypted() ? TabletSettings::plainWarning() : QString();
}

int TabletSessions::open(const QString& subject, QString* why)
{
    // The settings are read only when the server has to start and no options were given. On
    // failure no session is added and the id stays -1.
    if (!m_server.isListening()) {
        TabletServer::Options options = m_options;
        if (!m_optionsGiven && !TabletSettings::read(&options, why))
            return -1;
        if (!m_server.start(options, why))
            return -1;
        m_listenAddress = options.address;
        m_runName = Clock::now().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        m_sweep.start();
    }
    m_idleStop.stop();
    // The count of wrong codes is shared by all sessions, so opening one gives the others a full
    // allowance again too.
    m_wrongCodes = 0;
    Session session;
    session.subject = subject;
    session.pairingCode = newCode();
    session.issued = Clock::now();
    // The array starts as zeros, and 0 is a valid answer: without this fill a new session would
    // count as fully answered.
    session.answers.fill(-1);
    m_sessions.append(session);
    // An id is a position in m_sessions. Ended sessions stay in the list, so ids already given out
    // keep their meaning.
    const int id = int(m_sessions.size()) - 1;
    emit changed(id);
    return id;
}

// Draws until the code differs from that of every session in the list, ended ones included, so a
// code leads pair() to one session at most. Short numbers are padded: 42 becomes "000042".
QString TabletSessions::newCode() const
{
    for (;;) {
        const QString code =
            QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(1000000), 6, 10, QLatin1Char('0'));
        bool taken = false;
        for (const Session& session : m_sessions)
            taken = taken || session.pairingCode == code;
        if (!taken)
            return code;
    }
}

void TabletSessions::renewCode(int id)
{
    if (id < 0 || id >= m_sessions.size())
        return;
    Session& session = m_sessions[id];
    if (session.paired || session.closed)
        return;
    // The old code is still in the list during the draw, so the new one differs from it and the
    // old one stops working.
    session.pairingCode = newCode();
    session.issued = Clock::now();
    emit changed(id);
}

bool TabletSessions::expired(const Session& session) const
{
    // The limit itself counts as expired: with 10 minutes, a code works at 599 seconds and no
    // longer at 600.
    return session.issued.secsTo(Clock::now()) >= CodeMinutes * 60;
}

TabletSessions::State TabletSessions::state(int id) const
{
    if (id < 0 || id >= m_sessions.size())
        return State::Closed;
    const Session& session = m_sessions.at(id);
    // Submitted is tested before closed because closeAll() also closes submitted sessions, and
    // those must go on showing as submitted.
    if (session.submitted)
        return State::Submitted;
    if (session.closed)
        return State::Closed;
    if (!session.paired)
        return expired(session) ? State::Expired : State::Waiting;
    if (session.at == Review)
        return State::Reviewing;
    // Connected lasts only while the tablet is on the first item with nothing answered; moving on
    // to item 2 without an answer already gives Answering.
    if (answered(id) == 0 && session.at == 1)
        return State::Connected;
    return State::Answering;
}

int TabletSessions::answered(int id) const
{
    int count = 0;
    // -1 marks an item without an answer, so an answer of 0 counts.
    for (int answer : m_sessions.value(id).answers)
        count += answer >= 0 ? 1 : 0;
    return count;
}

QString TabletSessions::name(int id) const
{
    return QStringLiteral("%1/%2").arg(m_runName).arg(id + 1);
}

bool TabletSessions::anyOpen() const
{
    // A session whose code has expired still counts as open, which keeps the server up for a
    // renewed code.
    for (const Session& session : m_sessions) {
        if (!session.closed && !session.submitted)
            return true;
    }
    return false;
}

QString TabletSessions::address() const
{
    if (!listening())
        return {};
    QString host;
    const QHostAddress chosen = m_listenAddress;
    // A wildcard address is nothing a tablet could open, so a concrete one is looked up; without a
    // network the loopback address is shown.
    if (chosen == QHostAddress(QHostAddress::AnyIPv4) || chosen == QHostAddress(QHostAddress::Any)) {
        // The first address of this computer on the clinic's network.
        for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
            if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback()) {
                host = address.toString();
                break;
            }
        }
        if (host.isEmpty())
            host = QStringLiteral("127.0.0.1");
    } else {
        // An IPv6 address needs brackets in a URL, or its colons would run into the one before the
        // port.
        host = chosen.protocol() == QAbstractSocket::IPv6Protocol ? u'[' + chosen.toString() + u']'
                                                                  : chosen.toString();
    }
    return QStringLiteral("%1://%2:%3/")
        .arg(encrypted() ? QStringLiteral("https") : QStringLiteral("http"), host)
        .arg(port());
}

QString TabletSessions::stateText(State state, int at, int answered)
{
    switch (state) {
    case State::Waiting:
        return QStringLiteral("در انتظار تبلت");
    case State::Expired:
        return QStringLiteral("رمز منقضی شد");
    case State::Connected:
        return QStringLiteral("تبلت وصل شد");
    case State::Answering:
        // Place and count are independent: a subject on item 5 may have given 3 answers. arg()
        // fills the lowest marker left, so the calls must keep the order of the markers.
        return QStringLiteral("سوال %1 از %2 (%3 پاسخ)").arg(at).arg(Items).arg(answered);
    case State::Reviewing:
        return QStringLiteral("مرور پاسخ‌ها (%1 از %2 پاسخ)").arg(answered).arg(Items);
    case State::Submitted:
        return QStringLiteral("ثبت شد");
    case State::Closed:
        return QStringLiteral("بسته شد");
    }
    return {};
}

qint64 TabletSessions::takeLongestHandlingMicroseconds()
{
    const qint64 longest = m_longestMicroseconds;
    m_longestMicroseconds = 0;
    return longest;
}

void TabletSessions::close(int id)
{
    if (id < 0 || id >= m_sessions.size() || m_sessions.at(id).closed)
        return;
    endSession(id);
    // A paired or waiting session elsewhere keeps the server running; otherwise the delayed stop
    // begins.
    if (!anyOpen())
        m_idleStop.start();
}

void TabletSessions::endSession(int id)
{
    // Set before the waits are released, since stateReply() reads the flag and would otherwise
    // report the session as still going on.
    m_sessions[id].closed = true;
    releaseWaiters(id);
    emit changed(id);
}

void TabletSessions::closeAll()
{
    // The sessions end first, so parked waits get their own session's state. Stopping the server
    // then answers what is left, such as requests still in m_inbox, with the general closing
    // reply.
    for (int id = 0; id < m_sessions.size(); ++id) {
        if (!m_sessions.at(id).closed)
            endSession(id);
    }
    m_sweep.stop();
    m_idleStop.stop();
    m_server.stop(closedReply());
}

TabletReply TabletSessions::closedReply() const
{
    return refusal(410, QStringLiteral("این جلسه به پایان رسید."), "closed");
}

void TabletSessions::releaseWaiters(int id)
{
    // The list is emptied before the first reply goes out, so a wait is released once and the
    // session is left with none.
    const auto waiters = std::exchange(m_sessions[id].waiters, {});
    for (const auto& waiter : waiters)
        waiter.first->reply(stateReply(id, false));
}

// Answers waits held for HeldWaitSeconds with the session's present state. With a sweep each
// second, a wait normally ends after 20 to 21 seconds, well inside the server's default limit of
// 30 for a reply. Raising the hold needs a look at that limit.
void TabletSessions::sweepWaiters()
{
    const QDateTime now = Clock::now();
    for (int id = 0; id < m_sessions.size(); ++id) {
        auto& waiters = m_sessions[id].waiters;
        waiters.removeIf([&](const QPair<TabletExchangePointer, QDateTime>& waiter) {
            // A clock set back by a test counts as time gone too.
            const qint64 held = waiter.second.secsTo(now);
            // Waits that already have a reply are dropped too; the extra reply() below then
            // changes nothing.
            if (held < HeldWaitSeconds && held >= 0 && !waiter.first->replied())
                return false;
            waiter.first->reply(stateReply(id, false));
            return true;
        });
    }
}

// Requests are taken a few milliseconds' worth at a time, so that thirty tablets submitting at
// once never keep the desktop from its own events for longer than one request takes.
void TabletSessions::arrived(const TabletExchangePointer& exchange)
{
    m_inbox.append(exchange);
    if (!m_drain.isActive())
        m_drain.start();
}

void TabletSessions::drain()
{
    QElapsedTimer timer;
    timer.start();
    // The time is checked between requests, so a slow one runs to its end. What is left waits for
    // the next timeout, and the timer must be started again because it is single-shot.
    while (!m_inbox.isEmpty() && timer.elapsed() < 4)
        handle(m_inbox.takeFirst());
    if (!m_inbox.isEmpty())
        m_drain.start();
}

void TabletSessions::handle(const TabletExchangePointer& exchange)
{
    QElapsedTimer timer;
    timer.start();
    // A request may have been answered while it sat in the inbox, for instance by the server
    // stopping; acting on it then would change a session without the tablet hearing of it.
    if (!exchange->replied()) {
        const TabletRequest& request = exchange->request();
        // The one request that may be left without an immediate reply. It is parked with its start
        // time until the session ends or sweepWaiters() finds it old enough; a session that has
        // already ended is answered at once.
        if (request.method == "GET" && request.path == "/api/wait") {
            const int id = sessionOf(request);
            if (id < 0)
                exchange->reply(
                    refusal(401, QStringLiteral("این تبلت به جلسه‌ای وصل نیست.")));
            else if (m_sessions.at(id).closed || m_sessions.at(id).submitted)
                exchange->reply(stateReply(id, false));
            else
                m_sessions[id].waiters.append({exchange, Clock::now()});
        } else {
            exchange->reply(route(request));
        }
    }
    // Nanoseconds become microseconds. For a parked wait only the parking is measured, not the
    // time it is held.
    m_longestMicroseconds = std::max(m_longestMicroseconds, timer.nsecsElapsed() / 1000);
}

// Finds the paired session whose token the cookie carries, or -1. Other cookies in the header are
// passed over: "a=1; zt=..." is split at the semicolons and trimmed. Ended sessions are found as
// well, so callers must check the flags themselves.
int TabletSessions::sessionOf(const TabletRequest& request) const
{
    const QByteArray prefix = QByteArray(kCookie) + '=';
    for (const QByteArray& part : request.cookie.split(';')) {
        const QByteArray trimmed = part.trimmed();
        if (!trimmed.startsWith(prefix))
            continue;
        const QByteArray token = trimmed.mid(prefix.size());
        for (int id = 0; id < m_sessions.size(); ++id) {
            if (m_sessions.at(id).paired && sameBytes(m_sessions.at(id).token, token))
                return id;
        }
    }
    return -1;
}

TabletReply TabletSessions::stateReply(int id, bool withItems, int status) const
{
    const Session& session = m_sessions.at(id);
    // The order matters as in state(): a session both submitted and closed reports "submitted".
    const char* state = session.submitted      ? "submitted"
                        : session.closed       ? "closed"
                        : session.at == Review ? "review"
                                               : "answering";
    QJsonArray answers;
    for (int answer : session.answers)
        answers.append(answer);
    QJsonObject object{{QStringLiteral("state"), QLatin1String(state)},
                       {QStringLiteral("at"), session.at},
                       {QStringLiteral("answers"), answers}};
    if (withItems)
        object.insert(QStringLiteral("items"), QJsonArray::fromStringList(m_items));
    // A session closed without a submission overrides the status asked for, so each caller gives
    // 410 for it.
    if (session.closed && !session.submitted)
        return json(410, object);
    return json(status, object);
}

TabletReply TabletSessions::route(const TabletRequest& request)
{
    const QByteArray& path = request.path;
    const bool post = request.method == "POST";
    const bool known = path == "/api/pair" || path == "/api/state" || path == "/api/answer" ||
                       path == "/api/move" || path == "/api/submit";
    if (!known)
        return refusal(404, QStringLiteral("چنین نشانی‌ای نیست."));
    // True for a POST to /api/state and for anything but a POST to the other four paths; both are
    // refused.
    if ((path == "/api/state") == post)
        return refusal(405, QStringLiteral("این درخواست پذیرفته نیست."));
    // A form of another site cannot send JSON without asking first, and the server answers no such
    // question: every change comes from the page itself.
    if (post && !request.contentType.startsWith("application/json"))
        return refusal(415, QStringLiteral("این درخواست پذیرفته نیست."));
    if (path == "/api/pair")
        return pair(request);

    const int id = sessionOf(request);
    if (id < 0)
        return refusal(401, QStringLiteral("این تبلت به جلسه‌ای وصل نیست."));
    Session& session = m_sessions[id];
    // Answered before the checks for an ended session, so a reloaded page gets the item texts
    // whatever the state.
    if (path == "/api/state")
        return stateReply(id, true);
    if (session.closed && !session.submitted)
        return stateReply(id, false);
    // A repeated submission gets 200 and stores nothing again, so a tablet that lost the first
    // reply still learns of its success. Late answers and moves get 409.
    if (session.submitted)
        return stateReply(id, false, path == "/api/submit" ? 200 : 409);

    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(request.body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return refusal(400, QStringLiteral("درخواست نادرست است."));
    const QJsonObject body = document.object();

    if (path == "/api/answer") {
        const int item = wholeOf(body.value(QStringLiteral("item")), 1, Items);
        const int value = wholeOf(body.value(QStringLiteral("value")), 0, 4);
        if (item < 0 || value < 0)
            return refusal(
                400,
                QStringLiteral(
                    "پاسخ نادرست است: سوال‌ها ۱ تا ۱۳ و پاسخ‌ها ۰ تا ۴ هستند."));
        // Items count from 1 and the array from 0: item 13 goes to index 12. Answering again
        // replaces the value, and the place stays on that item until the page asks to move.
        session.answers[item - 1] = value;
        session.at = item;
        emit changed(id);
        return stateReply(id, false);
    }
    if (path == "/api/move") {
        // The upper limit is 14, one past the last item, which stands for the review.
        const int at = wholeOf(body.value(QStringLiteral("at")), 1, Review);
        if (at < 0)
            return refusal(400, QStringLiteral("درخواست نادرست است."));
        session.at = at;
        emit changed(id);
        return stateReply(id, false);
    }
    // The submission: all thirteen answered, stored once.
    if (answered(id) < Items)
        return refusal(
            409, QStringLiteral("هنوز به همه سوال‌ها پاسخ داده نشده است."));
    TabletSubmission submission;
    submission.subject = session.subject;
    submission.answers = session.answers;
    submission.session = name(id);
    // The address this request came from; it can differ from the one noted at pairing.
    submission.device = request.peer;
    QString why;
    // A missing submitter counts as a failure. The session then stays open with its answers, so
    // the tablet can submit again, and the reason is kept for the desktop.
    if (!m_submit || !m_submit(submission, &why)) {
        m_sessions[id].failure = why;
        emit changed(id);
        return refusal(
            503,
            QStringLiteral(
                "پاسخ‌ها ثبت نشد؛ چند لحظه دیگر دوباره «ثبت» را بزنید."));
    }
    // Looked up afresh, because the submitter is outside code: if it opened a session, the list
    // could move its elements and leave the earlier reference dangling.
    Session& done = m_sessions[id];
    done.submitted = true;
    done.failure.clear();
    releaseWaiters(id);
    emit changed(id);
    if (!anyOpen())
        m_idleStop.start();
    return stateReply(id, false);
}

TabletReply TabletSessions::pair(const TabletRequest& request)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(request.body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return refusal(400, QStringLiteral("درخواست نادرست است."));
    // Persian and Arabic-Indic digits, as a tablet's keyboard may type them, read as their value.
    QString code;
    // A Persian four, for example, has the digit value 4 and is added as '4', so it compares equal
    // to the generated code. Other characters stay and make the match fail.
    for (const QChar ch : document.object().value(QStringLiteral("code")).toString().trimmed())
        code.append(ch.isDigit() ? QChar(u'0' + ch.digitValue()) : ch);
    int match = -1;
    for (int id = 0; id < m_sessions.size(); ++id) {
        if (code.size() == 6 && m_sessions.at(id).pairingCode == code)
            match = id;
    }
    // A code that belongs to a session is refused with its own reason and does not count as a
    // wrong guess, even when it is used up or expired.
    if (match >= 0) {
        Session& session = m_sessions[match];
        if (session.closed || session.submitted)
            return refusal(410, QStringLiteral("این رمز دیگر به کار نمی‌آید."));
        if (session.paired)
            return refusal(
                409,
                QStringLiteral(
                    "این رمز پیش‌تر در تبلت دیگری به کار رفته است."));
        if (expired(session)) {
            // Expiry follows from the clock and is announced by no timer, so this signal prompts
            // listeners to read the state again.
            emit changed(match);
            return refusal(410, QStringLiteral("زمان این رمز گذشته است؛ از مسئول آزمون رمز تازه بخواهید."));
        }
        // The 32 random bytes are filled as eight 32-bit words, so the size must stay a multiple
        // of 4. In hex they become 64 characters, none of which needs escaping in a cookie.
        QByteArray token(32, Qt::Uninitialized);
        QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(token.data()),
                                             reinterpret_cast<quint32*>(token.data() + token.size()));
        session.token = token.toHex();
        session.paired = true;
        session.device = request.peer;
        emit changed(match);
        TabletReply reply = stateReply(match, true);
        // Secure only where the connection is: a browser drops a Secure cookie sent over plain HTTP.
        reply.headers.append({"Set-Cookie", QByteArray(kCookie) + '=' + session.token +
                                                "; Path=/; HttpOnly; SameSite=Strict" +
                                                (encrypted() ? "; Secure" : "")});
        return reply;
    }
    // Guesses from all devices add up, since a wrong code points to no session. The first four get
    // a plain 403; the fifth also carries "closed" and starts the count anew.
    if (++m_wrongCodes >= WrongCodes) {
        // Too many guesses: every session still waiting for its tablet ends; paired ones go on.
        m_wrongCodes = 0;
        for (int id = 0; id < m_sessions.size(); ++id) {
            if (!m_sessions.at(id).paired && !m_sessions.at(id).closed)
                endSession(id);
        }
        emit wrongCodesClosed();
        if (!anyOpen())
            m_idleStop.start();
        return refusal(403,
                       QStringLiteral("رمز پنج بار نادرست وارد شد و جلسه بسته شد؛ به مسئول آزمون خبر دهید."),
                       "closed");
    }
    return refusal(403, QStringLiteral("رمز نادرست است."));
}

} // namespace Zavo
