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
    // Indexes that later versions added, some leading with a search key column (SearchKey):
    // made where missing when the file is opened, once the key columns exist.
    struct KeyedIndex
    {
        QString name;
        QString statement; // CREATE INDEX
    };
    QList<KeyedIndex> keyedIndexes;
};

const FileSchema& schemaOf(DataFile file);

// The row key of the subject tables: it addresses rows, and a deleted subject's number never
// goes to another subject (each store defines it, see DataStore::rowKeyDefinition).
QString rowKeyColumn();

// The score history of the main database, which later versions added: every store makes it
// where it is missing, and adds the columns that came later to one that lacks them (see ScoreHistory).
const TableSchema& scoreHistorySchema();

// The tables that later versions added to the main database, each described once where it is
// kept: the score history (above), the audit trail and the subjects' keys to their sealed values
// (AuditTrail). A store carries each through a backup and a restore; a backup made before one came
// has none, and the restored data then has it empty.
const QList<TableSchema>& addedTables();

class DataStore;
// Writes the first rows of a newly created file (or of the server's new schema).
bool seedNewFile(DataFile file, const QSqlDatabase& db, QString* why, const DataStore& store);

// The 13 item texts that a new main database starts with.
const QStringList& defaultItemTexts();

} // namespace Zavo
