/*
 * Checks the updater from the address of the installer up to its start: file names, publisher
 * keys, signed manifests, the private folder and the Progress window. Helpers build a release as a
 * publisher would, a manifest with version and SHA-256 and an Ed25519 signature over it, and the
 * window tests serve it from a local server. Settings and server answers must stand before
 * cmdUpdate is clicked, since that click returns only when download and check are over. What has
 * to happen in between is done from timers or the downloader's signal. Outcomes are read from the
 * dialogs, the shell recorder, the quit counter and what is left in the program folder.
 */
#include "Dialogs.h"
#include "FileDownloader.h"
#include "InstallerCheck.h"
#include "LocalHttpServer.h"
#include "Progress.h"
#include "QtHttpClient.h"
#include "PrivateFolder.h"
#include "Settings.h"
#include "Shell.h"
#include "TempProgramFolder.h"
#include "Twips.h"
#include "UpdateKey.h"
#include "updatekey.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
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
using InstallerCheck::Release;
using InstallerCheck::Version;

namespace {

// The caption of cmdUpdate tells the state of the window: this one while nothing runs, the next
// one while a click would cancel.
const QString idle = QStringLiteral("دانلود");
const QString busy = QStringLiteral("انصراف");
// The blank at the end belongs to the text and is compared with it.
const QString success = QStringLiteral("دانلود فايل با موفقيت به پايان رسيد ");
// The manifest and its signature are asked for under the same path with ".manifest" and
// ".manifest.sig" added.
const QString installerPath = QStringLiteral("/Soft/Zavo/setup-Zavo.exe");

// A publisher's key pair, made fresh for each test.
struct Publisher
{
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    // libsodium keeps the 32-byte seed and the public key together in these 64 bytes, so signing
    // needs no other input than this array and the message.
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
    Publisher()
    {
        // The result is 0 on the first call and 1 when the library is already set up, so only a
        // negative value is a failure. It has to come before the first key pair is drawn.
        if (sodium_init() < 0)
            qFatal("libsodium");
        crypto_sign_keypair(publicKey, secretKey);
    }
    // Returns a detached signature of 64 raw bytes. It covers exactly the bytes passed in, so a
    // manifest changed by one character afterwards no longer fits it.
    QByteArray sign(const QByteArray& bytes) const
    {
        QByteArray signature(crypto_sign_BYTES, Qt::Uninitialized);
        // The null pointer declines the length output; the buffer is sized for a full signature,
        // which always has crypto_sign_BYTES bytes.
        crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(bytes.constData()), quint64(bytes.size()),
                             secretKey);
        return signature;
    }
    // The length is given explicitly because a key can contain zero bytes, at which a plain C
    // string would end.
    QByteArray key() const { return QByteArray(reinterpret_cast<const char*>(publicKey), sizeof publicKey); }
    // 64 lower-case hex digits, the form in which the settings hold the key.
    QString publicHex() const { return QString::fromLatin1(key().toHex()); }
};

// Returns the 32 raw bytes. manifestOf() writes them as hex, while Release::sha256 is compared
// with the raw form.
QByteArray sha256(const QByteArray& bytes)
{
    QByteArray digest(crypto_hash_sha256_BYTES, Qt::Uninitialized);
    crypto_hash_sha256(reinterpret_cast<unsigned char*>(digest.data()),
                       reinterpret_cast<const unsigned char*>(bytes.constData()), quint64(bytes.size()));
    return digest;
}

// Three lines in a fixed order, each closed by a line feed. For version 2.1.0 they are
// "zavo-release 1", "version 2.1.0" and "sha256 " with 64 lower-case digits.
QByteArray manifestOf(const QString& version, const QByteArray& installer)
{
    return "zavo-release 1\nversion " + version.toLatin1() + "\nsha256 " + sha256(installer).toHex() + "\n";
}

// Versions around the running program's.
QString newerVersion()
{
    // Raises the minor part and starts the revision at 0, so 2.0.6 gives 2.1.0. That is newer
    // whatever revision is running, and its final 0 is what signReleaseScript() later turns into a
    // 1.
    const Version running = InstallerCheck::runningVersion();
    return QStringLiteral("%1.%2.0").arg(running.major).arg(running.minor + 1);
}
QString sameVersion()
{
    return InstallerCheck::runningVersion().text();
}
QString olderVersion()
{
    // Dropping the revision is enough when there is one: 2.0.6 gives "2.0", which counts as 2.0.0.
    // With revision 0 that would be the same version, so the minor part goes down and a high
    // revision follows: 2.1.0 gives 2.0.9999, still older because the minor part decides first.
    const Version running = InstallerCheck::runningVersion();
    if (running.revision > 0)
        return QStringLiteral("%1.%2").arg(running.major).arg(running.minor); // revision 0
    return QStringLiteral("%1.%2.9999").arg(running.major).arg(running.minor - 1);
}

// What the data folder holds, apart from the settings file.
QStringList leftBehind(const TempProgramFolder& folder)
{
    // Hidden entries are listed too, so a temporary file whose name begins with a dot cannot go
    // unnoticed.
    QStringList names = QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    names.removeAll(QStringLiteral("zavo.ini"));
    return names;
}

