#include "GridAccessible.h"

#include <QAbstractTableModel>
#include <QAccessible>
#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

#include <memory>

using namespace Zavo;

namespace {

// A long list that costs nothing to hold: each cell's text names its place.
class LongModel : public QAbstractTableModel
{
public:
    explicit LongModel(int rows)
        : m_rows(rows)
    {
    }
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_rows; }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 3; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        return QStringLiteral("%1:%2").arg(index.row()).arg(index.column());
    }
    void resize(int rows)
    {
        beginResetModel();
        m_rows = rows;
        endResetModel();
    }

private:
    int m_rows;
};

} // namespace

class TestGridAccessible : public QObject
{
    Q_OBJECT
    std::unique_ptr<QTableView> m_view;
    std::unique_ptr<LongModel> m_model;

    QAccessibleInterface* grid() { return QAccessible::queryAccessibleInterface(m_view.get()); }

    // The rows whose cells the grid offers as children, checked cell by cell against the model.
    QList<int> childRows()
    {
        QAccessibleInterface* table = grid();
        QList<int> rows;
        for (int i = 0; i < table->childCount(); ++i) {
            QAccessibleInterface* cell = table->child(i);
            if (!cell || !cell->tableCellInterface())
                return {-1};
            const int row = cell->tableCellInterface()->rowIndex();
            const int column = cell->tableCellInterface()->columnIndex();
            if (cell->text(QAccessible::Name) != QStringLiteral("%1:%2").arg(row).arg(column) ||
                table->indexOfChild(cell) != i || cell->parent() != table)
                return {-2};
            if (rows.isEmpty() || rows.last() != row)
                rows.append(row);
        }
        return rows;
    }
    // The rows the view itself paints.
    QList<int> paintedRows()
    {
        QList<int> rows;
        const int height = m_view->viewport()->height();
        for (int row = m_view->rowAt(0);
             row >= 0 && row < m_model->rowCount() && m_view->rowViewportPosition(row) < height; ++row)
            rows.append(row);
        return rows;
    }

private slots:
    void init()
    {
        m_model = std::make_unique<LongModel>(100000);
        m_view = std::make_unique<QTableView>();
        exposeVisibleCellsOnly(m_view.get());
        m_view->setModel(m_model.get());
        m_view->resize(400, 300);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    }
    void cleanup()
    {
        m_view.reset();
        m_model.reset();
    }

    // A reader learns the whole size from the table and walks only the rows on the screen,
    // before and after a scroll, and the cells it walks carry the rows' texts.
    void childrenAreTheCellsInView()
    {
        QAccessibleInterface* table = grid();
        QVERIFY(table && table->tableInterface());
        QCOMPARE(table->role(), QAccessible::Table);
        QCOMPARE(table->tableInterface()->rowCount(), 100000);
        QCOMPARE(table->tableInterface()->columnCount(), 3);
        QCOMPARE(table->childCount(), paintedRows().size() * 3);
        QVERIFY(paintedRows().size() < 30);
        QCOMPARE(childRows(), paintedRows());
        QCOMPARE(childRows().first(), 0);
        QVERIFY(!table->child(0)->state().invisible);

        m_view->scrollTo(m_model->index(73456, 0), QAbstractItemView::PositionAtTop);
        QCOMPARE(childRows(), paintedRows());
        QCOMPARE(childRows().first(), 73456);

        m_view->verticalScrollBar()->setValue(m_view->verticalScrollBar()->maximum());
        QCOMPARE(childRows().last(), 99999);
        QCOMPARE(childRows(), paintedRows());
    }

    // Any cell is reachable by place even when off the screen, and the table's selection is
    // the view's.
    void cellsByPlaceAndSelection()
    {
        QAccessibleTableInterface* table = grid()->tableInterface();
        QAccessibleInterface* far = table->cellAt(99999, 2);
        QVERIFY(far);
        QCOMPARE(far->text(QAccessible::Name), QStringLiteral("99999:2"));
        QVERIFY(far->state().invisible);
        QVERIFY(!table->cellAt(100000, 0));
        QVERIFY(!table->cellAt(0, 3));
        QCOMPARE(table->cellAt(5, 1), table->cellAt(5, 1));

        m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
        QVERIFY(table->selectRow(42));
        QCOMPARE(m_view->selectionModel()->selectedRows().size(), 1);
        QCOMPARE(m_view->selectionModel()->selectedRows().first().row(), 42);
        QCOMPARE(table->selectedRows(), QList<int>{42});
        QVERIFY(table->cellAt(42, 0)->tableCellInterface()->isSelected());
        QVERIFY(table->unselectRow(42));
        QCOMPARE(table->selectedRowCount(), 0);
    }

    // After the list is read again the cells speak for the new rows, not the old ones.
    void cellsFollowTheModel()
    {
        QAccessibleTableInterface* table = grid()->tableInterface();
        QCOMPARE(table->cellAt(2, 0)->text(QAccessible::Name), QStringLiteral("2:0"));
        m_model->resize(2);
        QCOMPARE(table->rowCount(), 2);
        QVERIFY(!table->cellAt(2, 0));
        QCOMPARE(grid()->childCount(), 6);
        QCOMPARE(childRows(), QList<int>({0, 1}));
        m_model->resize(0);
        QCOMPARE(grid()->childCount(), 0);
        QVERIFY(!grid()->child(0));
    }

    // Paging through the whole list keeps few cells alive.
    void scrollingLetsCellsGo()
    {
        QAccessibleInterface* table = grid();
        QAccessibleInterface* first = table->child(0);
        const QAccessible::Id firstId = QAccessible::uniqueId(first);
        for (int row = 0; row < 100000; row += 5000) {
            m_view->scrollTo(m_model->index(row, 0), QAbstractItemView::PositionAtTop);
            QVERIFY(!childRows().isEmpty());
        }
        QVERIFY(!QAccessible::accessibleInterface(firstId));
    }
};

QTEST_MAIN(TestGridAccessible)
#include "tst_gridaccessible.moc"
