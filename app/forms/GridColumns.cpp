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
    explicit ColumnFitter(QTableView* grid)
        : QObject(grid),
          m_grid(grid)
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
        // The code keeps its width, which holds a seven-digit code (a list of a million): only the
        // names and the group give up room to row numbers that long.
        const int kept = columns > 0 ? twips(SubjectGridModel::columnWidthTwips(0)) : 0;
        for (int column = 0; column < columns; ++column) {
            const int width = twips(SubjectGridModel::columnWidthTwips(column));
            const bool shrinks = column > 0 && documented > room && documented > kept && room > kept;
            m_grid->setColumnWidth(column, shrinks ? width * (room - kept) / (documented - kept) : width);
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