// Stands in for the installer: leaves a mark in the data folder when it runs.
const QByteArray installerScript = "#!/bin/sh\necho ran > \"$ZAVO_HOME/installer-ran\"\n";

// Every caller runs this after it has made its TempProgramFolder and before it makes the Progress
// window, so that the window finds the values in place.
void writeSettings(const QString& server, const QString& key)
{
    QSettings file(Settings::fileName(), QSettings::IniFormat);
    file.setValue(QStringLiteral("update/server"), server);
    file.setValue(QStringLiteral("update/publicKey"), key);
    file.setValue(QStringLiteral("contact/site"), QStringLiteral("www.clinic-maker.example"));
    file.setValue(QStringLiteral("contact/mail"), QStringLiteral("help@clinic-maker.example"));
}

// Finds a control by type and object name together. A missing one ends the run with its name,
// which says more than a crash on a null pointer in some later line.
template <typename T> T* child(QWidget& window, const char* name)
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
    // Counts how often the window asked to end the program, while the test process itself goes on.
    int m_quits = 0;

private slots:
    void init()
    {
        // With scripted dialogs a message is recorded and does not wait for a click.
        // fileSwappedWhileTheBoxIsUp() turns this off for a while, so it has to be set again for
        // each test.
        Dialogs::setScripted(true);
        Dialogs::resetScript();
        m_quits = 0;
        Progress::setQuitHandler([this] { ++m_quits; });
    }
    void cleanup()
    {
        // The handler refers to this test object, so it is taken out as soon as the test is over.
        Progress::setQuitHandler({});
        Dialogs::resetScript();
    }

    void fileNameFromAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("plain");
        auto row = [](const char* tag, const char* address, const char* name, const char* plain) {
            QTest::newRow(tag) << QString::fromLatin1(address) << QString::fromLatin1(name)
                               << QString::fromLatin1(plain);
        };
        row("installer", "http://update.example.net/Soft/Zavo/setup-Zavo.exe", "setup-Zavo.exe",
            "setup-Zavo.exe");
        row("with port", "http://127.0.0.1:8080/a/b.txt", "b.txt", "b.txt");
        row("ends in a slash", "http://host/Soft/Zavo/", "", "");
        row("last segment without dot", "http://host/Soft/setup", "", "");
        row("dot at the very end", "http://host/Soft/setup.", "", "");
        row("dot first", "http://host/.profile", ".profile", ".profile");
        // Without a path the last slash is the second one of the scheme, so the host itself passes
        // for a file name.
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
        // Windows takes a backslash for a folder separator, so this name could climb out of the
        // download folder there. It contains no forward slash, which is why GetFileName() returns
        // it whole.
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

    // Every key printed with its secret half in RFC 8032 (section 7.1) is refused, whatever its
    // spelling, as are keys that are no usable curve points; a key of our own is taken.
    void publishedAndUnusableKeysAreRefused()
    {
        // Gives the test a settings file of its own, from which configured() reads each key
        // written below.
        TempProgramFolder folder;
        const struct
        {
            const char* test;
            const char* secret; // as printed
            const char* key;    // as printed
        } vectors[] = {
            {"TEST 1", "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
             "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a"},
            {"TEST 2", "4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
             "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c"},
            {"TEST 3", "c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
             "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025"},
            {"TEST 1024", "f5e5767cf153319517630f226876b86c8160cc583bc013744c6bf255f5cc0ee5",
             "278117fc144c72340f67d0f2316e8386ceffbf2b2428c9c51fef7c597f1d426e"},
            {"TEST SHA(abc)", "833fe62409237b9d62ec77587520911e9a759cec1d19755b7da901b96dca3d42",
             "ec172b93ad5e563bf4932c70e1245034c35467ef2efd4d64ebf819683467e2bf"},
        };
        for (const auto& vector : vectors) {
            // The printed pair belongs together: anyone can sign with this key.
            unsigned char derived[crypto_sign_PUBLICKEYBYTES];
            unsigned char secret[crypto_sign_SECRETKEYBYTES];
            // The printed secret is the 32-byte seed from which the key pair is derived. Deriving
            // it again and comparing the public half also catches a typing slip in the table.
            const QByteArray seed = QByteArray::fromHex(vector.secret);
            crypto_sign_seed_keypair(derived, secret,
                                     reinterpret_cast<const unsigned char*>(seed.constData()));
            QCOMPARE(QByteArray(reinterpret_cast<const char*>(derived), sizeof derived).toHex(),
                     QByteArray(vector.key));

            const QString key = QString::fromLatin1(vector.key);
            // Three spellings of the same 32 bytes. A refusal that compared texts would catch the
            // first and let the other two through.
            for (const QString& spelling : {key, key.toUpper(), QString(u' ' + key + u'\n')}) {
                QVERIFY2(UpdateKey::parse(spelling).isEmpty(), vector.test);
                // The temporary QSettings is destroyed at the end of this statement and writes the
                // value out before configured() looks for it.
                QSettings(Settings::fileName(), QSettings::IniFormat)
                    .setValue(QStringLiteral("update/publicKey"), spelling);
                QVERIFY2(UpdateKey::configured().isEmpty(), vector.test);
            }
        }
        // The first three are refused as curve points, not for their spelling. Of the shortened
        // and altered keys, 62 digits give 31 bytes, one too few, and g is no hex digit.
        const QString unusable[] = {
            QString(64, u'0'),                        // small order
            QStringLiteral("01") + QString(62, u'0'), // the neutral point
            QStringLiteral(
                "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f"), // not canonical
            Publisher().publicHex().left(62),
            QString(Publisher().publicHex().left(63) + u'g'),
            QString(),
        };
        for (const QString& key : unusable)
            QVERIFY2(UpdateKey::parse(key).isEmpty(), qPrintable(key));

        const Publisher ours;
        QCOMPARE(UpdateKey::parse(ours.publicHex()), ours.key());
        // Upper case is accepted too, and both spellings must give the same raw bytes, or one key
        // would pass for two.
        QCOMPARE(UpdateKey::parse(ours.publicHex().toUpper()), ours.key());
        QSettings(Settings::fileName(), QSettings::IniFormat)
            .setValue(QStringLiteral("update/publicKey"), ours.publicHex());
        QCOMPARE(UpdateKey::configured(), ours.key());
    }

    // A build carries no key unless one is named when it is configured.
    void noKeyIsBuiltIn()
    {
        if (!QByteArray(ZAVO_UPDATE_PUBLIC_KEY).isEmpty())
            QSKIP("this build names a publisher key");
        TempProgramFolder folder;
        // A fresh program folder has no key in its settings, so configured() can only fall back to
        // this default.
        QVERIFY(Settings::defaultValue(Settings::UpdatePublicKey).isEmpty());
        QVERIFY(UpdateKey::configured().isEmpty());
    }

    // Runs a table of manifests, signatures and keys through verifyRelease(), then checks a file
    // on disk against the release that passed. Both halves are needed: the signature covers only
    // the manifest, and it is the digest in the manifest that ties the installer to it.
    void releaseVerdicts()
    {
        const Publisher publisher;
        const Publisher stranger;
        // A fixed version keeps the table independent of the program's real one. Against 2.0.6,
        // "2.0.7" is newer, "2.0.6" is equal, and "2.0" counts as 2.0.0 and is older.
        const Version running{2, 0, 6};
        // 16 bytes repeated 5000 times make 80000, so the index 40000 used further down lies in
        // the middle.
        const QByteArray installer = QByteArray("installer bytes ").repeated(5000);
        const QByteArray manifest = manifestOf(QStringLiteral("2.1.0"), installer);
        const QByteArray good = publisher.sign(manifest);
        // 2.1.1 is well formed and newer than 2.0.6, so only the signature, made for the text with
        // 2.1.0, can give this manifest away.
        QByteArray otherVersion = manifest;
        otherVersion.replace("version 2.1.0", "version 2.1.1");
        // Signs whatever text it is given, so that a faulty manifest arrives with a valid
        // signature. Otherwise those rows would end at BadSignature and never reach the parser.
        auto signedManifest = [&](const QByteArray& text) {
            return std::make_pair(text, publisher.sign(text));
        };
        // Each row differs from a good release in one respect, and the verdict names that respect.
        // An altered version gives BadSignature although it would be newer, because the contents
        // count only once the signature fits.
        const struct
        {
            const char* what;
            std::pair<QByteArray, QByteArray> manifestAndSignature;
            QByteArray key;
            Verdict verdict;
        } cases[] = {
            {"raw signature", {manifest, good}, publisher.key(), Verdict::Genuine},
            {"hex signature with line end",
             {manifest, good.toHex().toUpper() + "\r\n"},
             publisher.key(),
             Verdict::Genuine},
            {"two-part version", signedManifest(manifestOf(QStringLiteral("2.1"), installer)),
             publisher.key(), Verdict::Genuine},
            {"newer revision", signedManifest(manifestOf(QStringLiteral("2.0.7"), installer)),
             publisher.key(), Verdict::Genuine},
            {"version changed after signing", {otherVersion, good}, publisher.key(), Verdict::BadSignature},
            {"stranger's signature",
             {manifest, stranger.sign(manifest)},
             publisher.key(),
             Verdict::BadSignature},
            {"an error page for a signature",
             {manifest, "<html>404</html>"},
             publisher.key(),
             Verdict::BadSignature},
            {"no signature", {manifest, {}}, publisher.key(), Verdict::NoSignature},
            {"no manifest", {{}, good}, publisher.key(), Verdict::NoSignature},
            {"no key", {manifest, good}, {}, Verdict::NoKey},
            {"equal version", signedManifest(manifestOf(QStringLiteral("2.0.6"), installer)), publisher.key(),
             Verdict::NotNewer},
            {"older version", signedManifest(manifestOf(QStringLiteral("2.0"), installer)), publisher.key(),
             Verdict::NotNewer},
            {"2.10 is newer than 2.9", signedManifest(manifestOf(QStringLiteral("2.10"), installer)),
             publisher.key(), Verdict::Genuine},
            {"signed but not a manifest", signedManifest("version 9.0\nsha256 00\n"), publisher.key(),
             Verdict::BadManifest},
            {"signed, version not a number", signedManifest(manifestOf(QStringLiteral("2.x"), installer)),
             publisher.key(), Verdict::BadManifest},
            {"signed, digest in capitals",
             signedManifest(manifest.toUpper()
                                .replace("ZAVO-RELEASE", "zavo-release")
                                .replace("VERSION", "version")
                                .replace("SHA256", "sha256")),
             publisher.key(), Verdict::BadManifest},
        };
        for (const auto& c : cases) {
            Release release;
            const Verdict verdict = InstallerCheck::verifyRelease(
                c.manifestAndSignature.first, c.manifestAndSignature.second, c.key, running, &release);
            QVERIFY2(verdict == c.verdict, c.what);
            // The digest is looked at only after a Genuine verdict; for a refused release the test
            // expects nothing of the fields.
            if (verdict == Verdict::Genuine)
                QCOMPARE(release.sha256, sha256(installer));
        }

        // The installer must be the one the manifest names.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("setup-Zavo.exe"));
        Release release;
        QCOMPARE(InstallerCheck::verifyRelease(manifest, good, publisher.key(), running, &release),
                 Verdict::Genuine);
        // Nothing has been written yet. A missing file has a verdict of its own and is not
        // reported as a wrong installer.
        QCOMPARE(InstallerCheck::checkInstaller(file, release), Verdict::NoFile);
        QByteArray bytes = installer;
        // -1 means no change. The other values flip one bit in the first byte, in the middle and
        // in the last byte, 79999, so a digest that skipped the start or stopped short of the end
        // would be noticed.
        for (int changed : {-1, 0, 40000, int(installer.size()) - 1}) {
            if (changed >= 0)
                bytes[changed] = char(bytes[changed] ^ 1);
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(bytes);
            // Closing flushes the buffered bytes; the check opens the file by its path and has to
            // find all of them.
            out.close();
            QCOMPARE(InstallerCheck::checkInstaller(file, release),
                     changed < 0 ? Verdict::Genuine : Verdict::WrongInstaller);
            // Undoes the change, so that each round differs from the real installer in one byte
            // and the changes do not add up.
            bytes = installer;
        }
        QVERIFY(InstallerCheck::verdictText(Verdict::NotNewer, release, running)
                    .contains(QStringLiteral("2.0.6")));
    }

    // The publisher's script makes a key and signs a release the way the updater checks it; a
    // changed byte of the installer or of the version is refused.
    void signReleaseScript()
    {
        QTemporaryDir dir;
        const QString script = QStringLiteral(ZAVO_SIGN_RELEASE);
        const QString keyFile = dir.filePath(QStringLiteral("publisher.pem"));
        const QString installer = dir.filePath(QStringLiteral("setup-Zavo.exe"));
        // Success means that the script ended by itself within 60 seconds with exit code 0. A
        // script that cannot be started counts as failure too, because waitForFinished() then
        // returns false. Its error output goes to the log, also for the calls that are expected to
        // fail.
        auto run = [&](const QStringList& arguments, QByteArray* output = nullptr) {
            QProcess process;
            process.start(script, arguments);
            const bool ok = process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
                            process.exitCode() == 0;
            if (output)
                *output = process.readAllStandardOutput();
            if (!ok)
                qWarning("%s", process.readAllStandardError().constData());
            return ok;
        };
        QByteArray printed;
        QVERIFY(run({QStringLiteral("keygen"), keyFile}, &printed));
        // Only the read bits of group and others survive the mask, so an empty result means that
        // nobody but the owner can read the secret key.
        QCOMPARE(QFile::permissions(keyFile) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        // keygen prints the public key, and parse() has to accept the output just as it was
        // printed.
        const QByteArray key = UpdateKey::parse(QString::fromLatin1(printed));
        QVERIFY2(!key.isEmpty(), printed.constData());
        QVERIFY(!run({QStringLiteral("keygen"), keyFile})); // never overwrites a key

        const QByteArray bytes = QByteArray("the installer\n").repeated(3000);
        {
            // The inner block closes the file, so the script that signs it next finds all 42000
            // bytes on disk.
            QFile out(installer);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(bytes);
        }
        QVERIFY(run({QStringLiteral("sign"), keyFile, installer, newerVersion()}));
        // "next" is no version. This call comes before the two files are read, so it would also
        // show if a refused call spoiled the output of the good one.
        QVERIFY(!run({QStringLiteral("sign"), keyFile, installer, QStringLiteral("next")}));
        // A file that cannot be opened gives empty bytes. verifyRelease() answers those with
        // NoSignature, so missing output makes the next check fail.
        auto read = [](const QString& path) {
            QFile in(path);
            return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
        };
        const QByteArray manifest = read(installer + QStringLiteral(".manifest"));
        const QByteArray signature = read(installer + QStringLiteral(".manifest.sig"));

        Release release;
        QCOMPARE(InstallerCheck::verifyRelease(manifest, signature, key, InstallerCheck::runningVersion(),
                                               &release),
                 Verdict::Genuine);
        // The version signed must come back from the manifest unchanged, in the same three-part
        // form.
        QCOMPARE(release.version.text(), newerVersion());
        QCOMPARE(InstallerCheck::checkInstaller(installer, release), Verdict::Genuine);

        QByteArray otherVersion = manifest;
        // Swaps the last digit, so 2.1.0 becomes 2.1.1. The text keeps its length and its form and
        // is still newer, which leaves the signature as the only ground for a refusal.
        otherVersion.replace(newerVersion().toLatin1(), QString(newerVersion().chopped(1) + u'1').toLatin1());
        // Makes sure that the replacement found its text; an unchanged manifest would pass and
        // prove nothing.
        QVERIFY(otherVersion != manifest);
        QCOMPARE(InstallerCheck::verifyRelease(otherVersion, signature, key, InstallerCheck::runningVersion(),
                                               &release),
                 Verdict::BadSignature);

        QByteArray changed = bytes;
        // The text repeats every 14 bytes, and 1234 is 88 times 14 plus 2, so this turns the e of
        // one "the" into an X and leaves the length alone.
        changed[1234] = 'X';
        {
            QFile out(installer);
            QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(changed);
        }
        // Manifest and signature are untouched, so the release is still genuine. The changed file
        // can be noticed only by checkInstaller().
        QCOMPARE(InstallerCheck::verifyRelease(manifest, signature, key, InstallerCheck::runningVersion(),
                                               &release),
                 Verdict::Genuine);
        QCOMPARE(InstallerCheck::checkInstaller(installer, release), Verdict::WrongInstaller);
    }

    void windowAsLaidOut()
    {
        TempProgramFolder folder;
        // Nothing is downloaded in this test, so a key that could not be used will do.
        writeSettings(QStringLiteral("update.example.net"), QStringLiteral("00"));
        Progress window;
        window.show();
        QCOMPARE(window.windowTitle(), QStringLiteral("Downloading File ... "));
        // Only the size is compared; where the window appears is left open.
        QCOMPARE(window.geometry().size(), twipsRect(0, 0, 8400, 2900).size());
        QCOMPARE(window.installerAddress(),
                 QStringLiteral("http://update.example.net/Soft/Zavo/setup-Zavo.exe"));
        QCOMPARE(window.targetPath(), QString()); // no download, no target
        // Text and Label1 exist under their names but must stay hidden, so it is not enough that
        // child() finds them.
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
        // 2500 ms leaves room for two refreshes, so a single late tick does not fail the test.
        QTRY_COMPARE_WITH_TIMEOUT(child<QLabel>(window, "Label4")->text(), QStringLiteral("0"), 2500);
        // The value is set by hand to show that the label follows the bar itself and needs no
        // running download.
        child<QProgressBar>(window, "ProgressBar")->setValue(37);
        QTRY_COMPARE_WITH_TIMEOUT(child<QLabel>(window, "Label4")->text(), QStringLiteral("37"), 2500);
    }

    // The whole road through a server on 127.0.0.1: only a genuine, newer release is started;
    // every refusal says why in Persian, starts nothing and leaves nothing behind.
    void finishedDownloads_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("starts");
        // An int is a type that a test table knows without registration; the test casts it back to
        // Verdict.
        QTest::addColumn<int>("verdict");
        QTest::addColumn<bool>("fetches"); // whether anything is asked of the server
        QTest::newRow("genuine and newer")
            << QStringLiteral("genuine") << true << int(Verdict::Genuine) << true;
        QTest::newRow("signature in hex") << QStringLiteral("hex") << true << int(Verdict::Genuine) << true;
        QTest::newRow("one byte of the installer changed")
            << QStringLiteral("tampered") << false << int(Verdict::WrongInstaller) << true;
        QTest::newRow("signed with another key")
            << QStringLiteral("stranger") << false << int(Verdict::BadSignature) << true;
        QTest::newRow("version changed after signing")
            << QStringLiteral("reversioned") << false << int(Verdict::BadSignature) << true;
        QTest::newRow("no signature")
            << QStringLiteral("nosignature") << false << int(Verdict::NoSignature) << true;
        QTest::newRow("no manifest") << QStringLiteral("nomanifest") << false << int(Verdict::NoSignature)
                                     << true;
        QTest::newRow("same version") << QStringLiteral("same") << false << int(Verdict::NotNewer) << true;
        QTest::newRow("older version") << QStringLiteral("older") << false << int(Verdict::NotNewer) << true;
        QTest::newRow("no file: the server gave no size")
            << QStringLiteral("nosize") << false << int(Verdict::NoFile) << true;
        QTest::newRow("no key configured")
            << QStringLiteral("nokey") << false << int(Verdict::NoKey) << false;
        // The attack this guards against: the key of a published test vector, and a release
        // signed with its published secret.
        QTest::newRow("published test key")
            << QStringLiteral("testvector") << false << int(Verdict::NoKey) << false;
    }
    void finishedDownloads()
    {
        // Names the one thing that is wrong in this row. Everything else is built like a genuine
        // release, so a refusal can have no second cause.
        QFETCH(QString, kind);
        QFETCH(bool, starts);
        QFETCH(int, verdict);
        QFETCH(bool, fetches);
        if (kind == u"nokey" && !QByteArray(ZAVO_UPDATE_PUBLIC_KEY).isEmpty())
            QSKIP("this build names a publisher key");
        TempProgramFolder folder;
        LocalHttpServer server;
        Publisher publisher;
        if (kind == u"testvector") {
            // RFC 8032, TEST 2.
            const QByteArray seed =
                QByteArray::fromHex("4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb");
            // Overwrites the fresh pair with the one from the published seed. The release is then
            // signed correctly, and the refusal has to come from the key alone.
            crypto_sign_seed_keypair(publisher.publicKey, publisher.secretKey,
                                     reinterpret_cast<const unsigned char*>(seed.constData()));
        }
        writeSettings(server.host(), kind == u"nokey" ? QString() : publisher.publicHex());

        const QString version = kind == u"same"    ? sameVersion()
                                : kind == u"older" ? olderVersion()
                                                   : newerVersion();
        QByteArray manifest = manifestOf(version, installerScript);
        // The stranger is a second key pair made on the spot, so the signature is well formed and
        // merely belongs to another key.
        QByteArray signature = kind == u"stranger" ? Publisher().sign(manifest) : publisher.sign(manifest);
        if (kind == u"hex")
            signature = signature.toHex() + '\n';
        // Has to come after the signing, so that the signature still belongs to the old text.
        // "version 2.1.0" becomes "version 2.1.01".
        if (kind == u"reversioned")
            manifest.replace(QByteArray("version " + version.toLatin1()),
                             QByteArray("version " + version.toLatin1() + "1"));
        QByteArray served = installerScript;
        // Turns "echo ran" into "echo Ran". The length stays the same, so only the digest in the
        // manifest can tell the difference.
        if (kind == u"tampered")
            served[served.indexOf("ran")] = 'R';
        LocalHttpServer::Response file = LocalHttpServer::answer("HTTP/1.1 200 OK", served);
        // This head has no Content-Length, so the size of the file is not announced. The updater
        // then treats the download as no file at all.
        if (kind == u"nosize")
            file.head = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";
        server.setResponse(installerPath, file);
        // A missing manifest and a missing signature lead to the same verdict, NoSignature,
        // because neither is of use without the other.
        if (kind != u"nomanifest")
            server.setResponse(installerPath + QStringLiteral(".manifest"),
                               LocalHttpServer::answer("HTTP/1.1 200 OK", manifest));
        if (kind != u"nosignature")
            server.setResponse(installerPath + QStringLiteral(".manifest.sig"),
                               LocalHttpServer::answer("HTTP/1.1 200 OK", signature));

        Shell::Recorder recorder; // a refusal must start nothing at all
        if (!starts)
            Shell::setRecorder(&recorder);
        Progress window;
        window.show();
        QPushButton* button = child<QPushButton>(window, "cmdUpdate");
        QTest::mouseClick(button, Qt::LeftButton);
        // The recorder is a local variable. It is taken out before the first comparison, because a
        // failing QCOMPARE returns at once and would leave a pointer to a dead object.
        Shell::setRecorder(nullptr);

        const QList<Dialogs::Shown> shown = Dialogs::takeShown();
        QCOMPARE(shown.size(), 1);
        // The window goes back to idle after a success as well as after a refusal, with the bar at
        // 0 and no target path kept.
        QCOMPARE(button->text(), idle);
        QCOMPARE(child<QProgressBar>(window, "ProgressBar")->value(), 0);
        QCOMPARE(window.targetPath(), QString());
        QCOMPARE(server.requests().isEmpty(), !fetches);
        if (starts) {
            QCOMPARE(shown.first().kind, Dialogs::Kind::Information);
            QCOMPARE(shown.first().title, QStringLiteral("Success"));
            QCOMPARE(shown.first().text, success);
            // The installer is a process of its own and may write its mark after the click has
            // returned, so the test waits up to 10 seconds for it.
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(folder.filePath(QStringLiteral("installer-ran"))), 10000);
            QCOMPARE(m_quits, 1);
            // The installer ran from a folder of its own that only this user may enter, and stays
            // there for the installer's sake.
            const QStringList kept =
                QDir(folder.path()).entryList({QStringLiteral("zavo-setup-*")}, QDir::Dirs);
            QCOMPARE(kept.size(), 1);
            const QString keptFolder = folder.filePath(kept.first());
            // Qt reports the rights of the file's owner and those of the current user in separate
            // bits. Both sets are masked out, and what remains would be rights of the group or of
            // others.
            QCOMPARE(QFile::permissions(keptFolder) &
                         ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser |
                           QFile::WriteUser | QFile::ExeUser),
                     QFile::Permissions());
            // The installer stands alone here; manifest and signature must not be left beside it.
            QCOMPARE(QDir(keptFolder).entryList(QDir::Files), QStringList{QStringLiteral("setup-Zavo.exe")});
        } else {
            QCOMPARE(shown.first().kind, Dialogs::Kind::Error);
            QCOMPARE(shown.first().title, QStringLiteral("Error"));
            Release named;
            // The text for NotNewer names the version offered, so that one has to be read from the
            // manifest. The other texts are built with an empty Release.
            if (Verdict(verdict) == Verdict::NotNewer)
                QVERIFY(InstallerCheck::parseManifest(manifest, &named));
            QCOMPARE(shown.first().text, InstallerCheck::verdictText(Verdict(verdict), named));
            QVERIFY(!shown.first().text.isEmpty());
            QCOMPARE(m_quits, 0);
            QCOMPARE(recorder.started, QStringList());
            // A refusal removes the private folder together with the installer in it.
            QCOMPARE(leftBehind(folder), QStringList());
        }
    }

    // The file is checked again right before it starts: a file swapped while the success box
    // waits for the user is refused and removed, and nothing runs.
    void fileSwappedWhileTheBoxIsUp()
    {
        TempProgramFolder folder;
        LocalHttpServer server;
        const Publisher publisher;
        writeSettings(server.host(), publisher.publicHex());
        const QByteArray manifest = manifestOf(newerVersion(), installerScript);
        server.setResponse(installerPath, LocalHttpServer::answer("HTTP/1.1 200 OK", installerScript));
        server.setResponse(installerPath + QStringLiteral(".manifest"),
                           LocalHttpServer::answer("HTTP/1.1 200 OK", manifest));
        server.setResponse(installerPath + QStringLiteral(".manifest.sig"),
                           LocalHttpServer::answer("HTTP/1.1 200 OK", publisher.sign(manifest)));

        Shell::Recorder recorder;
        Shell::setRecorder(&recorder);
        Dialogs::setScripted(false); // the real box, so that something can happen while it is up
        bool swapped = false;
        // The click further down does not return while the box is up, so the swap has to be done
        // from a timer that runs inside the box's own event loop.
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [&] {
            // The cast gives null when no modal window is open or when it is not a message box;
            // the timer then tries again 10 ms later.
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || box->windowTitle() != u"Success")
                return;
            // Stopped before anything is touched, so the swap happens once even if another tick is
            // due.
            watch.stop();
            const QStringList staged =
                QDir(folder.path()).entryList({QStringLiteral("zavo-setup-*")}, QDir::Dirs);
            if (staged.size() == 1) {
                const QString file = folder.filePath(staged.first() + QStringLiteral("/setup-Zavo.exe"));
                // Becomes and stays true only if removing, opening and writing all succeed, so the
                // test cannot pass without a real swap.
                swapped = QFile::remove(file);
                QFile other(file);
                swapped = swapped && other.open(QIODevice::WriteOnly) &&
                          other.write("#!/bin/sh\necho swapped > \"$ZAVO_HOME/installer-ran\"\n") > 0;
                other.close();
                // The new file can be run like the old one. The refusal must therefore come from
                // its contents and not from missing rights.
                QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            }
            Dialogs::setScripted(true); // the refusal that follows is recorded
            box->accept();
        });
        watch.start(10);
        Progress window;
        window.show();
        QTest::mouseClick(child<QPushButton>(window, "cmdUpdate"), Qt::LeftButton);
        Shell::setRecorder(nullptr);
        Dialogs::setScripted(true);

        QVERIFY(swapped);
        const QList<Dialogs::Shown> shown = Dialogs::takeShown();
        // The success box was a real one and is not recorded, so the one entry is the refusal that
        // followed it.
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().kind, Dialogs::Kind::Error);
        // Changed is a verdict of its own: the file was right when it was first checked and is no
        // longer right now.
        QCOMPARE(shown.first().text, InstallerCheck::verdictText(Verdict::Changed));
        QCOMPARE(recorder.started, QStringList());
        QCOMPARE(m_quits, 0);
        QCOMPARE(leftBehind(folder), QStringList());
    }

    void privateFolder()
    {
        QTemporaryDir parent;
        QString path;
        {
            // The inner block sets the lifetime of the folder, whose destructor removes it. The
            // path is copied out first so that its absence can be checked afterwards.
            PrivateFolder folder(parent.path());
            QVERIFY(folder.isValid());
            path = folder.path();
            QCOMPARE(QFile::permissions(path) & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                                 QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
                     QFile::Permissions());
            // A file that does not exist is not held, which also shows that the later true comes
            // from the file just created.
            QVERIFY(!folder.holdsPrivateFile(QStringLiteral("f.exe")));
            QFile file(folder.filePath(QStringLiteral("f.exe")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.close();
            QVERIFY(folder.holdsPrivateFile(QStringLiteral("f.exe")));
            // A link to a file elsewhere is not the file that was checked.
            QFile::remove(folder.filePath(QStringLiteral("f.exe")));
            QFile outside(parent.filePath(QStringLiteral("elsewhere")));
            QVERIFY(outside.open(QIODevice::WriteOnly));
            outside.close();
            QVERIFY(QFile::link(outside.fileName(), folder.filePath(QStringLiteral("f.exe"))));
            QVERIFY(!folder.holdsPrivateFile(QStringLiteral("f.exe")));
            // This file exists, but the name leads out of the folder and is refused for that.
            QVERIFY(!folder.holdsPrivateFile(QStringLiteral("../elsewhere")));
            // A folder opened to others is no longer private.
            QFile::remove(folder.filePath(QStringLiteral("f.exe")));
            // Opening the object again creates a plain file under the same name in place of the
            // link. Without it the refusal below could come from a missing file and not from the
            // rights of the folder.
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.close();
            // Adds the write right for others and leaves the rest as it was, so one extra bit is
            // enough for a refusal.
            QFile::setPermissions(path, QFile::permissions(path) | QFile::WriteOther);
            QVERIFY(!folder.holdsPrivateFile(QStringLiteral("f.exe")));
        }
        QVERIFY(!QFileInfo::exists(path)); // gone with what it held
        {
            PrivateFolder kept(parent.path());
            path = kept.path();
            // After this the destructor leaves the folder alone. A started installer depends on
            // it, because it runs from there after the window has let go.
            kept.keep();
        }
        QVERIFY(QFileInfo(path).isDir());
        // The parent "missing" does not exist and is not created on the way; the object is merely
        // not valid.
        QVERIFY(!PrivateFolder(parent.filePath(QStringLiteral("missing/deeper"))).isValid());
    }

    void downloadErrorsAreShownAndTheWindowIsIdle()
    {
        TempProgramFolder folder;
        LocalHttpServer server;
        writeSettings(server.host(), Publisher().publicHex());
        LocalHttpServer::Response refused;
        // The length of 0 completes the answer at once, so the status 401 alone decides the
        // outcome.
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
        // The refused request is counted as well, so 2 means that the second click really asked
        // again. How that second try ends is not checked here.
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
        // 40000 bytes in pieces of 1000 make 40 pieces, and at 20 ms apart they take about 800 ms,
        // time enough to click in the middle.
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
            // Acts on the third report and on no other: the bar has moved by then, and most of the
            // file is still to come.
            if (++progressEvents != 3)
                return;
            captionDuring = button->text();
            QVERIFY(bar->value() > 0);
            QPushButton* target = child<QPushButton>(window, control.constData());
            // The zero timers put the clicks into the event queue, so they run after the
            // downloader's signal has returned and not inside it.
            for (int i = 0; i < clicks; ++i)
                QTimer::singleShot(0, target, [target] { QTest::mouseClick(target, Qt::LeftButton); });
        });
        QTest::mouseClick(button, Qt::LeftButton);

        QCOMPARE(captionDuring, busy);
        QVERIFY(Dialogs::takeShown().isEmpty()); // no message either way
        // A full download could report once for each of its 40 pieces; fewer reports show that it
        // was cut short.
        QVERIFY(progressEvents < 40);
        QCOMPARE(leftBehind(folder), QStringList());
        // With a double click a second request would mean that the second click had started a new
        // download inside the cancelled one.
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

    // The installer is complete but its manifest is slow to come: the window is still live, and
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
        // The manifest never comes, so without a click the fetch would go on until its timeout.
        silent.silent = true;
        server.setResponse(installerPath + QStringLiteral(".manifest"), silent);

        Shell::Recorder recorder;
        Shell::setRecorder(&recorder);
        Progress window;
        window.show();
        QPushButton* button = child<QPushButton>(window, "cmdUpdate");
        QPushButton* target = child<QPushButton>(window, control.constData());
        // Clicks once the manifest has been asked for.
        std::function<void()> clickWhenAsked = [&] {
            // Polls every 10 ms until the server has seen the request for the manifest. A click
            // before that could hit the download of the installer, which is another case with a
            // test of its own.
            if (server.requestCount(installerPath + QStringLiteral(".manifest")) == 0) {
                QTimer::singleShot(10, &window, clickWhenAsked);
                return;
            }
            QTest::mouseClick(target, Qt::LeftButton);
        };
        // Queued before the click below, since that one returns only when the check has ended.
        QTimer::singleShot(10, &window, clickWhenAsked);
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(button, Qt::LeftButton);

        // A fetch that ran into its timeout would take at least the full default time, so staying
        // under half of it shows that the click ended it.
        QVERIFY2(clock.elapsed() < QtHttpClient::DefaultTimeoutMs / 2,
                 "the fetch was not ended by the click");
        QVERIFY(Dialogs::takeShown().isEmpty());
        Shell::setRecorder(nullptr);
        QCOMPARE(leftBehind(folder), QStringList());
        // The installer was complete at this point, but without its manifest it must not be
        // started.
        QCOMPARE(recorder.started, QStringList());
        if (control == "cmdUpdate") {
            QCOMPARE(button->text(), idle);
            QCOMPARE(child<QProgressBar>(window, "ProgressBar")->value(), 0);
            QCOMPARE(m_quits, 0);
        } else {
            QCOMPARE(m_quits, 1);
        }
    }
};

// The .moc file is included below because a class with Q_OBJECT that is declared in a .cpp file
// needs its generated code in the same translation unit.
QTEST_MAIN(TestUpdater)
#include "tst_updater.moc"
