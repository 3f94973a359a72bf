/*
 * Listens on a free loopback port and plays back prepared bytes per path. Each new connection
 * gathers its input until the blank line that ends the headers, then the request is recorded and
 * answered from the response table. Everything runs in socket and timer events, so nothing is sent
 * unless the thread's event loop turns.
 */
#include "LocalHttpServer.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace Zavo {

LocalHttpServer::LocalHttpServer(QObject* parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &LocalHttpServer::accept);
    // Port 0 lets the system choose a free port, which port() reads back afterwards.
    m_server.listen(QHostAddress::LocalHost, 0);
}

LocalHttpServer::~LocalHttpServer() = default;

QString LocalHttpServer::host() const
{
    return QStringLiteral("127.0.0.1:") + QString::number(port());
}

QString LocalHttpServer::url(const QString& path) const
{
    return QStringLiteral("http://") + host() + path;
}

LocalHttpServer::Response LocalHttpServer::answer(const QByteArray& statusLine, const QByteArray& body,
                                                  const QByteArray& extraHeaders)
{
    // Content-Length states the full body size, so a later sendBytes limit makes the client see a
    // body that ends early. Each extra header must bring its own CR LF, or "Connection: close"
    // runs on into it.
    Response response;
    response.head = statusLine + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n" +
                    extraHeaders + "Connection: close\r\n\r\n";
    response.body = body;
    return response;
}

int LocalHttpServer::requestCount(const QString& path) const
{
    // The trailing space makes the path match whole: "/a" counts "GET /a HTTP/1.1" but not "GET
    // /ab HTTP/1.1".
    const QByteArray wanted = "GET " + path.toLatin1() + " ";
    int count = 0;
    for (const QByteArray& request : m_requests)
        count += request.startsWith(wanted) ? 1 : 0;
    return count;
}

void LocalHttpServer::accept()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            if (buffer->endsWith("\r\n\r\n"))
                return; // one request a connection
            buffer->append(socket->readAll());
            if (!buffer->contains("\r\n\r\n"))
                return;
            // Cutting after the blank line also leaves the buffer ending in it, which is how the
            // check above knows that this connection has had its request.
            buffer->truncate(buffer->indexOf("\r\n\r\n") + 4);
            m_requests.append(*buffer);
            serve(socket);
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void LocalHttpServer::serve(QTcpSocket* socket)
{
    const QByteArray request = m_requests.last();
    const QList<QByteArray> words = request.left(request.indexOf("\r\n")).split(' ');
    const QString path = words.size() > 1 ? QString::fromLatin1(words.at(1)) : QString();
    const Response response = m_responses.value(path, answer("HTTP/1.1 404 Not Found", "no such file"));
    // The request is already recorded, and the connection stays open without a byte sent.
    if (response.silent)
        return;
    QByteArray body = response.body;
    if (response.sendBytes >= 0)
        body.truncate(response.sendBytes);
    socket->write(response.head);
    const bool closeAfter = response.closeAfter;
    if (response.pieceDelayMs > 0 && response.pieceBytes > 0) {
        sendPiece(socket, body, response.pieceBytes, response.pieceDelayMs, closeAfter);
        return;
    }
    socket->write(body);
    if (closeAfter)
        socket->disconnectFromHost();
}

void LocalHttpServer::sendPiece(QTcpSocket* socket, const QByteArray& rest, int pieceBytes, int delayMs,
                                bool closeAfter)
{
    QPointer<QTcpSocket> guard(socket);
    // The delay comes before every piece, the first included: 10 bytes in pieces of 4 go out as 4,
    // 4 and 2. The guard is needed because the socket may be deleted while the timer waits.
    QTimer::singleShot(delayMs, this, [=, this] {
        if (!guard || guard->state() != QAbstractSocket::ConnectedState)
            return;
        guard->write(rest.left(pieceBytes));
        guard->flush();
        if (rest.size() > pieceBytes)
            sendPiece(guard, rest.mid(pieceBytes), pieceBytes, delayMs, closeAfter);
        else if (closeAfter)
            guard->disconnectFromHost();
    });
}

} // namespace Zavo
