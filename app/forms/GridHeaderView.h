#pragma once

#include <QHash>
#include <QHeaderView>

namespace Zavo {

// A grid header that measures each caption once: a grid whose rows a search replaces measures its
// row numbers again to size the header (up to two hundred of them each time), and the same numbers
// come back search after search. What the style measured is kept by the caption's text until the
// style or the font changes.
class GridHeaderView : public QHeaderView
{
    Q_OBJECT
public:
    explicit GridHeaderView(Qt::Orientation orientation, QWidget* parent = nullptr);

    static constexpr int maxKeptSizes = 1024;

protected:
    QSize sectionSizeFromContents(int logicalIndex) const override;
    bool event(QEvent* event) override;

private:
    mutable QHash<QString, QSize> m_sizes;
};

} // namespace Zavo
