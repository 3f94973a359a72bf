/*
 * Builds the date, time and file name texts of a backup, and the filter and folder that go with
 * them. Both name builders join the same pieces in the same order, so a change to one must be made
 * in the other.
 */
#include "BackupName.h"

#include "Bidi.h"

#include "PersianDate.h"
#include "ProgramFolder.h"

namespace Zavo {

QString BackupName::dateText(const QDate& date)
{
    // Layout 4 separates with dots, as a slash cannot stand in a file name.
    return PersianDate::text(date, 4);
}

QString BackupName::timeText(const QTime& time)
{
    return QString::number(time.hour()) + u'.' + QStringLiteral("%1").arg(time.minute(), 2, 10, QChar(u'0'));
}

QString BackupName::defaultFileName(const QString& dateText, const QString& timeText)
{
    return QStringLiteral("در تاريخ") + dateText + QStringLiteral(" ساعت)") + timeText + QStringLiteral(")") +
           extension();
}

QString BackupName::shownFileName(const QString& dateText, const QString& timeText)
{
    return QStringLiteral("در تاريخ") + isolatedLtr(dateText) + QStringLiteral(" ساعت)") +
           isolatedLtr(timeText) + QStringLiteral(")") + isolatedLtr(extension());
}

QString BackupName::extension()
{
    return QStringLiteral(".mdbB");
}

QString BackupName::filter()
{
    return QStringLiteral("Database Backup |*.mdbB");
}

QString BackupName::chooserFilter()
{
    const QString documented = filter();
    const qsizetype bar = documented.indexOf(u'|');
    // "Database Backup " loses its trailing blank, and "*.mdbB" from behind the bar goes into the
    // brackets.
    return QString(documented.left(bar).trimmed() + QStringLiteral(" (") + documented.mid(bar + 1) + u')');
}

QString BackupName::folder()
{
    return dataFilePath(QStringLiteral("Back"));
}

} // namespace Zavo
