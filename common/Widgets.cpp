/*
 * Builds named child widgets at positions given in twips, and adds behaviour to widgets that
 * already exist: paths kept left to right, text shrunk to its room, owned windows closed. The
 * parent passed in owns what is made. The added behaviour hangs on signals and an event filter
 * tied to the widget, so it ends when the widget does.
 */
#include "Widgets.h"

#include "Bidi.h"
#include "Twips.h"

#include <QEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>

#include <algorithm>
#include <functional>

namespace Zavo {

QFont documentedFont(const QString& family, qreal points, bool bold)
{
    QFont font(family);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// The weight is left to the default argument of documentedFont.
QFont arialBold12()
{
    return documentedFont(QStringLiteral("Arial"), 12);
}

QPushButton* makeButton(QWidget* parent, const QString& name, const QString& caption, int left, int top,
                        int width, int height, const QFont& font)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    // Left and top count from the parent's corner. Twips are rounded to the nearest pixel: a width
    // of 1500 gives (1500 + 7) / 15 = 100.
    button->setGeometry(twipsRect(left, top, width, height));
    button->setFont(font);
    return button;
}

QPushButton* makeLayoutButton(QWidget* parent, const QString& name, const QString& caption,
                              const QString& accessible)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setAccessibleName(accessible);
    // Inside a dialog a push button is auto-default unless told otherwise, and Enter could then
    // press it.
    button->setAutoDefault(false);
    // As tall as the program's other buttons under every theme.
    button->setMinimumHeight(30);
    return button;
}

QLabel* makeLabel(QWidget* parent, const QString& name, const QString& text, int left, int top, int width,
                  int height, const QFont& font)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setGeometry(twipsRect(left, top, width, height));
    label->setFont(font);
    return label;
}

QLineEdit* makeLineEdit(QWidget* parent, const QString& name, int left, int top, int width, int height,
                        const QFont& font)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setGeometry(twipsRect(left, top, width, height));
    box->setFont(font);
    return box;
}

QFrame* makeFrame(QWidget* parent, const QString& name, int left, int top, int width, int height)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(name);
    frame->setGeometry(twipsRect(left, top, width, height));
    frame->setFrameShape(QFrame::StyledPanel);
    // Panels lie over other controls of their window and must hide them.
    frame->setAutoFillBackground(true);
    return frame;
}

QLineEdit* makeHiddenBox(QWidget* parent, const QString& name)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    // Hidden explicitly, so showing the parent later does not bring it up.
    box->hide();
    return box;
}

void showPathLeftToRight(QLineEdit* box)
{
    box->setLayoutDirection(Qt::LeftToRight);
    auto isolate = [box] {
        // Old marks are taken out before new ones are put in, so they do not pile up with each
        // edit. The setText below comes back here through textChanged and ends at the comparison
        // that follows.
        const QString typed = box->text();
        // One left-to-right run also where the box's text is laid out from the right.
        const QString shown = isolatedLtr(isolatedPath(withoutIsolates(typed)));
        if (shown == typed)
            return;
        // The cursor stays after the same letter of the path.
        const qsizetype letters = withoutIsolates(typed.left(box->cursorPosition())).size();
        // Walks the marked text until as many letters have passed as stood before the cursor;
        // marks move the cursor but do not count. With one mark in front and two letters before
        // the cursor, it lands at 3.
        qsizetype cursor = 0;
        for (qsizetype seen = 0; cursor < shown.size() && seen < letters; ++cursor) {
            if (withoutIsolates(shown.mid(cursor, 1)).size() == 1)
                ++seen;
        }
        // From here on the box's text contains the marks, so code that reads the path has to take
        // them out.
        box->setText(shown);
        box->setCursorPosition(int(cursor));
    };
    QObject::connect(box, &QLineEdit::textChanged, box, isolate);
    // The connection sees only later changes; this call treats the text already in the box.
    isolate();
}

void setCaption(QLabel* caption, QWidget* input)
{
    caption->setBuddy(input);
    // Read once: a caption changed afterwards does not reach the accessible name.
    input->setAccessibleName(caption->text().remove(u':').trimmed());
}

