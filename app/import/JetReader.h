#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

struct S_MdbTableDef;

namespace Zavo {

// One Access (Jet 4) database file, read with libmdb and never written.
//
// The library reads damaged pages without failing: it prints a warning and hands over whatever
// the bytes say. Every warning it prints while this reader works is therefore a refusal, and a
// table that gives fewer or more rows than its definition declares is one too. Each refusal is a
// Persian sentence naming the file and what is wrong (failure()); after one the reader reads
// nothing more.
//
// Table and field names are matched without regard to letter case. Every value is handed over as
// text, whatever the column's type: a number column gives its number in digits (a whole number
// without a fraction), a yes/no column "1" or "0", a missing value the empty text.
class JetReader
{
public:
    JetReader();
    ~JetReader();
    JetReader(const JetReader&) = delete;
    JetReader& operator=(const JetReader&) = delete;

    // Opens the file: refused when it is not a Jet file, a Jet 3 (Access 97) or a newer Access
    // (.accdb) file, shorter than its pages, or held open by another program (a lock file
    // "<name>.ldb" or "<name>.laccdb" beside it).
    bool open(const QString& path);
    void close();
    bool isOpen() const;
    const QString& path() const { return m_path; }
    // The file's name as messages show it.
    QString shownName() const;

    // The tables of the file (its own, not the system's), as the file names them.
    QStringList tables() const;
    // The name the file gives a table, matched without regard to case; empty when it has none.
    QString tableNamed(const QString& table) const;
    // The fields of a table as the file names them; empty when there is no such table.
    QStringList fields(const QString& table);

    struct Required
    {
        QString table;
        QStringList fields;
    };
    // True when the file holds every table with every field named; otherwise a refusal naming
    // the tables, or the fields of each table, that are missing.
    bool require(const QList<Required>& tables);

    // The number of rows a table's definition says it holds (-1 when there is no such table).
    qint64 declaredRows(const QString& table);

    // Streams the rows of a table, in the file's order, one at a time: row() is handed the values
    // of the fields asked for, in that order, and returns false to stop. Nothing is held beyond
    // the row being read. True when every row was read without a warning and their number is
    // the declared one (or row() stopped early); else a refusal.
    using RowFunction = std::function<bool(const QStringList& values)>;
    bool readRows(const QString& table, const QStringList& fields, const RowFunction& row);

    // The bytes of one field of a table's first row, as they lie in the file (a picture of a long
    // binary field). Empty with true when the table has no row or the field no value.
    bool readFirstBytes(const QString& table, const QString& field, QByteArray* bytes);

    // The refusal, a Persian sentence; empty while nothing was refused.
    const QString& failure() const { return m_failure; }
    // Refuses on behalf of the caller (a finding of its own about the file's content).
    bool refuse(const QString& what);

    // What the first bytes of a file say it is.
    enum class Kind
    {
        NotJet,
        Jet3,
        Jet4,
        Newer
    };
    static Kind kindOf(const QString& path);
    // The lock file that Access keeps beside an open database, when one is there.
    static QString lockFileOf(const QString& path);

private:
    struct Handle;
    // Runs one call into the library with its warnings gathered; false (a refusal naming what)
    // when it printed any.
    bool guarded(const QString& what, const std::function<bool()>& call);
    bool tableRefused(const QString& table, const QString& what);
    // The table's definition, read once; nullptr (a refusal) when the file has no such table.
    S_MdbTableDef* tableFor(const QString& table);

    std::unique_ptr<Handle> m_handle;
    QString m_path;
    QString m_failure;
};

} // namespace Zavo
