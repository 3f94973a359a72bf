// The tablet window on the desktop: its settings, the address and QR code, the state of each
// run as a real device (an HTTPS client on loopback) pairs and answers, and a group session.
#include "Dialogs.h"
#include "ProgramFolder.h"
#include "ScoreHistory.h"
#include "Subjects.h"
#include "TabletSessions.h"
#include "TabletWindow.h"
#include "TempProgramFolder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSslConfiguration>
#include <QTableWidget>
#include <QtTest>

using namespace Zavo;

namespace {

// A device: its own cookies, trusting the test's authority.
class Device
{
public:
    // The address is taken as the window displays it and has to end in a slash, because post()
    // drops the leading slash of each path before joining the two.
    Device(const QString& address, const QString& authority)
        : m_address(address)
    {
        // A jar for each device keeps what one tablet receives on pairing out of the other's
        // requests. The manager takes ownership of it.
        m_network.setCookieJar(new QNetworkCookieJar(&m_network));
        m_tls = QSslConfiguration::defaultConfiguration();
        // This replaces the system's authorities in this configuration, so a server certificate is
        // accepted only if it leads back to the given one. Peer verification stays on.
        m_tls.setCaCertificates(QSslCertificate::fromPath(authority));
    }
    // The status and the JSON of one request.
    int post(const QString& path, const QJsonObject& body, QJsonObject* reply = nullptr)
    {
        QNetworkRequest request(QUrl(m_address + path.mid(1)));
        request.setSslConfiguration(m_tls);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        QNetworkReply* answer = m_network.post(request, QJsonDocument(body).toJson());
        // The wait runs the event loop, without which the reply could not finish. After ten
        // seconds the result is -1, which no HTTP status equals.
        if (!QTest::qWaitFor([&] { return answer->isFinished(); }, 10000))
            return -1;
        // A body that is not a JSON object arrives as an empty object, so a caller sees missing
        // values rather than a parse error.
        if (reply)
            *reply = QJsonDocument::fromJson(answer->readAll()).object();
        // The attribute is absent when no HTTP answer came, for example after a failed TLS
        // handshake, and then reads as 0. Only that case is logged: a status such as 404 also sets
        // error(), but is returned for the caller to compare.
        const int status = answer->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (answer->error() != QNetworkReply::NoError && status == 0)
            qWarning() << answer->errorString();
        answer->deleteLater();
        return status;
    }

private:
    QString m_address;
    QNetworkAccessManager m_network;
    QSslConfiguration m_tls;
};

} // namespace

