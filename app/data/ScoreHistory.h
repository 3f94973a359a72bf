#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace Zavo {

class DataStore;

// Every successful scoring of a subject, kept in the main database's "ScoreHistory" table: the
// code, the Persian date and time of the scoring, the 13 answers and the four scores. The IDE row
// keeps only the latest scores; this table keeps them all.
class ScoreHistory
{
public:
    struct Entry
    {
        QString code;
        QString date; // Persian, "1403/01/05"
        QString time; // "14:05:09"
        QStringList answers; // 13 texts, item order
        int health = 0;
        int anxiety = 0;
        int belief = 0;
        int total = 0;
    };

    // Adds the table (and its index) to a main database that lacks it; nothing else is touched.
    static bool ensureTable(const QSqlDatabase& db, const DataStore& store, QString* why = nullptr);

    // Appends one administration, unless the subject's newest row has the same date and the same
    // answers (scoring the same answers again that day adds nothing). *added says which happened.
    // Runs inside the caller's transaction when there is one.
    static bool append(const Entry& entry, bool* added = nullptr, QString* why = nullptr);

    // The subject's administrations, oldest first (in the order they were scored).
    static QList<Entry> entries(const QString& code, bool* ok = nullptr);

    // Removes all administrations of a subject (inside the caller's transaction).
    static bool removeSubject(const QString& code, QString* why = nullptr);

    static QString tableName() { return QStringLiteral("ScoreHistory"); }
};

} // namespace Zavo
