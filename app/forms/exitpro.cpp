#include "exitpro.h"

#include "Frmbackup.h"
#include "Navigation.h"
#include "ProgramEnd.h"
#include "Twips.h"
#include "Widgets.h"

#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>

namespace Zavo {

namespace {

QString startCaption()
{
    return QStringLiteral("تهيه نسخه پشتيبان");
}

QString blankCaption()
{
    return QStringLiteral(" تهيه نسخه پشتيبان");
}

QString backupCaption()
{
    return QStringLiteral("پشتيبان گيري");
}

// The look of a picture button: a rounded face with its word; under the mouse the face lights up
// and takes a white rim.
QPixmap buttonPicture(const QString& word, const QColor& face, bool hover)
{
    const QSize size(twips(1440), twips(525));
    QPixmap picture(size);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF body = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(1.5, 1.5, -1.5, -1.5);
    const QColor top = hover ? face.lighter(150) : face.lighter(115);
    const QColor bottom = hover ? face : face.darker(130);
    QLinearGradient gradient(body.topLeft(), body.bottomLeft());
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    QPainterPath path;
    path.addRoundedRect(body, 9, 9);
    painter.fillPath(path, gradient);
    painter.setPen(QPen(hover ? QColor(Qt::white) : face.darker(170), hover ? 2.5 : 1.2));
    painter.drawPath(path);
    // A soft shine across the upper half.
    QPainterPath shine;
    shine.addRoundedRect(body.adjusted(4, 3, -4, -body.height() / 2), 6, 6);
    painter.fillPath(shine, QColor(255, 255, 255, hover ? 70 : 45));
    QFont font = documentedFont(QStringLiteral("B Nazanin"), 13);
    painter.setFont(font);
    painter.setPen(hover ? QColor(Qt::white) : QColor(250, 250, 240));
    painter.drawText(body, Qt::AlignCenter, word);
    return picture;
}

// The program's own pointer for the picture buttons: a teal arrow with a dark rim.
QCursor pointerCursor()
{
    QPixmap picture(32, 32);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath arrow;
    arrow.moveTo(2, 2);
    arrow.lineTo(2, 24);
    arrow.lineTo(8, 19);
    arrow.lineTo(12, 28);
    arrow.lineTo(16, 26);
    arrow.lineTo(12, 17);
    arrow.lineTo(20, 17);
    arrow.closeSubpath();
    painter.fillPath(arrow, QColor(0, 160, 160));
    painter.setPen(QPen(QColor(0, 50, 50), 1.5));
    painter.drawPath(arrow);
    return QCursor(picture, 2, 2);
}

} // namespace

exitpro::exitpro(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("exitpro"));
    setFixedSize(twips(4350), twips(3360));
    // The caption is never displayed; it feeds the blinking check box caption.
    setWindowTitle(startCaption());
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(0, 192, 192));
    setPalette(colours);
    setAutoFillBackground(true);
    setMouseTracking(true);

    m_question =
        makeLabel(this, QStringLiteral("Label1"), QStringLiteral("آيا براي خروج از برنامه اطمينان داريد"),
                  120, 360, 4110, 615, documentedFont(QStringLiteral("MS Sans Serif"), 13.5));
    m_question->setAlignment(Qt::AlignCenter);
    m_question->setAttribute(Qt::WA_TranslucentBackground);
    m_question->setWordWrap(true);

    m_backup = new QCheckBox(startCaption(), this);
    m_backup->setObjectName(QStringLiteral("Check1"));
    m_backup->setAccessibleName(startCaption());
    m_backup->setGeometry(twipsRect(840, 1320, 2670, 495));
    m_backup->setFont(documentedFont(QStringLiteral("B Nazanin"), 12));
    QPalette boxColours = m_backup->palette();
    boxColours.setColor(m_backup->backgroundRole(), QColor(192, 255, 255));
    boxColours.setColor(QPalette::WindowText, QColor(128, 64, 64));
    m_backup->setPalette(boxColours);
    m_backup->setAutoFillBackground(true);

    const QColor yesFace(30, 140, 60);
    const QColor noFace(180, 50, 40);
    const QCursor cursor = pointerCursor();
    auto picture = [this, &cursor](const QString& name, const QPixmap& look, int left) {
        auto* label = new QLabel(this);
        label->setObjectName(name);
        label->setGeometry(twipsRect(left, 2220, 1440, 525));
        label->setPixmap(look);
        label->setCursor(cursor);
        label->setMouseTracking(true);
        label->installEventFilter(this);
        return label;
    };
    const QString yesWord = QStringLiteral("بله");
    const QString noWord = QStringLiteral("خير");
    m_yes = picture(QStringLiteral("k1"), buttonPicture(yesWord, yesFace, false), 2460);
    m_yesHover = picture(QStringLiteral("k2"), buttonPicture(yesWord, yesFace, true), 2460);
    m_no = picture(QStringLiteral("c1"), buttonPicture(noWord, noFace, false), 360);
    m_noHover = picture(QStringLiteral("c2"), buttonPicture(noWord, noFace, true), 360);
    m_yesHover->setAccessibleName(yesWord);
    m_noHover->setAccessibleName(noWord);

    // The cancel button lies outside the visible area; it only gives Escape its meaning.
    m_cancel = new QPushButton(this);
    m_cancel->setObjectName(QStringLiteral("Command1"));
    m_cancel->setGeometry(-twips(3000), -twips(3000), twips(600), twips(300));
    m_cancel->setFocusPolicy(Qt::NoFocus);
    connect(m_cancel, &QPushButton::clicked, this, &exitpro::answerYes);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, m_cancel, &QPushButton::click);
    // The first letter of each answer answers it from the keyboard, on a Persian layout or a
    // Latin one (Y and N), as Enter does not: there is no button to hold the focus.
    for (const QKeySequence& key : {QKeySequence(QString(QChar(0x0628))), QKeySequence(Qt::Key_Y)})
        connect(new QShortcut(key, this), &QShortcut::activated, this, &exitpro::answerYes);
    for (const QKeySequence& key : {QKeySequence(QString(QChar(0x062E))), QKeySequence(Qt::Key_N)})
        connect(new QShortcut(key, this), &QShortcut::activated, this, &exitpro::answerNo);

    auto timer = [this](const QString& name) {
        auto* value = new QTimer(this);
        value->setObjectName(name);
        value->setInterval(500);
        return value;
    };
    m_timer2 = timer(QStringLiteral("Timer2"));
    m_timer3 = timer(QStringLiteral("Timer3"));
    m_animate = timer(QStringLiteral("tmCaptionAnimate"));
    connect(m_timer2, &QTimer::timeout, this, [this] { nextCaption(m_timer2, m_timer3, blankCaption()); });
    connect(m_timer3, &QTimer::timeout, this, [this] { nextCaption(m_timer3, m_timer2, backupCaption()); });
    connect(m_animate, &QTimer::timeout, this, &exitpro::copyCaption);
    m_timer2->start();
    m_timer3->start();
    m_animate->start();

    move(twips(5000), twips(4500));
    showNormalPictures();
}

