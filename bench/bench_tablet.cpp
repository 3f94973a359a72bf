// Thirty tablets answering at once against the tablet server on loopback, each from an address of
// its own and behaving like the page: the first load of the page's files, pairing, a held wait,
// thirteen answers with their moves, the submission. Prints the answer round trip, the first
// load and how long the window thread was ever kept from its events, on the files and (under
// scripts/with-postgres) on the server; curl's first load of the same files beside ours.
#include "BenchSupport.h"
#include "Clock.h"
#include "DataFiles.h"
#include "TabletPage.h"
#include "TabletSessions.h"
#include "TabletSubmit.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>

using namespace Zavo;

namespace {

// Used for the tablet threads, the open sessions and the finish check alike, and also the size of
// the filled database, since the sessions are opened for "1" to "30".
constexpr int kTablets = 30;

// Blocks for up to 30 s. A program that cannot be started, runs too long or exits with another
// code than 0 gives false.
bool openssl(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("openssl"), arguments);
    return process.waitForFinished(30000) && process.exitCode() == 0;
}

// The three openssl calls build on each other: the authority's key and certificate, then the
// server's key and signing request, then the signing, which reads what the first two wrote. The &&
// chain stops at the first failure.
bool makeCertificates(const QString& dir)
{
    // Short options shared by both key-making calls; -nodes leaves the keys unencrypted, so
    // openssl never stops to ask for a passphrase.
    const QStringList curve{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                            QStringLiteral("ec_paramgen_curve:P-256"), QStringLiteral("-nodes")};
    QFile ext(dir + QStringLiteral("/ext"));
    if (!ext.open(QIODevice::WriteOnly))
        return false;
    ext.write("subjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\n");
    // Closing writes the buffered text out; openssl, a separate process, reads the file
    // afterwards.
    ext.close();
    return openssl(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + curve +
                   QStringList{QStringLiteral("-keyout"), dir + QStringLiteral("/ca.key"),
                               QStringLiteral("-out"), dir + QStringLiteral("/ca.pem"),
                               QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                               QStringLiteral("/CN=Bench clinic authority")}) &&
           openssl(QStringList{QStringLiteral("req")} + curve +
                   QStringList{QStringLiteral("-keyout"), dir + QStringLiteral("/server.key"),
                               QStringLiteral("-out"), dir + QStringLiteral("/server.csr"),
                               QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1")}) &&
           openssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                    dir + QStringLiteral("/server.csr"), QStringLiteral("-CA"),
                    dir + QStringLiteral("/ca.pem"), QStringLiteral("-CAkey"),
                    dir + QStringLiteral("/ca.key"), QStringLiteral("-CAcreateserial"),
                    QStringLiteral("-out"), dir + QStringLiteral("/server.pem"), QStringLiteral("-days"),
                    QStringLiteral("2"), QStringLiteral("-extfile"), dir + QStringLiteral("/ext")});
}

// A file that cannot be opened gives the same empty array as an empty file.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One keep-alive HTTPS connection of a tablet, blocking, on the tablet's own thread. Every reply
// of the server carries Content-Length.
class Connection
{
public:
    // Connects and completes the TLS handshake before returning, waiting at most 10 s for it; ok()
    // must be asked before the first request.
    Connection(const QString& source, quint16 port, const QList<QSslCertificate>& authority)
    {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        // Replaces the authorities trusted by default, so the handshake succeeds only with a
        // server certificate signed by the one passed in.
        tls.setCaCertificates(authority);
        m_socket.setSslConfiguration(tls);
        // Binding has to come before connecting: it fixes the address the server sees as the peer,
        // which otherwise would be the same for every tablet.
        m_socket.bind(QHostAddress(source));
        m_socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
        m_ok = m_socket.waitForEncrypted(10000);
    }
    bool ok() const { return m_ok; }

