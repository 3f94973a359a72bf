/*
 * Answers screen readers for a marked table view with one table interface whose children are the
 * cells of the rows in view. exposeVisibleCellsOnly marks the view and installs gridFactory, which
 * builds a GridTable when Qt asks for the view's interface. The table makes GridCell objects on
 * demand in cellAt, registers them with Qt and remembers their ids in m_cells, while visibleRows
 * turns the scroll position into the row range that child numbers count from. Cells read text,
 * place and state from the view and model at the time of the call.
 */
#include "GridAccessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QScrollBar>
#include <QTableView>

namespace {

const char* const boundedProperty = "zavoVisibleCellsOnly";

class GridTable;

// One cell as a screen reader sees it. No QObject stands behind it, so Qt cannot find it by
// object; GridTable registers it by hand and deletes it by id.
class GridCell : public QAccessibleInterface, public QAccessibleTableCellInterface
{
public:
    GridCell(QTableView* view, const QModelIndex& index)
        : m_view(view),
          m_index(index)
    {
    }

    // False once the view is destroyed, the cell's row or column is removed or the model is reset,
    // since both members then clear themselves. text, rect, state and isSelected test it before
    // touching the view.
    bool isValid() const override { return m_view && m_index.isValid(); }
    QObject* object() const override { return nullptr; }
    // Asks Qt for the view's interface each time, so a cell holds no pointer to its table.
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_view); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessible::Role role() const override { return QAccessible::Cell; }

    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        if (t == QAccessible::Name || t == QAccessible::Value)
            return m_index.data(Qt::DisplayRole).toString();
        if (t == QAccessible::Description)
            return m_index.data(Qt::AccessibleDescriptionRole).toString();
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect local = m_view->visualRect(m_index);
        if (local.isEmpty())
            return {};
        // visualRect is in viewport coordinates, so the viewport does the mapping; the view's own
        // origin differs by its headers and frame.
        return QRect(m_view->viewport()->mapToGlobal(local.topLeft()), local.size());
    }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.selectable = true;
        s.focusable = true;
        s.selected = isSelected();
        s.focused = m_view->hasFocus() && m_view->currentIndex() == QModelIndex(m_index);
        const QRect local = m_view->visualRect(m_index);
        // A cell scrolled away still has a rectangle, only outside the viewport, so an empty
        // rectangle alone does not tell that it is out of sight.
        s.invisible = local.isEmpty() || !m_view->viewport()->rect().intersects(local);
        s.readOnly = !(m_index.flags() & Qt::ItemIsEditable);
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType t) override
    {
        // The cast to the exact base matters: the two bases lie at different addresses, and a void
        // pointer keeps no type by which to correct that.
        if (t == QAccessible::TableCellInterface)
            return static_cast<QAccessibleTableCellInterface*>(this);
        return nullptr;
    }

    bool isSelected() const override
    {
        return isValid() && m_view->selectionModel() && m_view->selectionModel()->isSelected(m_index);
    }
    QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return m_index.column(); }
    int rowIndex() const override { return m_index.row(); }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

    QModelIndex index() const { return m_index; }

private:
    QPointer<QTableView> m_view;
    // Follows its row when others are inserted or removed above it, so rowIndex can come to differ
    // from the row the cell is filed under in m_cells.
    QPersistentModelIndex m_index;
};

class GridTable : public QAccessibleWidget, public QAccessibleTableInterface
{
public:
    explicit GridTable(QTableView* view)
        : QAccessibleWidget(view, QAccessible::Table)
    {
    }

    ~GridTable() override
    {
        // The table holds ids only; deleting by id frees the cell together with Qt's registration
        // of it.
        for (QAccessible::Id id : std::as_const(m_cells))
            QAccessible::deleteAccessibleInterface(id);
    }

    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    // Children are the cells in view, row by row.
    int childCount() const override
    {
        const auto [first, last] = visibleRows();
        // Rows 10 to 19 in view of a four-column grid give 10 * 4 = 40 children, while rowCount
        // still reports the whole model.
        return first < 0 ? 0 : (last - first + 1) * columnCount();
    }

