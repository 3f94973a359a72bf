#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QStringList>
#include <QVector>

namespace Zavo {

class View;

// The grid's rows: Code, FName, LName and Group of the rows a view of IDE holds. The first page is
// read at once; the store counts the rows just after (the grid is painted first), and from then on
// the scroll bar spans the whole list, whose rows are read a page at a time where the grid shows
// them, found by their place. So a long list opens at once, its end is one drag away, and only
// the rows seen are ever read.
class SubjectGridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit SubjectGridModel(View* view, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    static int columnWidthTwips(int column);
    // How many rows one fetch adds.
    static constexpr int pageSize = 256;

private:
    void reset();
    // The whole list's length, from the store; the rows not read yet stand in it without a key.
    void countRows(int generation);
    // Reads the page of rows that holds the row at that place.
    void readPageAround(int row) const;
    // Drops the rows past the list's length as the store now counts it.
    void trimToCount();

    View* m_view;
    QVector<int> m_fieldIndex;
    QStringList m_fields; // the fields the grid shows, the only ones read for a narrowed list
    // The keys of the rows in the view's order; -1 where a row has not been read yet.
    mutable QVector<qint64> m_keys;
    bool m_atEnd = false; // m_keys spans the whole list: no row is left to fetch
    int m_generation = 0; // a reset makes a count asked for before it stale
    // The values of rows fetched or shown lately; a row let go of is read again by its key.
    mutable QHash<int, QVector<QVariant>> m_cache;
};

} // namespace Zavo
