// Downloads one large file from a server on 127.0.0.1 with the updater's downloader and with curl,
// in the same run, and prints throughput, the ratio, and the downloader's peak memory for a small
// and a large file (flat memory means the two peaks are close).
//
// usage: bench_download [megabytes]   (default 100)

#include "FileDownloader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <memory>

namespace {

// Serves any path as a body of `size` bytes from a repeated pattern, on its own thread, keeping
// at most a few megabytes queued on each socket.
class PatternServer : public QThread
{
public:
    explicit PatternServer(qint64 size)
        : m_size(size)
    {
    }
    quint16 port() const { return m_port; }
    // Call it after start(): m_port leaves 0 only in run(), on the other thread, once the server
    // listens.
    void waitUntilListening()
    {
        while (m_port == 0)
            QThread::msleep(5);
    }

protected:
    // The server, its sockets and the pattern are all created here and so belong to this thread.
    // The handlers may capture the locals by reference because they run inside exec(), before
    // run() returns.
    void run() override
    {
        QTcpServer server;
        // Port 0 lets the system pick a free port, which serverPort() reports below.
        server.listen(QHostAddress::LocalHost, 0);
        QByteArray pattern(256 * 1024, Qt::Uninitialized);
        // Only the low byte is kept: i = 0 gives 7, i = 1 gives 38, and i = 9 gives 286 - 256 =
        // 30.
        for (int i = 0; i < pattern.size(); ++i)
            pattern[i] = char(i * 31 + 7);
        QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
            // One signal can stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                // -1 means that no request has been answered yet; from 0 on it counts the body
                // bytes queued. It is shared because the handlers hold copies of the lambda and
                // must see the same count.
                auto sent = std::make_shared<qint64>(-1);
                auto pump = [socket, sent, &pattern, this] {
                    // Refills while less than 4 MiB waits in the socket, so the queue stays below
                    // 4 MiB plus one 256 KiB piece whatever the body's size.
                    while (*sent >= 0 && *sent < m_size && socket->bytesToWrite() < 4 * 1024 * 1024) {
                        // The last piece may be shorter than the pattern: a body of 104,857 bytes
                        // goes out as one piece of that length.
                        const qint64 piece = std::min<qint64>(pattern.size(), m_size - *sent);
                        socket->write(pattern.constData(), piece);
                        *sent += piece;
                    }
                    // Closes only when everything is queued and the socket's own buffer has
                    // drained.
                    if (*sent == m_size && socket->bytesToWrite() == 0)
                        socket->disconnectFromHost();
                };
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, sent, pump, this] {
                    const QByteArray request = socket->readAll();
                    if (*sent >= 0 || !request.contains("\r\n\r\n"))
                        return;
                    *sent = 0;
                    // Content-Length announces exactly the m_size bytes that pump() will queue.
                    // The first call to pump() starts the body.
                    socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(m_size) +
                                  "\r\nConnection: close\r\n\r\n");
                    pump();
                });
                // Each time bytes leave the socket's buffer, pump() tops it up; this carries the
                // body on after the first fill and finally reaches the close.
                QObject::connect(socket, &QTcpSocket::bytesWritten, socket, pump);
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        // Published last, when the server listens and its handler is connected, because this value
        // releases waitUntilListening(). A client that connects before exec() waits in the
        // system's queue.
        m_port = server.serverPort();
        exec();
    }

private:
    qint64 m_size;
    // Atomic because the server's thread writes it while the starting thread polls it.
    std::atomic<quint16> m_port{0};
};

// Peak resident memory of this process in KiB since the last reset.
long peakKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // The line looks like "VmHWM:   12345 kB": six characters are cut off, the spaces trimmed,
        // and the first word is the number.
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// On Linux, writing 5 to clear_refs sets the peak back to the current resident size, not to zero,
// so memory already held still counts in the next reading.
void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

struct Run
{
    double seconds = 0;
    long peak = 0;
    bool ok = false;
};

