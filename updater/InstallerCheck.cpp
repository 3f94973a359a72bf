/*
 * Names an installer and its companion files by address, fetches those small files, and decides by
 * signature, version and digest whether the installer may be started. The intended path is
 * fetchSmall for the manifest and its signature, then verifyRelease, which fills a Release from
 * the signed text, then checkInstaller, which holds the file on disk against that Release. Each
 * check gives a Verdict, and verdictText turns it into the sentence for the window. The functions
 * hand results on through their arguments and keep no state between calls.
 */
#include "InstallerCheck.h"

#include "HttpClient.h"
#include "UpdateKey.h"
#include "Version.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <sodium.h>

namespace Zavo::InstallerCheck {

QString GetFileName(const QString& address)
{
    const qsizetype n = address.size() - 1;
    if (n <= 0)
        return {};
    const QString scheme = QStringLiteral("http://");
    if (!address.startsWith(scheme) || address == scheme)
        return {};
    // Positions n down to 1, counted from 1: the last character itself is passed over.
    qsizetype slash = -1;
    for (qsizetype position = n; position >= 1; --position) {
        if (address.at(position - 1) == u'/') {
            slash = position - 1;
            break;
        }
    }
    if (slash < 0)
        return {};
    const QString name = address.mid(slash + 1);
    // The search starts one character before the end: ".exe" passes, "setup." does not, and a name
    // of one character never enters the loop.
    for (qsizetype position = name.size() - 1; position >= 1; --position) {
        if (name.at(position - 1) == u'.')
            return name;
    }
    return {};
}

// Returns the name unchanged or nothing at all; it never repairs a name by dropping characters, so
// a caller has to handle the empty result.
QString plainFileName(const QString& name)
{
    if (name.isEmpty() || name == u"." || name == u"..")
        return {};
    for (const QChar c : name) {
        if (c == u'/' || c == u'\\' || c == u':' || c.unicode() < 0x20 || c.unicode() == 0x7f)
            return {};
    }
    return name;
}

QString serverAddress(const QString& host, const QString& path)
{
    QString server = host.trimmed();
    while (server.endsWith(u'/'))
        server.chop(1);
    return QStringLiteral("http://") + server + path;
}

QString manifestAddress(const QString& installerAddress)
{
    return installerAddress + QStringLiteral(".manifest");
}

QString signatureAddress(const QString& installerAddress)
{
    return manifestAddress(installerAddress) + QStringLiteral(".sig");
}

QString Version::text() const
{
    return QString::number(major) + u'.' + QString::number(minor) + u'.' + QString::number(revision);
}

Version runningVersion()
{
    return {versionMajor(), versionMinor(), versionPatch()};
}

namespace {

// One to four decimal digits.
bool smallNumber(const QByteArray& text, int* value)
{
    // The limit of four digits keeps the value within 0 to 9999, so toInt() cannot overflow. Signs
    // and blanks are refused, leading zeros are not, and *value stays untouched on failure.
    if (text.isEmpty() || text.size() > 4)
        return false;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    *value = text.toInt();
    return true;
}

// Empty text passes, so callers test the length first.
bool lowerHex(const QByteArray& text)
{
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

// The signature as 64 raw bytes, or as 128 hex digits with blanks or a line end around them.
QByteArray signatureBytes(const QByteArray& signature)
{
    // Raw bytes are recognised by length before any trimming, because a signature byte may happen
    // to equal a blank or a line end and would be cut off.
    if (signature.size() == crypto_sign_BYTES)
        return signature;
    // Lowering the case lets upper-case hex digits through here, whereas parseManifest insists on
    // lower case for the digest.
    const QByteArray text = signature.trimmed().toLower();
    if (text.size() != 2 * crypto_sign_BYTES || !lowerHex(text))
        return {};
    return QByteArray::fromHex(text);
}

} // namespace

bool parseManifest(const QByteArray& manifest, Release* release)
{
    QList<QByteArray> lines = manifest.split('\n');
    // The line feed after the third line leaves an empty fourth part, which is dropped. Only one
    // is dropped, so a further blank line makes the manifest invalid, and so does a CR before a
    // line feed.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (lines.size() != 3 || lines.at(0) != "zavo-release 1" || !lines.at(1).startsWith("version ") ||
        !lines.at(2).startsWith("sha256 "))
        return false;

    const QList<QByteArray> parts = lines.at(1).mid(8).split('.');
    if (parts.size() < 2 || parts.size() > 3)
        return false;
    // The revision starts at 0 and stays so when only two parts are given: "2.1" becomes 2, 1, 0.
    Version version;
    if (!smallNumber(parts.at(0), &version.major) || !smallNumber(parts.at(1), &version.minor) ||
        (parts.size() == 3 && !smallNumber(parts.at(2), &version.revision)))
        return false;

