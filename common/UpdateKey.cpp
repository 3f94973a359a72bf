#include "UpdateKey.h"

#include "Settings.h"

#include <sodium.h>

namespace Zavo::UpdateKey {

const QList<QByteArray>& publishedKeys()
{
    // The Ed25519 test vectors printed with their secret keys in RFC 8032, section 7.1 (tests 1,
    // 2, 3, 1024 and SHA(abc)).
    static const QList<QByteArray> keys{
        QByteArray::fromHex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a"),
        QByteArray::fromHex("3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c"),
        QByteArray::fromHex("fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025"),
        QByteArray::fromHex("278117fc144c72340f67d0f2316e8386ceffbf2b2428c9c51fef7c597f1d426e"),
        QByteArray::fromHex("ec172b93ad5e563bf4932c70e1245034c35467ef2efd4d64ebf819683467e2bf"),
    };
    return keys;
}

QByteArray parse(const QString& hex)
{
    const QByteArray text = hex.trimmed().toLatin1();
    if (text.size() != 2 * crypto_sign_PUBLICKEYBYTES)
        return {};
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return {};
    }
    const QByteArray key = QByteArray::fromHex(text);
    if (key.size() != crypto_sign_PUBLICKEYBYTES || sodium_init() < 0)
        return {};
    // Rejects encodings off the curve and points of small order (the all-zero key among them),
    // against which forged signatures are easy.
    if (crypto_core_ed25519_is_valid_point(reinterpret_cast<const unsigned char*>(key.constData())) != 1)
        return {};
    if (publishedKeys().contains(key))
        return {};
    return key;
}

QByteArray configured()
{
    return parse(Settings::value(Settings::UpdatePublicKey));
}

QString notSetUpText()
{
    return QStringLiteral(
        "بروزرسانی روی این رایانه راه‌اندازی نشده است: کلید عمومی ناشر برنامه در تنظیمات نیست "
        "یا معتبر نیست. هیچ فایلی دریافت یا اجرا نشد.");
}

} // namespace Zavo::UpdateKey