void exitpro::showNormalPictures()
{
    m_yes->show();
    m_no->show();
    m_yesHover->hide();
    m_noHover->hide();
}

void exitpro::nextCaption(QTimer* stopping, QTimer* starting, const QString& caption)
{
    setWindowTitle(caption);
    starting->start();
    stopping->stop();
}

void exitpro::copyCaption()
{
    if (windowTitle().size() < 2)
        setWindowTitle(blankCaption());
    m_backup->setText(windowTitle());
}

void exitpro::answerYes()
{
    if (m_backup->isChecked()) {
        auto* backup = new Frmbackup;
        backup->setAttribute(Qt::WA_DeleteOnClose);
        backup->show();
        hide();
        return;
    }
    endProgram();
}

void exitpro::answerNo()
{
    showMainWindow();
    close();
}

void exitpro::mouseMoveEvent(QMouseEvent* event)
{
    showNormalPictures();
    QWidget::mouseMoveEvent(event);
}

void exitpro::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A tool window (no taskbar button) would not keep the program alive on its own; this one
    // must, for the main window has closed behind it.
    setAttribute(Qt::WA_QuitOnClose, true);
    // Without a title bar the window is not always given the keyboard; Escape must reach it.
    activateWindow();
}

bool exitpro::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::Enter:
        if (watched == m_yes) {
            m_yes->hide();
            m_yesHover->show();
        } else if (watched == m_no) {
            m_no->hide();
            m_noHover->show();
        }
        // The pictures keep their own moves; only the background restores the normal looks.
        return event->type() == QEvent::MouseMove;
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        auto* label = qobject_cast<QWidget*>(watched);
        if (mouse->button() != Qt::LeftButton || !label ||
            !label->rect().contains(mouse->position().toPoint()))
            break;
        if (watched == m_yesHover)
            answerYes();
        else if (watched == m_noHover)
            answerNo();
        return true;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace Zavo
