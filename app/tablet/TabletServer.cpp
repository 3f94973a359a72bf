/*
 * Serves the tablet page and its requests over HTTP or HTTPS with libmicrohttpd, one thread per
 * connection. handle() collects a request over several calls and serve() answers it: page files
 * come straight from memory, while paths under /api/ become a TabletExchange that is announced by
 * signal and waited on until someone calls reply(). m_mutex guards the stopping flag, the closing
 * reply and the list of waiting exchanges, and m_unsent counts the /api/ requests not yet
 * finished. stop() uses these to answer everyone still waiting before it ends the daemon.
 */
#include "TabletServer.h"

#include <QDeadlineTimer>
#include <QMutexLocker>
#include <QThread>

#include <microhttpd.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace Zavo {

// The first reply wins. If stop() has already given the closing reply, a later answer from the
// window is dropped.
void TabletExchange::reply(const TabletReply& reply)
{
    const QMutexLocker lock(&m_mutex);
    if (m_replied)
        return;
    m_reply = reply;
    m_replied = true;
    m_done.wakeAll();
}

bool TabletExchange::replied() const
{
    const QMutexLocker lock(&m_mutex);
    return m_replied;
}

bool TabletExchange::waitForReply(int milliseconds, TabletReply* reply)
{
    QMutexLocker lock(&m_mutex);
    // Fixed once before the loop, so a wake-up without a reply does not start the time over.
    const QDeadlineTimer deadline(milliseconds);
    while (!m_replied) {
        if (!m_done.wait(&m_mutex, deadline))
            break;
    }
    // Checks the flag, not the result of the wait, so a reply that came in just at the deadline
    // still counts. On false, *reply is left untouched.
    if (!m_replied)
        return false;
    *reply = m_reply;
    return true;
}

// What the server keeps of one request while its body arrives.
struct TabletServer::Pending
{
    QByteArray body;
    // Set once the request is being answered; a further call for the same request then ends the
    // connection.
    bool started = false;
    bool handedOver = false; // counted in m_unsent until its reply is sent
};

namespace {

// The library's C callback; cls is the server given to MHD_start_daemon(). MHD_NO makes the
// library close the connection.
MHD_Result accessHandler(void* cls, MHD_Connection* connection, const char* url, const char* method,
                         const char* /*version*/, const char* upload, size_t* uploadSize, void** state)
{
    return static_cast<TabletServer*>(cls)->handle(connection, url, method, upload, uploadSize, state)
               ? MHD_YES
               : MHD_NO;
}

void completedHandler(void* cls, MHD_Connection* /*connection*/, void** state, MHD_RequestTerminationCode)
{
    static_cast<TabletServer*>(cls)->completed(state);
}

// The value is copied, since the library's text lives only as long as the request. A missing
// header reads as empty.
QByteArray header(MHD_Connection* connection, const char* name)
{
    const char* value = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, name);
    return value ? QByteArray(value) : QByteArray();
}

QString peerOf(MHD_Connection* connection)
{
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    if (!info || !info->client_addr)
        return {};
    QHostAddress address(info->client_addr);
    // An IPv4 device on a dual-stack socket reads as its IPv4 address.
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    return mapped ? QHostAddress(v4).toString() : address.toString();
}

TabletReply plain(int status, const char* text)
{
    TabletReply reply;
    reply.status = status;
    reply.contentType = "text/plain; charset=utf-8";
    reply.body = text;
    return reply;
}

} // namespace

TabletServer::TabletServer(QObject* parent)
    : QObject(parent)
{
    // Needed for the signal's argument to be queued from a connection thread to a receiver in
    // another thread.
    qRegisterMetaType<TabletExchangePointer>();
}

TabletServer::~TabletServer()
{
    // The connection threads use this object's members, so they must have ended before it is
    // destroyed.
    stop(plain(503, "closed"));
}

void TabletServer::setFiles(const QMap<QByteArray, File>& files)
{
    // serve() reads this map from the connection threads without a lock, so it must be set before
    // start().
    m_files = files;
}

QList<QPair<QByteArray, QByteArray>> TabletServer::securityHeaders()
{
    // Sent with each reply. The content policy allows scripts and styles only from the server's
    // own files, so inline ones in the HTML would not run.
    return {
        {"Content-Security-Policy",
         "default-src 'none'; script-src 'self'; style-src 'self'; font-src 'self'; img-src 'self'; "
         "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'"},
        {"X-Content-Type-Options", "nosniff"},
        {"Referrer-Policy", "no-referrer"},
        {"X-Frame-Options", "DENY"},
        {"Cross-Origin-Opener-Policy", "same-origin"},
        {"Cross-Origin-Resource-Policy", "same-origin"},
        {"Permissions-Policy", "camera=(), microphone=(), geolocation=()"},
        {"Cache-Control", "no-store"},
    };
}

