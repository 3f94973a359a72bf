/*
 * Shows one table of a data file as a row of keys with a current row, whose values are edited in
 * memory and written back by SQL. The rows are either listed in m_rowids, after a narrowing or
 * once materialise() has run, or merely bounded by m_limit, the largest key at opening, with the
 * view's own later inserts kept in m_added. Methods that need a place in the list call
 * materialise() first; those that work by key or by count can do without. Values travel from a
 * SELECT by key into m_values, setField() changes them there and marks m_dirty, and save() turns
 * the marked columns into an INSERT or UPDATE. Prepared statements are kept in m_queries and
 * shared by later calls, so a read is finished before signals go out or another statement is asked
 * for.
 */
#include "View.h"

#include "DatabaseMessage.h"
#include "Schema.h"
#include "SearchKey.h"
#include "DataStore.h"
#include "TypedText.h"

#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <utility>

namespace Zavo {

// m_columns, m_types, m_selectList, m_values and m_dirty go by one index: entry i of each is about
// the same column. Code that changes the columns must keep all five in step.
View::View(DataFile file, const QString& table, QObject* parent)
    : QObject(parent),
      m_file(file),
      m_table(table),
      m_store(&DataStore::current()),
      m_sqlTable(DataFiles::table(file, table)),
      m_key(DataFiles::rowKey(file))
{
    DataFiles::ensureConnected(file);
    // The row key is the store's own: it addresses rows, no window shows or sets it.
    if (!m_store->fieldsOf(file, table, &m_columns, &m_types)) {
        // Whatever the failed call filled in is dropped, so that an empty m_columns is the one
        // sign of an unusable table; open() and loadIds() test for it and report "no table".
        m_columns.clear();
        m_types.clear();
    }
    for (const QString& name : std::as_const(m_columns))
        m_selectList.append(quoted(name));
    // Stays -1 for a table without this column; rows are then addressed by the key alone, see
    // rowCondition().
    m_codeColumn = columnIndex(QStringLiteral("Code"));
    m_values.resize(m_columns.size());
    m_dirty.fill(false, m_columns.size());
    // Compared in cached(): a different generation later means that the kept statements belong to
    // a lost connection.
    m_generation = DataFiles::generation(file);
}

// Callers take the name from m_columns at the index found, so the SQL and the statement keys carry
// the table's own spelling whatever case was asked for. -1 means no such column.
int View::columnIndex(const QString& name) const
{
    for (int i = 0; i < m_columns.size(); ++i) {
        if (m_columns.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// The key stands for the statement: for a key already kept, sql is not looked at, so two different
// texts must never share a key. Use the returned reference before calling cached() again, since
// that call may clear or grow m_queries or overwrite m_unprepared.
QSqlQuery& View::cached(const QString& key, const QString& sql)
{
    // Statements prepared on a connection that was lost and opened again are prepared anew.
    if (m_generation != DataFiles::generation(m_file)) {
        m_queries.clear();
        m_generation = DataFiles::generation(m_file);
    }
    auto it = m_queries.find(key);
    if (it == m_queries.end()) {
        it = m_queries.insert(key, QSqlQuery(DataFiles::database(m_file)));
        // Results are read once from first to last, so the driver need not keep rows already
        // passed. Must be set before the statement is executed.
        it->setForwardOnly(true);
        if (!it->prepare(sql)) {
            // Not kept: the next call prepares it again. Its exec fails and says why.
            m_unprepared = std::move(*it);
            // m_unprepared belongs to the view, so the reference returned stays good although the
            // entry is gone.
            m_queries.erase(it);
            return m_unprepared;
        }
    }
    return *it;
}

// In the plain case the SQL text is its own key, so each combination of changed columns gets one
// kept statement.
QSqlQuery& View::writeStatement(const QString& sql)
{
    if (m_throughTable.isEmpty())
        return cached(sql, sql);
    // Prepared on the main connection for this one write; let go of when the view writes or
    // fails to prepare again, after the caller's transaction (as the kept statements are).
    m_unprepared = QSqlQuery(DataFiles::database(DataFile::Main));
    m_unprepared.setForwardOnly(true);
    m_unprepared.prepare(sql);
    return m_unprepared;
}

// m_throughTable is in force for this one save(): it replaces the table name in the SQL and moves
// the statement to the main connection. It is cleared on failure too, or the next plain save()
// would go to the wrong table. Column names stay those of this view, so the target must take the
// same ones.
bool View::saveThrough(const QString& table)
{
    m_throughTable = table;
    const bool saved = save();
    m_throughTable.clear();
    return saved;
}

// Copies the error out of the query, which may then be finished or used again. The constant false
// lets a caller write "return fail(query)".
bool View::fail(const QSqlQuery& query)
{
    m_sqlError = query.lastError();
    m_lastError = query.lastError().text();
    m_duplicate = DatabaseMessage::reasonOf(query.lastError()) == DatabaseMessage::Reason::Duplicate;
    m_rowGone = false;
    return false;
}

// Expects a bound statement whose first column is the row key, in rising order. The old list is
// dropped before the statement runs, so a failure leaves an empty view and not the rows of the
// previous selection. Finding no rows is a success with position -1.
bool View::loadIds(QSqlQuery& query)
{
    m_pendingNew = false;
    m_rowids.clear();
    m_added.clear();
    m_materialised = true;
    bool ok = false;
    if (m_columns.isEmpty()) {
        m_lastError = QStringLiteral("no table %1").arg(m_table);
        m_rowGone = false;
    } else if ((ok = query.exec())) {
        while (query.next())
            m_rowids.append(query.value(0).toLongLong());
        m_lastError.clear();
    } else {
        fail(query);
    }
    // Ends the read before the signals: a slot may come back into the view and run this same
    // statement, and on SQLite an open read would hold its lock.
    query.finish();
    setPosition(m_rowids.isEmpty() ? -1 : 0);
    emit rowsChanged();
    loadCurrent();
    return ok;
}

// Reads two keys and one row, however long the table is. With keys 3, 5 and 9 it sets m_limit to 9
// and m_current to 3 and leaves m_rowids empty until materialise() is called. Any earlier
// narrowing and unsaved edits are dropped.
bool View::open()
{
    DataFiles::ensureConnected(m_file);
    m_pendingNew = false;
    m_added.clear();
    m_rowids.clear();
    m_materialised = true;
    bool ok = false;
    QVector<QVariant> first; // the first row's values, read with the ends
    bool firstRead = false;
    if (m_columns.isEmpty()) {
        m_lastError = QStringLiteral("no table %1").arg(m_table);
        m_rowGone = false;
        setPosition(-1);
    } else {
        // The ends of the table and the first row are found at once, in one statement; the rows
        // between are read when needed. Each end is a lone min() or max() of its own: only such
        // is answered from the end of the tree.
        QSqlQuery& ends =
            cached(QStringLiteral(":open"),
                   QStringLiteral("SELECT (SELECT max(") + m_key + QStringLiteral(") FROM ") + m_sqlTable +
                       QStringLiteral("), ") + m_key + QStringLiteral(", ") +
                       m_selectList.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + m_sqlTable +
                       QStringLiteral(" WHERE ") + m_key + QStringLiteral(" = (SELECT min(") + m_key +
                       QStringLiteral(") FROM ") + m_sqlTable + u')');
        ok = ends.exec();
        if (!ok) {
            fail(ends);
            setPosition(-1);
        } else if (!ends.next()) {
            // In an empty table min() is NULL, which equals no key, so no row comes back. That is
            // a success, and the view stays marked as listed with no rows; isEmpty() builds on
            // this.
            m_lastError.clear();
            setPosition(-1);
        } else {
            m_lastError.clear();
            m_materialised = false;
            // Column 0 is the largest key, column 1 the first row's key, and the fields start at
            // column 2.
            m_limit = ends.value(0).toLongLong();
            m_current = ends.value(1).toLongLong();
            // Set by hand, because setPosition() would look into the still empty m_rowids and
            // conclude that there is no row.
            m_onRow = true;
            m_position = 0;
            first.resize(m_columns.size());
            for (int i = 0; i < m_columns.size(); ++i)
                first[i] = ends.value(i + 2);
            firstRead = true;
        }
        // The values were copied into first above, as they cannot be read from the query after
        // this.
        ends.finish();
    }
    emit rowsChanged();
    if (!firstRead) {
        loadCurrent();
        return ok;
    }
    // The first row as loadCurrent() would read it, already read.
    m_values = std::move(first);
    m_dirty.fill(false);
    // The values are here already, so nothing is left to read later even when m_valuesWhenAsked is
    // set.
    m_valuesUnread = false;
    m_loadedCode = m_codeColumn >= 0 ? m_values.at(m_codeColumn) : QVariant();
    emit currentChanged();
    return ok;
}

bool View::reread()
{
    return open();
}

// Turns the bounded form into the listed one; const because the rows shown do not change, just how
// they are held. With m_limit 9, table keys 3, 5, 9 and an own insert 12, the list becomes 3, 5,
// 9, 12. Rows past the limit that others added stay out.
void View::materialise() const
{
    if (m_materialised)
        return;
    auto* self = const_cast<View*>(this);
    QSqlQuery& query =
        self->cached(QStringLiteral(":upto"), QStringLiteral("SELECT ") + m_key + QStringLiteral(" FROM ") +
                                                  m_sqlTable + QStringLiteral(" WHERE ") + m_key +
                                                  QStringLiteral(" <= ? ORDER BY ") + m_key);
    query.bindValue(0, m_limit);
    m_rowids.clear();
    if (query.exec()) {
        while (query.next())
            m_rowids.append(query.value(0).toLongLong());
    } else {
        // The view holds no row it cannot name; the caller finds why in lastError().
        self->fail(query);
    }
    query.finish();
    // An own insert at or below the limit was already found by the query; adding it here would
    // list it twice.
    for (qint64 rowid : m_added) {
        if (rowid > m_limit)
            m_rowids.append(rowid);
    }
    // Set after a failed read as well: the view then counts as listed, and the read is not tried
    // again until it is reopened.
    m_materialised = true;
    if (m_onRow) {
        // While unlisted, the current row is known by its key, and its place is looked up here:
        // key 9 in 3, 5, 9, 12 gives 2. If the row has been deleted meanwhile, this is the place
        // its key would have, which is why remove() compares the key before it drops an entry.
        const auto it = std::lower_bound(m_rowids.cbegin(), m_rowids.cend(), m_current);
        m_position = int(it - m_rowids.cbegin());
    }
}

// Takes places off either end too, -1 or the row count: there m_onRow is false and m_current is
// -1. It reads m_rowids, so the rows must be listed first.
void View::setPosition(int position)
{
    m_position = position;
    m_onRow = position >= 0 && position < m_rowids.size();
    m_current = m_onRow ? m_rowids.at(position) : -1;
}

// Gives the same number in both forms, without listing the rows. With m_limit 9, keys 3, 5, 9 and
// an own insert 12, the largest key exceeds the limit, so the ELSE branch counts 3 and m_added
// brings the total to 4.
int View::rowCount() const
{
    if (m_materialised)
        return int(m_rowids.size());
    // Counted by the store, not by listing the rows. While no row lies past the limit (nothing was
    // added since the view was opened) the whole table is counted, which SQLite does from its pages'
    // own counts instead of visiting every row.
    auto* self = const_cast<View*>(this);
    QSqlQuery& query =
        self->cached(QStringLiteral(":count"),
                     QStringLiteral("SELECT CASE WHEN (SELECT MAX(") + m_key + QStringLiteral(") FROM ") +
                         m_sqlTable + QStringLiteral(") <= ? THEN (SELECT COUNT(*) FROM ") + m_sqlTable +
                         QStringLiteral(") ELSE (SELECT COUNT(*) FROM ") + m_sqlTable +
                         QStringLiteral(" WHERE ") + m_key + QStringLiteral(" <= ?) END"));
    // The limit is bound twice: once for the test in CASE, once for the count in the ELSE branch.
    query.bindValue(0, m_limit);
    query.bindValue(1, m_limit);
    if (!query.exec() || !query.next()) {
        self->fail(query);
        query.finish();
        // Falls back on the list. If that cannot be read either, the count covers what
        // materialise() could put there.
        materialise();
        return int(m_rowids.size());
    }
    const qint64 upToLimit = query.value(0).toLongLong();
    query.finish();
    const auto added =
        std::count_if(m_added.cbegin(), m_added.cend(), [this](qint64 rowid) { return rowid > m_limit; });
    return int(upToLimit + added);
}

bool View::isEmpty() const
{
    // A view is left unlisted only when open() found a first row, so no query is needed to say
    // that it is not empty.
    return m_materialised ? m_rowids.isEmpty() : false;
}

// m_position can be out of date in an unlisted view: moveLast() sets it to -1 and save() leaves it
// alone after an insert. materialise() works it out from m_current.
int View::position() const
{
    materialise();
    return m_position;
}

// Lists the rows whose field equals the value exactly. An unknown field empties the view and
// returns false, so rows of an earlier selection cannot pass for the answer.
bool View::narrow(const QString& field, const QString& value)
{
    DataFiles::ensureConnected(m_file);
    const int column = columnIndex(field);
    if (column < 0) {
        m_lastError = QStringLiteral("no field %1").arg(field);
        m_rowGone = false;
        m_pendingNew = false;
        m_rowids.clear();
        m_added.clear();
        m_materialised = true;
        setPosition(-1);
        emit rowsChanged();
        loadCurrent();
        return false;
    }
    const QString& name = m_columns.at(column);
    // The first character of the key ('=', '%', '~' or ':') keeps apart the different statements
    // made for one column. ORDER BY the row key is needed beyond looks: rowsAfter() searches the
    // list by halving.
    QSqlQuery& query = cached(u'=' + name, QStringLiteral("SELECT ") + m_key + QStringLiteral(" FROM ") +
                                               m_sqlTable + QStringLiteral(" WHERE ") + quoted(name) +
                                               QStringLiteral(" = ? ORDER BY ") + m_key);
    // A null text would bind as NULL and match nothing; the empty value means the empty text.
    query.bindValue(0, value.isNull() ? QVariant(QStringLiteral("")) : TypedText::searchValue(value));
    return loadIds(query);
}

// Needs both the field and its key column in this table. Without either, narrow() takes over,
// comparing the exact text or reporting the unknown field.
bool View::narrowFolded(const QString& field, const QString& value)
{
    const int column = columnIndex(field);
    const int keyColumn = columnIndex(SearchKey::keyColumn(m_table, field));
    if (column < 0 || keyColumn < 0)
        return narrow(field, value);
    const QString& name = m_columns.at(column);
    const QString& key = m_columns.at(keyColumn);
    QSqlQuery& query =
        cached(u'%' + name, QStringLiteral("SELECT ") + m_key + QStringLiteral(" FROM ") + m_sqlTable +
                                QStringLiteral(" WHERE ") + SubjectSelection::foldedCondition(name, key) +
                                QStringLiteral(" ORDER BY ") + m_key);
    // The order matters: the folded text goes to the first placeholder, for the key column, and
    // the exact text to the second, for rows whose key is NULL.
    const QVariantList values = SubjectSelection::foldedValues(value);
    for (int i = 0; i < values.size(); ++i)
        query.bindValue(i, values.at(i));
    return loadIds(query);
}

// Every subject goes through open() and stays unlisted; a narrower selection is listed at once by
// loadIds().
bool View::select(const SubjectSelection& selection)
{
    if (selection.isAll())
        return open();
    return narrowFolded(selection.field(), selection.text());
}

// Brings the values in line with the current place and discards unsaved edits. A new row, or a
// place off the rows, gets nulls; a row is read now or, with m_valuesWhenAsked, marked for
// readValuesIfUnread(). The place must be set before this is called.
void View::loadCurrent()
{
    // fill() keeps the size, so indexing by column stays in range even when there is no row.
    m_values.fill(QVariant());
    m_dirty.fill(false);
    m_valuesUnread = !m_pendingNew && m_onRow && m_valuesWhenAsked;
    if (!m_pendingNew && m_onRow && !m_valuesWhenAsked)
        m_values = readRow(m_current);
    m_loadedCode = m_codeColumn >= 0 ? m_values.at(m_codeColumn) : QVariant();
    emit currentChanged();
}

// To be called before m_values or m_loadedCode is used, since loadCurrent() may have left them
// blank. The flag goes down first, so the row is read once, even if that read fails.
void View::readValuesIfUnread() const
{
    if (!m_valuesUnread)
        return;
    m_valuesUnread = false;
    auto* self = const_cast<View*>(this);
    m_values = self->readRow(m_current);
    m_loadedCode = m_codeColumn >= 0 ? m_values.at(m_codeColumn) : QVariant();
}

// Returns one value per column in any case. A row that no longer exists gives all nulls without an
// error; a failed statement gives the same nulls but is recorded through fail().
QVector<QVariant> View::readRow(qint64 rowid)
{
    QVector<QVariant> values(m_columns.size());
    QSqlQuery& query =
        cached(QStringLiteral(":row"), QStringLiteral("SELECT ") + m_selectList.join(QStringLiteral(", ")) +
                                           QStringLiteral(" FROM ") + m_sqlTable + QStringLiteral(" WHERE ") +
                                           m_key + QStringLiteral(" = ?"));
    query.bindValue(0, rowid);
    if (!query.exec())
        fail(query);
    else if (query.next()) {
        for (int i = 0; i < m_columns.size(); ++i)
            values[i] = query.value(i);
    }
    query.finish();
    return values;
}

// The result has one entry per key, in the order of keys, and each entry is as wide as the view.
// Fields not asked for, and rows not found, stay null, so callers can index by the view's columns
// whatever was selected. Give each key once: wanted holds a single place per key.
QVector<QVector<QVariant>> View::rowsWithKeys(const QVector<qint64>& keys, const QStringList& fields)
{
    QVector<QVector<QVariant>> rows(keys.size(), QVector<QVariant>(m_columns.size()));
    if (keys.isEmpty() || m_columns.isEmpty())
        return rows;
    QVector<int> columns; // the view's columns read, in the order selected
    QStringList selected;
    for (int i = 0; i < m_columns.size(); ++i) {
        if (fields.isEmpty() || fields.contains(m_columns.at(i), Qt::CaseInsensitive)) {
            columns.append(i);
            selected.append(m_selectList.at(i));
        }
    }
    if (columns.isEmpty())
        return rows;
    // The number of placeholders is fixed, so one prepared statement serves every batch, the short
    // last one included.
    QStringList marks;
    for (int i = 0; i < keysPerRead; ++i)
        marks.append(QStringLiteral("?"));
    // The selected columns are part of the key, because the SQL differs with them.
    QSqlQuery& query = cached(QStringLiteral(":keys ") + selected.join(u','),
                              QStringLiteral("SELECT ") + m_key + QStringLiteral(", ") +
                                  selected.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") +
                                  m_sqlTable + QStringLiteral(" WHERE ") + m_key + QStringLiteral(" IN (") +
                                  marks.join(QStringLiteral(", ")) + u')');
    QHash<qint64, int> wanted; // key -> its place in keys
    for (int first = 0; first < keys.size(); first += keysPerRead) {
        const int last = std::min(int(keys.size()), first + keysPerRead);
        wanted.clear();
        // A short last read repeats its last key in the places left over.
        for (int i = 0; i < keysPerRead; ++i) {
            // If keysPerRead were 4, six keys would take two reads: places 0 to 3, then 4, 5, 5,
            // 5. IN ignores the repeats, so no row comes back twice.
            const int at = std::min(first + i, last - 1);
            query.bindValue(i, keys.at(at));
            wanted.insert(keys.at(at), at);
        }
        if (!query.exec()) {
            fail(query);
            query.finish();
            // Rows of a failed batch stay null, and the following batches are still read.
            continue;
        }
        while (query.next()) {
            // IN returns the rows in no promised order, so each is put in its place by its key.
            const auto it = wanted.constFind(query.value(0).toLongLong());
            if (it == wanted.cend())
                continue;
            QVector<QVariant>& values = rows[*it];
            for (int i = 0; i < columns.size(); ++i)
                values[columns.at(i)] = query.value(i + 1);
        }
        query.finish();
    }
    return rows;
}

// Any position outside the list gives a row of nulls, as does a row deleted since it was listed.
QVector<QVariant> View::rowAt(int position)
{
    materialise();
    if (position < 0 || position >= rowCount())
        return QVector<QVariant>(m_columns.size());
    return readRow(m_rowids.at(position));
}

// Expects the key in column 0 and then every column of the view in order. Keys and values grow
// together, so entry i of both is the same row.
void View::appendRows(QSqlQuery& query, Rows* rows) const
{
    while (query.next()) {
        rows->keys.append(query.value(0).toLongLong());
        QVector<QVariant> values(m_columns.size());
        for (int i = 0; i < m_columns.size(); ++i)
            values[i] = query.value(i + 1);
        rows->values.append(std::move(values));
    }
}

// Pages by key and not by place, so a row deleted on an earlier page shifts nothing. Pass the last
// key received, or a negative number to start; after need not exist any more. In a listed view
// just the keys come back and values stays empty.
View::Rows View::rowsAfter(qint64 after, int count)
{
    Rows rows;
    if (count <= 0)
        return rows;
    if (m_materialised) {
        // The listed keys rise in the view's order: a narrowed view lists them by key too.
        auto it = after < 0 ? m_rowids.cbegin() : std::upper_bound(m_rowids.cbegin(), m_rowids.cend(), after);
        // Listed already: the values are left to be read by key when shown.
        for (; it != m_rowids.cend() && rows.keys.size() < count; ++it)
            rows.keys.append(*it);
        return rows;
    }
    QSqlQuery& query =
        cached(QStringLiteral(":after"),
               QStringLiteral("SELECT ") + m_key + QStringLiteral(", ") +
                   m_selectList.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + m_sqlTable +
                   QStringLiteral(" WHERE ") + m_key + QStringLiteral(" > ? AND ") + m_key +
                   QStringLiteral(" <= ? ORDER BY ") + m_key + QStringLiteral(" LIMIT ?"));
    query.bindValue(0, after);
    query.bindValue(1, m_limit);
    query.bindValue(2, count);
    if (query.exec()) {
        appendRows(query, &rows);
    } else {
        fail(query);
    }
    query.finish();
    // The rows this view added after its opening follow the table's rows up to then.
    for (qint64 rowid : std::as_const(m_added)) {
        // Own inserts merely fill what the table's rows left of count.
        if (rows.keys.size() >= count)
            break;
        if (rowid > m_limit && rowid > after) {
            rows.keys.append(rowid);
            rows.values.append(readRow(rowid));
        }
    }
    return rows;
}

// rowCount is the view's total if the caller knows it, or negative; it saves a count and lets the
// far half be read backwards. It hides the method of the same name, hence this->rowCount() below.
// A listed view returns keys without values.
View::Rows View::rowsFrom(int position, int count, int rowCount)
{
    Rows rows;
    if (count <= 0 || position < 0)
        return rows;
    if (m_materialised) {
        for (qsizetype i = position; i < m_rowids.size() && rows.keys.size() < count; ++i)
            rows.keys.append(m_rowids.at(i));
        return rows;
    }
    // The rows this view added after its opening follow the table's rows up to then.
    QVector<qint64> later;
    for (qint64 rowid : std::as_const(m_added)) {
        if (rowid > m_limit)
            later.append(rowid);
    }
    // The store steps over the rows before the place: from the nearer end of the table.
    const qint64 tableRows = rowCount >= 0 ? rowCount - later.size() : -1;
    const bool fromEnd = tableRows >= 0 && position > tableRows / 2 && position < tableRows;
    const qint64 skipped = fromEnd ? std::max<qint64>(0, tableRows - position - count) : position;
    const qint64 taken = fromEnd ? std::min<qint64>(count, tableRows - position) : count;
    const QString order = fromEnd ? QStringLiteral(" DESC") : QString();
    QSqlQuery& query = cached(
        QStringLiteral(":from") + order,
        QStringLiteral("SELECT ") + m_key + QStringLiteral(", ") + m_selectList.join(QStringLiteral(", ")) +
            QStringLiteral(" FROM ") + m_sqlTable + QStringLiteral(" WHERE ") + m_key +
            QStringLiteral(" <= ? ORDER BY ") + m_key + order + QStringLiteral(" LIMIT ? OFFSET ?"));
    query.bindValue(0, m_limit);
    query.bindValue(1, taken);
    query.bindValue(2, skipped);
    if (!query.exec()) {
        fail(query);
        query.finish();
        return rows;
    }
    appendRows(query, &rows);
    query.finish();
    // A downward read delivers the rows last first; both lists are turned, or keys and values
    // would no longer match.
    if (fromEnd) {
        std::reverse(rows.keys.begin(), rows.keys.end());
        std::reverse(rows.values.begin(), rows.values.end());
    }
    if (rows.keys.size() < count && !later.isEmpty()) {
        // The table's rows up to the opening, as given or else counted.
        const qint64 before = tableRows >= 0 ? tableRows : this->rowCount() - later.size();
        // Changes a place in the view into an index in later. With 10 table rows, position 8 and
        // count 4, two rows came from the table, so 8 + 2 - 10 = 0 starts at the first insert;
        // position 11 gets none from the table and starts at 11 - 10 = 1.
        for (qint64 i = std::max<qint64>(0, position + rows.keys.size() - before);
             i < later.size() && rows.keys.size() < count; ++i) {
            rows.keys.append(later.at(i));
            rows.values.append(readRow(later.at(i)));
        }
    }
    return rows;
}

// Reads the whole table, whatever the view is narrowed to. ok may be null; it tells a failure from
// a field without values, since both give an empty list.
QStringList View::distinctValues(const QString& field, bool* ok)
{
    QStringList values;
    const int column = columnIndex(field);
    if (ok)
        *ok = column >= 0;
    if (column < 0) {
        m_lastError = QStringLiteral("no field %1").arg(field);
        m_rowGone = false;
        return values;
    }
    const QString& name = m_columns.at(column);
    // One look-up in the field's index per distinct value, however many rows share it: each step
    // asks for the least value above the one before.
    const QString sqlName = quoted(name);
    // For the values A, A, B the steps give A, then B, then NULL, because nothing lies above B.
    // The NULL ends the recursion and is filtered out, so rows without a value add nothing to the
    // result.
    QSqlQuery& query =
        cached(u'~' + name, QStringLiteral("WITH RECURSIVE found(value) AS (SELECT min(") + sqlName +
                                QStringLiteral(") FROM ") + m_sqlTable +
                                QStringLiteral(" UNION ALL SELECT (SELECT min(") + sqlName +
                                QStringLiteral(") FROM ") + m_sqlTable + QStringLiteral(" WHERE ") + sqlName +
                                QStringLiteral(" > found.value) FROM found WHERE found.value IS NOT NULL) "
                                               "SELECT value FROM found WHERE value IS NOT NULL"));
    if (query.exec()) {
        while (query.next())
            values.append(query.value(0).toString());
    } else {
        fail(query);
        if (ok)
            *ok = false;
    }
    query.finish();
    return values;
}

// Leaves a new row unsaved and drops edits. Positions are clamped to one step off either end: with
// three rows, 7 becomes 3 and -5 becomes -1, and neither is a row. An empty view has the single
// position -1.
void View::moveTo(int position)
{
    materialise();
    m_pendingNew = false;
    setPosition(rowCount() == 0 ? -1 : std::clamp(position, -1, rowCount()));
    loadCurrent();
}

void View::moveFirst()
{
    moveTo(0);
}
// From the last row this steps to the place after it and stays there when repeated, so a loop can
// end when there is no current row.
void View::moveNext()
{
    moveTo(this->position() + 1);
}
void View::movePrevious()
{
    moveTo(this->position() - 1);
}

void View::moveLast()
{
    if (m_materialised) {
        moveTo(rowCount() - 1);
        return;
    }
    // The last row is found without reading the rows before it.
    m_pendingNew = false;
    // An own insert past the limit comes after all the table's rows that belong to the view.
    if (!m_added.isEmpty() && m_added.last() > m_limit) {
        m_current = m_added.last();
    } else {
        QSqlQuery& query =
            cached(QStringLiteral(":last"), QStringLiteral("SELECT max(") + m_key +
                                                QStringLiteral(") FROM ") + m_sqlTable +
                                                QStringLiteral(" WHERE ") + m_key + QStringLiteral(" <= ?"));
        query.bindValue(0, m_limit);
        // max() over no rows still returns one row, holding NULL, so next() alone would not show
        // that nothing was found.
        const bool found = query.exec() && query.next() && !query.value(0).isNull();
        const qint64 last = found ? query.value(0).toLongLong() : -1;
        query.finish();
        if (!found) {
            moveTo(rowCount() - 1);
            return;
        }
        m_current = last;
    }
    m_onRow = true;
    m_position = -1; // found again when the rows are read
    loadCurrent();
}

// Nothing is written until save(). m_onRow and m_current keep the row the view stood on, which
// remove() returns to when the new row is given up.
void View::addNew()
{
    m_pendingNew = true;
    loadCurrent();
}

// An unknown name gives an invalid value and sets no error.
QVariant View::field(const QString& name) const
{
    const int column = columnIndex(name);
    if (column < 0)
        return {};
    readValuesIfUnread();
    return m_values.at(column);
}

QString View::text(const QString& name) const
{
    const QVariant value = field(name);
    return value.isNull() ? QString() : value.toString();
}

// Changes the value in memory and marks the column for save(). A mark is set even if the value is
// the same as before; pendingChanges() sorts those out.
bool View::setField(const QString& name, const QVariant& value)
{
    const int column = columnIndex(name);
    if (column < 0 || !hasCurrent()) {
        m_lastError = column < 0 ? QStringLiteral("no field %1").arg(name) : QStringLiteral("no current row");
        m_rowGone = false;
        return false;
    }
    // Must come before the change: a read put off until later would overwrite the value set here.
    readValuesIfUnread();
    QVariant stored = value;
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString();
        // In a number field " 12 " is kept as "12", and blanks alone as NULL. In other fields a
        // null text becomes the empty text, so it is not stored as NULL.
        if (m_types.at(column) == QStringLiteral("INTEGER"))
            // A number field that is cleared holds no value rather than an empty text.
            stored = text.trimmed().isEmpty() ? QVariant() : QVariant(text.trimmed());
        else if (text.isNull())
            stored = QStringLiteral("");
    }
    m_values[column] = stored;
    m_dirty[column] = true;
    return true;
}

// For a write that ran without an SQL error but did not change exactly one row.
bool View::failRowGone()
{
    m_sqlError = QSqlError(DatabaseMessage::rowGoneText(), {}, QSqlError::StatementError);
    m_lastError = DatabaseMessage::rowGoneText();
    m_duplicate = false;
    m_rowGone = true;
    return false;
}

// Its placeholders are filled by bindRow() in the same order, the key and then the code; change
// the two together.
QString View::rowCondition() const
{
    // A row number alone could name another subject's row; the code read with the row must still
    // be there too.
    return m_codeColumn >= 0 ? QString(QStringLiteral(" WHERE ") + m_key + QStringLiteral(" = ? AND ") +
                                       quoted(m_columns.at(m_codeColumn)) + m_store->sameAs())
                             : QStringLiteral(" WHERE ") + m_key + QStringLiteral(" = ?");
}

// Binds by position, so in an UPDATE the SET values have to be bound before this is called. The
// code is the one last read or saved, not the one in m_values: if 12 was edited to 15, the row
// must still be looked for under 12.
void View::bindRow(QSqlQuery& query) const
{
    query.addBindValue(m_current);
    if (m_codeColumn >= 0)
        query.addBindValue(m_loadedCode);
}

// An SQL error comes first, then a refused text, which is passed on as it stands; other messages
// are wrapped by describe().
QString View::errorMessage() const
{
    if (m_sqlError.isValid())
        return DatabaseMessage::describe(m_sqlError);
    if (m_refusedText)
        return m_lastError;
    return DatabaseMessage::describe(DatabaseMessage::Reason::Other, m_lastError);
}

// Compares the marked columns with the row as it is in the table now, or with nulls for a new row.
// Null and the empty text count as different, while the number 12 and the typed "12" do not.
QList<View::Change> View::pendingChanges()
{
    QList<Change> changes;
    if (!hasCurrent())
        return changes;
    readValuesIfUnread();
    const QVector<QVariant> stored = m_pendingNew ? QVector<QVariant>(m_columns.size()) : readRow(m_current);
    for (int column = 0; column < m_columns.size(); ++column) {
        if (!m_dirty.at(column))
            continue;
        const QVariant& before = stored.at(column);
        const QVariant& after = m_values.at(column);
        // A value read back and the same value typed compare as text.
        if (before.isNull() == after.isNull() && before.toString() == after.toString())
            continue;
        changes.append({m_columns.at(column), before, after});
    }
    return changes;
}

namespace {

// names must be quoted already. Two names give two placeholders, to be bound in the same order; no
// names need DEFAULT VALUES, as an empty column list is not accepted by every store.
QString insertStatement(const QString& table, const QStringList& names)
{
    return names.isEmpty()
               ? QString(QStringLiteral("INSERT INTO ") + table + QStringLiteral(" DEFAULT VALUES"))
               : QString(QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") +
                         names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                         QStringList(names.size(), QStringLiteral("?")).join(QStringLiteral(", ")) + u')');
}

} // namespace

// Clears the errors of the last write, checks the marked texts, adds the folded keys and then
// collects names and values in step. Both lists are appended to, so pass them empty. Nothing
// marked is a success with empty lists.
bool View::prepareWrite(QStringList* names, QVariantList* values)
{
    m_duplicate = false;
    m_rowGone = false;
    m_refusedText = false;
    m_sqlError = QSqlError();
    m_lastError.clear();
    if (!hasCurrent()) {
        m_lastError = QStringLiteral("no current row");
        m_rowGone = false;
        return false;
    }
    readValuesIfUnread();
    // One store would keep a NUL or half a character and the other refuse or change it in its own
    // way: neither gets one.
    for (int i = 0; i < m_columns.size(); ++i) {
        const QVariant& value = m_values.at(i);
        const QString refusal = m_dirty.at(i) && value.typeId() == QMetaType::QString
                                    ? TypedText::storeRefusal(value.toString())
                                    : QString();
        if (!refusal.isEmpty()) {
            m_refusedText = true;
            m_lastError = refusal;
            m_rowGone = false;
            return false;
        }
    }
    // A searched field carries its folded key along.
    for (int i = 0; i < m_columns.size(); ++i) {
        // The key is worked out from the field again each time, so it replaces anything set in the
        // key column directly. A field set to NULL gets a NULL key.
        const int key = m_dirty.at(i) ? columnIndex(SearchKey::keyColumn(m_table, m_columns.at(i))) : -1;
        if (key >= 0) {
            const QVariant& value = m_values.at(i);
            m_values[key] = value.isNull() ? QVariant() : QVariant(SearchKey::fold(value.toString()));
            m_dirty[key] = true;
        }
    }
    // Has to follow the loop above, which marks further columns; collected earlier, a field would
    // be written without its new key.
    for (int i = 0; i < m_columns.size(); ++i) {
        if (m_dirty.at(i)) {
            names->append(quoted(m_columns.at(i)));
            values->append(m_values.at(i));
        }
    }
    return true;
}

// Hands out the INSERT without running it. The row stays new and its marks stay set, so the view
// does not count it as saved.
bool View::pendingInsert(QString* sql, QVariantList* values)
{
    QStringList names;
    values->clear();
    if (!m_pendingNew) {
        m_lastError = QStringLiteral("no new row");
        return false;
    }
    if (!prepareWrite(&names, values))
        return false;
    *sql = insertStatement(m_sqlTable, names);
    return true;
}

// Inserts a new row, updates the marked columns of an existing one, or succeeds without a
// statement when nothing is marked. A failure returns before the marks are cleared, so the edits
// remain and save() can be called again.
bool View::save()
{
    QStringList names;
    QVariantList values;
    if (!prepareWrite(&names, &values))
        return false;
    const QString& table = m_throughTable.isEmpty() ? m_sqlTable : m_throughTable;
    if (m_pendingNew) {
        const QString sql = insertStatement(table, names);
        // Statements are kept with the view: on the server, one let go of inside a failed
        // transaction could not be freed there.
        const QString statement = m_store->insertTellingKey(sql);
        QSqlQuery& query = writeStatement(statement);
        for (const QVariant& value : values)
            query.addBindValue(value);
        if (!query.exec())
            return fail(query);
        // Asked for before finish(), while the query still has its result.
        const qint64 rowid = m_store->insertedKey(query);
        query.finish();
        m_pendingNew = false;
        m_loadedCode = m_codeColumn >= 0 ? m_values.at(m_codeColumn) : QVariant();
        // A listed view takes the row at its end, even if a narrowing would not have found it. An
        // unlisted one notes it in m_added, and m_limit stays as it was at opening.
        if (m_materialised) {
            m_rowids.append(rowid);
            setPosition(int(m_rowids.size()) - 1);
        } else {
            m_added.append(rowid);
            m_current = rowid;
            m_onRow = true;
        }
        emit rowsChanged();
    } else if (!names.isEmpty()) {
        // join() puts " = ?, " between the names and the last " = ?" closes the list: A and B
        // become "A = ?, B = ?".
        const QString sql = QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") +
                            names.join(QStringLiteral(" = ?, ")) + QStringLiteral(" = ?") + rowCondition();
        QSqlQuery& query = writeStatement(sql);
        for (const QVariant& value : values)
            query.addBindValue(value);
        bindRow(query);
        if (!query.exec())
            return fail(query);
        if (query.numRowsAffected() != 1)
            return failRowGone();
        // The next write looks for the row under its code, so a changed code has to be taken over
        // here or that write would find no row.
        if (m_codeColumn >= 0)
            m_loadedCode = m_values.at(m_codeColumn);
    }
    m_dirty.fill(false);
    m_lastError.clear();
    return true;
}

// Values not read yet are fetched first, since restore() marks them as read and would otherwise
// bring back blanks.
View::State View::state() const
{
    readValuesIfUnread();
    return {m_rowids, m_materialised, m_limit,  m_added, m_position,  m_current,
            m_onRow,  m_pendingNew,   m_values, m_dirty, m_loadedCode};
}

// Puts back the view's memory alone: no statement runs, the table is not touched, and the last
// error stays as it is. All fields are set before the signals, so slots see one consistent state.
void View::restore(const State& state)
{
    m_rowids = state.rowids;
    m_materialised = state.materialised;
    m_limit = state.limit;
    m_added = state.added;
    m_position = state.position;
    m_current = state.current;
    m_onRow = state.onRow;
    m_pendingNew = state.pendingNew;
    m_values = state.values;
    m_dirty = state.dirty;
    m_loadedCode = state.loadedCode;
    m_valuesUnread = false;
    emit rowsChanged();
    emit currentChanged();
}

// A new row is just dropped, and the view goes back to the row it stood on. An existing row is
// deleted by key and code, and the list changes only after the store has confirmed one row.
bool View::remove()
{
    if (m_pendingNew) {
        m_pendingNew = false;
        loadCurrent();
        return true;
    }
    if (!m_onRow) {
        m_lastError = QStringLiteral("no current row");
        m_rowGone = false;
        return false;
    }
    // Lists the rows while this one still exists, so that its place is found; the values are read
    // for the code that bindRow() needs.
    materialise();
    readValuesIfUnread();
    m_duplicate = false;
    m_rowGone = false;
    m_refusedText = false;
    m_sqlError = QSqlError();
    m_lastError.clear();
    const QString sql = QStringLiteral("DELETE FROM ") + m_sqlTable + rowCondition();
    QSqlQuery& query = cached(sql, sql);
    bindRow(query);
    if (!query.exec())
        return fail(query);
    if (query.numRowsAffected() != 1)
        return failRowGone();
    if (m_position >= 0 && m_position < m_rowids.size() && m_rowids.at(m_position) == m_current)
        m_rowids.removeAt(m_position);
    emit rowsChanged();
    // The following row moves into the freed place. Deleting place 1 of three stays at 1; deleting
    // place 2 goes to min(2, 1) = 1; deleting the sole row gives -1.
    moveTo(std::min(m_position, int(m_rowids.size()) - 1));
    return true;
}

// Looks for the cause in the order things happen: the transaction did not begin, then the first
// view in the given order with an error, then the transaction's own error, such as a failed
// commit.
QString failureOf(const Transaction& transaction, std::initializer_list<const View*> views)
{
    if (!transaction.begun())
        return DatabaseMessage::describe(transaction.lastError());
    for (const View* view : views) {
        if (!view->lastError().isEmpty())
            return view->errorMessage();
    }
    return DatabaseMessage::describe(transaction.lastError());
}

} // namespace Zavo
