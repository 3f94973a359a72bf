/*
 * Fits a grid's columns into its visible width. A filter owned by the grid sets the widths once
 * when it is made and again whenever the viewport is resized; without a model no width is set.
 */
#include "GridColumns.h"

#include "SubjectGridModel.h"
#include "Twips.h"

#include <QEvent>
#include <QHeaderView>
#include <QTableView>

namespace Zavo {

namespace {

class ColumnFitter : public QObject
{
public:
    explicit ColumnFitter(QTableView* grid) : QObject(grid), m_grid(grid)
    {
        // The style's minimum (the caption's width) would keep the narrowest column from shrinking.
        m_grid->horizontalHeader()->setMinimumSectionSize(twips(300));
        fit();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            fit();
        return QObject::eventFilter(watched, event);
    }

    void fit()
    {
        const int columns = m_grid->model() ? m_grid->model()->columnCount() : 0;
        int documented = 0;
        for (int column = 0; column < columns; ++column)
            documented += twips(SubjectGridModel::columnWidthTwips(column));
        const int room = m_grid->viewport()->width();
        for (int column = 0; column < columns; ++column) {
            const int width = twips(SubjectGridModel::columnWidthTwips(column));
            // Multiplied before dividing to keep the proportion in whole numbers: a 200 pixel
            // column out of 800 documented, with 600 of room, gets 200 * 600 / 800 = 150. Rounding
            // down keeps the computed sum from exceeding the room.
            m_grid->setColumnWidth(column, documented <= room || documented == 0 ? width : width * room / documented);
        }
    }

private:
    QTableView* m_grid;
};

} // namespace

void fitGridColumns(QTableView* grid)
{
    auto* fitter = new ColumnFitter(grid);
    grid->viewport()->installEventFilter(fitter);
}

} // namespace Zavo
