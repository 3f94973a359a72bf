#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <functional>

namespace Zavo {

class DataStore;

// How a typed name, group or subject code finds what is stored, whichever keyboard wrote either.
// Both sides are folded the same way and compared whole; the stored text itself is never changed.
//
//   1. Arabic yeh "ي" (U+064A) and alef maksura "ى" (U+0649) read as Persian yeh "ی" (U+06CC).
//   2. Arabic kaf "ك" (U+0643) reads as Persian kaf "ک" (U+06A9).
//   3. Persian "۰"-"۹" and Arabic-Indic "٠"-"٩" digits read as "0"-"9".
//   4. Blanks do not count anywhere in the text: spaces, the half-space (zero-width non-joiner,
//      U+200C), the no-break space, tabs and line ends.
//   5. Letter case is ignored ("A" reads as "a").
//
// Nothing else is folded: a quote mark, a percent sign, an underscore or any other letter means
// itself, so "100%" finds "100%" and nothing more.
//
// Every searched field has a key column beside it holding its folded text, with an index, so a
// search is one index look-up however many subjects there are. Views write the key whenever they
// write the field; rows that have no key yet (written before the key columns existed, or by
// something other than a view) are given one when the database is opened.
class SearchKey
{
public:
    static QString fold(const QString& text);

    struct Field
    {
        QString table;
        QString field;
        QString keyColumn;
    };
    // The searched fields: Code, FName, LName and Group of IDE, Code of Answer.
    static const QList<Field>& fields();
    // The key column of a searched field (field names without regard to case), or empty.
    static QString keyColumn(const QString& table, const QString& field);

    // Adds the key columns and their indexes where they are missing and fills the keys of rows
    // that have none. Run when the main database is opened; false (with *why) leaves searches
    // comparing the exact text.
    static bool prepare(const QSqlDatabase& db, QString* why = nullptr);
    // The same inside the caller's transaction, on the given store.
    static bool prepareWithin(const QSqlDatabase& db, const DataStore& store, QString* why = nullptr);

    // Told how far the filling of missing keys has come (rows done of rows lacking a key), now
    // and then while it runs: the first start of an older file fills every row once. The start
    // shows it (see Startup); nothing is told when no row lacks a key.
    using Progress = std::function<void(qint64 done, qint64 total)>;
    static void setProgress(Progress progress);

    // A start that finds rows lacking their keys in a table of at least this many row keys (0:
    // never) leaves them to be written after the start, while the program is already in use:
    // searches meanwhile compare the exact text of those rows. Only where the store folds inside SQL.
    static void setFillLater(qint64 atLeast);
    // Rows are waiting for their keys; fillSome() writes those of the next rowKeys row keys (in
    // the caller's transaction) and makes the key indexes once a table is done.
    static bool fillPending();
    static bool fillSome(const QSqlDatabase& db, const DataStore& store, qint64 rowKeys,
                         QString* why = nullptr);
    // How many rows the fill left for later in all (counted by their row keys, without reading
    // them), and how many of them are done.
    static qint64 pendingTotal();
    static qint64 pendingFilled();

    // The number of the folding rule above, kept in the database beside the keys ("SearchKeyRule").
    // Raised whenever fold() reads a text differently: keys written under another rule, or before
    // the rule was recorded, are all written again at the next open.
    static constexpr int rule = 3;
};

} // namespace Zavo
