/*
 * Reads settings from up to two zavo.ini files, the machine-wide one first and the user's own
 * second, so that the user's value wins; value() falls back to a built-in default when neither
 * file has one. The checking readers and checkKeys() return false with a Persian message that
 * names the key and file at fault. store() writes to the user's own file alone, editing it as
 * lines of text.
 */
#include "Settings.h"

#include "PrivateFiles.h"
#include "ProgramFolder.h"
#include "updatekey.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>

#include <limits>

namespace Zavo {

namespace {

// The name is the section and field joined by '/', in ASCII; the fallback is UTF-8 and may hold
// Persian text.
struct Entry
{
    const char* name;
    const char* fallback;
};

// Built-in defaults use reserved example domains; a clinic's installer ships its own zavo.ini.
Entry entry(Settings::Key key)
{
    switch (key) {
    case Settings::WebSite:
        return {"web/site", "http://www.example.com"};
    case Settings::ShopSite:
        return {"web/shop", "http://shop.example.com"};
    case Settings::ChannelAddress:
        return {"channel/address", "https://channel.example.org/zavo_news"};
    case Settings::ChannelHandle:
        return {"channel/handle", "@zavo_news"};
    case Settings::UpdateServer:
        return {"update/server", "update.example.net"};
    // No key is built in unless the build names one; see UpdateKey.
    case Settings::UpdatePublicKey:
        return {"update/publicKey", ZAVO_UPDATE_PUBLIC_KEY};
    case Settings::ContactSite:
        return {"contact/site", "www.example.com"};
    case Settings::ContactMail:
        return {"contact/mail", "info@example.com"};
    case Settings::CreditLine:
        return {"contact/credit", "Zavo - www.example.com - 000-0000000"};
    case Settings::AboutName:
        return {"about/name",
                "زاوو، اجرا و نمره‌گذاری پرسشنامه سلامت روان"};
    case Settings::AboutProgrammer:
        return {"about/programmer",
                "گروه نرم‌افزاری زاوو، طراحی و برنامه‌نویسی"};
    case Settings::AboutPhone:
        return {"about/phone", "000-0000000"};
    case Settings::AboutSource:
        return {"about/source", "مؤلفان پرسشنامه، کتاب راهنمای آزمون"};
    case Settings::AboutCredit:
        return {
            "about/credit",
            "ط  ر  ا  ح  ی  .  و  .  ب  ر  ن  ا  م  ه  .  ن  و  ی  س  ی  .  .  گ  ر  و  ه  .  ز  ا  و  و  ."};
    case Settings::Calculator:
#ifdef Q_OS_WIN
        return {"programs/calculator", "calc.exe"};
#else
        return {"programs/calculator", "gnome-calculator"};
#endif
    case Settings::BackupRecoveryKey:
        return {"backup/recoveryKey", ""};
    case Settings::BackupKeep:
        return {"backup/keep", "14"};
    case Settings::BackupCopyTo:
        return {"backup/copyTo", ""};
    case Settings::BackupDailyAt:
        return {"backup/dailyAt", ""};
    case Settings::BackupWorkstation:
        return {"backup/workstation", ""};
    }
    // The empty name tells isKnownKey() that it has passed the last key.
    return {"", ""};
}

// Every key that a zavo.ini may set: those of Settings::Key (named in entry() above, known
// without more) and these, which their features read with find(). A key that is neither is
// refused wherever it stands, so that a misspelt one is never silently left unread: a feature that
// reads a new key with find() adds it here.
const char* const keysReadByName[] = {
    "database/store",
    "database/host",
    "database/port",
    "database/dbname",
    "database/user",
    "database/service",
    "database/schema",
    "database/connect_timeout",
    "database/sslmode",
    "database/sslrootcert",
    // The tablet page's server (app/tablet/TabletSettings).
    "tablet/listen",
    "tablet/port",
    "tablet/certificate",
    "tablet/key",
    "tablet/plain",
    // Each scale's reliability and better direction behind the score history (app/records/ClinicNorms).
    "scores/reliability_health",
    "scores/reliability_anxiety",
    "scores/reliability_belief",
    "scores/reliability_total",
    "scores/direction_health",
    "scores/direction_anxiety",
    "scores/direction_belief",
    "scores/direction_total",
};

// Latin names and values read left to right inside a Persian sentence.
QString isolated(const QString& text)
{
    // U+2066 opens a left-to-right isolate and U+2069 closes it; without the pair, the signs in a
    // path or key could be reordered by the Persian around them.
    return QChar(0x2066) + text + QChar(0x2069);
}

QString refusal(const Settings::Found& found, const QString& key, const QString& allowed)
{
    // The four texts go into one arg() call, which fills the places in a single pass, so a "%2"
    // inside the user's value is not taken for a place to fill.
    return QStringLiteral(
               "مقدار «%1» برای کلید %2 در پرونده تنظیمات «%3» پذیرفته نیست؛ مقدارهای پذیرفته: %4. "
               "برنامه تا درست شدن آن به هیچ داده‌ای وصل نمی‌شود.")
        .arg(isolated(found.value), isolated(key), isolated(found.file), allowed);
}

} // namespace

// Asking for the name goes through dataFolder(), so it can create the user's folder and sets the
// private file mask.
QString Settings::fileName()
{
    return dataFilePath(QStringLiteral("zavo.ini"));
}

QString Settings::machineFileName()
{
    return QDir(machineSettingsFolder()).filePath(QStringLiteral("zavo.ini"));
}

// The order is the precedence: find() lets a later file override an earlier one.
QStringList Settings::files()
{
    const QString machine = machineFileName();
    const QString own = fileName();
    // A portable copy whose program folder is its data folder reads that one file once.
    const QString machinePath = QFileInfo(machine).canonicalFilePath();
    // The canonical path follows links but is empty for a missing file, so this comparison works
    // once the file exists.
    if (!machinePath.isEmpty() && machinePath == QFileInfo(own).canonicalFilePath())
        return {own};
    // Before the file exists, the two names are compared as written.
    if (QDir::cleanPath(machine) == QDir::cleanPath(own))
        return {own};
    return {machine, own};
}

// A key that is absent or blank in the user's file leaves the machine's value standing, so a blank
// line there cannot clear a machine setting. The file is returned with the value so that a refusal
// can name the one to correct.
Settings::Found Settings::find(const QString& key)
{
    Found found;
    for (const QString& name : files()) {
        if (!QFileInfo::exists(name))
            continue;
        const QSettings file(name, QSettings::IniFormat);
        // QSettings splits an unquoted value at its commas. Joining the parts again evens out the
        // spacing: "a,b" is read as "a, b".
        const QVariant stored = file.value(key);
        // A value with a comma comes back as a list of its parts.
        const QString text =
            (stored.typeId() == QMetaType::QStringList ? stored.toStringList().join(QStringLiteral(", "))
                                                       : stored.toString())
                .trimmed();
        if (!text.isEmpty())
            found = {text, name};
    }
    return found;
}

// An unset key gives the fallback, which is not checked against the allowed words. On a refusal
// the caller's value stays untouched, so the result must be tested before the value is used;
// message may be null.
bool Settings::choice(const QString& key, const QStringList& allowed, const QString& fallback, QString* value,
                      QString* message)
{
    const Found found = find(key);
    if (found.value.isEmpty()) {
        *value = fallback;
        return true;
    }
    for (const QString& word : allowed) {
        // The caller gets the spelling of the allowed list, not that of the file, and can compare
        // it exactly.
        if (found.value.compare(word, Qt::CaseInsensitive) == 0) {
            *value = word;
            return true;
        }
    }
    if (message)
        *message = refusal(found, key, isolated(allowed.join(QStringLiteral(", "))));
    return false;
}

bool Settings::wholeNumber(const QString& key, int minimum, int maximum, int fallback, int* value,
                           QString* message)
{
    const Found found = find(key);
    if (found.value.isEmpty()) {
        *value = fallback;
        return true;
    }
    bool numeric = false;
    // Read as 64 bits so that a number too large for int fails the range test instead of wrapping:
    // 3000000000 is refused. One too large even for 64 bits fails as not numeric.
    const qlonglong number = found.value.toLongLong(&numeric);
    if (numeric && number >= minimum && number <= maximum) {
        *value = int(number);
        return true;
    }
    if (message) {
        // With no real upper limit the message names the lower one alone: a minimum of 1 reads as
        // "greater than 0".
        const QString allowed =
            maximum == std::numeric_limits<int>::max()
                ? QStringLiteral("عدد درست بزرگ‌تر از %1").arg(minimum - 1)
                : QStringLiteral("عدد درست از %1 تا %2").arg(minimum).arg(maximum);
        *message = refusal(found, key, allowed);
    }
    return false;
}

// The comparison is exact, so a key that differs only in case counts as unknown.
bool Settings::isKnownKey(const QString& key)
{
    for (const char* known : keysReadByName) {
        if (key == QLatin1StringView(known))
            return true;
    }
    // The keys of the enumeration, in order, up to the first that entry() does not name.
    for (int at = 0;; ++at) {
        // This walk needs the enumeration to run from 0 without gaps. A key added to it but not to
        // entry() would end the walk there, and the keys after it would be refused too.
        const char* name = entry(Key(at)).name;
        if (!*name)
            return false;
        if (key == QLatin1StringView(name))
            return true;
    }
}

// A missing file is still listed, with exists false and no keys, so a caller can show where
// settings would be read from.
QList<Settings::Layer> Settings::layers()
{
    QList<Layer> read;
    for (const QString& name : files()) {
        Layer layer{name, QFileInfo::exists(name), {}};
        if (layer.exists) {
            const QSettings file(name, QSettings::IniFormat);
            layer.keys = file.allKeys();
        }
        read.append(layer);
    }
    return read;
}

// Gives what this one file holds, untrimmed and without precedence or default, unlike find(). A
// missing file or key gives an empty text.
QString Settings::valueIn(const QString& file, const QString& key)
{
    const QSettings settings(file, QSettings::IniFormat);
    const QVariant stored = settings.value(key);
    return stored.typeId() == QMetaType::QStringList ? stored.toStringList().join(QStringLiteral(", "))
                                                     : stored.toString();
}

// Stops at the first unknown key, taking the machine's file before the user's. A missing file has
// no keys and passes.
bool Settings::checkKeys(QString* message)
{
    for (const Layer& layer : layers()) {
        for (const QString& key : layer.keys) {
            if (isKnownKey(key))
                continue;
            if (message)
                *message =
                    QStringLiteral(
                        "کلید %1 در پرونده تنظیمات «%2» شناخته نیست؛ شاید نام آن اشتباه "
                        "نوشته شده است. برنامه تا درست شدن آن به هیچ داده‌ای وصل نمی‌شود.")
                        .arg(isolated(key), isolated(layer.file));
            return false;
        }
    }
    return true;
}

QString Settings::defaultValue(Key key)
{
    return QString::fromUtf8(entry(key).fallback);
}

// A blank setting counts as unset, so a default cannot be replaced by an empty text.
QString Settings::value(Key key)
{
    const QString stored = find(QString::fromLatin1(entry(key).name)).value;
    return stored.isEmpty() ? defaultValue(key) : stored;
}

QString Settings::keyName(Key key)
{
    return QString::fromLatin1(entry(key).name);
}

// An empty value removes the key's line from the user's file, which lets the machine's value or
// the default show through again. False means the new content was not put in place, with the
// reason in why when that is given.
bool Settings::store(Key key, const QString& value, QString* why)
{
    const QString name = keyName(key);
    // "update/server" becomes section "update" and field "server".
    const QString section = name.section(u'/', 0, 0);
    const QString field = name.section(u'/', 1);
    QStringList lines;
    {
        // The block closes the old file before it is replaced. If there is none, lines stays empty
        // and a new file is built.
        QFile old(fileName());
        if (old.open(QIODevice::ReadOnly))
            lines = QString::fromUtf8(old.readAll()).split(u'\n');
        // A closing line end leaves an empty last part after the split; it is dropped because
        // writing adds the line end back, and blank lines would otherwise pile up with each call.
        if (!lines.isEmpty() && lines.constLast().isEmpty())
            lines.removeLast();
    }
    // The key's line inside its section is replaced; comments and other keys stay as they are.
    const QString entryLine = field + u'=' + value;
    qsizetype sectionStart = -1;
    // Stays at the end of the file when the section is the last one.
    qsizetype sectionEnd = lines.size();
    qsizetype found = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines.at(i).trimmed();
        if (line.startsWith(u'[')) {
            // The next header closes the section. With [web], site=a, [update] and the key
            // web/shop, the section starts at 0 and ends at 2, so the new line goes in at 2, just
            // before [update].
            if (sectionStart >= 0 && sectionEnd == lines.size()) {
                sectionEnd = i;
                break;
            }
            if (line.compare(u'[' + section + u']', Qt::CaseInsensitive) == 0)
                sectionStart = i;
        } else if (sectionStart >= 0 && line.section(u'=', 0, 0).trimmed() == field) {
            // A commented line such as "; server=x" does not match, because the text before its
            // '=' is not the bare field. If the field stands twice, the later line is the one
            // changed.
            found = i;
        }
    }
    if (found >= 0) {
        // The section header stays, even when its last key goes.
        if (value.isEmpty())
            lines.removeAt(found);
        else
            lines[found] = entryLine;
    } else if (!value.isEmpty()) {
        // A section not yet in the file is added at its end.
        if (sectionStart < 0) {
            lines.append(u'[' + section + u']');
            lines.append(entryLine);
        } else {
            lines.insert(sectionEnd, entryLine);
        }
    }
    // QSaveFile writes beside the old file and swaps it in on commit, so a failed open or write
    // leaves the old settings intact. The steps run in this order and stop at the first failure.
    QSaveFile file(fileName());
    if (!file.open(QIODevice::WriteOnly) || file.write((lines.join(u'\n') + u'\n').toUtf8()) < 0 ||
        !commitPrivately(file)) {
        if (why)
            *why = file.errorString();
        return false;
    }
    return true;
}

QString Settings::address(Key site, const QString& path)
{
    QString base = value(site);
    while (base.endsWith(u'/'))
        base.chop(1);
    return base + path;
}

} // namespace Zavo
