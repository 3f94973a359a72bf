#include "InstallerCheck.h"

#include "HttpClient.h"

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
    for (qsizetype position = name.size() - 1; position >= 1; --position) {
        if (name.at(position - 1) == u'.')
            return name;
    }
    return {};
}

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

QString signatureAddress(const QString& installerAddress)
{
    return installerAddress + QStringLiteral(".sig");
}

Verdict verify(const QString& filePath, const QByteArray& signature, const QString& publicKeyHex)
{
    if (sodium_init() < 0)
        return Verdict::BadKey;
    const QByteArray key = QByteArray::fromHex(publicKeyHex.trimmed().toLatin1());
    const bool keyIsHex = publicKeyHex.trimmed().size() == 2 * crypto_sign_PUBLICKEYBYTES
                          && key.toHex() == publicKeyHex.trimmed().toLatin1().toLower();
    if (!keyIsHex || key.size() != crypto_sign_PUBLICKEYBYTES)
        return Verdict::BadKey;

    const QFileInfo info(filePath);
    if (!info.isFile())
        return Verdict::NoFile;

    QByteArray raw = signature;
    if (raw.size() != crypto_sign_BYTES) {
        const QByteArray text = signature.trimmed();
        raw = QByteArray::fromHex(text);
        if (text.size() != 2 * crypto_sign_BYTES || raw.toHex() != text.toLower())
            raw.clear();
    }
    if (raw.size() != crypto_sign_BYTES)
        return signature.isEmpty() ? Verdict::NoSignature : Verdict::BadSignature;

    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return Verdict::NoFile;
    const qint64 size = file.size();
    const uchar* bytes = nullptr;
    static const uchar nothing = 0;
    if (size > 0) {
        bytes = file.map(0, size);
        if (!bytes)
            return Verdict::NoFile;
    } else {
        bytes = &nothing;
    }
    const int result = crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(raw.constData()), bytes,
                                                   static_cast<unsigned long long>(size),
                                                   reinterpret_cast<const unsigned char*>(key.constData()));
    return result == 0 ? Verdict::Genuine : Verdict::BadSignature;
}

QString verdictText(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Genuine: return {};
    case Verdict::NoFile: return QStringLiteral("فایل نصب دریافت نشد. لطفا دوباره تلاش کنید.");
    case Verdict::NoSignature:
        return QStringLiteral("امضای فایل نصب از سرور دریافت نشد، پس فایل اجرا نمی‌شود و پاک شد.");
    case Verdict::BadSignature:
        return QStringLiteral("امضای فایل نصب معتبر نیست؛ این فایل از ناشر برنامه نیست، پس اجرا نمی‌شود و پاک شد.");
    case Verdict::BadKey:
        return QStringLiteral("کلید عمومی بروزرسانی در تنظیمات برنامه معتبر نیست، پس فایل نصب اجرا نمی‌شود و پاک شد.");
    }
    return {};
}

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
        if (body->size() > maxBytes) {
            ok = false;
            break;
        }
    } while (!block.isEmpty());
    client.cancel();
    if (!ok)
        body->clear();
    return ok;
}

} // namespace Zavo::InstallerCheck
