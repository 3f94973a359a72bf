#include "Frmskin.h"

#include "Binder.h"
#include "Navigation.h"
#include "Twips.h"
#include "View.h"
#include "Widgets.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>

namespace Zavo {

namespace {

// The OK picture: a rounded plate with a tick and the word, drawn in the window's own colours.
QPixmap okPicture(QSize size, qreal ratio, bool highlighted)
{
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF plate = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(1.5, 1.5, -1.5, -1.5);
    const qreal radius = plate.height() / 2;

    QLinearGradient fill(plate.topLeft(), plate.bottomLeft());
    if (highlighted) {
        fill.setColorAt(0, QColor(255, 244, 200));
        fill.setColorAt(0.5, QColor(255, 200, 80));
        fill.setColorAt(1, QColor(236, 150, 30));
    } else {
        fill.setColorAt(0, QColor(250, 255, 255));
        fill.setColorAt(0.5, QColor(190, 232, 232));
        fill.setColorAt(1, QColor(120, 190, 190));
    }
    painter.setPen(QPen(highlighted ? QColor(150, 80, 0) : QColor(0, 96, 96), 1.5));
    painter.setBrush(fill);
    painter.drawRoundedRect(plate, radius, radius);

    // A soft shine across the upper half.
    QRectF shine = plate.adjusted(radius / 2, 2, -radius / 2, -plate.height() / 2);
    QLinearGradient gloss(shine.topLeft(), shine.bottomLeft());
    gloss.setColorAt(0, QColor(255, 255, 255, 170));
    gloss.setColorAt(1, QColor(255, 255, 255, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(gloss);
    painter.drawRoundedRect(shine, shine.height() / 2, shine.height() / 2);

    const QColor ink = highlighted ? QColor(110, 40, 0) : QColor(0, 70, 70);
    // The tick on the right, the word beside it.
    const qreal h = plate.height();
    QPainterPath tick;
    const QPointF origin(plate.right() - radius - h * 0.55, plate.top() + h * 0.5);
    tick.moveTo(origin + QPointF(0, 0));
    tick.lineTo(origin + QPointF(h * 0.16, h * 0.18));
    tick.lineTo(origin + QPointF(h * 0.46, -h * 0.2));
    painter.setPen(QPen(highlighted ? QColor(0, 130, 40) : QColor(0, 120, 60), h * 0.12, Qt::SolidLine,
                        Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(tick);

    QFont font(QStringLiteral("Arial"));
    font.setBold(true);
    font.setPixelSize(qRound(h * 0.42));
    painter.setFont(font);
    painter.setPen(ink);
    const QRectF words(plate.left() + radius / 2, plate.top(), origin.x() - plate.left() - radius / 2 - 2, h);
    painter.drawText(words, Qt::AlignCenter, QStringLiteral("تأیید"));
    return pixmap;
}

QLabel* makePicture(QWidget* parent, const QString& name, const QPixmap& picture)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setGeometry(twipsRect(1500, 1920, 1440, 525));
    label->setPixmap(picture);
    label->setCursor(Qt::PointingHandCursor);
    label->setAccessibleName(QStringLiteral("تأیید"));
    label->setMouseTracking(true);
    return label;
}

} // namespace

Frmskin::Frmskin(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("Frmskin"));
    // A tool window stays out of the taskbar. While the main window is being rebuilt this is the
    // program's only window, so closing the main window must not end the program.
    setAttribute(Qt::WA_QuitOnClose, true);
    setGeometry(twipsRect(5000, 3500, 4215, 3240));
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(0, 192, 192));
    setPalette(colours);
    setAutoFillBackground(true);
    setMouseTracking(true);

    m_message = new QLabel(QStringLiteral("تغييرات با موفقيت به پايان رسيد"), this);
    m_message->setObjectName(QStringLiteral("Label1"));
    m_message->setFont(documentedFont(QStringLiteral("Arial"), 13.5));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->setGeometry(twipsRect(120, 360, 3975, 1320));
    // Moves over the caption reach the window as moves over its background.
    m_message->setMouseTracking(true);

    const QSize buttonSize = twipsRect(1500, 1920, 1440, 525).size();
    const qreal ratio = devicePixelRatioF();
    m_k1 = makePicture(this, QStringLiteral("k1"), okPicture(buttonSize, ratio, false));
    m_k2 = makePicture(this, QStringLiteral("k2"), okPicture(buttonSize, ratio, true));
    m_k1->installEventFilter(this);
    m_k2->installEventFilter(this);

    m_theme = new ThemeSettings(this, QStringLiteral("Text1"));

    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &Frmskin::finish);

    m_theme->apply();
    showNormalButton();
}

Frmskin::~Frmskin() = default;

void Frmskin::showNormalButton()
{
    m_k1->show();
    m_k2->hide();
}

void Frmskin::showHighlightedButton()
{
    m_k1->hide();
    m_k2->show();
}

void Frmskin::mouseMoveEvent(QMouseEvent* event)
{
    showNormalButton();
    QWidget::mouseMoveEvent(event);
}

void Frmskin::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A tool window is not made active by being shown; Escape must reach it at once.
    activateWindow();
}

bool Frmskin::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (watched == m_k1 && (type == QEvent::Enter || type == QEvent::MouseMove)) {
        showHighlightedButton();
        return type == QEvent::MouseMove;
    }
    // A move over the highlighted picture is its own; passed on, the window would take it for
    // the background and switch back.
    if (watched == m_k2 && type == QEvent::MouseMove)
        return true;
    if (watched == m_k2 && type == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && m_k2->rect().contains(mouse->position().toPoint())) {
            finish();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void Frmskin::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    showMainWindow();
    close();
}

} // namespace Zavo
