#include "Layout.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QAbstractButton>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableView>

namespace Zavo::Layout {

QString skinSheet(int theme)
{
    static const char* const files[] = {"chizh.skn",    "Green.skn",   "galaxy.skn",     "_temp.skn",
                                        "B-Studio.skn", "Mac.skn",     "O-Universe.skn", "metallic.skn",
                                        "Paper.skn",    "winaqua.skn", "office2007.skn"};
    QFile file(QDir(QStringLiteral(ZAVO_TEST_BIN_DIR)).filePath(QString::fromLatin1(files[theme - 1])));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("no skin file for theme %d", theme);
    return QString::fromUtf8(file.readAll());
}

QRect textArea(const QLabel* label)
{
    const QRect inner =
        label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(), -label->margin());
    QSize text = label->sizeHint() - (label->size() - label->contentsRect().size());
    if (label->wordWrap())
        text =
            QSize(inner.width(), label->heightForWidth(label->width()) - (label->height() - inner.height()));
    text = text.boundedTo(inner.size());
    QRect area(QPoint(0, 0), text);
    const Qt::Alignment align = label->alignment();
    int x = inner.left();
    if (align & Qt::AlignHCenter)
        x = inner.left() + (inner.width() - text.width()) / 2;
    else if (align & Qt::AlignLeft)
        x = label->isRightToLeft() && !(align & Qt::AlignAbsolute) ? inner.right() - text.width() + 1
                                                                   : inner.left();
    else if (align & Qt::AlignRight)
        x = label->isRightToLeft() && !(align & Qt::AlignAbsolute) ? inner.left()
                                                                   : inner.right() - text.width() + 1;
    int y = inner.top() + (inner.height() - text.height()) / 2;
    if (align & Qt::AlignTop)
        y = inner.top();
    else if (align & Qt::AlignBottom)
        y = inner.bottom() - text.height() + 1;
    area.moveTo(x, y);
    return area;
}

bool textFits(const QLabel* label)
{
    // Fonts and padding from a style sheet take effect on polishing, so it comes before measuring.
    const_cast<QLabel*>(label)->ensurePolished();
    if (label->wordWrap())
        return label->heightForWidth(label->width()) <= label->height();
    // One line: its width decides. Its height is the fallback fonts' line height, which is far
    // taller than the ink and would fail every low label that shows its text whole.
    return label->sizeHint().width() <= label->width();
}

bool captionFits(const QWidget* button)
{
    const_cast<QWidget*>(button)->ensurePolished();
    if (button->sizeHint().width() > button->width())
        return false;
    // The size hint of a skinned button may leave out its icon: the caption and the icon must
    // also fit inside the room the style leaves within the border and padding.
    const auto* push = qobject_cast<const QPushButton*>(button);
    if (!push)
        return true;
    QStyleOptionButton option;
    option.initFrom(push);
    option.text = push->text();
    option.icon = push->icon();
    option.iconSize = push->iconSize();
    const QRect room = push->style()->subElementRect(QStyle::SE_PushButtonContents, &option, push);
    QString shown = push->text();
    shown.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    // Persian letters may reach past their advance (a final "ف"): the ink counts.
    int needed = std::max(push->fontMetrics().horizontalAdvance(shown),
                          push->fontMetrics().boundingRect(shown).width());
    if (!push->icon().isNull())
        needed += push->iconSize().width() + 4;
    return needed <= room.width();
}

bool boxTextFits(QLineEdit* box)
{
    // The box scrolls a text that is wider than its room so as to keep the cursor in sight: the
    // cursor at both ends of a text that fits lies its whole width apart.
    box->ensurePolished();
    // The test moves the cursor, so its place is kept and put back at the end.
    const int position = box->cursorPosition();
    box->setCursorPosition(0);
    box->repaint(); // the scroll follows the cursor when the box paints
    const int start = box->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
    box->setCursorPosition(int(box->text().size()));
    box->repaint();
    const int end = box->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
    box->setCursorPosition(position);
    box->repaint();
    // The distance is taken without sign, as the end of a right-to-left text lies left of its
    // start. A text 120 wide in a room of 80 scrolls, so the two cursor places lie about 80 apart,
    // short of the 119 needed. The 1 allows for rounding.
    return std::abs(end - start) >= box->fontMetrics().horizontalAdvance(box->text()) - 1;
}

