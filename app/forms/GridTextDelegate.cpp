/*
 * Paints plain one-line cells from text layouts kept between paints and leaves other cells to the
 * style. paint fills in the option, asks laid for a layout, has the style draw the background
 * without text and then draws the kept text at the cell's position. laid looks in m_layouts by
 * what shapes the text and, on a miss, measures, elides and stores it. Style, font and direction
 * changes reaching the view or its viewport empty that table through StyleWatcher.
 */
#include "GridTextDelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QTextLine>
#include <QTextOption>

#include <functional>

namespace Zavo {

namespace {

// Lays the text out in lines as wide as the text rectangle, one under the other, as the style does.
void layOut(QTextLayout& layout, int width)
{
    layout.beginLayout();
    qreal height = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
}

// Forgets the laid-out texts when what they were laid out for changes (a theme, a font).
class StyleWatcher : public QObject
{
public:
    StyleWatcher(QObject* parent, std::function<void()> forget)
        : QObject(parent),
          m_forget(std::move(forget))
    {
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::StyleChange:
        case QEvent::FontChange:
        case QEvent::LayoutDirectionChange:
        case QEvent::ApplicationFontChange:
            m_forget();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_forget;
};

} // namespace

// Position and colour are not hashed: cells alike in text, size and format share one layout, and
// the pen is chosen at paint time.
size_t qHash(const GridTextDelegate::Key& key, size_t seed) noexcept
{
    return qHashMulti(seed, key.text, key.font, key.size.width(), key.size.height(), key.direction,
                      key.alignment, key.elide, key.decorationSelected, key.features);
}

GridTextDelegate::GridTextDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
    if (auto* view = qobject_cast<QAbstractItemView*>(parent)) {
        auto* watcher = new StyleWatcher(this, [this] { m_layouts.clear(); });
        // Installed on both widgets because each receives its own change events.
        view->installEventFilter(watcher);
        view->viewport()->installEventFilter(watcher);
    }
}

GridTextDelegate::~GridTextDelegate() = default;

void GridTextDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // initStyleOption has already turned newlines into LineSeparator, so that character marks text
    // of several lines. Selection, focus, check boxes and icons change more than the text, so the
    // style draws those cells whole.
    const bool plain =
        !(opt.state & (QStyle::State_Selected | QStyle::State_HasFocus | QStyle::State_Editing)) &&
        (opt.features & QStyleOptionViewItem::HasDisplay) &&
        !(opt.features & (QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDecoration)) &&
        !opt.text.isEmpty() && !opt.text.contains(QChar::LineSeparator);
    if (!plain) {
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        return;
    }
    const Laid* text = laid(opt, style);
    if (!text) {
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        return;
    }
    // The cell's background as the style gives it, without the text...
    QStyleOptionViewItem bare = opt;
    bare.text.clear();
    bare.features &= ~QStyleOptionViewItem::HasDisplay;
    style->drawControl(QStyle::CE_ItemViewItem, &bare, painter, widget);
    // ...then the text kept laid out, in the pen and clip the style would draw it with.
    QPalette::ColorGroup group = opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    // Disabled wins over inactive: only an enabled cell in an inactive window takes the Inactive
    // colours.
    if (group == QPalette::Normal && !(opt.state & QStyle::State_Active))
        group = QPalette::Inactive;
    painter->save();
    painter->setClipRect(opt.rect);
    painter->setPen(opt.palette.color(group, QPalette::Text));
    // The offset is relative to the cell: at (200, 48) with offset (3, 4) the text is drawn from
    // (203, 52), so one layout serves rows at any height.
    text->layout.draw(painter, QPointF(opt.rect.topLeft()) + text->offset);
    painter->restore();
}

// The pointer belongs to m_layouts and holds only until that table is cleared, so use it before
// the next call. Null means the style must draw the text; that answer is not stored, so such a
// cell is measured at each paint.
const GridTextDelegate::Laid* GridTextDelegate::laid(const QStyleOptionViewItem& opt,
                                                     const QStyle* style) const
{
    const Key key{opt.text,
                  opt.font,
                  opt.rect.size(),
                  int(opt.direction),
                  int(opt.displayAlignment),
                  int(opt.textElideMode),
                  opt.showDecorationSelected,
                  int(opt.features)};
    if (auto it = m_layouts.constFind(key); it != m_layouts.cend())
        return it->get();

    // Where the style puts the text in a cell of this size, found once.
    QStyleOptionViewItem atOrigin = opt;
    atOrigin.rect = QRect(QPoint(0, 0), opt.rect.size());
    // The gap on each side of the text: a metric of 2 gives 3, and a text area 120 wide leaves
    // 114.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, opt.widget) + 1;
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &atOrigin, opt.widget)
                               .adjusted(margin, 0, -margin, 0);
    QTextOption textOption;
    textOption.setWrapMode(opt.features & QStyleOptionViewItem::WrapText ? QTextOption::WordWrap
                                                                         : QTextOption::ManualWrap);
    textOption.setTextDirection(opt.direction);
    textOption.setAlignment(QStyle::visualAlignment(opt.direction, opt.displayAlignment));

    QTextLayout whole(opt.text, opt.font);
    whole.setTextOption(textOption);
    layOut(whole, textRect.width());
    // Word wrap can yield several lines, which are left to the style.
    if (whole.lineCount() != 1)
        return nullptr;
    const QTextLine line = whole.lineAt(0);
    // Only the top of this rectangle is used, for vertical placing: centred text 16 high in a 24
    // high area starts 4 down. Sideways alignment is done by the text option within the full
    // width.
    const QRect layoutRect = QStyle::alignedRect(Qt::LayoutDirectionAuto, opt.displayAlignment,
                                                 whole.boundingRect().size().toSize(), textRect);
    // A line that would lie wholly above the text rectangle is not drawn by the style either.
    if (line.height() + layoutRect.top() <= textRect.top())
        return nullptr;
    const QString shown =
        line.naturalTextWidth() > textRect.width()
            ? QFontMetrics(opt.font).elidedText(opt.text, opt.textElideMode, textRect.width())
            : opt.text;

    // Shared ownership keeps the layout at one address even when the hash moves its entries.
    auto result = std::make_shared<Laid>();
    result->layout.setText(shown);
    result->layout.setFont(opt.font);
    result->layout.setTextOption(textOption);
    // Kept shaped after the layout, so that drawing it again shapes nothing.
    result->layout.setCacheEnabled(true);
    layOut(result->layout, textRect.width());
    result->offset = QPointF(textRect.x(), layoutRect.top());
    // A full table is emptied at once, before the insertion, so the new entry survives to be
    // returned.
    if (m_layouts.size() >= maxHeldLayouts)
        m_layouts.clear();
    return m_layouts.insert(key, std::move(result))->get();
}

} // namespace Zavo