    // Sends one request and blocks until its whole body has come. Gives the HTTP status, or -1
    // when no data arrives in time, and then leaves reply untouched. The timeout holds for each
    // wait for more data, not for the request as a whole. reply may be null.
    int request(const QByteArray& method, const QByteArray& path, const QByteArray& body, QByteArray* reply,
                int timeout = 10000)
    {
        QByteArray head = method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        if (!m_cookie.isEmpty())
            head += "Cookie: " + m_cookie + "\r\n";
        // Only a POST announces a body length, so a GET must be given an empty body.
        if (method == "POST")
            head += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
                    "\r\n";
        m_socket.write(head + "\r\n" + body);
        QByteArray buffer;
        qsizetype end = -1;
        // The headers may arrive in several pieces, so the blank line that ends them is looked for
        // in everything gathered so far.
        while ((end = buffer.indexOf("\r\n\r\n")) < 0) {
            if (!m_socket.waitForReadyRead(timeout))
                return -1;
            buffer += m_socket.readAll();
        }
        const QByteArray headers = buffer.left(end);
        qsizetype length = 0;
        for (const QByteArray& line : headers.split('\n')) {
            // The lower-case copy serves only to find the header's name; the value is cut from the
            // line as sent, since a cookie's case matters. "Set-Cookie: a=B; Path=/" is cut after
            // its 11 characters of name and colon and leaves "a=B".
            const QByteArray lower = line.toLower();
            if (lower.startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
            if (lower.startsWith("set-cookie:"))
                m_cookie = line.mid(11).trimmed().split(';').value(0);
        }
        // The last read may have brought part of the body along with the headers; it is kept, and
        // only what still lacks is waited for.
        QByteArray rest = buffer.mid(end + 4);
        while (rest.size() < length) {
            if (!m_socket.waitForReadyRead(timeout))
                return -1;
            rest += m_socket.readAll();
        }
        if (reply)
            *reply = rest;
        // The status is the second word of the first line: "HTTP/1.1 200 OK" gives 200.
        return headers.split(' ').value(1).toInt();
    }
    // Lets a second connection act in the session that another one has paired.
    void setCookie(const QByteArray& cookie) { m_cookie = cookie; }
    QByteArray cookie() const { return m_cookie; }

private:
    QSslSocket m_socket;
    QByteArray m_cookie;
    bool m_ok = false;
};

// Takes its list by value, so sorting leaves the caller's order alone. The index is the share of
// the count, cut down and held to the last entry: of 30 values, 0.5 reads index 15, 0.99 gives
// 29.7 and reads 29, and 1.0 gives 30 and is held to 29.
double percentile(QList<double> values, double share)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    return values.at(std::min<qsizetype>(values.size() - 1, qsizetype(share * double(values.size()))));
}

