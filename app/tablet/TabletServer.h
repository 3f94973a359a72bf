#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QString>
#include <QWaitCondition>

#include <atomic>
#include <memory>

struct MHD_Daemon;

namespace Zavo {

// One request of the page, as the server thread read it.
struct TabletRequest
{
    QByteArray method;
    QByteArray path;
    QByteArray query;
    QByteArray cookie;
    QByteArray contentType;
    QByteArray origin;
    QByteArray body;
    QString peer; // the device's address
};

struct TabletReply
{
    int status = 404;
    QByteArray contentType = "application/json; charset=utf-8";
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
};

// A request handed to the window thread and the reply it gives. The server thread waits for the
// reply; a reply given twice keeps the first.
class TabletExchange
{
public:
    explicit TabletExchange(TabletRequest request)
        : m_request(std::move(request))
    {
    }
    const TabletRequest& request() const { return m_request; }
    void reply(const TabletReply& reply);
    bool replied() const;
    // False when no reply came within the time.
    bool waitForReply(int milliseconds, TabletReply* reply);

private:
    TabletRequest m_request;
    mutable QMutex m_mutex;
    QWaitCondition m_done;
    bool m_replied = false;
    TabletReply m_reply;
};

using TabletExchangePointer = std::shared_ptr<TabletExchange>;

// The tablet page's web server: libmicrohttpd on threads of its own, over TLS unless plain HTTP
// was asked for. The page's own files are answered on the server's threads; every request under
// /api/ is handed to the window thread through the queued signal requestArrived and answered
// from there with TabletExchange::reply.
class TabletServer : public QObject
{
    Q_OBJECT
public:
    struct Limits
    {
        int connections = 256;         // open connections in all: a browser opens several
        int connectionsPerAddress = 8; // from one device
        int idleSeconds = 15;          // a connection that sends nothing for this long is closed
        int headerBytes = 16 * 1024;   // request line and headers
        int bodyBytes = 4 * 1024;      // the largest body the page sends is far smaller
        int replyMilliseconds = 30000; // the longest the window thread may take (a held wait)
    };
    struct Options
    {
        QHostAddress address = QHostAddress::AnyIPv4;
        quint16 port = 0;       // 0: a free port, for tests
        QByteArray certificate; // PEM; empty for plain HTTP
        QByteArray key;
        Limits limits;
    };

    explicit TabletServer(QObject* parent = nullptr);
    ~TabletServer() override;

    // The page's files by path ("/", "/page.js"), each with its content type.
    struct File
    {
        QByteArray contentType;
        QByteArray bytes;
    };
    void setFiles(const QMap<QByteArray, File>& files);

    bool start(const Options& options, QString* why);
    // Every request still waiting for the window thread is answered with `closing` first.
    void stop(const TabletReply& closing);
    bool isListening() const { return m_daemon != nullptr; }
    quint16 port() const { return m_port; }
    bool encrypted() const { return m_encrypted; }

    // The headers every reply carries: nothing but the page's own files may run or load.
    static QList<QPair<QByteArray, QByteArray>> securityHeaders();

signals:
    void requestArrived(Zavo::TabletExchangePointer exchange);

public:
    // Called on the server's threads.
    struct Pending;
    int handle(void* connection, const char* url, const char* method, const char* upload, size_t* uploadSize,
               void** state);
    void completed(void** state);

private:
    int send(void* connection, const TabletReply& reply) const;
    TabletReply serve(const TabletRequest& request);

    MHD_Daemon* m_daemon = nullptr;
    quint16 m_port = 0;
    bool m_encrypted = false;
    Limits m_limits;
    QByteArray m_certificate; // kept for the daemon's life: it reads them in place
    QByteArray m_key;
    QMap<QByteArray, File> m_files;

    QMutex m_mutex; // guards the two below
    bool m_stopping = false;
    QList<std::weak_ptr<TabletExchange>> m_waiting;
    TabletReply m_closing;
    // Requests handed to the window thread whose reply is not yet sent in full.
    std::atomic<int> m_unsent{0};
};

} // namespace Zavo

Q_DECLARE_METATYPE(Zavo::TabletExchangePointer)
