/*
 * Binds the DataStore interface to database files on disk. Callers hold a DataStore and pick a
 * database with a DataFile value; work on rows runs on the connection they pass in. Failures come
 * back as false, with the details in an out parameter such as why, error or failure. The static
 * functions need no store object, so a file can be made or examined by its path alone.
 */
#pragma once

#include "DataStore.h"

#include <functional>
#include <memory>

namespace Zavo {

// The data in the three SQLite files of the data folder.
class FileStore : public DataStore
{
public:
    bool open(DataFile file, QString* message) override;
    bool reconnect(DataFile file, bool* reopened) override;
    QString shownLocation(DataFile file) const override;

    QString tableName(DataFile file, const QString& table) const override;
    bool joinToMain(DataFile file, const QString& table, QString* sqlTable, QString* why) const override;
    bool leaveMain(DataFile file, QString* why) const override;
    QString rowKey() const override;
    bool fieldsOf(DataFile file, const QString& table, QStringList* names, QStringList* types) const override;
    QString sameAs() const override;
    QString insertTellingKey(const QString& insert) const override;
    qint64 insertedKey(QSqlQuery& query) const override;
    bool readRows(const QSqlDatabase& db, const QString& sql, const QVariantList& values,
                  const QList<Cell>& cells, const RowReader& row, QSqlError* error) const override;
    bool readCells(const QSqlDatabase& db, const QString& sql, const QVariantList& values,
                   const QList<Cell>& cells, const CellReader& row, QSqlError* error) const override;
    bool readByteRows(const QSqlDatabase& db, const QString& sql, const QVariantList& values, int columns,
                      const ByteRowReader& row, QSqlError* error) const override;
    bool runBatch(const QSqlDatabase& db, QList<Batched>* statements, QSqlError* error) const override;
    // A constant, like the next one: the choice of query form depends on neither the file nor the
    // size of a table.
    bool joinsRatherThanScans() const override { return false; }
    bool groupsRatherThanScans() const override { return false; }
    QString columnType(const QString& type) const override;
    QString rowKeyDefinition(const TableSchema& table) const override;
    bool addColumn(const QSqlDatabase& db, const QString& table, const QString& column, const QString& type,
                   QString* why) const override;
    // A QSqlDatabase is a handle to a shared connection, so what begins here also covers
    // statements run through other handles to that connection.
    bool begin(const QSqlDatabase& db, Access access, QSqlError* error) const override;
    bool holds(const QSqlDatabase& db, const QString& table, bool* has, QString* why) const override;
    QString foldFunction(const QSqlDatabase& db) const override;
    // Const, so it cannot change an ordinary member: whatever it notes for unchangedSinceClosed
    // has to live in mutable or outside state.
    void noteClosed(DataFile file) const override;
    bool unchangedSinceClosed(DataFile file) const override;

    bool backup(const QString& destination, const Copier& copy, StoreFailure* failure) override;
    bool restore(const QString& source, const Copier& copy, StoreFailure* failure) override;
    bool reopenAfterFailedRestore(StoreFailure* failure) override;
    DatabaseMessage::Reason reasonOf(const QSqlError& error) const override;
    QString unreachableSentence() const override;

    // ---- the files themselves (the server's backup writes one too) ----
    // A connection of its own to the database file at path; read only when asked.
    static std::unique_ptr<TemporaryConnection> connect(const QString& path, bool readOnly);
    static bool isOurs(DataFile kind, const QString& path, QString* why, DataFiles::Check check);
    static bool create(DataFile kind, const QString& path, QString* why);
    // The callback is taken by value and may outlive the caller's scope; whatever it captures by
    // reference must live as long.
    static void setCheckAfterStart(std::function<void(const QString&)> onDamage);
    static bool waitForCheckAfterStart();
    // Static like shareUse and releaseUse, so the use belongs to no single store object. Of the
    // three, this one alone can report a refusal.
    static bool takeSoleUse(QString* why);
    static void shareUse();
    static void releaseUse();
    // What a backup refused for a damaged database says, before the damage found.
    static QString damagedSentence();
};

} // namespace Zavo