class TestTabletWindow : public QObject
{
    Q_OBJECT
private slots:
    // Makes a throwaway authority and a server certificate signed by it, once for all tests. The
    // openssl program must be on the path, or every test here is given up.
    void initTestCase()
    {
        QVERIFY(m_keys.isValid());
        const QString dir = m_keys.path();
        auto openssl = [](const QStringList& arguments) {
            QProcess process;
            process.start(QStringLiteral("openssl"), arguments);
            // waitForFinished() is also false when the program cannot be started, so a missing
            // openssl fails here just as an error exit does.
            return process.waitForFinished(20000) && process.exitCode() == 0;
        };
        // With -nodes the private keys are written without a passphrase, so openssl does not stop
        // to ask for one.
        const QStringList curve{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes"};
        QVERIFY(openssl(QStringList{"req", "-x509"} + curve +
                        QStringList{"-keyout", dir + "/ca.key", "-out", dir + "/ca.pem", "-days", "2",
                                    "-subj", "/CN=Test clinic authority"}));
        QVERIFY(openssl(QStringList{"req"} + curve +
                        QStringList{"-keyout", dir + "/server.key", "-out", dir + "/server.csr", "-subj",
                                    "/CN=127.0.0.1"}));
        // Signing a request with x509 does not by default carry extensions over, so they come from
        // this file. The IP entry names the loopback address the devices connect to.
        QFile ext(dir + "/ext");
        QVERIFY(ext.open(QIODevice::WriteOnly));
        ext.write("subjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\n");
        // Closing flushes the buffered text to disk before the separate openssl process reads it.
        ext.close();
        QVERIFY(openssl({"x509", "-req", "-in", dir + "/server.csr", "-CA", dir + "/ca.pem", "-CAkey",
                         dir + "/ca.key", "-CAcreateserial", "-out", dir + "/server.pem", "-days", "2",
                         "-extfile", dir + "/ext"}));
    }
    // Global rows: every test function runs once for each store row, including the one that does
    // not fetch the store.
    void initTestCase_data() { TempProgramFolder::addStoreRows(); }
    void init() { Dialogs::setScripted(true); }
    void cleanup()
    {
        Dialogs::resetScript();
        // Some tests point the program folder at a temporary directory that is gone once they
        // return, so the override must not reach the next test.
        setProgramFolderOverride({});
    }

    // Tries the plain-connection setting in two places: the settings file of the overridden
    // program folder, which holds for all users, and the one in the data folder. Only "yes" in the
    // first makes the window listen without a certificate.
    void refusesToListenUnencryptedUnlessTheMachineAllowsIt()
    {
        QFETCH_GLOBAL(QString, store);
        TempProgramFolder folder;
        ZAVO_USE_STORE(folder, store);
        QVERIFY(folder.openData());
        QVERIFY(Subjects::add("1"));
        QTemporaryDir machine;
        setProgramFolderOverride(machine.path());
        const auto setting = [](const QString& file, const QString& key, const QString& value) {
            // The temporary QSettings writes its file when destroyed, so the value is on disk
            // before a window reads it.
            QSettings ini(file, QSettings::IniFormat);
            ini.setValue(key, value);
        };
        setting(folder.filePath("zavo.ini"), "tablet/listen", "127.0.0.1");
        // Port 0 lets the system choose a free port, which is why the address is compared only up
        // to its colon.
        setting(folder.filePath("zavo.ini"), "tablet/port", "0");

        struct
        {
            // Null leaves the key out of that file altogether, which is a different case from an
            // empty or unknown value.
            const char* machine;
            const char* own;
            const char* refusal; // empty: it listens, unencrypted, with the warning
        } cases[] = {
            {nullptr, nullptr, "گواهی لازم است"},
            {nullptr, "yes", "تنها پرونده تنظیمات همه کاربران"},
            {"maybe", nullptr, "tablet/plain"},
            {"yes", nullptr, ""},
        };
        for (const auto& row : cases) {
            QFile::remove(machine.filePath("zavo.ini"));
            if (row.machine)
                setting(machine.filePath("zavo.ini"), "tablet/plain", QString::fromLatin1(row.machine));
            // Only this key is removed, since the listen address and port written before the loop
            // must hold for every case.
            QSettings(folder.filePath("zavo.ini"), QSettings::IniFormat).remove("tablet/plain");
            if (row.own)
                setting(folder.filePath("zavo.ini"), "tablet/plain", QString::fromLatin1(row.own));
            // The check for exactly one dialog counts this case alone, so those of the case before
            // must be gone.
            Dialogs::resetScript();
            Dialogs::setScripted(true);
            TabletWindow window;
            const bool added = window.addSubject("1");
            auto* warning = window.findChild<QLabel*>("TabletWarning");
            // An empty refusal starts with the terminating zero and so selects the listening
            // branch.
            if (*row.refusal) {
                QVERIFY(!added);
                QVERIFY(!window.sessions()->listening());
                QCOMPARE(Dialogs::shown().size(), 1);
                QVERIFY2(Dialogs::shown().first().text.contains(QString::fromUtf8(row.refusal)),
                         qPrintable(Dialogs::shown().first().text));
            } else {
                QVERIFY(added);
                QVERIFY(window.sessions()->listening() && !window.sessions()->encrypted());
                QVERIFY(window.findChild<QLabel*>("TabletAddress")->text().startsWith("http://127.0.0.1:"));
                QVERIFY(warning->text().contains(QStringLiteral("بدون رمزگذاری")));
            }
        }
    }

    void refusesAddressesAndPortsItDoesNotKnow()
    {
        TempProgramFolder folder;
        QVERIFY(folder.openData());
        QVERIFY(Subjects::add("1"));
        // Each row spoils one setting: 300 is beyond the 255 an address part can hold, a host name
        // is not an IP address, 70000 is beyond the last port 65535, and 8443x has a trailing
        // letter.
        const struct
        {
            const char* key;
            const char* value;
            const char* refusal;
        } cases[] = {
            {"tablet/listen", "192.168.1.300", "نشانی IP نیست"},
            {"tablet/listen", "clinic.lan", "نشانی IP نیست"},
            {"tablet/port", "70000", "tablet/port"},
            {"tablet/port", "8443x", "tablet/port"},
            {"tablet/key", "", "کلید آن (tablet/key) نه"},
            {"tablet/key", "missing.pem", "خوانده نشد"},
        };
        for (const auto& row : cases) {
            QFile::remove(folder.filePath("zavo.ini"));
            {
                // The inner block ends the life of this object, and so writes the file, before the
                // window is made.
                QSettings ini(folder.filePath("zavo.ini"), QSettings::IniFormat);
                ini.setValue("tablet/certificate", m_keys.filePath("server.pem"));
                ini.setValue("tablet/key", m_keys.filePath("server.key"));
                // Written last so that it replaces a good value: the key rows overwrite the valid
                // key path, while the address and port rows keep a working certificate pair and
                // can only be refused for their own setting.
                ini.setValue(QString::fromLatin1(row.key), QString::fromUtf8(row.value));
            }
            Dialogs::resetScript();
            Dialogs::setScripted(true);
            TabletWindow window;
            QVERIFY(!window.addSubject("1"));
            QVERIFY(!window.sessions()->listening());
            // value(0) gives an empty entry when no dialog was shown, so the test fails with a
            // message instead of reading past the end of the list.
            QVERIFY2(Dialogs::shown().value(0).text.contains(QString::fromUtf8(row.refusal)),
                     qPrintable(Dialogs::shown().value(0).text));
        }
    }

    void showsEachRunAsItGoesAndStoresTheSubmission()
    {
        QFETCH_GLOBAL(QString, store);
        TempProgramFolder folder;
        ZAVO_USE_STORE(folder, store);
        QVERIFY(folder.openData());
        for (const char* code : {"1", "2"})
            QVERIFY(Subjects::add(QString::fromLatin1(code),
                                  {{"FName", "نام"}, {"LName", QString::fromLatin1(code)}}));
        {
            QSettings ini(folder.filePath("zavo.ini"), QSettings::IniFormat);
            ini.setValue("tablet/listen", "127.0.0.1");
            ini.setValue("tablet/port", "0");
            ini.setValue("tablet/certificate", m_keys.filePath("server.pem"));
            ini.setValue("tablet/key", m_keys.filePath("server.key"));
        }
        TabletWindow window;
        window.show();
        QVERIFY(!window.addSubject("77"));
        QCOMPARE(Dialogs::takeShown().value(0).text, QStringLiteral("فردي با اين مشخصات وجود ندارد"));
        // Two subjects at once: a group session.
        QVERIFY(window.addSubject(QStringLiteral("۱")));
        QVERIFY(window.addSubject("2"));
        // A subject already in the list is refused, so two rows remain, with neither a repeat nor
        // the unknown 77.
        QVERIFY(!window.addSubject("2"));
        Dialogs::takeShown();
        auto* list = window.findChild<QTableWidget*>("TabletList");
        QCOMPARE(list->rowCount(), 2);
        const QString address = window.findChild<QLabel*>("TabletAddress")->text();
        QVERIFY2(address.startsWith("https://127.0.0.1:"), qPrintable(address));
        QVERIFY(!window.findChild<QLabel*>("TabletQr")->pixmap().isNull());
        // Column 2 holds the pairing code and column 3 the state. The codes must differ, as a code
        // is all that ties a tablet to its row.
        const QString first = list->item(0, 2)->text();
        const QString second = list->item(1, 2)->text();
        QVERIFY(first.size() == 6 && second.size() == 6 && first != second);
        QCOMPARE(list->item(0, 3)->text(), QStringLiteral("در انتظار تبلت"));

        Device one(address, m_keys.filePath("ca.pem"));
        Device two(address, m_keys.filePath("ca.pem"));
        // The second tablet pairs first, so a server that handed out runs in order of arrival
        // would swap the subjects and fail below.
        QCOMPARE(two.post("/api/pair", {{"code", second}}), 200);
        QCOMPARE(one.post("/api/pair", {{"code", first}}), 200);
        QVERIFY(list->item(0, 3)->text().startsWith(QStringLiteral("تبلت وصل شد")));
        // Once used for pairing, the code is no longer displayed.
        QCOMPARE(list->item(0, 2)->text(), QStringLiteral("—"));
        // The remainder gives 1, 2, 3, 4, 0, 1, 2 for items 1 to 7, so each value from 0 to 4 is
        // sent and neighbouring items differ.
        for (int item = 1; item <= 7; ++item)
            QCOMPARE(one.post("/api/answer", {{"item", item}, {"value", item % 5}}), 200);
        QVERIFY2(list->item(0, 3)->text().startsWith(QStringLiteral("سوال 7 از 13")),
                 qPrintable(list->item(0, 3)->text()));
        // Sent in the middle of the first tablet's run, with 4 where that one answered 1, so
        // answers landing in the wrong run would show.
        QCOMPARE(two.post("/api/answer", {{"item", 1}, {"value", 4}}), 200);
        for (int item = 8; item <= 13; ++item)
            QCOMPARE(one.post("/api/answer", {{"item", item}, {"value", item % 5}}), 200);
        QJsonObject reply;
        // The body is empty: nothing in it names the run, which the server must know from the
        // device's pairing.
        QCOMPARE(one.post("/api/submit", {}, &reply), 200);
        QCOMPARE(reply.value("state").toString(), QStringLiteral("submitted"));
        QVERIFY(list->item(0, 3)->text().startsWith(QStringLiteral("ثبت شد")));

        // Subject 1 has the answers of the first tablet, subject 2 none yet.
        const QList<ScoreHistory::Entry> entries = ScoreHistory::entries("1");
        QCOMPARE(entries.size(), 1);
        QStringList expected;
        for (int item = 1; item <= 13; ++item)
            expected.append(QString::number(item % 5));
        // Compares all 13 answers in item order, as text, ending in 3, 4, 0, 1, 2, 3 for items 8
        // to 13.
        QCOMPARE(entries.first().answers, expected);
        QVERIFY(ScoreHistory::entries("2").isEmpty());
        // Index 1 is the second row's run and index 0 its first item: the answer is held in the
        // session though nothing is stored for subject 2.
        QCOMPARE(window.sessions()->answers(1).at(0), 4);

        // Ending every session stops the server.
        window.findChild<QPushButton*>("TabletCloseAll")->click();
        QVERIFY(!window.sessions()->listening());
        // The unfinished run keeps its row and is marked closed.
        QCOMPARE(list->item(1, 3)->text(), QStringLiteral("بسته شد"));
        QCOMPARE(window.findChild<QLabel*>("TabletAddress")->text(), QStringLiteral("—"));
    }

private:
    // Holds the keys and certificates for the whole run and deletes them with the test object.
    QTemporaryDir m_keys;
};

QTEST_MAIN(TestTabletWindow)
#include "tst_tabletwindow.moc"