// The server runs in this same process, so its buffers are part of the peak as well; they are
// bounded by pump() and do not grow with the file.
Run downloadWithOurs(qint64 size, const QString& target)
{
    PatternServer server(size);
    server.start();
    server.waitUntilListening();
    resetPeak();
    Zavo::FileDownloader downloader;
    QElapsedTimer clock;
    clock.start();
    const bool ok = downloader.DownloadFile(
        QStringLiteral("http://127.0.0.1:%1/Soft/Zavo/setup-Zavo.exe").arg(server.port()), target);
    // The initialisers run from left to right, so the clock is read before the peak and the file
    // size are looked up.
    Run run{clock.nsecsElapsed() / 1e9, peakKiB(), ok && QFileInfo(target).size() == size};
    // The thread must have ended before the server object is destroyed, hence quit() and then
    // wait().
    server.quit();
    server.wait();
    return run;
}

Run downloadWithCurl(qint64 size, const QString& target)
{
    PatternServer server(size);
    server.start();
    server.waitUntilListening();
    QProcess curl;
    QStringList arguments{QStringLiteral("-s"), QStringLiteral("-o"), target,
                          QStringLiteral("http://127.0.0.1:%1/Soft/Zavo/setup-Zavo.exe").arg(server.port())};
    // GNU time reports curl's own peak (a fork's pages would blur the figure from getrusage).
    const bool timed = QFileInfo(QStringLiteral("/usr/bin/time")).isExecutable();
    // The command becomes "time -f %M curl -s -o ...", and %M prints the largest resident size in
    // KiB.
    if (timed)
        arguments =
            QStringList{QStringLiteral("-f"), QStringLiteral("%M"), QStringLiteral("curl")} + arguments;
    QElapsedTimer clock;
    clock.start();
    curl.start(timed ? QStringLiteral("/usr/bin/time") : QStringLiteral("curl"), arguments);
    // Waits at most ten minutes. It is also false when the program could not be started, so a
    // missing curl leaves ok false.
    const bool finished = curl.waitForFinished(600000);
    Run run{clock.nsecsElapsed() / 1e9, -1,
            finished && curl.exitCode() == 0 && QFileInfo(target).size() == size};
    // time writes its figure after anything curl put on standard error, so the last line is the
    // one to parse.
    if (timed)
        run.peak = curl.readAllStandardError().trimmed().split('\n').last().toLong();
    server.quit();
    server.wait();
    return run;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const qint64 megabytes = argc > 1 ? QByteArray(argv[1]).toLongLong() : 100;
    const qint64 size = megabytes * 1024 * 1024;
    QTemporaryDir dir;

    // A tenth of the size, 10 MiB against the default 100, gives the second point for judging
    // whether memory grows with the file.
    const Run small = downloadWithOurs(size / 10, dir.filePath(QStringLiteral("small.bin")));
    QFile::remove(dir.filePath(QStringLiteral("small.bin")));
    const Run ours = downloadWithOurs(size, dir.filePath(QStringLiteral("ours.bin")));
    QFile::remove(dir.filePath(QStringLiteral("ours.bin")));
    const Run curl = downloadWithCurl(size, dir.filePath(QStringLiteral("curl.bin")));

    const double mb = double(size) / (1024.0 * 1024.0);
    std::printf("file size:                 %.0f MiB\n", mb);
    std::printf("downloader:                %.2f s, %.1f MiB/s%s\n", ours.seconds, mb / ours.seconds,
                ours.ok ? "" : "  (FAILED)");
    std::printf("curl:                      %.2f s, %.1f MiB/s%s\n", curl.seconds, mb / curl.seconds,
                curl.ok ? "" : "  (FAILED or missing)");
    // Both moved the same bytes, so the throughput ratio is the inverse ratio of the times: curl
    // at 0.40 s and the downloader at 0.50 s give 0.80. Without a good curl run it prints 0.00.
    std::printf("throughput ratio:          %.2f of curl (target at least 0.80)\n",
                curl.ok && ours.seconds > 0 ? curl.seconds / ours.seconds : 0.0);
    std::printf("downloader peak memory:    %ld KiB for %.0f MiB, %ld KiB for %.0f MiB (growth %ld KiB)\n",
                small.peak, mb / 10, ours.peak, mb, ours.peak - small.peak);
    std::printf("curl peak memory:          %ld KiB (-1: not measured)\n", curl.peak);
    // A failed or missing curl does not fail the run.
    return ours.ok ? 0 : 1;
}