    const QByteArray digest = lines.at(2).mid(7);
    if (digest.size() != 2 * crypto_hash_sha256_BYTES || !lowerHex(digest))
        return false;
    // Written only once every line has passed, so a failed parse leaves *release as it was.
    release->version = version;
    release->sha256 = QByteArray::fromHex(digest);
    return true;
}

Verdict verifyRelease(const QByteArray& manifest, const QByteArray& signature, const QByteArray& key,
                      const Version& running, Release* release)
{
    *release = {};
    // sodium_init() returns 1 when the library is already initialised, so only a negative result
    // is a failure and calling it again does no harm.
    if (key.size() != crypto_sign_PUBLICKEYBYTES || sodium_init() < 0)
        return Verdict::NoKey;
    if (manifest.isEmpty() || signature.isEmpty())
        return Verdict::NoSignature;
    const QByteArray raw = signatureBytes(signature);
    // The length is tested first because the verification reads crypto_sign_BYTES bytes from the
    // pointer, and signatureBytes gives an empty array for anything malformed.
    if (raw.size() != crypto_sign_BYTES ||
        crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(raw.constData()),
                                    reinterpret_cast<const unsigned char*>(manifest.constData()),
                                    static_cast<unsigned long long>(manifest.size()),
                                    reinterpret_cast<const unsigned char*>(key.constData())) != 0)
        return Verdict::BadSignature;
    // The text is parsed only after its signature has held. *release is then filled for NotNewer
    // too, because verdictText shows the signed version.
    Release signed_;
    if (!parseManifest(manifest, &signed_))
        return Verdict::BadManifest;
    *release = signed_;
    // Only a newer release: an older one, however genuine, may carry faults mended since.
    return signed_.version > running ? Verdict::Genuine : Verdict::NotNewer;
}

// An empty result means failure only: a file of zero length still has a digest of 32 bytes.
QByteArray sha256OfFile(const QString& path)
{
    if (sodium_init() < 0)
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    // One buffer of 256 KiB is reused for every piece, so memory use does not grow with the
    // installer.
    QByteArray piece(256 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 read = file.read(piece.data(), piece.size());
        if (read < 0)
            return {};
        if (read == 0)
            break;
        crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(piece.constData()),
                                  static_cast<unsigned long long>(read));
    }
    QByteArray digest(crypto_hash_sha256_BYTES, Qt::Uninitialized);
    crypto_hash_sha256_final(&state, reinterpret_cast<unsigned char*>(digest.data()));
    return digest;
}

Verdict checkInstaller(const QString& path, const Release& release)
{
    if (!QFileInfo(path).isFile())
        return Verdict::NoFile;
    const QByteArray digest = sha256OfFile(path);
    if (digest.isEmpty())
        return Verdict::NoFile;
    // The sizes are compared first since sodium_memcmp reads the same number of bytes from both
    // sides. A Release that was never filled has an empty digest and so gives WrongInstaller.
    return digest.size() == release.sha256.size() &&
                   sodium_memcmp(digest.constData(), release.sha256.constData(), size_t(digest.size())) == 0
               ? Verdict::Genuine
               : Verdict::WrongInstaller;
}

QString verdictText(Verdict verdict, const Release& release, const Version& running)
{
    switch (verdict) {
    case Verdict::Genuine:
        return {};
    case Verdict::NoKey:
        return UpdateKey::notSetUpText();
    case Verdict::NoFile:
        return QStringLiteral("فایل نصب دریافت نشد. لطفا دوباره تلاش کنید.");
    case Verdict::NoSignature:
        return QStringLiteral(
            "مشخصات امضاشده نسخه جدید از سرور دریافت نشد، پس فایل نصب اجرا نمی‌شود و پاک شد.");
    case Verdict::BadSignature:
        return QStringLiteral(
            "امضای نسخه جدید معتبر نیست؛ این فایل از ناشر برنامه نیست، پس اجرا نمی‌شود و پاک شد.");
    case Verdict::BadManifest:
        return QStringLiteral(
            "مشخصات نسخه جدید خوانا نیست، پس فایل نصب اجرا نمی‌شود و پاک شد.");
    case Verdict::NotNewer:
        return QStringLiteral(
                   "نسخه امضاشده فایل نصب (%1) از نسخه همین برنامه (%2) جدیدتر نیست، پس اجرا نمی‌شود و پاک شد.")
            .arg(release.version.text(), running.text());
    case Verdict::WrongInstaller:
        return QStringLiteral(
            "فایل نصب با فایلی که ناشر امضا کرده یکی نیست؛ این فایل اجرا نمی‌شود و پاک شد.");
    case Verdict::Changed:
        return QStringLiteral(
            "فایل نصب پس از بررسی تغییر کرده است، پس اجرا نمی‌شود و پاک شد.");
    }
    return {};
}

// Handles window events while it waits, so a button handler may run, and may cancel the client,
// before this returns. The body is handed over only on success; otherwise it is left empty.
bool fetchSmall(HttpClient& client, const QString& address, int maxBytes, QByteArray* body)
{
    body->clear();
    client.setUrl(address);
    client.setUserName({});
    client.setPassword({});
    if (!client.execute(QStringLiteral("GET"), {}))
        return false;
    while (client.stillExecuting()) {
        QTimer beat; // bounds the wait for clients that post no events
        beat.start(10);
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    // In a status line such as "HTTP/1.1 200 OK" the three characters from index 9 are the status
    // code.
    if (client.error().isSet() || client.headerBlock().mid(9, 3) != u"200") {
        client.cancel();
        return false;
    }
    QByteArray block;
    bool ok = true;
    do {
        if (!client.getChunk(1024, &block)) {
            ok = false;
            break;
        }
        body->append(block);
        // Tested after each block, so the body can pass the limit by at most one block before the
        // fetch is given up.
        if (body->size() > maxBytes) {
            ok = false;
            break;
        }
    } while (!block.isEmpty());
    // An empty block also follows a cancel from outside, so a true result does not prove that
    // nobody cancelled; the caller has to look at its own state for that.
    client.cancel();
    if (!ok)
        body->clear();
    return ok;
}

} // namespace Zavo::InstallerCheck
