#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

namespace Zavo {

// The backup nobody has to remember: once a day, at the first exit of the day or at the time
// backup/dailyAt names while the program runs, a sealed backup goes into the data folder's Back and,
// when backup/copyTo names one, a second folder. Each folder keeps its newest backup/keep daily
// backups (14 unless set), and never loses the newest one that is whole. On the server one
// workstation makes it (backup/workstation, its computer name), from one snapshot of the data.
// What failed or was skipped is kept and said at the next start.
class DailyBackup
{
public:
    // The file of a day: "Zavo-daily-2027-01-05.mdbS".
    static QString fileName(const QDate& day);
    static QString pattern();
    // The folders it writes: Back, then backup/copyTo when set.
    static QStringList folders();
    // Whether this computer makes the daily backup (on the files always; on the server only the
    // workstation named), and whether today's is still to be made.
    static bool madeHere();
    static bool due(const QDate& today);
    // "HH:MM" of backup/dailyAt as minutes after midnight, -1 when unset or not a time.
    static int dailyAtMinutes();

    // Makes today's backup when due; false when it was due and failed or was skipped (the
    // reason kept for the next start). *made names the file written, empty when none was.
    static bool runIfDue(const QDate& today, QString* made = nullptr);
    // Keeps the newest `keep` daily backups of a folder, and the newest whole one whatever its
    // place; returns the files removed.
    static QStringList rotate(const QString& folder, int keep);

    // What the last daily backup left unsaid (a failure or a skip), once: the next start's
    // Persian sentence, then nothing until another goes wrong. Empty when all went well.
    static QString takeProblem();
};

} // namespace Zavo
