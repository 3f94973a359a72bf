#pragma once

#include <QDateTime>
#include <QString>

namespace Zavo {

// The texts the backup window shows and names its files with.
class BackupName
{
public:
    // Today's Persian date in the dotted form, e.g. "1402.5.12".
    static QString dateText(const QDate& date);
    // Hours on a 24-hour clock without a leading zero, a dot, two-digit minutes: "9.05", "14.35".
    static QString timeText(const QTime& time);
    // The default backup file name built from the two texts as they stand:
    // "در تاريخ" date " ساعت)" time ")" ".mdbB".
    static QString defaultFileName(const QString& dateText, const QString& timeText);
    // The same name as the chooser shows it in a right-to-left line: the date, the time and the
    // extension isolated so that they keep their order. Without the isolate marks it is the
    // default name itself.
    static QString shownFileName(const QString& dateText, const QString& timeText);

    // The extension, the choosers' filter and the backup folder under the program folder.
    static QString extension();
    static QString filter();
    // The same filter in the form the file choosers read: "Database Backup (*.mdbB)".
    static QString chooserFilter();
    static QString folder();
};

} // namespace Zavo
