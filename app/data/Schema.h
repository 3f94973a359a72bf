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
};

struct FileSchema
{
    QList<TableSchema> tables;
    QStringList indexes; // CREATE INDEX statements
};

const FileSchema& schemaOf(DataFile file);

// The CREATE TABLE statement of one table.
QString createStatement(const TableSchema& table);

// Writes the first rows of a newly created file.
bool seedNewFile(DataFile file, const QSqlDatabase& db, QString* why);

// The 13 item texts that a new main database starts with.
const QStringList& defaultItemTexts();

} // namespace Zavo
