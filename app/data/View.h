#pragma once

#include "DataFiles.h"
#include "SubjectSelection.h"

#include <QHash>
#include <QObject>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <initializer_list>

namespace Zavo {

class DataStore;

// A window's own updatable cursor over one whole table of one file.
//
// The rows a view holds are fixed when it is opened, narrowed or re-read: a row that another
// view saves afterwards joins this view only at its next re-read. (A whole-table view holds the
// rows up to the newest one at its opening and reads their list only when needed, so a row
// deleted meanwhile may already be missing.) A row's values are read from the file when it
// becomes the current row. Field names are matched without regard to case. Narrowing compares
// one field with one literal value.
//
// Rows are addressed by their row key, which the subject tables never give out twice; where the
// table has a Code, an update or deletion also requires the code the row was read with. A write
// that meets no row fails and changes nothing.
class View : public QObject
{
    Q_OBJECT
public:
    View(DataFile file, const QString& table, QObject* parent = nullptr);

    const QString& table() const { return m_table; }
    DataFile file() const { return m_file; }
    const QStringList& fieldNames() const { return m_columns; }
    bool hasField(const QString& name) const { return columnIndex(name) >= 0; }

    // The current row's values are read when first asked for (a field read or set, its changes,
    // a save, a removal, the view's state), not as the row becomes current: a view that lists
    // rows for a grid and never reads its current row asks the store once for a narrowing, not
    // twice. Off by default.
    void setValuesReadWhenAsked(bool whenAsked) { m_valuesWhenAsked = whenAsked; }

    // Reads all rows of the table; the first is current.
    bool open();
    // Keeps only the rows whose field equals value, exactly; the first of them is current.
    bool narrow(const QString& field, const QString& value);
    // Keeps the rows whose field reads as the value under the search folding (SearchKey): by the
    // field's key column where it has one, else exactly as narrow().
    bool narrowFolded(const QString& field, const QString& value);
    // Keeps the subjects of a selection (a view of IDE); every row for the whole table.
    bool select(const SubjectSelection& selection);
    // Reads the table again: the filter is dropped, unsaved changes are discarded.
    bool reread();

    int rowCount() const;
    // True when the view holds no row; unlike rowCount() it never reads the whole table.
    bool isEmpty() const;
    // True when the position lies before the first row (no row matched).
    bool atStart() const { return !m_pendingNew && !m_onRow && m_position < 0; }
    bool atEnd() const { return !m_pendingNew && !m_onRow && m_position >= 0; }
    bool hasCurrent() const { return m_pendingNew || m_onRow; }
    int position() const;
    void moveFirst();
    void moveLast();
    void moveNext();
    void movePrevious();
    void moveTo(int position);

    // Begins a new empty row and makes it current; it stays pending until saved or re-read.
    void addNew();
    bool isNewRow() const { return m_pendingNew; }
    bool isDirty() const { return m_pendingNew || m_dirty.contains(true); }

    // The values of the row at a position, read without moving the current row (for grids). A row
    // (or the list of rows) that cannot be read leaves no values and its failure in lastError().
    QVector<QVariant> rowAt(int position);
    // Up to count rows of the view that follow the row with key after, in the view's order (from
    // the first when after is negative): their keys and values, read in one statement on a whole
    // table. The rows before them are not listed, so a grid that fetches as it scrolls reads only
    // what it shows. values holds the rows read with their keys, the first of them or none (a
    // narrowed view has listed its keys and leaves its rows to rowsWithKeys()). A failure leaves
    // fewer rows and says why in lastError().
    struct Rows
    {
        QVector<qint64> keys;
        QVector<QVector<QVariant>> values;
    };
    Rows rowsAfter(qint64 after, int count);
    // Up to count rows of the view from the given position on, in the view's order, as
    // rowsAfter() gives them: a grid that jumps to a place in a long list reads only the rows it
    // shows there, found by the store from their place (no row before them is listed). Given the
    // view's rowCount(), a place in the list's second half is found from its end.
    Rows rowsFrom(int position, int count, int rowCount = -1);
    // The values of the rows with the given keys, in the order given, without moving the current
    // row: one statement for every keysPerRead keys, so that a grid showing a narrowed view asks
    // the store once, not once a row. A row that is gone or cannot be read has no values
    // (lastError() says why). Given fields, only those are read; the others are left without value.
    QVector<QVector<QVariant>> rowsWithKeys(const QVector<qint64>& keys, const QStringList& fields = {});
    static constexpr int keysPerRead = 32;
    // The distinct values of a field over the whole table, sorted (by one index look-up each where
    // the field has an index); none and *ok false (lastError()
    // says why) when they cannot be read.
    QStringList distinctValues(const QString& field, bool* ok = nullptr);

    QVariant field(const QString& name) const;
    QString text(const QString& name) const; // empty for no value
    bool setField(const QString& name, const QVariant& value);

