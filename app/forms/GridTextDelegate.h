#pragma once

#include <QFont>
#include <QHash>
#include <QStyledItemDelegate>
#include <QTextLayout>

#include <memory>

namespace Zavo {

// Draws a grid's plain text cells as the style would, but keeps each cell's laid-out text: Persian
// names are shaped once, not again on every paint, so a grid that a search fills anew repaints
// cheaply. Cells the style draws with more than one line of text on a plain background (selected,
// current, with an icon or a check box, wrapped onto a second line) are left to the style whole.
class GridTextDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit GridTextDelegate(QObject* parent = nullptr);
    ~GridTextDelegate() override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    // How many cell texts are held laid out (for a test that the keeping has a bound).
    int heldLayouts() const { return int(m_layouts.size()); }
    static constexpr int maxHeldLayouts = 2048;

private:
    struct Key
    {
        QString text;
        QFont font;
        QSize size;
        int direction;
        int alignment;
        int elide;
        bool decorationSelected;
        int features;
        bool operator==(const Key& other) const = default;
    };
    friend size_t qHash(const Key& key, size_t seed) noexcept;
    struct Laid
    {
        QTextLayout layout;
        QPointF offset; // where the layout is drawn, from the text rectangle's top left
    };
    // The cell's text laid out and where it goes; none where the style would do more than one
    // plain line (it is then left to the style).
    const Laid* laid(const QStyleOptionViewItem& option, const QStyle* style) const;

    mutable QHash<Key, std::shared_ptr<Laid>> m_layouts;
};

} // namespace Zavo
