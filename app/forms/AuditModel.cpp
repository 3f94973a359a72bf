/*
 * Serves the filtered audit trail to a grid as a table that grows page by page. setFilter drops
 * the rows and reads the first page inside a model reset; later pages are appended by fetchMore,
 * which the view or rowOf calls. Both go on from the seq of the last entry held, so m_entries and
 * m_cells must grow together and keep the reading order. A short page or a failed read stops the
 * fetching until the next setFilter.
 */
#include "AuditModel.h"

#include "AuditQuery.h"

#include <QBrush>
#include <QColor>

namespace Zavo {

AuditModel::AuditModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

bool AuditModel::setFilter(const AuditQuery::Filter& filter, QString* why)
{
    // m_broken is left alone, so the mark stays on its entry under the new filter.
    beginResetModel();
    m_filter = filter;
    m_entries.clear();
    m_cells.clear();
    m_atEnd = false;
    m_failure.clear();
    const bool ok = readPage();
    endResetModel();
    if (!ok && why)
        *why = m_failure;
    return ok;
}

// Sends no row notices, so it may run only inside a reset such as setFilter's; fetchMore reads the
// later pages.
bool AuditModel::readPage()
{
    QList<AuditQuery::Entry> page;
    QString why;
    if (!AuditQuery::page(m_filter, m_entries.isEmpty() ? 0 : m_entries.last().seq, pageSize, &page, &why)) {
        m_failure = why;
        m_atEnd = true;
        return false;
    }
    // With pageSize 200, a page of 130 is the last. A full page leaves the end open, and the next
    // read may come back empty.
    m_atEnd = page.size() < pageSize;
    for (const AuditQuery::Entry& entry : std::as_const(page)) {
        m_entries.append(entry);
        m_cells.append(AuditQuery::cells(entry));
    }
    return true;
}

void AuditModel::setBroken(qint64 seq)
{
    m_broken = seq;
    if (!m_entries.isEmpty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

int AuditModel::rowOf(qint64 seq)
{
    for (;;) {
        // Newest first: the entry is on the rows read when the last of them is as old or older.
        if (!m_entries.isEmpty() && m_entries.last().seq <= seq) {
            for (int row = 0; row < m_entries.size(); ++row) {
                if (m_entries.at(row).seq == seq)
                    return row;
            }
            return -1;
        }
        // A failed read ends the search here too, since fetchMore then sets m_atEnd.
        if (!canFetchMore({}))
            return -1;
        // Each call adds rows or sets m_atEnd, so the loop cannot run forever.
        fetchMore({});
    }
}

int AuditModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

int AuditModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : AuditQuery::ColumnCount;
}

QVariant AuditModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_cells.size())
        return {};
    // 0 stands for no broken entry.
    const bool broken = m_broken > 0 && m_entries.at(index.row()).seq == m_broken;
    switch (role) {
    case Qt::DisplayRole: {
        const QString& text = m_cells.at(index.row()).at(index.column());
        // The grid shows the first line of long details; the pane below shows them all.
        if (index.column() == AuditQuery::Details && text.contains(u'\n'))
            return QString(text.section(u'\n', 0, 0) + QStringLiteral(" …"));
        return text;
    }
    case Qt::ToolTipRole:
        return index.column() == AuditQuery::Details ? m_cells.at(index.row()).at(index.column())
                                                     : QVariant();
    case Qt::AccessibleDescriptionRole:
        return broken ? QStringLiteral("رویداد گسسته زنجیره") : QVariant();
    // The broken entry in white on dark red: legible under every theme, which colours only the
    // grid's plain rows.
    case Qt::BackgroundRole:
        return broken ? QBrush(QColor(0x9B, 0x1C, 0x1C)) : QVariant();
    case Qt::ForegroundRole:
        return broken ? QBrush(Qt::white) : QVariant();
    case Qt::TextAlignmentRole:
        return index.column() == AuditQuery::Details
                   ? QVariant(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter)
                   : QVariant(Qt::AlignCenter);
    default:
        return {};
    }
}

QVariant AuditModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return AuditQuery::headings().value(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool AuditModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && !m_atEnd;
}

void AuditModel::fetchMore(const QModelIndex& parent)
{
    if (parent.isValid() || m_atEnd)
        return;
    // Taken before the append, as the number of the first new row.
    const int first = int(m_entries.size());
    QList<AuditQuery::Entry> page;
    QString why;
    if (!AuditQuery::page(m_filter, m_entries.isEmpty() ? 0 : m_entries.last().seq, pageSize, &page, &why)) {
        m_failure = why;
        m_atEnd = true;
        return;
    }
    m_atEnd = page.size() < pageSize;
    if (page.isEmpty())
        return;
    // The last row is inclusive: 200 rows held and 50 read announce rows 200 to 249. An empty page
    // has to return earlier, or the range would end before it starts.
    beginInsertRows({}, first, first + int(page.size()) - 1);
    for (const AuditQuery::Entry& entry : std::as_const(page)) {
        m_entries.append(entry);
        m_cells.append(AuditQuery::cells(entry));
    }
    endInsertRows();
}

} // namespace Zavo