int runOnce(const QString& store)
{
    QTemporaryDir folder;
    QTemporaryDir keys;
    if (!makeCertificates(keys.path())) {
        fprintf(stderr, "openssl could not make the certificates\n");
        return 1;
    }
    // The process number keeps runs going on at the same time in schemas of their own.
    const QString schema = QStringLiteral("bench_tablet_%1").arg(QCoreApplication::applicationPid());
    // When the server cannot be used the run ends with 0 and prints no figures, so that it does
    // not count as a failure.
    if (store == QStringLiteral("server") && !Bench::useServer(folder.path(), schema))
        return 0;
    if (!Bench::openFilledDatabase(folder.path(), kTablets)) {
        fprintf(stderr, "the data could not be made\n");
        return 1;
    }

    TabletSessions sessions;
    TabletServer::Options options;
    options.address = QHostAddress::LocalHost;
    options.certificate = readFile(keys.path() + QStringLiteral("/server.pem"));
    options.key = readFile(keys.path() + QStringLiteral("/server.key"));
    sessions.setServerOptions(options);
    sessions.setItems(TabletPage::itemTexts());
    sessions.setSubmitter(&submitTabletAnswers);
    // Filled before the first thread starts and only read from then on, so the threads need no
    // lock for it.
    QStringList codes;
    for (int tablet = 0; tablet < kTablets; ++tablet) {
        QString why;
        const int id = sessions.open(QString::number(tablet + 1), &why);
        if (id < 0) {
            fprintf(stderr, "%s\n", qPrintable(why));
            return 1;
        }
        codes.append(sessions.pairingCode(id));
    }
    const quint16 port = sessions.port();
    const QList<QSslCertificate> authority =
        QSslCertificate::fromPath(keys.path() + QStringLiteral("/ca.pem"));

    // The window thread's stalls: how late a 1 ms timer fires.
    qint64 longestStall = 0;
    // Written by the heartbeat on this thread and read once its loop has ended, so neither this
    // list nor the longest stall needs the lock.
    QList<double> stalls;
    QElapsedTimer beat;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    heartbeat.setInterval(1);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        // In microseconds, less the 1000 of the interval: 18 ms between two firings is 17000 late,
        // kept as 17.0 ms. A firing slightly early gives a negative value, which the longest stall
        // ignores.
        const qint64 late = beat.nsecsElapsed() / 1000 - 1000;
        longestStall = std::max(longestStall, late);
        stalls.append(double(late) / 1000.0);
        beat.restart();
    });

    // Guards roundTrips and firstLoads, which the tablet threads add to; the two counters are
    // atomic instead.
    std::mutex lock;
    QList<double> roundTrips;
    QList<double> firstLoads;
    std::atomic<int> failures{0};
    std::atomic<int> finished{0};
    std::vector<std::thread> threads;
    sessions.takeLongestHandlingMicroseconds();
    for (int tablet = 0; tablet < kTablets; ++tablet) {
        // The tablet number is copied because the loop goes on changing it; the rest is held by
        // reference, which lasts because all threads are joined before this function's later steps
        // end.
        threads.emplace_back([&, tablet] {
            const QString source = QStringLiteral("127.0.2.%1").arg(tablet + 1);
            QElapsedTimer timer;
            // Started before the connection is made, so the first load includes the TCP and TLS
            // handshakes.
            timer.start();
            Connection page(source, port, authority);
            if (!page.ok()) {
                ++failures;
                // The early way out must count as finished too, or the loop below would never
                // quit.
                ++finished;
                return;
            }
            for (const char* path :
                 {"/", "/page.css", "/page.js", "/font/naskh-regular.ttf", "/font/naskh-bold.ttf"})
                failures += page.request("GET", path, {}, nullptr) == 200 ? 0 : 1;
            // Not yet paired, the tablet has to be refused; any status but 401 is a failure.
            failures += page.request("GET", "/api/state", {}, nullptr) == 401 ? 0 : 1;
            const double load = double(timer.nsecsElapsed()) / 1e6;
            // Pairing comes before the waiter is made, which copies the cookie this connection
            // then holds.
            failures +=
                page.request("POST", "/api/pair",
                             QJsonDocument(QJsonObject{{QStringLiteral("code"), codes.at(tablet)}}).toJson(),
                             nullptr) == 200
                    ? 0
                    : 1;
            // The page's held wait, on a connection of its own.
            std::thread waiter([&, cookie = page.cookie()] {
                // request() blocks until its reply is there, so a held wait on the page's
                // connection would keep the answers back. The socket is made inside the thread
                // that uses it.
                Connection held(source, port, authority);
                held.setCookie(cookie);
                QByteArray reply;
                // Asks again after each reply until one says "submitted"; another status or 30 s
                // without data ends it as well.
                while (held.ok() && held.request("GET", "/api/wait", {}, &reply, 30000) == 200 &&
                       !reply.contains("submitted"))
                    ;
            });
            // Gathered per thread and merged at the end, so no tablet waits for the lock between
            // its answers.
            QList<double> mine;
            for (int item = 1; item <= TabletSessions::Items; ++item) {
                const QByteArray answer =
                    QJsonDocument(QJsonObject{{QStringLiteral("item"), item},
                                              {QStringLiteral("value"), (item + tablet) % 5}})
                        .toJson(QJsonDocument::Compact);
                // Restarted once the JSON is built: only the answer's request is timed, not the
                // move or the pause.
                timer.restart();
                failures += page.request("POST", "/api/answer", answer, nullptr) == 200 ? 0 : 1;
                mine.append(double(timer.nsecsElapsed()) / 1e6);
                failures += page.request("POST", "/api/move",
                                         QJsonDocument(QJsonObject{{QStringLiteral("at"), item + 1}})
                                             .toJson(QJsonDocument::Compact),
                                         nullptr) == 200
                                ? 0
                                : 1;
                std::this_thread::sleep_for(std::chrono::milliseconds(20)); // a subject reads and taps
            }
            failures += page.request("POST", "/api/submit", "{}", nullptr) == 200 ? 0 : 1;
            // Only after the submission, which is what lets the waiter's loop end; it also uses
            // this thread's source address by reference.
            waiter.join();
            {
                const std::lock_guard guard(lock);
                roundTrips += mine;
                firstLoads.append(load);
            }
            // Comes last, after the results are stored, so a full count means that all of them are
            // in.
            ++finished;
        });
    }
    QEventLoop loop;
    QTimer done;
    // The tablet threads only raise a counter, and this thread looks at it every 10 ms and ends
    // its own loop.
    QObject::connect(&done, &QTimer::timeout, &loop, [&] {
        if (finished.load() >= kTablets)
            loop.quit();
    });
    done.start(10);
    // Counted from the moment the window thread waits for events again.
    beat.start();
    heartbeat.start();
    loop.exec();
    for (std::thread& thread : threads)
        thread.join();
    heartbeat.stop();
    // Taken before curl runs, so that the figure covers the tablets alone.
    const qint64 handling = sessions.takeLongestHandlingMicroseconds();

    // curl's first load of the same files over one connection, as a peer.
    double curlLoad = -1;
    {
        // Includes the start of the curl process itself.
        QElapsedTimer timer;
        timer.start();
        QProcess curl;
        const QString base = QStringLiteral("https://127.0.0.1:%1").arg(port);
        curl.start(QStringLiteral("curl"),
                   {QStringLiteral("-sf"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                    QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-o"),
                    QStringLiteral("/dev/null"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                    QStringLiteral("--cacert"), keys.path() + QStringLiteral("/ca.pem"),
                    base + QStringLiteral("/"), base + QStringLiteral("/page.css"),
                    base + QStringLiteral("/page.js"), base + QStringLiteral("/font/naskh-regular.ttf")});
        // With -f curl exits with an error on an HTTP error status; then, or after 10 s, or
        // without curl, the figure stays -1.
        if (curl.waitForFinished(10000) && curl.exitCode() == 0)
            curlLoad = double(timer.nsecsElapsed()) / 1e6;
    }
    sessions.closeAll();

    Bench::figure("answer round trip p50", percentile(roundTrips, 0.5), "ms");
    Bench::figure("answer round trip p99 (target <= 50)", percentile(roundTrips, 0.99), "ms");
    Bench::figure("page first load p99 (target <= 300)", percentile(firstLoads, 0.99), "ms");
    Bench::figure("page first load max", percentile(firstLoads, 1.0), "ms");
    Bench::figure("curl first load, one page (peer)", curlLoad, "ms");
    Bench::figure("window thread longest stall (target <= 16)", double(longestStall) / 1000.0, "ms");
    Bench::figure("window thread stall p99.9", percentile(stalls, 0.999), "ms");
    Bench::figure("longest request on the window thread", double(handling) / 1000.0, "ms");
    Bench::figure("failed requests", failures.load(), "");
    if (store == QStringLiteral("server"))
        Bench::dropServerSchema(schema);
    // Only failed requests make the run fail; a missed target shows in the figures alone.
    return failures.load() == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The arguments are --one, a size and the store. The size is not read, since the number of
    // tablets is fixed; any store but "server" means the files.
    if (args.value(1) == QStringLiteral("--one"))
        return runOnce(args.value(3));
    return Bench::runSideBySide(argv[0], {kTablets});
}
