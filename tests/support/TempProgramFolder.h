#pragma once

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>

namespace Zavo {

// A fresh folder for one test, standing for both the program folder and the data folder while the
// object lives (as the build folder does): ZAVO_HOME points at it, and so does programFolder().
class TempProgramFolder
{
public:
    TempProgramFolder();
    ~TempProgramFolder();
    TempProgramFolder(const TempProgramFolder&) = delete;
    TempProgramFolder& operator=(const TempProgramFolder&) = delete;

    QString path() const { return m_dir.path(); }
    QString filePath(const QString& relative) const { return m_dir.filePath(relative); }
    // Writes bytes to a file of the folder, making its sub-folder.
    void write(const QString& relative, const QByteArray& bytes) const;
    QByteArray read(const QString& relative) const;
    // Creates and opens the three data files.
    bool openData() const;

    // Puts the folder's data on a store: "files" (the default), or "server", a schema of its own
    // on the test server that scripts/with-postgres starts (dropped again with the folder).
    // False with *skip saying why when no test server is there.
    bool useStore(const QString& store, QString* skip);
    // The global test data column "store" with both stores, for initTestCase_data().
    static void addStoreRows();
    // The settings of the test server in zavo.ini's keys, for tests that write their own.
    static bool serverAvailable(QString* skip);
    static QString serverValue(const char* variable);
    QString schema() const { return m_schema; }
    // A connection of its own to the test server's database (for tests that look behind the
    // program's back); the caller removes it.
    static QSqlDatabase serverConnection(const QString& name);
    // How many schemas of that name the server behind a connection holds (-1 when it cannot be
    // asked); the connection is opened here and removed afterwards.
    static int schemaCount(QSqlDatabase db, const QString& schema);
    // Waits until the server lists `count` other sessions sharing the data this program has open
    // on it. A workstation's process can end a moment before the server has closed its session
    // and let go of its use of the data; a restore counts sessions. False after 20 s.
    static bool waitForOtherWorkstations(int count);
    // Runs SQL on the main database with the engine's own command-line tool, as someone changing
    // the data behind the program's back would: sqlite3 on the file, psql as the schema's owner on
    // the server (schema: the folder's).
    static bool runEngineTool(const QString& schema, const QString& sql);

private:
    QTemporaryDir m_dir;
    QByteArray m_previousHome;
    QString m_schema;
};

// Runs the test on the given store, or skips it when that store cannot be had here.
#define ZAVO_USE_STORE(folder, store)                                                                        \
    do {                                                                                                     \
        QString zavoSkip;                                                                                    \
        if (!(folder).useStore((store), &zavoSkip))                                                          \
            QSKIP(qPrintable(zavoSkip));                                                                     \
    } while (false)

} // namespace Zavo