QStringList clippedTexts(QWidget* scope)
{
    QStringList clipped;
    auto name = [](const QWidget* widget, const QString& text) -> QString {
        return widget->objectName() + QStringLiteral(" \"") + text + u'"';
    };
    for (QLabel* label : scope->findChildren<QLabel*>()) {
        if (!label->isVisible() || label->text().isEmpty())
            continue;
        // A label that is cut is not probed further, so it is listed once at most.
        if (!textFits(label))
            clipped.append(name(label, label->text()) + QStringLiteral(" is cut"));
        else if (QWidget* over = widgetOverText(label))
            clipped.append(name(label, label->text()) + QStringLiteral(" lies under ") + over->objectName());
    }
    for (QPushButton* button : scope->findChildren<QPushButton*>()) {
        if (button->isVisible() && !button->text().isEmpty() && !captionFits(button))
            clipped.append(name(button, button->text()) + QStringLiteral(" is cut"));
    }
    for (QLineEdit* box : scope->findChildren<QLineEdit*>()) {
        if (box->isVisible() && !box->text().isEmpty() && !boxTextFits(box))
            clipped.append(name(box, box->text()) + QStringLiteral(" is cut"));
    }
    return clipped;
}

QWidget* widgetOverText(const QLabel* label)
{
    QWidget* window = label->window();
    const QRect area = textArea(label);
    // Probes points 3 pixels apart instead of every pixel. childAt gives the topmost visible child
    // at a point; the label itself or a child of it counts as clear.
    for (int y = area.top(); y <= area.bottom(); y += 3) {
        for (int x = area.left(); x <= area.right(); x += 3) {
            QWidget* at = window->childAt(label->mapTo(window, QPoint(x, y)));
            if (at != label && !label->isAncestorOf(at))
                return at;
        }
    }
    return nullptr;
}

QString tableClipped(const QTableView* table)
{
    if (table->horizontalScrollBar()->isVisible())
        return QStringLiteral("a horizontal scroll bar");
    if (table->verticalScrollBar()->isVisible())
        return QStringLiteral("a vertical scroll bar");
    const QAbstractItemModel* model = table->model();
    QHeaderView* heading = table->horizontalHeader();
    for (int column = 0; column < model->columnCount(); ++column) {
        const int needed = qMax(static_cast<const QAbstractItemView*>(table)->sizeHintForColumn(column),
                                heading->sectionSizeHint(column));
        if (table->columnWidth(column) < needed)
            return QStringLiteral("column %1 is %2 wide for %3")
                .arg(column)
                .arg(table->columnWidth(column))
                .arg(needed);
    }
    for (int row = 0; row < model->rowCount(); ++row) {
        const int bottom = table->rowViewportPosition(row) + table->rowHeight(row);
        if (table->rowViewportPosition(row) < 0 || bottom > table->viewport()->height())
            return QStringLiteral("row %1 ends at %2 below %3")
                .arg(row + 1)
                .arg(bottom)
                .arg(table->viewport()->height());
    }
    return {};
}

namespace {

double luminance(QRgb rgb)
{
    auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) + 0.0722 * channel(qBlue(rgb));
}

double contrast(QRgb a, QRgb b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

double captionContrast(QWidget* widget)
{
    auto* label = qobject_cast<QLabel*>(widget);
    auto* button = qobject_cast<QAbstractButton*>(widget);
    if (!label && !button)
        qFatal("no caption on %s", qPrintable(widget->objectName()));
    const QString caption = label ? label->text() : button->text();
    // Drawn as part of its window, over whatever lies behind it there.
    QWidget* window = widget->window();
    const QRect area(widget->mapTo(window, QPoint(0, 0)), widget->size());
    const QImage with = window->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
    label ? label->setText(QString()) : button->setText(QString());
    const QImage without = window->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
    label ? label->setText(caption) : button->setText(caption);
    if (with.size() != without.size())
        return 1;
    // Strips about as wide as a letter; a strip with only a few changed pixels holds only the soft
    // edge of a letter beside it.
    // A strip far emptier than the fullest (a dot, the edge of a letter) is left out.
    const int strip = std::max(8, widget->fontMetrics().averageCharWidth());
    QList<std::pair<int, double>> strips; // changed pixels, best contrast
    int fullest = 0;
    for (int left = 0; left < with.width(); left += strip) {
        int changed = 0;
        double best = 1;
        for (int x = left; x < std::min(left + strip, with.width()); ++x) {
            for (int y = 0; y < with.height(); ++y) {
                const QRgb drawn = with.pixel(x, y);
                const QRgb behind = without.pixel(x, y);
                if (drawn == behind)
                    continue;
                ++changed;
                best = std::max(best, contrast(drawn, behind));
            }
        }
        strips.append({changed, best});
        fullest = std::max(fullest, changed);
    }
    double weakest = 21;
    for (const auto& [changed, best] : strips) {
        if (changed >= std::max(8, fullest / 4))
            weakest = std::min(weakest, best);
    }
    return weakest;
}

} // namespace Zavo::Layout
