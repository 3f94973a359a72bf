#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>

class QTcpSocket;

namespace Zavo {

// An HTTP server on 127.0.0.1 for tests: each path answers with exact bytes, so a test can send
// odd status lines, leave out Content-Length, cut a body short or let it trickle or stall. It runs
// on the test's thread; the client's waits run its events.
class LocalHttpServer : public QObject
{
    Q_OBJECT
public:
    struct Response
    {
        QByteArray head; // status line and headers with their CR LF, sent as they stand
        QByteArray body;
        qint64 sendBytes = -1;  // send only this many body bytes, then stop (-1: all of them)
        bool closeAfter = true; // close the connection once the bytes are sent
        int pieceBytes = 0;     // with pieceDelayMs: send the body in pieces of this size
        int pieceDelayMs = 0;
        bool silent = false; // never answer at all
    };

    explicit LocalHttpServer(QObject* parent = nullptr);
    ~LocalHttpServer() override;

    quint16 port() const { return m_server.serverPort(); }
    QString host() const; // "127.0.0.1:port"
    QString url(const QString& path) const;

    void setResponse(const QString& path, const Response& response) { m_responses.insert(path, response); }
    // A plain answer with the given status line, Content-Length of the body and the body.
    static Response answer(const QByteArray& statusLine, const QByteArray& body,
                           const QByteArray& extraHeaders = {});

    // Every request received, raw, in order.
    const QList<QByteArray>& requests() const { return m_requests; }
    int requestCount(const QString& path) const;

private:
    void accept();
    void serve(QTcpSocket* socket);
    void sendPiece(QTcpSocket* socket, const QByteArray& rest, int pieceBytes, int delayMs, bool closeAfter);

    QTcpServer m_server;
    QHash<QString, Response> m_responses;
    QList<QByteArray> m_requests;
};

} // namespace Zavo
