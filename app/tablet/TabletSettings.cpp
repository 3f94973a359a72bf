/*
 * Fills the server's options from the settings, checking address, port, the permission for plain
 * HTTP, then certificate and key. The first problem ends the reading with false and a message in
 * *why. Fields set before that stay changed, so the options are meant for use only after true.
 */
#include "TabletSettings.h"

#include "Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace Zavo::TabletSettings {

namespace {

QString where(const Settings::Found& found, const QString& key)
{
    return QStringLiteral("در پرونده تنظیمات %1، کلید %2").arg(QDir::toNativeSeparators(found.file), key);
}

// Fails with a message naming the setting and the file it points to.
bool readPem(const QString& key, QByteArray* bytes, QString* why)
{
    const Settings::Found found = Settings::find(key);
    // A relative name is read beside the file that names it.
    const QString path =
        QFileInfo(found.value).isAbsolute() ? found.value : QFileInfo(found.file).dir().filePath(found.value);
    QFile file(path);
    // At most 1 << 20 = 1,048,576 bytes are read, and an empty file fails like one that cannot be
    // opened.
    if (!file.open(QIODevice::ReadOnly) || (*bytes = file.read(1 << 20)).isEmpty()) {
        *why = QStringLiteral("%1: پرونده «%2» خوانده نشد.").arg(where(found, key), found.value);
        return false;
    }
    return true;
}

} // namespace

QString plainWarning()
{
    return QStringLiteral(
        "هشدار: این جلسه بدون رمزگذاری است و پاسخ‌ها رمزنشده از شبکه بی‌سیم می‌گذرند.");
}

bool read(TabletServer::Options* options, QString* why)
{
    const QString listenKey = QStringLiteral("tablet/listen");
    const Settings::Found listen = Settings::find(listenKey);
    if (!listen.value.isEmpty()) {
        const QHostAddress address(listen.value);
        // Only a literal IP address parses; a host name is refused here.
        if (address.isNull()) {
            *why = QStringLiteral("%1: «%2» نشانی IP نیست.").arg(where(listen, listenKey), listen.value);
            return false;
        }
        options->address = address;
    } else {
        options->address = QHostAddress::AnyIPv4;
    }
    int port = 8443;
    if (!Settings::wholeNumber(QStringLiteral("tablet/port"), 0, 65535, 8443, &port, why))
        return false;
    // The range check above makes this cast lossless. Port 0 is allowed and asks for a free port.
    options->port = quint16(port);

    QString plain;
    if (!Settings::choice(QStringLiteral("tablet/plain"), {QStringLiteral("no"), QStringLiteral("yes")},
                          QStringLiteral("no"), &plain, why))
        return false;
    const Settings::Found plainFound = Settings::find(QStringLiteral("tablet/plain"));
    // Only the machine-wide file may permit plain HTTP, so one user's settings cannot switch
    // encryption off. Absolute paths are compared so that a relative spelling of the same file
    // still matches.
    if (plain == QStringLiteral("yes") && QFileInfo(plainFound.file).absoluteFilePath() !=
                                              QFileInfo(Settings::machineFileName()).absoluteFilePath()) {
        *why =
            QStringLiteral(
                "%1: ارتباط بی‌رمز را تنها پرونده تنظیمات همه کاربران این رایانه (%2) می‌تواند "
                "روا بدارد.")
                .arg(where(plainFound, QStringLiteral("tablet/plain")),
                     QDir::toNativeSeparators(Settings::machineFileName()));
        return false;
    }

    const bool named = !Settings::find(QStringLiteral("tablet/certificate")).value.isEmpty();
    if (!named) {
        // Permission for plain HTTP counts only when no certificate is named; with one, it is
        // loaded all the same. Clearing both fields matters because an empty certificate is what
        // selects plain HTTP.
        if (plain == QStringLiteral("yes")) {
            options->certificate.clear();
            options->key.clear();
            return true;
        }
        *why = QStringLiteral(
            "برای جلسه تبلت گواهی لازم است: در zavo.ini کلیدهای tablet/certificate و "
            "tablet/key را به پرونده‌های گواهی و کلید سرور (ساخته با مرجع گواهی کلینیک) "
            "بدهید.");
        return false;
    }
    if (Settings::find(QStringLiteral("tablet/key")).value.isEmpty()) {
        *why = QStringLiteral("گواهی تبلت نام برده شده، اما کلید آن (tablet/key) نه.");
        return false;
    }
    // The key is read only after the certificate succeeded, so *why describes the first failure.
    return readPem(QStringLiteral("tablet/certificate"), &options->certificate, why) &&
           readPem(QStringLiteral("tablet/key"), &options->key, why);
}

} // namespace Zavo::TabletSettings