// On failure a message is written through why, which must not be null. While the server runs, a
// further call returns true and ignores the new options.
bool TabletServer::start(const Options& options, QString* why)
{
    if (m_daemon)
        return true;
    m_limits = options.limits;
    m_encrypted = !options.certificate.isEmpty();
    // The daemon reads the certificate and key as NUL-ended texts, in place.
    m_certificate = options.certificate;
    m_key = options.key;
    if (m_encrypted && !MHD_is_feature_supported(MHD_FEATURE_TLS)) {
        *why = QStringLiteral("کتابخانه سرور وب این رایانه رمزگذاری (TLS) ندارد.");
        return false;
    }
    // The socket address needs network byte order. toIPv6Address() already gives its bytes that
    // way, whereas toIPv4Address() and the port are in host order and are converted.
    sockaddr_storage storage{};
    const bool v6 = options.address.protocol() == QAbstractSocket::IPv6Protocol;
    if (v6) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(options.port);
        const Q_IPV6ADDR bytes = options.address.toIPv6Address();
        memcpy(&in6->sin6_addr, &bytes, sizeof bytes);
    } else {
        auto* in4 = reinterpret_cast<sockaddr_in*>(&storage);
        in4->sin_family = AF_INET;
        in4->sin_port = htons(options.port);
        in4->sin_addr.s_addr = htonl(options.address.toIPv4Address());
    }
    // With a thread per connection, one request waiting for its reply holds up no other.
    // MHD_USE_ITC lets stop() quiesce the running daemon.
    unsigned int flags =
        MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_THREAD_PER_CONNECTION | MHD_USE_AUTO | MHD_USE_ITC;
    if (v6)
        flags |= MHD_USE_IPv6;
    if (m_encrypted)
        flags |= MHD_USE_TLS;
    {
        // Reset before the daemon starts, because a request can reach serve() before
        // MHD_start_daemon() has returned.
        const QMutexLocker lock(&m_mutex);
        m_stopping = false;
        m_waiting.clear();
    }
    MHD_OptionItem tls[] = {
        {MHD_OPTION_HTTPS_MEM_CERT, 0, m_certificate.data()},
        {MHD_OPTION_HTTPS_MEM_KEY, 0, m_key.data()},
        {MHD_OPTION_END, 0, nullptr},
    };
    // The option array is passed in either case; without encryption it holds just its end mark.
    MHD_OptionItem none[] = {{MHD_OPTION_END, 0, nullptr}};
    m_daemon = MHD_start_daemon(
        flags, options.port, nullptr, nullptr, &accessHandler, this, MHD_OPTION_SOCK_ADDR, &storage,
        MHD_OPTION_CONNECTION_LIMIT, static_cast<unsigned int>(m_limits.connections),
        MHD_OPTION_PER_IP_CONNECTION_LIMIT, static_cast<unsigned int>(m_limits.connectionsPerAddress),
        MHD_OPTION_CONNECTION_TIMEOUT, static_cast<unsigned int>(m_limits.idleSeconds),
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<size_t>(m_limits.headerBytes),
        MHD_OPTION_THREAD_STACK_SIZE, static_cast<size_t>(512 * 1024), MHD_OPTION_NOTIFY_COMPLETED,
        &completedHandler, this, MHD_OPTION_ARRAY, m_encrypted ? tls : none, MHD_OPTION_END);
    if (!m_daemon) {
        *why = m_encrypted
                   ? QStringLiteral("سرور تبلت باز نشد: نشانی یا درگاه در دسترس نیست، یا گواهی و کلید "
                                    "آن با هم نمی‌خوانند.")
                   : QStringLiteral("سرور تبلت باز نشد: نشانی یا درگاه در دسترس نیست.");
        return false;
    }
    // Asks for the port really bound: with port 0 the system picks one.
    const MHD_DaemonInfo* info = MHD_get_daemon_info(m_daemon, MHD_DAEMON_INFO_BIND_PORT);
    m_port = info ? info->port : options.port;
    return true;
}

void TabletServer::stop(const TabletReply& closing)
{
    if (!m_daemon)
        return;
    {
        // Threads waiting for the window thread are let go before the daemon joins them.
        const QMutexLocker lock(&m_mutex);
        // The flag and the list change under one lock, so a request is either in the list and
        // answered here, or comes later, sees the flag and gets the closing reply.
        m_stopping = true;
        m_closing = closing;
        for (const auto& weak : std::as_const(m_waiting)) {
            if (const TabletExchangePointer exchange = weak.lock())
                exchange->reply(closing);
        }
        m_waiting.clear();
    }
    // No new connections; the replies just given are sent before the connections are closed, so
    // that every page learns that its session has ended.
    MHD_quiesce_daemon(m_daemon);
    const QDeadlineTimer drain(1000);
    // Waits until completed() has brought the count to zero, but at most about a second, so a
    // stalled tablet cannot hold up closing.
    while (m_unsent.load() > 0 && !drain.hasExpired())
        QThread::msleep(2);
    MHD_stop_daemon(m_daemon);
    m_daemon = nullptr;
    m_port = 0;
}