namespace {

// Keeps the text of a box or button inside its room as the text, the size or the skin changes.
class TextFitter : public QObject
{
public:
    // The widget's font at this moment becomes the full size that each fit starts from, so it must
    // be set beforehand; a font set later is replaced at the next fit.
    TextFitter(QWidget* widget, std::function<QString()> text, std::function<int()> room)
        : QObject(widget),
          m_widget(widget),
          m_full(widget->font()),
          m_text(std::move(text)),
          m_room(std::move(room))
    {
        widget->installEventFilter(this);
    }

    void fit()
    {
        // An event raised while fitting could lead back here through eventFilter; the flag stops a
        // second fit inside the first.
        if (m_fitting)
            return;
        m_fitting = true;
        const QString text = m_text();
        const int room = m_room();
        QFont font = m_full;
        const qreal full = m_full.pointSizeF();
        // Starts at full size each time, so a shorter text grows back. From 12 points it tries 12,
        // 11.5 and so on down to 8, and stays at 8 if even that is too wide. A font sized in
        // pixels reports -1, which skips the loop and keeps the full font.
        for (qreal size = full; size >= full * 2 / 3; size -= 0.5) {
            font.setPointSizeF(size);
            const QFontMetrics metrics(font);
            // Glyphs can reach past their advance, so the larger of the two widths counts.
            if (std::max(metrics.horizontalAdvance(text), metrics.boundingRect(text).width()) <= room)
                break;
        }
        if (font != m_widget->font())
            m_widget->setFont(font);
        m_fitting = false;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_widget && (event->type() == QEvent::Resize || event->type() == QEvent::StyleChange ||
                                    event->type() == QEvent::Polish || event->type() == QEvent::Show))
            fit();
        // The event is only observed; the widget still handles it.
        return false;
    }

private:
    QWidget* m_widget;
    QFont m_full;
    std::function<QString()> m_text;
    std::function<int()> m_room;
    bool m_fitting = false;
};

} // namespace

void shrinkTextToFit(QLineEdit* box)
{
    auto room = [box] {
        QStyleOptionFrame option;
        option.initFrom(box);
        option.rect = box->rect();
        option.lineWidth =
            box->hasFrame() ? box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, box) : 0;
        option.midLineWidth = 0;
        option.state |= QStyle::State_Sunken;
        // The current style says how much its frame takes, so the room is measured anew at each
        // fit.
        const QRect contents = box->style()->subElementRect(QStyle::SE_LineEditContents, &option, box);
        const QMargins margins = box->textMargins();
        // The box keeps a pixel each side and one for the cursor.
        return contents.width() - margins.left() - margins.right() - 3;
    };
    auto* fitter = new TextFitter(
        box, [box] { return box->text(); }, room);
    // An edit raises none of the events the filter watches for, so the text needs its own
    // connection.
    QObject::connect(box, &QLineEdit::textChanged, fitter, &TextFitter::fit);
    fitter->fit();
}

// Set font and caption before calling this: no signal is connected here, so a later caption is
// fitted at the next resize, style change or show.
void shrinkCaptionToFit(QPushButton* button)
{
    auto room = [button] {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        return button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).width() - 4;
    };
    (new TextFitter(
         button, [button] { return button->text(); }, room))
        ->fit();
}

void closeOwnedWindows(QWidget* owner)
{
    // Deleting one window may delete another in the list; its guarded pointer then turns null, and
    // deleting null does nothing.
    QList<QPointer<QWidget>> windows;
    for (QWidget* child : owner->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // Ordinary controls inside the owner are left alone.
        if (child->isWindow())
            windows.append(child);
    }
    // Hidden first, each while all the others are still there; a window's own destructor deletes
    // what it opened in turn.
    for (const QPointer<QWidget>& window : windows) {
        if (window)
            window->hide();
    }
    // Deletion is immediate, so the caller must not be running inside a handler of one of these
    // windows.
    for (const QPointer<QWidget>& window : windows)
        delete window.data();
}

} // namespace Zavo
