#include "Dialogs.h"
#include "FileDownloader.h"
#include "InstallerCheck.h"
#include "LocalHttpServer.h"
#include "Progress.h"
#include "QtHttpClient.h"
#include "Settings.h"
#include "TempProgramFolder.h"
#include "Twips.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include <sodium.h>

using namespace Zavo;
using Verdict = InstallerCheck::Verdict;

namespace {

const QString idle = QStringLiteral("دانلود");
const QString busy = QStringLiteral("انصراف");
const QString success = QStringLiteral("دانلود فايل با موفقيت به پايان رسيد ");
const QString installerPath = QStringLiteral("/Soft/Zavo/setup-Zavo.exe");

// A publisher's key pair, made fresh for each test.
struct Publisher
{
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
    Publisher()
    {
        if (sodium_init() < 0)
            qFatal("libsodium");
        crypto_sign_keypair(publicKey, secretKey);
    }
    QByteArray sign(const QByteArray& bytes) const
    {
        QByteArray signature(crypto_sign_BYTES, Qt::Uninitialized);
        crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(bytes.constData()), quint64(bytes.size()), secretKey);
        return signature;
    }
    QString publicHex() const
    {
        return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(publicKey), sizeof publicKey).toHex());
    }
};

// Stands in for the installer: leaves a mark beside itself when it runs.
const QByteArray installerScript = "#!/bin/sh\necho ran > \"$(dirname \"$0\")/installer-ran\"\n";

void writeSettings(const QString& server, const QString& key)
{
    QSettings file(Settings::fileName(), QSettings::IniFormat);
    file.setValue(QStringLiteral("update/server"), server);
    file.setValue(QStringLiteral("update/publicKey"), key);
    file.setValue(QStringLiteral("contact/site"), QStringLiteral("www.clinic-maker.example"));
    file.setValue(QStringLiteral("contact/mail"), QStringLiteral("help@clinic-maker.example"));
}

template <typename T>
T* child(QWidget& window, const char* name)
{
    T* found = window.findChild<T*>(QString::fromLatin1(name));
    if (!found)
        qFatal("no control %s", name);
    return found;
}

} // namespace

class TestUpdater : public QObject
{
    Q_OBJECT
private:
    int m_quits = 0;

private slots:
    void init()
    {
        Dialogs::setScripted(true);
        Dialogs::resetScript();
        m_quits = 0;
        Progress::setQuitHandler([this] { ++m_quits; });
    }
    void cleanup()
    {
        Progress::setQuitHandler({});
        Dialogs::resetScript();
    }

