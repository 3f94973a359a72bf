#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QStringList>
#include <QVector>

namespace Zavo {

class View;

// The grid's rows: Code, FName, LName and Group of the rows a view of IDE holds. The rows are
// fetched a page at a time as the grid scrolls towards the end of what it has, so a long list
// opens at once and only the rows seen are ever read.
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

    View* m_view;
    QVector<int> m_fieldIndex;
    QStringList m_fields; // the fields the grid shows, the only ones read for a narrowed list
    QVector<qint64> m_keys; // the keys of the rows fetched so far, in the view's order
    bool m_atEnd = false;   // the view has no row after the last fetched
    // The values of rows fetched or shown lately; a row let go of is read again by its key.
    mutable QHash<int, QVector<QVariant>> m_cache;
};

} // namespace Zavo
