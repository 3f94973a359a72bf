// The settings in layers (built-in default, the machine-wide zavo.ini, the data folder's) and the
// refusal of values the program does not know, before anything is opened on either store.
#include "DataFiles.h"
#include "ProgramFolder.h"
#include "ScopedVariable.h"
#include "ServerStore.h"
#include "Settings.h"
#include "TempProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace Zavo;

namespace {

// Missing parent folders are made and an existing file is replaced whole, so a second call for the
// same path drops the keys of the first. The file is closed on return, and a reader called next
// sees all of the text. A QVERIFY that fails in here marks the test as failed but leaves only this
// function; the calling test runs on.
void writeIni(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// A program folder apart from the data folder, a portable copy or an installed one, with the
// system's settings folder of its own.
class Machine
{
public:
    // The marker file is the only difference between an installed and a portable Machine. None of
    // the three folders holds a zavo.ini until a test writes one, so a layer that is not written
    // is truly absent.
    explicit Machine(bool installed)
        : m_home("ZAVO_HOME", m_data.path())
    {
        setProgramFolderOverride(m_program.path());
        setSystemSettingsFolderOverride(m_etc.path());
        if (installed)
            writeIni(QDir(m_program.path()).filePath(systemInstallMarker()), "installed\n");
    }
    // This body runs before the members are destroyed, so the stores are closed while their
    // folders still exist. Both overrides are process-wide and would otherwise point the next test
    // at folders that have been removed.
    ~Machine()
    {
        DataFiles::closeAll();
        setProgramFolderOverride({});
        setSystemSettingsFolderOverride({});
    }
    // These three only build paths and create nothing. They stand for the layers: program for a
    // portable copy's machine-wide file, etc for an installed one's, and data for the user's file.
    QString program(const QString& name) const { return QDir(m_program.path()).filePath(name); }
    QString etc(const QString& name) const { return QDir(m_etc.path()).filePath(name); }
    QString data(const QString& name) const { return QDir(m_data.path()).filePath(name); }
    // Names in the top level only, used to compare the folder before and after an attempt. A
    // change inside an existing file or a subfolder does not show here.
    QStringList dataFiles() const
    {
        return QDir(m_data.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    }

private:
    QTemporaryDir m_program;
    QTemporaryDir m_etc;
    QTemporaryDir m_data;
    // Must stay declared after m_data: members are initialised in the order of declaration, and
    // m_home is given m_data.path(). Destruction runs the other way, so m_home goes before the
    // folder it names.
    ScopedVariable m_home;
};

} // namespace

// Each test, and each data row, builds its own Machine or TempProgramFolder, writes the layers'
// files and then asks the program's code about them. Settings::find and Settings::value answer
// which layer wins, DataFiles::openAll shows that a bad value stops the start, and readSettings
// and checkKeys are asked directly for what they accept.
class TestSettings : public QObject
{
    Q_OBJECT
private slots:
    // Each layer's file is given as its text; "winner" names the file whose value is read.
    void layersKeyByKey_data()
    {
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QByteArray>("etcIni");
        QTest::addColumn<QByteArray>("programIni");
        QTest::addColumn<QByteArray>("userIni");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("winner");

        // The same text is put into the etc column or the program column, so the rows differ in
        // where the file lies and not in what it says.
        const QByteArray machine = "[database]\nstore=server\nhost=db.clinic.lan\nport=5433\n";
        QTest::newRow("installed: /etc names the server")
            << true << machine << QByteArray() << QByteArray() << "database/host"
            << "db.clinic.lan"
            << "etc";
        // Both files give a port, 5433 in /etc and 6000 in the user's, and the user's is read.
        QTest::newRow("installed: the user's file overrides one key")
            << true << machine << QByteArray() << QByteArray("[database]\nport=6000\n") << "database/port"
            << "6000"
            << "user";
        // The files are those of the row before, but another key is asked for. Layers are merged
        // key by key, so a user's file that sets only the port does not blank out the host.
        QTest::newRow("installed: the other keys stay the machine's")
            << true << machine << QByteArray() << QByteArray("[database]\nport=6000\n") << "database/host"
            << "db.clinic.lan"
            << "etc";
        // The key is present with nothing after the equals sign. The search has to treat that as
        // not set and go on to the next layer.
        QTest::newRow("installed: an empty value in the user's file does not hide the machine's")
            << true << machine << QByteArray() << QByteArray("[database]\nhost=\n") << "database/host"
            << "db.clinic.lan"
            << "etc";
        // A zavo.ini put among the installed programs is not the machine's file.
        QTest::newRow("installed: the program folder's file is not read")
            << true << QByteArray() << machine << QByteArray() << "database/host"
            << ""
            << "";
        QTest::newRow("portable: the program folder's file is the machine's")
            << false << QByteArray() << machine << QByteArray() << "database/store"
            << "server"
            << "program";
        // The counterpart of the installed rows: without the marker the system's folder is no
        // layer at all, so neither a value nor a file is found.
        QTest::newRow("portable: /etc is not read")
            << false << machine << QByteArray() << QByteArray() << "database/store"
            << ""
            << "";
        QTest::newRow("portable: the user's file wins")
            << false << QByteArray() << machine << QByteArray("[database]\nstore=files\n") << "database/store"
            << "files"
            << "user";
        QTest::newRow("the updater's key, machine-wide") << true << QByteArray("[update]\npublicKey=abcd\n")
                                                         << QByteArray() << QByteArray() << "update/publicKey"
                                                         << "abcd"
                                                         << "etc";
        // In QSettings' INI format a bare comma splits a value into a list, while a quoted value
        // remains one string. The text must come back with its commas and spaces.
        QTest::newRow("a value with commas stays whole") << true << QByteArray("[about]\nname=\"a, b, c\"\n")
                                                         << QByteArray() << QByteArray() << "about/name"
                                                         << "a, b, c"
                                                         << "etc";
    }
    void layersKeyByKey()
    {
        QFETCH(bool, installed);
        QFETCH(QByteArray, etcIni);
        QFETCH(QByteArray, programIni);
        QFETCH(QByteArray, userIni);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, winner);
        Machine machine(installed);
        // An empty column means that the file is not written at all, which is a different case
        // from a file that exists and is empty.
        if (!etcIni.isEmpty())
            writeIni(machine.etc(QStringLiteral("zavo.ini")), etcIni);
        if (!programIni.isEmpty())
            writeIni(machine.program(QStringLiteral("zavo.ini")), programIni);
        if (!userIni.isEmpty())
            writeIni(machine.data(QStringLiteral("zavo.ini")), userIni);

        // Turns the winner's short name into the path expected from find. An empty winner gives an
        // empty path, for the rows where no layer has the key.
        const QString file = winner == QStringLiteral("etc") ? machine.etc(QStringLiteral("zavo.ini"))
                             : winner == QStringLiteral("program")
                                 ? machine.program(QStringLiteral("zavo.ini"))
                             : winner == QStringLiteral("user") ? machine.data(QStringLiteral("zavo.ini"))
                                                                : QString();
        const Settings::Found found = Settings::find(key);
        QCOMPARE(found.value, value);
        // The value alone would not prove which layer was read; the file does, and it is also what
        // a message to the user can name.
        QCOMPARE(found.file, file);
    }

    void theUpdaterKeyAndSiteComeFromTheLayers()
    {
        Machine machine(true);
        writeIni(machine.etc(QStringLiteral("zavo.ini")),
                 "[update]\npublicKey=00ff\n[web]\nsite=http://clinic.example\n");
        QCOMPARE(Settings::value(Settings::UpdatePublicKey), QStringLiteral("00ff"));
        QCOMPARE(Settings::value(Settings::WebSite), QStringLiteral("http://clinic.example"));
        // Neither file mentions the shop's site, so the built-in default has to show through.
        QCOMPARE(Settings::value(Settings::ShopSite), Settings::defaultValue(Settings::ShopSite));
        // Written after values have already been read, so the next reads must notice a new file
        // within the same process. Only the site changes hands; the updater's key still comes from
        // /etc.
        writeIni(machine.data(QStringLiteral("zavo.ini")), "[web]\nsite=http://mine.example\n");
        QCOMPARE(Settings::value(Settings::WebSite), QStringLiteral("http://mine.example"));
        QCOMPARE(Settings::value(Settings::UpdatePublicKey), QStringLiteral("00ff"));
    }

    // A portable copy that keeps its data in its own folder reads the one file once.
    void aFolderThatIsBothIsReadOnce()
    {
        TempProgramFolder folder;
        // The lists are compared entry by entry and by length, so the same path listed twice would
        // fail.
        QCOMPARE(Settings::files(), QStringList{folder.filePath(QStringLiteral("zavo.ini"))});
    }

    // A value the program does not know stops it before anything is opened or made, on either
    // store; the message names the file, the key and what is allowed.
    void badSettingsAreRefused_data()
    {
        QTest::addColumn<bool>("inEtc");
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("allowed");

        // Rows add their own line to this text, and it falls in the [database] section because
        // that is the last one opened. A row's file is then, for example, store=server followed by
        // port=abc.
        const QByteArray server = "[database]\nstore=server\n";
        QTest::newRow("an unknown store")
            << false << QByteArray("[database]\nstore=postgres\n") << "database/store"
            << "postgres"
            << "files, server";
        QTest::newRow("an unknown store, machine-wide")
            << true << QByteArray("[database]\nstore=sqlite\n") << "database/store"
            << "sqlite"
            << "files, server";
        QTest::newRow("a port in words") << false << server + "port=abc\n"
                                         << "database/port"
                                         << "abc"
                                         << "1 تا 65535";
        // 0 and 65536 lie just outside the two ends of the allowed range. The upper end itself,
        // 65535, is taken in goodValuesAreTaken.
        QTest::newRow("port 0") << false << server + "port=0\n"
                                << "database/port"
                                << "0"
                                << "1 تا 65535";
        QTest::newRow("a port too large") << true << server + "port=65536\n"
                                          << "database/port"
                                          << "65536"
                                          << "1 تا 65535";
        // A number that starts well is not enough: 5432.5 must not be cut down to 5432 and used.
        QTest::newRow("a port with a fraction") << false << server + "port=5432.5\n"
                                                << "database/port"
                                                << "5432.5"
                                                << "1 تا 65535";
        // libpq reads a timeout of zero or less as waiting without limit, so these values would do
        // the reverse of what a short timeout suggests.
        QTest::newRow("a timeout of nothing") << false << server + "connect_timeout=0\n"
                                              << "database/connect_timeout"
                                              << "0"
                                              << "بزرگ‌تر از 0";
        QTest::newRow("a negative timeout") << false << server + "connect_timeout=-5\n"
                                            << "database/connect_timeout"
                                            << "-5"
                                            << "بزرگ‌تر از 0";
        QTest::newRow("a timeout with a unit") << false << server + "connect_timeout=10s\n"
                                               << "database/connect_timeout"
                                               << "10s"
                                               << "بزرگ‌تر از 0";
        // The start of two allowed values, verify-ca and verify-full, so matching by prefix would
        // let it through.
        QTest::newRow("an unknown sslmode") << false << server + "sslmode=verify\n"
                                            << "database/sslmode"
                                            << "verify"
                                            << "disable, allow, prefer, require, verify-ca, verify-full";
        // A misspelt key is refused as an unknown value is: never silently left unread. The key
        // stands where the value would.
        QTest::newRow("a misspelt key, machine-wide") << true << QByteArray("[database]\nstores=server\n")
                                                      << "database/stores" << QString() << "شناخته نیست";
        // With no section header the key has no prefix, and the message must name it as plain
        // "store".
        QTest::newRow("a key in no section")
            << false << QByteArray("store=files\n") << "store" << QString() << "شناخته نیست";
        // Key names are matched by exact case, although the value of store is not:
        // goodValuesAreTaken accepts SERVER.
        QTest::newRow("a key of the wrong case") << false << server + "sslMode=verify-full\n"
                                                 << "database/sslMode" << QString() << "شناخته نیست";
    }
    void badSettingsAreRefused()
    {
        QFETCH(bool, inEtc);
        QFETCH(QByteArray, ini);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, allowed);
        // An installed Machine has both layers, /etc and the data folder, so one set-up serves
        // either setting of inEtc.
        Machine machine(true);
        const QString file =
            inEtc ? machine.etc(QStringLiteral("zavo.ini")) : machine.data(QStringLiteral("zavo.ini"));
        // The rest of the server's keys name the test server, so that a half-read setting would reach it.
        QByteArray whole = ini;
        QString skip;
        // Without a test server the refusal is still checked in full; only the look for a schema
        // at the end is left out.
        const bool serverHere = TempProgramFolder::serverAvailable(&skip);
        // The process id, as in bad_4321, keeps two runs against the same server from seeing each
        // other's schema.
        const QString schema = QStringLiteral("bad_%1").arg(QCoreApplication::applicationPid());
        // The port is added only if the row has none, so that the bad port stays the only one in
        // the file. The row with port=abc gets host, dbname, user and schema, while the one with
        // connect_timeout=0 gets the real port as well. The row with the misspelt "stores=server"
        // does not contain "store=server" and is left as it is.
        if (serverHere && ini.contains("store=server"))
            whole += "host=" + qgetenv("ZAVO_TEST_PGHOST") + "\ndbname=" + qgetenv("ZAVO_TEST_PGDATABASE") +
                     "\nuser=" + qgetenv("ZAVO_TEST_PGUSER") + "\nschema=" + schema.toUtf8() + "\n" +
                     (ini.contains("port=") ? QByteArray() : "port=" + qgetenv("ZAVO_TEST_PGPORT") + "\n");
        writeIni(file, whole);
        // Taken after writeIni, so the test's own zavo.ini is already in the list when it lies in
        // the data folder.
        const QStringList before = machine.dataFiles();

        QString message;
        QVERIFY(!DataFiles::openAll(&message));
        QVERIFY2(message.contains(key), qPrintable(message));
        QVERIFY2(message.contains(file), qPrintable(message));
        // The value is looked for together with its quotes and the marks U+2066 and U+2069, which
        // keep left-to-right text in order inside a Persian sentence. For connect_timeout=0 a bare
        // search for 0 would be met by the allowed range, which also ends in 0. Rows about an
        // unknown key have no value and pass over this check.
        QVERIFY2(value.isEmpty() || message.contains(u'«' + QChar(0x2066) + value + QChar(0x2069) + u'»'),
                 qPrintable(message));
        QVERIFY2(message.contains(allowed), qPrintable(message));
        for (DataFile data : {DataFile::Main, DataFile::Flags, DataFile::Logo})
            QVERIFY(!DataFiles::isOpen(data));
        // No database, folder or other file may have appeared beside what was there before.
        QCOMPARE(machine.dataFiles(), before);

        // The same condition as above: only these rows had the server's address and this schema
        // name in their file, so only they could have made it.
        if (serverHere && ini.contains("store=server"))
            QCOMPARE(TempProgramFolder::schemaCount(
                         TempProgramFolder::serverConnection(QStringLiteral("settings-check")), schema),
                     0);
    }