    QAccessibleInterface* child(int index) const override
    {
        const auto [first, last] = visibleRows();
        const int columns = columnCount();
        if (first < 0 || columns == 0 || index < 0 || index >= (last - first + 1) * columns)
            return nullptr;
        // Numbers start at the first row in view: with row 10 first and four columns, child 6 is
        // row 10 + 6 / 4 = 11, column 6 % 4 = 2. After scrolling the same number means another
        // cell.
        return cellAt(first + index / columns, index % columns);
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!child || child->role() != QAccessible::Cell)
            return -1;
        auto* cell = const_cast<QAccessibleInterface*>(child)->tableCellInterface();
        if (!cell)
            return -1;
        const auto [first, last] = visibleRows();
        // A cell can outlive its time in view; it then has no child number, though its interface
        // still works.
        if (first < 0 || cell->rowIndex() < first || cell->rowIndex() > last)
            return -1;
        return (cell->rowIndex() - first) * columnCount() + cell->columnIndex();
    }

    QAccessibleInterface* childAt(int x, int y) const override
    {
        // The reader gives screen coordinates and indexAt expects viewport ones. A point beyond
        // the last row or column yields an invalid index, hence no child.
        const QPoint local = view()->viewport()->mapFromGlobal(QPoint(x, y));
        const QModelIndex index = view()->indexAt(local);
        return index.isValid() ? cellAt(index.row(), index.column()) : nullptr;
    }

    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }

    // Returns the kept interface for a cell or makes one, so that asking again normally yields the
    // same object and id. The row may lie outside the view, as selectedCells needs; a position
    // outside the model gives null.
    QAccessibleInterface* cellAt(int row, int column) const override
    {
        QAbstractItemModel* model = view()->model();
        if (!model || row < 0 || column < 0 || row >= model->rowCount() || column >= model->columnCount())
            return nullptr;
        const QModelIndex index = model->index(row, column);
        // Row in the upper 32 bits, column in the lower: row 2, column 3 becomes 2 * 4294967296 +
        // 3 = 8589934595, and a right shift by 32 gives the row back.
        const quint64 key = (quint64(quint32(row)) << 32) | quint32(column);
        if (auto found = m_cells.constFind(key); found != m_cells.cend()) {
            auto* cached = static_cast<GridCell*>(QAccessible::accessibleInterface(found.value()));
            // If a row is inserted above row 5, the cell filed under 5 now points at row 6; the
            // mismatch gets it deleted and replaced instead of returned for the wrong row.
            if (cached && cached->isValid() && cached->index() == index)
                return cached;
            QAccessible::deleteAccessibleInterface(found.value());
            m_cells.erase(found);
        }
        // Runs before the new cell is filed, so this call cannot delete the cell it is about to
        // return.
        dropCellsOutOfView();
        auto* cell = new GridCell(view(), index);
        m_cells.insert(key, QAccessible::registerAccessibleInterface(cell));
        return cell;
    }

    int selectedCellCount() const override { return int(selected().size()); }
    QList<QAccessibleInterface*> selectedCells() const override
    {
        QList<QAccessibleInterface*> cells;
        for (const QModelIndex& index : selected())
            if (QAccessibleInterface* cell = cellAt(index.row(), index.column()))
                cells.append(cell);
        return cells;
    }
    QString columnDescription(int column) const override
    {
        return view()->model() ? view()->model()->headerData(column, Qt::Horizontal).toString() : QString();
    }
    QString rowDescription(int row) const override
    {
        return view()->model() ? view()->model()->headerData(row, Qt::Vertical).toString() : QString();
    }
    int selectedColumnCount() const override { return int(selectedColumns().size()); }
    int selectedRowCount() const override { return int(selectedRows().size()); }
    int columnCount() const override { return view()->model() ? view()->model()->columnCount() : 0; }
    int rowCount() const override { return view()->model() ? view()->model()->rowCount() : 0; }
    QList<int> selectedColumns() const override
    {
        QList<int> columns;
        // Counts only columns selected over their full height; a few selected cells in a column do
        // not list it. selectedRows works the same way across.
        if (QItemSelectionModel* s = view()->selectionModel())
            for (const QModelIndex& index : s->selectedColumns())
                columns.append(index.column());
        return columns;
    }
    QList<int> selectedRows() const override
    {
        QList<int> rows;
        if (QItemSelectionModel* s = view()->selectionModel())
            for (const QModelIndex& index : s->selectedRows())
                rows.append(index.row());
        return rows;
    }
    bool isColumnSelected(int column) const override
    {
        QItemSelectionModel* s = view()->selectionModel();
        return s && s->isColumnSelected(column, QModelIndex());
    }
    bool isRowSelected(int row) const override
    {
        QItemSelectionModel* s = view()->selectionModel();
        return s && s->isRowSelected(row, QModelIndex());
    }
    bool selectRow(int row) override
    {
        if (row < 0 || row >= rowCount())
            return false;
        view()->selectRow(row);
        return true;
    }
    bool selectColumn(int column) override
    {
        // A grid that selects by rows cannot select a lone column, so the caller is told false.
        if (column < 0 || column >= columnCount() ||
            view()->selectionBehavior() == QAbstractItemView::SelectRows)
            return false;
        view()->selectColumn(column);
        return true;
    }
    bool unselectRow(int row) override
    {
        QItemSelectionModel* s = view()->selectionModel();
        if (!s || row < 0 || row >= rowCount())
            return false;
        // One index is enough, as the Rows flag widens the change to the whole row.
        s->select(view()->model()->index(row, 0), QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
        return true;
    }
    bool unselectColumn(int column) override
    {
        QItemSelectionModel* s = view()->selectionModel();
        if (!s || column < 0 || column >= columnCount())
            return false;
        s->select(view()->model()->index(0, column),
                  QItemSelectionModel::Deselect | QItemSelectionModel::Columns);
        return true;
    }
    void modelChange(QAccessibleTableModelChangeEvent*) override {}

private:
    QTableView* view() const { return static_cast<QTableView*>(widget()); }

    QModelIndexList selected() const
    {
        QItemSelectionModel* s = view()->selectionModel();
        return s ? s->selectedIndexes() : QModelIndexList();
    }

    // First and last row in view, or -1 when none is.
    std::pair<int, int> visibleRows() const
    {
        QAbstractItemModel* model = view()->model();
        const int rows = model ? model->rowCount() : 0;
        if (rows == 0)
            return {-1, -1};
        QHeaderView* header = view()->verticalHeader();
        const int height = view()->viewport()->height();
        // Position 0 is the top of the visible part, not of the list, so the result follows
        // scrolling.
        int first = header->logicalIndexAt(0);
        if (first < 0)
            first = 0;
        int last = header->logicalIndexAt(height - 1);
        // No section lies at the bottom edge when the rows end above it, as with three rows in a
        // tall grid; the range then runs to the model's last row.
        if (last < 0)
            last = rows - 1;
        return {std::min(first, last), std::max(first, last)};
    }

    // Cells scrolled away are let go so that paging through a long list keeps few alive.
    void dropCellsOutOfView() const
    {
        // Nothing is scanned until the table is well over what one screen needs: with 40 children
        // the limit is 4 * 40 + 64 = 224 cells.
        if (m_cells.size() < 4 * std::max(1, childCount()) + 64)
            return;
        const auto [first, last] = visibleRows();
        for (auto it = m_cells.begin(); it != m_cells.end();) {
            const int row = int(it.key() >> 32);
            // With no rows in view both bounds are -1, so each kept cell counts as out of view and
            // goes.
            if (row < first || row > last) {
                QAccessible::deleteAccessibleInterface(it.value());
                it = m_cells.erase(it);
            } else {
                ++it;
            }
        }
    }

    // Ids of the registered cells by packed row and column. Mutable because const queries create
    // and drop cells.
    mutable QHash<quint64, QAccessible::Id> m_cells;
};

QAccessibleInterface* gridFactory(const QString&, QObject* object)
{
    auto* view = qobject_cast<QTableView*>(object);
    // Null leaves the object to Qt's other factories and its default, so unmarked tables keep
    // their usual interface.
    if (view && view->property(boundedProperty).toBool())
        return new GridTable(view);
    return nullptr;
}

} // namespace

namespace Zavo {

void exposeVisibleCellsOnly(QTableView* grid)
{
    // A static initialiser runs once, so the factory is installed on the first call however many
    // grids are marked.
    static const bool installed = [] {
        QAccessible::installFactory(&gridFactory);
        return true;
    }();
    Q_UNUSED(installed);
    grid->setProperty(boundedProperty, true);
}

} // namespace Zavo