// Called several times per request: first with the headers, then once per piece of the body, and
// at last with an upload size of 0. Returning 1 goes on, 0 drops the connection.
int TabletServer::handle(void* opaque, const char* url, const char* method, const char* upload,
                         size_t* uploadSize, void** state)
{
    auto* connection = static_cast<MHD_Connection*>(opaque);
    auto* pending = static_cast<Pending*>(*state);
    if (!pending) {
        pending = new Pending;
        *state = pending;
        // A refusal is queued before the body is read; the body is then never taken in.
        const QByteArray verb(method);
        if (verb != "GET" && verb != "POST") {
            pending->started = true;
            return send(connection, plain(405, "method not allowed"));
        }
        const QByteArray length = header(connection, MHD_HTTP_HEADER_CONTENT_LENGTH);
        if (!length.isEmpty()) {
            bool numeric = false;
            const qulonglong bytes = length.toULongLong(&numeric);
            // A length that is no plain number, such as "-5", fails to convert and is refused like
            // one over the limit.
            if (!numeric || bytes > qulonglong(m_limits.bodyBytes)) {
                pending->started = true;
                return send(connection, plain(413, "too large"));
            }
        }
        // Nothing is answered yet; the library calls again with the body or its end.
        return 1;
    }
    if (pending->started)
        return 0;
    if (*uploadSize != 0) {
        // Checked before appending, so the buffer never exceeds the limit. With a limit of 10 and
        // 8 bytes held, 2 more fit but 3 do not.
        if (pending->body.size() + qsizetype(*uploadSize) > m_limits.bodyBytes)
            return 0; // a body without a length that grows too long: the connection is dropped
        pending->body.append(upload, qsizetype(*uploadSize));
        *uploadSize = 0;
        return 1;
    }
    pending->started = true;
    TabletRequest request;
    request.method = method;
    request.path = url;
    request.cookie = header(connection, MHD_HTTP_HEADER_COOKIE);
    request.contentType = header(connection, MHD_HTTP_HEADER_CONTENT_TYPE);
    request.origin = header(connection, "Origin");
    request.body = pending->body;
    request.peer = peerOf(connection);
    const bool api = request.path.startsWith("/api/");
    if (api) {
        // Counted before serve() starts waiting, so that stop() also sees replies that have been
        // given but not yet sent. The flag makes completed() subtract only what was added here.
        pending->handedOver = true;
        ++m_unsent;
    }
    return send(connection, serve(request));
}

TabletReply TabletServer::serve(const TabletRequest& request)
{
    // The path is only a key into the map, matched as a whole; no file is opened for it.
    if (!request.path.startsWith("/api/")) {
        const auto file = m_files.constFind(request.path);
        if (file == m_files.constEnd())
            return plain(404, "not found");
        if (request.method != "GET")
            return plain(405, "method not allowed");
        TabletReply reply;
        reply.status = 200;
        reply.contentType = file->contentType;
        reply.body = file->bytes;
        return reply;
    }
    auto exchange = std::make_shared<TabletExchange>(request);
    {
        const QMutexLocker lock(&m_mutex);
        if (m_stopping)
            return m_closing;
        // The list holds weak pointers and does not keep exchanges alive; entries of finished
        // requests are cleared out here so that it does not grow.
        m_waiting.removeIf([](const std::weak_ptr<TabletExchange>& weak) { return weak.expired(); });
        m_waiting.append(exchange);
    }
    // Sent after the lock is released. The receiver shares ownership, so the exchange stays valid
    // even if this thread gives up waiting.
    emit requestArrived(exchange);
    TabletReply reply;
    // After the time limit the tablet gets 503, and a reply given later goes nowhere.
    if (!exchange->waitForReply(m_limits.replyMilliseconds, &reply))
        return plain(503, "busy");
    return reply;
}

int TabletServer::send(void* opaque, const TabletReply& reply) const
{
    auto* connection = static_cast<MHD_Connection*>(opaque);
    // The library must copy the body, as the reply may be gone before it is sent.
    MHD_Response* response = MHD_create_response_from_buffer(
        size_t(reply.body.size()), const_cast<char*>(reply.body.constData()), MHD_RESPMEM_MUST_COPY);
    if (!response)
        return 0;
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, reply.contentType.constData());
    for (const auto& [name, value] : securityHeaders())
        MHD_add_response_header(response, name.constData(), value.constData());
    for (const auto& [name, value] : reply.headers)
        MHD_add_response_header(response, name.constData(), value.constData());
    const MHD_Result queued =
        MHD_queue_response(connection, static_cast<unsigned int>(reply.status), response);
    // Gives up only this function's reference; a queued response stays alive until it has been
    // sent.
    MHD_destroy_response(response);
    return queued == MHD_YES ? 1 : 0;
}

// Runs when a request ends, whether answered or dropped, and frees what handle() allocated. The
// state may still be null, which the check and delete both allow.
void TabletServer::completed(void** state)
{
    const auto* pending = static_cast<Pending*>(*state);
    if (pending && pending->handedOver)
        --m_unsent;
    delete pending;
    *state = nullptr;
}

} // namespace Zavo