    // The same file with good values is taken, so that the refusals above are of the values alone.
    void goodValuesAreTaken()
    {
        Machine machine(true);
        // Takes the edges of what is allowed: store in capitals and the highest port. The two
        // literals join into one line, sslrootcert=/etc/zavo/ca.crt.
        writeIni(machine.data(QStringLiteral("zavo.ini")),
                 "[database]\nstore=SERVER\nport=65535\nconnect_timeout=3\nsslmode=verify-full\nsslrootcert=/"
                 "etc/zavo/ca.crt\n");
        ServerSettings read;
        QString message;
        // Only the settings are read here, so the test needs no server, and it does not create the
        // certificate's file either.
        QVERIFY2(ServerStore::readSettings(&read, &message), qPrintable(message));
        QCOMPARE(read.port, 65535);
        QCOMPARE(read.connectTimeout, 3);
        QCOMPARE(read.sslmode, QStringLiteral("verify-full"));
        QCOMPARE(read.sslrootcert, QStringLiteral("/etc/zavo/ca.crt"));
    }

    // Every key the program reads is known, in both of its layers, whatever its section; the
    // first one that is not is named with its file.
    void everyKeyReadIsKnown()
    {
        Machine machine(true);
        // The keys are spread over the two files so that checkKeys has to go through both. Their
        // values are placeholders, since it is the names that are on trial. A key added to the
        // program belongs in one of these lists too.
        writeIni(machine.etc(QStringLiteral("zavo.ini")),
                 "[web]\nsite=http://a\nshop=http://b\n[channel]\naddress=x\nhandle=y\n[update]\nserver=u\n"
                 "[contact]\nsite=s\nmail=m\ncredit=c\n[about]\nname=n\nprogrammer=p\nphone=1\nsource=s\n"
                 "credit=c\n[programs]\ncalculator=calc\n[backup]\nkeep=7\ncopyTo=/media\ndailyAt=13:00\n"
                 "[tablet]\nlisten=0.0.0.0\nport=8443\ncertificate=/c.pem\nkey=/k.pem\nplain=no\n");
        writeIni(machine.data(QStringLiteral("zavo.ini")),
                 "[database]\nstore=files\nhost=h\nport=1\ndbname=d\nuser=u\nservice=s\nschema=z\n"
                 "connect_timeout=5\nsslmode=require\nsslrootcert=/ca\n");
        QString message;
        QVERIFY2(Settings::checkKeys(&message), qPrintable(message));
        // Replaces the whole /etc file, while the data folder's file stays good. The misspelt
        // backup/kep is then the one unknown key, and the message must point to the file in /etc.
        writeIni(machine.etc(QStringLiteral("zavo.ini")), "[backup]\nkep=7\n");
        QVERIFY(!Settings::checkKeys(&message));
        QVERIFY2(message.contains(QStringLiteral("backup/kep")) &&
                     message.contains(machine.etc(QStringLiteral("zavo.ini"))),
                 qPrintable(message));
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