    void fileNameFromAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("plain");
        auto row = [](const char* tag, const char* address, const char* name, const char* plain) {
            QTest::newRow(tag) << QString::fromLatin1(address) << QString::fromLatin1(name) << QString::fromLatin1(plain);
        };
        row("installer", "http://update.example.net/Soft/Zavo/setup-Zavo.exe", "setup-Zavo.exe", "setup-Zavo.exe");
        row("with port", "http://127.0.0.1:8080/a/b.txt", "b.txt", "b.txt");
        row("ends in a slash", "http://host/Soft/Zavo/", "", "");
        row("last segment without dot", "http://host/Soft/setup", "", "");
        row("dot at the very end", "http://host/Soft/setup.", "", "");
        row("dot first", "http://host/.profile", ".profile", ".profile");
        row("host only", "http://host.example", "host.example", "host.example");
        row("scheme only", "http://", "", "");
        row("upper-case scheme", "HTTP://host/a.exe", "", "");
        row("other scheme", "https://host/a.exe", "", "");
        row("empty", "", "", "");
        row("one character", "h", "", "");
        // The algorithm passes over a final slash, so a name can end in one; it never leaves
        // the folder, because only a plain name is used.
        row("dotted segment then slash", "http://host/dir.d/", "dir.d/", "");
        row("parent folder", "http://host/a/..", "..", "");
        row("backslash", "http://host/a\\..\\b.exe", "a\\..\\b.exe", "");
    }
    void fileNameFromAddress()
    {
        QFETCH(QString, address);
        QFETCH(QString, name);
        QFETCH(QString, plain);
        QCOMPARE(InstallerCheck::GetFileName(address), name);
        QCOMPARE(InstallerCheck::plainFileName(InstallerCheck::GetFileName(address)), plain);
    }

    void signatureVerdicts()
    {
        QTemporaryDir dir;
        const Publisher publisher;
        const Publisher stranger;
        const QByteArray installer = QByteArray("installer bytes ").repeated(5000);
        const QString file = dir.filePath(QStringLiteral("setup-Zavo.exe"));
        {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(installer);
        }
        const QByteArray good = publisher.sign(installer);
        QByteArray tampered = installer;
        tampered[100] = 'X';
        const struct
        {
            const char* what;
            QString path;
            QByteArray signature;
            QString key;
            Verdict verdict;
        } cases[] = {
            {"raw signature", file, good, publisher.publicHex(), Verdict::Genuine},
            {"hex signature with line end", file, good.toHex() + "\n", publisher.publicHex().toUpper(), Verdict::Genuine},
            {"signature of other bytes", file, publisher.sign(tampered), publisher.publicHex(), Verdict::BadSignature},
            {"stranger's key", file, stranger.sign(installer), publisher.publicHex(), Verdict::BadSignature},
            {"not a signature", file, "<html>404</html>", publisher.publicHex(), Verdict::BadSignature},
            {"no signature", file, {}, publisher.publicHex(), Verdict::NoSignature},
            {"no file", dir.filePath(QStringLiteral("none.exe")), good, publisher.publicHex(), Verdict::NoFile},
            {"key too short", file, good, publisher.publicHex().left(62), Verdict::BadKey},
            {"key not hex", file, good, QString(QStringLiteral("zz") + publisher.publicHex().mid(2)), Verdict::BadKey},
        };
        for (const auto& c : cases) {
            QVERIFY2(InstallerCheck::verify(c.path, c.signature, c.key) == c.verdict, c.what);
        }
        // The built-in key is a placeholder: nothing anyone holds verifies against it.
        QCOMPARE(InstallerCheck::verify(file, good, Settings::defaultValue(Settings::UpdatePublicKey)),
                 Verdict::BadSignature);
    }

    void windowAsLaidOut()
    {
        TempProgramFolder folder;
        writeSettings(QStringLiteral("update.example.net"), QStringLiteral("00"));
        Progress window;
        window.show();
        QCOMPARE(window.windowTitle(), QStringLiteral("Downloading File ... "));
        QCOMPARE(window.geometry().size(), twipsRect(0, 0, 8400, 2900).size());
        QCOMPARE(window.installerAddress(), QStringLiteral("http://update.example.net/Soft/Zavo/setup-Zavo.exe"));
        QCOMPARE(window.targetPath(), folder.filePath(QStringLiteral("setup-Zavo.exe")));
        QVERIFY(!child<QLineEdit>(window, "Text")->isVisible());
        QVERIFY(!child<QLabel>(window, "Label1")->isVisible());
        QCOMPARE(child<QLabel>(window, "Label3")->text(), QStringLiteral("Zavo"));
        QCOMPARE(child<QLabel>(window, "Label2(1)")->text(), QStringLiteral("www.clinic-maker.example"));
        QCOMPARE(child<QLabel>(window, "Label2(0)")->text(), QStringLiteral("help@clinic-maker.example"));
        QCOMPARE(child<QPushButton>(window, "cmdUpdate")->text(), idle);
        QCOMPARE(child<QPushButton>(window, "cmdUpdate")->geometry(), twipsRect(4995, 2070, 1815, 375));
        QCOMPARE(child<QProgressBar>(window, "ProgressBar")->maximum(), 100);
        // Label4 shows the bar's value, refreshed once a second: "0" while idle.
        QCOMPARE(child<QLabel>(window, "Label4")->text(), QString());
        QTRY_COMPARE_WITH_TIMEOUT(child<QLabel>(window, "Label4")->text(), QStringLiteral("0"), 2500);
        child<QProgressBar>(window, "ProgressBar")->setValue(37);
        QTRY_COMPARE_WITH_TIMEOUT(child<QLabel>(window, "Label4")->text(), QStringLiteral("37"), 2500);
    }

    void finishedDownloads_data()
    {
        QTest::addColumn<QString>("signatureKind");
        QTest::addColumn<bool>("starts");
        QTest::addColumn<int>("verdict");
        QTest::newRow("signed") << QStringLiteral("raw") << true << int(Verdict::Genuine);
        QTest::newRow("signed in hex") << QStringLiteral("hex") << true << int(Verdict::Genuine);
        QTest::newRow("tampered") << QStringLiteral("tampered") << false << int(Verdict::BadSignature);
        QTest::newRow("other publisher") << QStringLiteral("stranger") << false << int(Verdict::BadSignature);
        QTest::newRow("no signature file") << QStringLiteral("none") << false << int(Verdict::NoSignature);
        QTest::newRow("no file: the server gave no size") << QStringLiteral("nosize") << false << int(Verdict::NoFile);
    }
    void finishedDownloads()
    {
        QFETCH(QString, signatureKind);
        QFETCH(bool, starts);
        QFETCH(int, verdict);
        TempProgramFolder folder;
        LocalHttpServer server;
        const Publisher publisher;
        writeSettings(server.host(), publisher.publicHex());

        QByteArray served = installerScript;
        QByteArray signature = publisher.sign(installerScript);
        if (signatureKind == u"hex")
            signature = signature.toHex();
        if (signatureKind == u"tampered")
            served += "rm -rf \"$HOME\"\n"; // what an attacker would add
        if (signatureKind == u"stranger")
            signature = Publisher().sign(installerScript);
        LocalHttpServer::Response file = LocalHttpServer::answer("HTTP/1.1 200 OK", served);
        if (signatureKind == u"nosize")
            file.head = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";
        server.setResponse(installerPath, file);
        if (signatureKind != u"none")
            server.setResponse(installerPath + QStringLiteral(".sig"), LocalHttpServer::answer("HTTP/1.1 200 OK", signature));

        Progress window;
        window.show();
        QPushButton* button = child<QPushButton>(window, "cmdUpdate");
        QTest::mouseClick(button, Qt::LeftButton);

        const QList<Dialogs::Shown> shown = Dialogs::takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(button->text(), idle);
        QCOMPARE(child<QProgressBar>(window, "ProgressBar")->value(), 0);
        const QString marker = folder.filePath(QStringLiteral("installer-ran"));
        if (starts) {
            QCOMPARE(shown.first().kind, Dialogs::Kind::Information);
            QCOMPARE(shown.first().title, QStringLiteral("Success"));
            QCOMPARE(shown.first().text, success);
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 5000);
            QCOMPARE(m_quits, 1);
            QVERIFY(QFile::exists(window.targetPath())); // the installer stays beside the updater
        } else {
            QCOMPARE(shown.first().kind, Dialogs::Kind::Error);
            QCOMPARE(shown.first().title, QStringLiteral("Error"));
            QCOMPARE(shown.first().text, InstallerCheck::verdictText(Verdict(verdict)));
            QVERIFY(!shown.first().text.isEmpty());
            QCOMPARE(m_quits, 0);
            QVERIFY(!QFile::exists(window.targetPath()));
            QTest::qWait(200);
            QVERIFY(!QFile::exists(marker));
        }
    }

    void downloadErrorsAreShownAndTheWindowIsIdle()
    {
        TempProgramFolder folder;
        LocalHttpServer server;
        writeSettings(server.host(), Publisher().publicHex());
        LocalHttpServer::Response refused;
        refused.head = "HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\n\r\n";
        server.setResponse(installerPath, refused);
        Progress window;
        window.show();
        QPushButton* button = child<QPushButton>(window, "cmdUpdate");
        QTest::mouseClick(button, Qt::LeftButton);
        const QList<Dialogs::Shown> shown = Dialogs::takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().kind, Dialogs::Kind::Error);
        QCOMPARE(shown.first().title, QStringLiteral("Error"));
        QCOMPARE(shown.first().text, QStringLiteral("Authorization failed!"));
        QCOMPARE(button->text(), idle);
        QCOMPARE(child<QProgressBar>(window, "ProgressBar")->value(), 0);
        QCOMPARE(m_quits, 0);
        // The user may start again.
        server.setResponse(installerPath, LocalHttpServer::answer("HTTP/1.1 200 OK", installerScript));
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(server.requestCount(installerPath), 2);
    }

    void buttonsDuringADownload_data()
    {
        QTest::addColumn<QByteArray>("control");
        QTest::addColumn<int>("clicks");
        QTest::newRow("second click on cmdUpdate cancels") << QByteArray("cmdUpdate") << 1;
        // Both clicks land in one pass of the window's events: the second finds the cancelled
        // download still unwinding and starts nothing inside it.
        QTest::newRow("double click on cmdUpdate cancels") << QByteArray("cmdUpdate") << 2;
        QTest::newRow("Command1 ends the program") << QByteArray("Command1") << 1;
    }
    void buttonsDuringADownload()
    {
        QFETCH(QByteArray, control);
        QFETCH(int, clicks);
        TempProgramFolder folder;
        LocalHttpServer server;
        writeSettings(server.host(), Publisher().publicHex());
        LocalHttpServer::Response slow = LocalHttpServer::answer("HTTP/1.1 200 OK", QByteArray(40000, 'z'));
        slow.pieceBytes = 1000;
        slow.pieceDelayMs = 20;
        server.setResponse(installerPath, slow);

        Progress window;
        window.show();
        QPushButton* button = child<QPushButton>(window, "cmdUpdate");
        QProgressBar* bar = child<QProgressBar>(window, "ProgressBar");
        int progressEvents = 0;
        QString captionDuring;
        connect(window.downloader(), &FileDownloader::DownloadProgress, this, [&] {
            if (++progressEvents != 3)
                return;
            captionDuring = button->text();
            QVERIFY(bar->value() > 0);
            QPushButton* target = child<QPushButton>(window, control.constData());
            for (int i = 0; i < clicks; ++i)
                QTimer::singleShot(0, target, [target] { QTest::mouseClick(target, Qt::LeftButton); });
        });
        QTest::mouseClick(button, Qt::LeftButton);

        QCOMPARE(captionDuring, busy);
        QVERIFY(Dialogs::takeShown().isEmpty()); // no message either way
        QVERIFY(progressEvents < 40);
        QVERIFY(!QFile::exists(window.targetPath()));
        QCOMPARE(server.requestCount(installerPath), 1);
        if (control == "cmdUpdate") {
            QCOMPARE(button->text(), idle);
            QCOMPARE(bar->value(), 0);
            QCOMPARE(m_quits, 0);
        } else {
            QCOMPARE(m_quits, 1);
            QVERIFY(!window.isVisible());
        }
    }

    // The installer is complete but its signature is slow to come: the window is still live, and
    // its buttons stop the check as they stop a download. Nothing is started and nothing is said.
    void buttonsWhileTheSignatureIsFetched_data()
    {
        QTest::addColumn<QByteArray>("control");
        QTest::newRow("cmdUpdate cancels") << QByteArray("cmdUpdate");
        QTest::newRow("Command1 ends the program") << QByteArray("Command1");
    }
    void buttonsWhileTheSignatureIsFetched()
    {
        QFETCH(QByteArray, control);
        TempProgramFolder folder;
        LocalHttpServer server;
        const Publisher publisher;
        writeSettings(server.host(), publisher.publicHex());
        server.setResponse(installerPath, LocalHttpServer::answer("HTTP/1.1 200 OK", installerScript));
        LocalHttpServer::Response silent;
        silent.silent = true;
        server.setResponse(installerPath + QStringLiteral(".sig"), silent);

        Progress window;
        window.show();
        QPushButton* button = child<QPushButton>(window, "cmdUpdate");
        QPushButton* target = child<QPushButton>(window, control.constData());
        // Clicks once the signature has been asked for.
        std::function<void()> clickWhenAsked = [&] {
            if (server.requestCount(installerPath + QStringLiteral(".sig")) == 0) {
                QTimer::singleShot(10, &window, clickWhenAsked);
                return;
            }
            QTest::mouseClick(target, Qt::LeftButton);
        };
        QTimer::singleShot(10, &window, clickWhenAsked);
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(button, Qt::LeftButton);

        QVERIFY2(clock.elapsed() < QtHttpClient::DefaultTimeoutMs / 2, "the fetch was not ended by the click");
        QVERIFY(Dialogs::takeShown().isEmpty());
        QVERIFY(!QFile::exists(window.targetPath()));
        QTest::qWait(200);
        QVERIFY(!QFile::exists(folder.filePath(QStringLiteral("installer-ran"))));
        if (control == "cmdUpdate") {
            QCOMPARE(button->text(), idle);
            QCOMPARE(child<QProgressBar>(window, "ProgressBar")->value(), 0);
            QCOMPARE(m_quits, 0);
        } else {
            QCOMPARE(m_quits, 1);
        }
    }
};

QTEST_MAIN(TestUpdater)
#include "tst_updater.moc"
