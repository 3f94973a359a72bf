#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QVector>

namespace Zavo {

class View;

// The grid's rows: Code, FName, LName and Group of the rows a view of IDE holds. Rows are read
// when the grid shows them, so a long list opens at once.
class SubjectGridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit SubjectGridModel(View* view, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    static int columnWidthTwips(int column);

private:
    View* m_view;
    QVector<int> m_fieldIndex;
    mutable QHash<int, QVector<QVariant>> m_cache;
};

} // namespace Zavo
