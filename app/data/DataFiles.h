#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace Zavo {

// The three database files of the program folder.
enum class DataFile { Main, Flags, Logo };

class DataFiles
{
public:
    // "DBZavo/DBZavo.mdb", "DABSH.skn", "sample.mdb"
    static QString relativePath(DataFile file);
    static QString path(DataFile file);
    static QString connectionName(DataFile file);

    // Opens one file: a missing file is created with its schema and seed rows; a file that
    // exists but is not a database of ours is left untouched and refused. On refusal
    // *message holds a Persian sentence naming the file.
    static bool open(DataFile file, QString* message);
    // Opens all three in order; stops at the first refusal.
    static bool openAll(QString* message);
    static void close(DataFile file);
    static void closeAll();
    static bool isOpen(DataFile file);
    static QSqlDatabase database(DataFile file);

    // True when the file at path holds the tables and fields of the given file kind; it is
    // read only, never written. *why says what is wrong.
    static bool isOurs(DataFile file, const QString& path, QString* why = nullptr);

    // Creates a new file of the given kind at path (which must not exist) with schema and seed.
    static bool create(DataFile file, const QString& path, QString* why = nullptr);
};

// Everything written between begin and commit reaches the file together or not at all; a
// transaction that is not committed is rolled back when it goes out of scope.
class Transaction
{
public:
    explicit Transaction(DataFile file);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    bool begun() const { return m_begun; }
    bool commit();

private:
    QSqlDatabase m_db;
    bool m_begun = false;
    bool m_done = false;
};

// Quotes an identifier for SQL ("Group", "1").
QString quoted(const QString& identifier);

} // namespace Zavo