    // A field the current row changes: its value in the store and the one to be saved.
    struct Change
    {
        QString field;
        QVariant before;
        QVariant after;
    };
    // What save() would change: every field given a value on a new row, else each field set to a
    // value other than the stored one (read now, so inside the caller's transaction).
    QList<Change> pendingChanges();
    // Writes the current row into the file. False leaves the pending changes in place.
    bool save();
    // Writes as save() does, through the main database's connection and inside the transaction
    // running there, into table as that connection names it (DataStore::joinToMain): a change to
    // the flag or logo file then commits with the trail's entry for it, or neither does.
    bool saveThrough(const QString& table);
    // The INSERT that save() would run for the pending new row, with its values, for a caller that
    // runs many rows' together; the row stays pending. False (lastError) where save() would refuse
    // the row before it reached the store.
    bool pendingInsert(QString* sql, QVariantList* values);
    // Removes the current row from the file; the next row becomes current.
    bool remove();

    // What the view holds, so that a caller whose transaction failed can put the view back as
    // it was before its save (the rows the save added are no longer in the file).
    struct State
    {
        QVector<qint64> rowids;
        bool materialised = true;
        qint64 limit = 0;
        QVector<qint64> added;
        int position = -1;
        qint64 current = -1;
        bool onRow = false;
        bool pendingNew = false;
        QVector<QVariant> values;
        QVector<bool> dirty;
        QVariant loadedCode;
    };
    State state() const;
    void restore(const State& state);

    QString lastError() const { return m_lastError; }
    // The engine's error behind lastError(), when the engine gave one.
    QSqlError lastSqlError() const { return m_sqlError; }
    // The last failure for the user: a Persian sentence saying what happened and what to do,
    // then the engine's text.
    QString errorMessage() const;
    // The last update or deletion met no row: it was deleted or its code changed meanwhile.
    bool lastErrorIsRowGone() const { return m_rowGone; }
    // The last save broke the uniqueness of a field (a subject code that exists).
    bool lastErrorIsDuplicate() const { return m_duplicate; }

signals:
    void currentChanged();
    // The set of rows the view holds has changed (open, narrow, re-read, a row added or removed).
    void rowsChanged();

private:
    // The fields save() writes and their values, after the checks and keys that every save makes.
    bool prepareWrite(QStringList* names, QVariantList* values);
    int columnIndex(const QString& name) const;
    bool loadIds(QSqlQuery& query);
    void materialise() const;
    void setPosition(int position);
    QVector<QVariant> readRow(qint64 rowid);
    void loadCurrent();
    void readValuesIfUnread() const;
    bool fail(const QSqlQuery& query);
    // The rows a statement selecting the key and then the view's fields gives.
    void appendRows(QSqlQuery& query, Rows* rows) const;
    bool failRowGone();
    QString rowCondition() const;
    void bindRow(QSqlQuery& query) const;
    QSqlQuery& cached(const QString& key, const QString& sql);
    QSqlQuery& writeStatement(const QString& sql);

    DataFile m_file;
    QString m_table;
    const DataStore* m_store; // the store the view reads and writes
    QString m_sqlTable;       // the table as SQL names it on the view's store
    QString m_throughTable;   // while saveThrough() writes: the table as the main connection names it
    QString m_key;            // the SQL naming the row key
    quint64 m_generation = 0;
    QStringList m_columns;
    QStringList m_types;
    QStringList m_selectList; // the quoted field names, for reading a row
    int m_codeColumn = -1;
    mutable QVariant m_loadedCode; // the current row's code as read from the file
    // The rows the view holds. After an unfiltered open the list is read only when something
    // needs it: until then the view holds the table's rows up to m_limit plus the rows it added.
    mutable QVector<qint64> m_rowids;
    mutable bool m_materialised = true;
    qint64 m_limit = 0;
    QVector<qint64> m_added;
    mutable int m_position = -1; // index of the current row; exact once materialised
    qint64 m_current = -1;       // rowid of the current row
    bool m_onRow = false;
    bool m_pendingNew = false;
    mutable QVector<QVariant> m_values;
    QVector<bool> m_dirty;
    bool m_valuesWhenAsked = false;
    mutable bool m_valuesUnread = false; // the current row's values are still to be read
    QString m_lastError;
    QSqlError m_sqlError;
    bool m_duplicate = false;
    bool m_rowGone = false;
    // The last save was refused before it reached the store; m_lastError is the sentence shown.
    bool m_refusedText = false;
    QHash<QString, QSqlQuery> m_queries;
    QSqlQuery m_unprepared;
};

// What to tell the user about a save or deletion through views inside a transaction that did
// not go through: why the transaction could not begin, else the first view's failure, else why
// the commit failed. A Persian sentence with the engine's text.
QString failureOf(const Transaction& transaction, std::initializer_list<const View*> views);

} // namespace Zavo
