#include "GridHeaderView.h"

#include <QEvent>

namespace Zavo {

GridHeaderView::GridHeaderView(Qt::Orientation orientation, QWidget* parent)
    : QHeaderView(orientation, parent)
{
}

QSize GridHeaderView::sectionSizeFromContents(int logicalIndex) const
{
    // A caption with more than its text (a size of its own, an icon, a font, the sort arrow) is
    // measured each time.
    const QAbstractItemModel* source = model();
    if (!source || isSortIndicatorShown() ||
        source->headerData(logicalIndex, orientation(), Qt::SizeHintRole).isValid() ||
        source->headerData(logicalIndex, orientation(), Qt::DecorationRole).isValid() ||
        source->headerData(logicalIndex, orientation(), Qt::FontRole).isValid())
        return QHeaderView::sectionSizeFromContents(logicalIndex);
    const QString text = source->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString();
    if (const auto it = m_sizes.constFind(text); it != m_sizes.cend())
        return *it;
    const QSize size = QHeaderView::sectionSizeFromContents(logicalIndex);
    if (m_sizes.size() >= maxKeptSizes)
        m_sizes.clear();
    m_sizes.insert(text, size);
    return size;
}

bool GridHeaderView::event(QEvent* event)
{
    switch (event->type()) {
    // A theme reaches the header in several steps, and it may be measured between them.
    case QEvent::Polish:
    case QEvent::PaletteChange:
    case QEvent::DynamicPropertyChange:
        m_sizes.clear();
        break;
    case QEvent::StyleChange:
    case QEvent::FontChange:
    case QEvent::ApplicationFontChange:
    case QEvent::LayoutDirectionChange: {
        m_sizes.clear();
        const bool handled = QHeaderView::event(event);
        // What was measured while the theme arrived is measured again under the whole of it.
        if (count() > 0)
            headerDataChanged(orientation(), 0, count() - 1);
        emit geometriesChanged();
        return handled;
    }
    default:
        break;
    }
    return QHeaderView::event(event);
}

} // namespace Zavo
