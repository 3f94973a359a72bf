#pragma once

#include "AuditQuery.h"

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>

namespace Zavo {

// The audit window's rows: the entries a filter lets through, newest first, read a page at a time
// as the grid scrolls towards the end of what it has, so a long trail opens at once.
class AuditModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit AuditModel(QObject* parent = nullptr);

    // Starts over with the filter; false with *why when the first page could not be read.
    bool setFilter(const AuditQuery::Filter& filter, QString* why = nullptr);
    const AuditQuery::Filter& filter() const { return m_filter; }

    // The entry the chain check found broken: its row is marked when it is in the list.
    void setBroken(qint64 seq);
    qint64 broken() const { return m_broken; }
    // The row of the entry, fetching pages until it is read; -1 when the filter leaves it out.
    int rowOf(qint64 seq);

    const AuditQuery::Entry& entryAt(int row) const { return m_entries.at(row); }
    const QStringList& cellsAt(int row) const { return m_cells.at(row); }
    // The last read failure, in Persian; empty while the reads went well.
    const QString& failure() const { return m_failure; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    static constexpr int pageSize = 200;

private:
    bool readPage();

    AuditQuery::Filter m_filter;
    QList<AuditQuery::Entry> m_entries;
    QList<QStringList> m_cells;
    bool m_atEnd = true;
    qint64 m_broken = 0;
    QString m_failure;
};

} // namespace Zavo
