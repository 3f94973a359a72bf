/*
 * Feeds a grid with a view's rows, holding a key for each row and a bounded cache of values. A
 * reset reads the first page at once and then, from the event loop, counts the rows, so that the
 * grid gets its full length with keys of -1 standing for rows not yet read. Asking for the data of
 * such a row reads the page around it, and a row whose key is known but whose values were dropped
 * is read again by key. Row numbers index both the key list and the cache, so the two must be
 * cleared and cut together.
 */
#include "SubjectGridModel.h"

#include "View.h"

#include <QTimer>

#include <algorithm>

namespace Zavo {

namespace {

struct Column
{
    const char* field;
    QString caption;
    int width;
};

// The index is not checked here, so callers keep it within 0 to kColumns - 1. The table is static,
// which keeps the returned reference valid.
const Column& column(int index)
{
    static const Column columns[] = {
        {"Code", QStringLiteral("کد"), 915},
        {"FName", QStringLiteral("نام"), 1515},
        {"LName", QStringLiteral("نام خانوادگي"), 1920},
        {"Group", QStringLiteral("گروه"), 1515},
    };
    return columns[index];
}

// Must equal the number of entries in the table above, as loops and range checks rely on it.
constexpr int kColumns = 4;
constexpr int kCachedRows = 4096;

} // namespace

SubjectGridModel::SubjectGridModel(View* view, QObject* parent)
    : QAbstractTableModel(parent),
      m_view(view)
{
    for (int i = 0; i < kColumns; ++i) {
        // Stays -1 when the view has no such field, and data() then shows the column blank.
        int found = -1;
        for (int f = 0; f < view->fieldNames().size(); ++f) {
            if (view->fieldNames().at(f).compare(QLatin1String(column(i).field), Qt::CaseInsensitive) == 0)
                found = f;
        }
        m_fieldIndex.append(found);
        m_fields.append(QString::fromLatin1(column(i).field));
    }
    connect(view, &View::rowsChanged, this, &SubjectGridModel::reset);
    reset();
}

void SubjectGridModel::reset()
{
    beginResetModel();
    m_keys.clear();
    m_cache.clear();
    m_atEnd = false;
    // A count still queued from before this reset carries the older number and does nothing when
    // it runs.
    const int generation = ++m_generation;
    endResetModel();
    // The first page at once: the grid shows its rows without waiting to be scrolled.
    fetchMore({});
    if (!m_atEnd)
        QTimer::singleShot(0, this, [this, generation] { countRows(generation); });
}

void SubjectGridModel::countRows(int generation)
{
    // Scrolled to its end meanwhile, the list is known whole.
    if (generation != m_generation || m_atEnd)
        return;
    const int total = m_view->rowCount();
    if (total <= m_keys.size()) {
        m_atEnd = true;
        return;
    }
    // With 100 rows read and 250 counted, rows 100 to 249 are added with key -1.
    beginInsertRows({}, int(m_keys.size()), total - 1);
    m_keys.resize(total, -1);
    // Set before the insertion is announced, so that fetchMore() cannot go on from a last key of
    // -1.
    m_atEnd = true;
    endInsertRows();
}

// Runs inside data(), so it only fills in keys and values and leaves the row count alone. Were
// pageSize 100 and the list 250 long, row 230 would give first 200 and wanted 50.
void SubjectGridModel::readPageAround(int row) const
{
    const int first = row - row % pageSize;
    const int wanted = std::min(pageSize, int(m_keys.size()) - first);
    // A page that follows one read already goes on from its last row, as the list is scrolled;
    // one the grid jumped to is found by its place.
    View::Rows rows = first > 0 && m_keys.at(first - 1) >= 0
                          ? m_view->rowsAfter(m_keys.at(first - 1), wanted)
                          : m_view->rowsFrom(first, wanted, int(m_keys.size()));
    // Emptied before the page goes in, so the row being asked for is not lost.
    if (m_cache.size() >= kCachedRows)
        m_cache.clear();
    for (int i = 0; i < rows.keys.size() && i < wanted; ++i) {
        m_keys[first + i] = rows.keys.at(i);
        if (i < rows.values.size())
            m_cache.insert(first + i, std::move(rows.values[i]));
    }
    // Rows deleted since the count (by another workstation): the list is counted again, after
    // this paint.
    if (rows.keys.size() < wanted && first + wanted == m_keys.size()) {
        const int generation = m_generation;
        QTimer::singleShot(0, this, [this, generation] {
            auto* self = const_cast<SubjectGridModel*>(this);
            if (generation == m_generation)
                self->trimToCount();
        });
    }
}

// Only shortens the list: if 250 rows were held and 247 remain, rows 247 to 249 go, along with
// their cached values.
void SubjectGridModel::trimToCount()
{
    const int total = m_view->rowCount();
    if (total >= m_keys.size())
        return;
    beginRemoveRows({}, total, int(m_keys.size()) - 1);
    m_keys.resize(total);
    for (auto it = m_cache.begin(); it != m_cache.end();)
        it = it.key() >= total ? m_cache.erase(it) : std::next(it);
    endRemoveRows();
}

bool SubjectGridModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && !m_atEnd;
}

void SubjectGridModel::fetchMore(const QModelIndex& parent)
{
    if (parent.isValid() || m_atEnd)
        return;
    View::Rows rows = m_view->rowsAfter(m_keys.isEmpty() ? -1 : m_keys.last(), pageSize);
    // A full last page leaves this false, and the next read, coming back empty, ends the list.
    m_atEnd = rows.keys.size() < pageSize;
    if (rows.keys.isEmpty())
        return;
    const int first = int(m_keys.size());
    beginInsertRows({}, first, first + int(rows.keys.size()) - 1);
    if (m_cache.size() >= kCachedRows)
        m_cache.clear();
    for (int i = 0; i < rows.values.size(); ++i)
        m_cache.insert(first + i, std::move(rows.values[i]));
    m_keys += rows.keys;
    endInsertRows();
}

int SubjectGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_keys.size());
}

int SubjectGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumns;
}

QVariant SubjectGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_keys.size() ||
        (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    if (m_keys.at(index.row()) < 0) {
        readPageAround(index.row());
        // Fewer rows than counted: some were deleted since (by another workstation).
        if (m_keys.at(index.row()) < 0)
            return {};
    }
    auto it = m_cache.find(index.row());
    if (it == m_cache.end()) {
        if (m_cache.size() >= kCachedRows)
            m_cache.clear();
        // The rows around it are read with it, in one statement: the grid shows them next.
        const int first = index.row() - index.row() % View::keysPerRead;
        const int last = std::min(int(m_keys.size()), first + View::keysPerRead);
        QVector<qint64> keys;
        for (int row = first; row < last; ++row) {
            if (!m_cache.contains(row) && m_keys.at(row) >= 0)
                keys.append(m_keys.at(row));
        }
        QVector<QVector<QVariant>> rows = m_view->rowsWithKeys(keys, m_fields);
        for (int row = first, read = 0; row < last; ++row) {
            if (!m_cache.contains(row) && m_keys.at(row) >= 0)
                m_cache.insert(row, std::move(rows[read++]));
        }
        it = m_cache.find(index.row());
    }
    const int field = m_fieldIndex.value(index.column(), -1);
    return field < 0 ? QVariant() : it->value(field);
}

QVariant SubjectGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal && section >= 0 && section < kColumns)
        return column(section).caption;
    return orientation == Qt::Vertical ? QVariant(section + 1) : QVariant();
}

int SubjectGridModel::columnWidthTwips(int index)
{
    return index >= 0 && index < kColumns ? column(index).width : 0;
}

} // namespace Zavo
