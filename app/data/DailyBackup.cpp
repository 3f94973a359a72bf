/*
 * Seals one backup a day into a first folder, copies that file to a second folder when one is set,
 * and thins out old ones in both. What must outlast the process sits in a small ini file: the day
 * last made, the problem still to be told, and whether the missing passphrase was already
 * mentioned. runIfDue drives it: due() gates the run, fail() stores a sentence for takeProblem()
 * to hand out later, and rotate() runs in a folder only after today's file is in it.
 */
#include "DailyBackup.h"

#include "DataStore.h"
#include "ProgramFolder.h"
#include "SealedBackup.h"
#include "Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QSysInfo>

namespace Zavo {

namespace {

QString stateFile()
{
    return dataFilePath(QStringLiteral("daily-backup.ini"));
}

void note(const QString& key, const QString& value)
{
    QSettings state(stateFile(), QSettings::IniFormat);
    state.setValue(key, value);
}

// Returns false so that a caller can store the problem and leave in one statement.
bool fail(const QString& problem)
{
    note(QStringLiteral("problem"), problem);
    return false;
}

} // namespace

QString DailyBackup::fileName(const QDate& day)
{
    // Year first and fixed width, so sorting by name is sorting by date; rotate() depends on that.
    return QStringLiteral("Zavo-daily-") + day.toString(QStringLiteral("yyyy-MM-dd")) +
           SealedBackup::extension();
}

QString DailyBackup::pattern()
{
    // Must match what fileName() builds, or rotate() no longer finds the backups.
    return QStringLiteral("Zavo-daily-*") + SealedBackup::extension();
}

QStringList DailyBackup::folders()
{
    // The order matters: runIfDue() seals into the first folder and copies from there to the rest.
    QStringList list{dataFilePath(QStringLiteral("Back"))};
    const QString second = Settings::value(Settings::BackupCopyTo);
    if (!second.isEmpty())
        list.append(QDir(second).absolutePath());
    return list;
}

bool DailyBackup::madeHere()
{
    bool onServer = false;
    QString store;
    if (Settings::choice(QStringLiteral("database/store"),
                         {QStringLiteral("files"), QStringLiteral("server")}, QStringLiteral("files"), &store,
                         nullptr))
        onServer = store == QStringLiteral("server");
    if (!onServer)
        return true;
    const QString named = Settings::value(Settings::BackupWorkstation);
    return !named.isEmpty() && named.compare(QSysInfo::machineHostName(), Qt::CaseInsensitive) == 0;
}

bool DailyBackup::due(const QDate& today)
{
    const QSettings state(stateFile(), QSettings::IniFormat);
    // Compared for equality, not order: no stored day, or a later one after the clock was set
    // back, also counts as due.
    return madeHere() && state.value(QStringLiteral("made")).toString() != today.toString(Qt::ISODate);
}

int DailyBackup::dailyAtMinutes()
{
    static const QRegularExpression time(QStringLiteral("^([01]?[0-9]|2[0-3]):([0-5][0-9])$"));
    const QRegularExpressionMatch match = time.match(Settings::value(Settings::BackupDailyAt));
    // "7:05" gives 7 * 60 + 5 = 425; "24:00" does not match and gives -1.
    return match.hasMatch() ? match.captured(1).toInt() * 60 + match.captured(2).toInt() : -1;
}

bool DailyBackup::runIfDue(const QDate& today, QString* made)
{
    if (!due(today))
        return true;
    const RecoveryKey key = SealedBackup::configured();
    // Without a passphrase there is nothing to seal to: said once, not at every start.
    if (!key.isValid() &&
        QSettings(stateFile(), QSettings::IniFormat).value(QStringLiteral("unsetSaid")).toBool())
        return false;
    if (!key.isValid()) {
        note(QStringLiteral("unsetSaid"), QStringLiteral("true"));
        return fail(QStringLiteral(
            "نسخه پشتیبان روزانه تهیه نشد، چون رمز بازیابی نسخه‌های پشتیبان تعیین نشده است. آن را در «تنظيمات» "
            "تعیین کنید تا نسخه پشتیبان هر روز خودبه‌خود تهیه شود."));
    }
    const QStringList targets = folders();
    const QString first = QDir(targets.first()).filePath(fileName(today));
    QDir().mkpath(targets.first());
    StoreFailure failure;
    // Leaving here keeps "made" unwritten, so the next call tries again, and nothing has been
    // rotated away.
    if (!SealedBackup::make(DataStore::current(), first, key, &failure))
        return fail(
            QStringLiteral(
                "نسخه پشتیبان روزانه تهیه نشد؛ نسخه‌های پیشین دست نخورده ماندند.\n") +
            failure.message);
    if (made)
        *made = first;
    {
        QSettings state(stateFile(), QSettings::IniFormat);
        state.remove(QStringLiteral("problem"));
        // Cleared so that a passphrase removed later is reported once more.
        state.remove(QStringLiteral("unsetSaid"));
    }
    int keep = 14;
    Settings::wholeNumber(Settings::keyName(Settings::BackupKeep), 1, 100000, 14, &keep, nullptr);
    rotate(targets.first(), keep);
    QString problem;
    for (const QString& folder : targets.mid(1)) {
        QString why;
        if (!QDir().mkpath(folder) ||
            !SealedBackup::copy(first, QDir(folder).filePath(fileName(today)), &why)) {
            // The two characters isolate each path, so it keeps its own direction inside the
            // right-to-left sentence.
            problem = QStringLiteral("نسخه پشتیبان روزانه در «%1» تهیه شد اما در پوشه دوم «%2» نوشته نشد "
                                     "(شاید حافظه جدا شده است).\n%3")
                          .arg(QChar(0x2066) + targets.first() + QChar(0x2069),
                               QChar(0x2066) + folder + QChar(0x2069), why);
            // Skips the rotation: a folder that did not get today's file loses none of its older
            // ones.
            continue;
        }
        rotate(folder, keep);
    }
    // Written even when the second folder failed, so that copy is not retried today.
    note(QStringLiteral("made"), today.toString(Qt::ISODate));
    return problem.isEmpty() || fail(problem);
}

QStringList DailyBackup::rotate(const QString& folder, int keep)
{
    QDir dir(folder);
    // Newest first: the names carry the date.
    QStringList names = dir.entryList({pattern()}, QDir::Files, QDir::Name | QDir::Reversed);
    qsizetype newestWhole = -1;
    for (qsizetype i = 0; i < names.size() && newestWhole < 0; ++i) {
        if (SealedBackup::looksWhole(dir.filePath(names.at(i))))
            newestWhole = i;
    }
    QStringList removed;
    for (qsizetype i = std::max<qsizetype>(keep, 0); i < names.size(); ++i) {
        // With keep 2 and only the third newest whole, the third stays and the fourth onwards go.
        if (i == newestWhole)
            continue;
        if (QFile::remove(dir.filePath(names.at(i))))
            removed.append(names.at(i));
    }
    return removed;
}

QString DailyBackup::takeProblem()
{
    QSettings state(stateFile(), QSettings::IniFormat);
    const QString problem = state.value(QStringLiteral("problem")).toString();
    state.remove(QStringLiteral("problem"));
    return problem;
}

} // namespace Zavo
