#pragma once

#include "DataFiles.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace Zavo {

struct ColumnSchema
{
    QString name;
    QString type; // "TEXT", "INTEGER", "BLOB"
    QString constraint;
};

struct TableSchema
{
    QString name;
    QList<ColumnSchema> columns;
    // Rows of this table are deleted while the program runs: they carry a row key that is
    // never given out twice (see rowKeyColumn).
    bool rowKey = false;
};

struct FileSchema
{
    QList<TableSchema> tables;
    QStringList indexes; // CREATE INDEX statements
};

const FileSchema& schemaOf(DataFile file);

// The row key of the subject tables, "INTEGER PRIMARY KEY AUTOINCREMENT": it is the row number
// by which views address rows, and a deleted subject's number never goes to another subject.
QString rowKeyColumn();

// Brings an existing file of ours up to the present layout, keeping every row and its order.
// Every change of layout for files made by earlier versions is one step here, in order; each
// step does nothing when the file already has it. Runs inside one transaction: it is applied
// whole or not at all.
bool upgradeExistingFile(DataFile file, const QSqlDatabase& db, QString* why);

// The CREATE TABLE statement of one table.
QString createStatement(const TableSchema& table);

// Writes the first rows of a newly created file (or of the server's new schema).
bool seedNewFile(DataFile file, const QSqlDatabase& db, QString* why, Store store = Store::Files);

// The 13 item texts that a new main database starts with.
const QStringList& defaultItemTexts();

} // namespace Zavo
