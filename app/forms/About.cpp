/*
 * Builds a frameless dialog, paints its background by hand and animates its texts with three
 * timers. The constructor places the controls and prepares the timers without starting them:
 * showEvent() starts them, hideEvent() and done() stop them. Each timer drives one step method,
 * which updates the stored state and brings the widgets into line with it. Scroll and credit state
 * belong to the window, while the colour index and the random source are shared by all windows of
 * the process. Label tops are kept in twips and converted only when a label is placed.
 */
#include "About.h"

#include "DataStore.h"

#include "Bidi.h"
#include "Settings.h"
#include "Twips.h"
#include "Version.h"
#include "Widgets.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTimer>

#include <cmath>

namespace Zavo {

namespace {

constexpr int windowWidth = 8430;
constexpr int windowHeight = 7200;
// A label whose top reaches this line goes back to the bottom of the scroll.
constexpr int scrollTopLimit = 1000;
// 7200 - 1500 = 5700 twips, still inside the window, so a label that starts again appears at once
// instead of sliding in from below the edge.
constexpr int scrollRestart = windowHeight - 1500;
// 15 twips are one pixel at 96 dpi.
constexpr int scrollStride = 15;
constexpr int labelRightEdge = windowWidth - 300;
// All four are multiples of scrollStride, so left to the timer each label comes to 990, the first
// multiple of 15 not above the limit, and restarts from 5700. The gaps of 720, 600 and 600
// therefore survive every round; a top that is no multiple of 15 would shift them.
constexpr std::array<int, 4> startTops{1920, 2640, 3240, 3840};

// Kept for the whole run of the program: each opening goes on where the last one stopped.
qint16 colourStepState = 0;

// Created and seeded at the first call, then shared by every window, so a new window continues the
// sequence instead of beginning it again.
QRandomGenerator& randomSource()
{
    static QRandomGenerator source(QRandomGenerator::global()->generate());
    return source;
}

QString labelled(const QString& label, Settings::Key key)
{
    // Isolated, addresses, handles and telephone numbers keep their own order inside the
    // right-to-left line ("@zavo_news", not "zavo_news@"); Persian values read as before.
    return QString(label + QStringLiteral(": ") + isolatedAuto(Settings::value(key)));
}

// The exit picture: a door with an arrow leaving it.
QIcon exitPicture()
{
    QPixmap pixmap(40, 40);
    // A new pixmap has undefined contents; without this fill the area around the door would show
    // them.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(90, 20, 20), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(QColor(255, 235, 220));
    painter.drawRect(QRectF(16, 5, 18, 30));
    painter.setBrush(QColor(150, 60, 40));
    painter.drawPolygon(QPolygonF({QPointF(16, 5), QPointF(27, 9), QPointF(27, 37), QPointF(16, 35)}));
    // The arrow is drawn twice at the same coordinates: a pale stroke of 3.5, then a dark one of
    // 1.5 over it, which leaves a pale rim of 1 on either side. In the other order the pale stroke
    // would hide the dark one.
    painter.setPen(QPen(QColor(255, 250, 240), 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawLine(QPointF(3, 20), QPointF(13, 20));
    painter.drawPolyline(QPolygonF({QPointF(7, 15), QPointF(2.5, 20), QPointF(7, 25)}));
    painter.setPen(QPen(QColor(90, 20, 20), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawLine(QPointF(3, 20), QPointF(13, 20));
    painter.drawPolyline(QPolygonF({QPointF(7, 15), QPointF(2.5, 20), QPointF(7, 25)}));
    return QIcon(pixmap);
}

} // namespace

QString About::line(int number)
{
    switch (number) {
    case 1:
        return QStringLiteral("نام نرم افزار:");
    case 2:
        return Settings::value(Settings::AboutName);
    case 3:
        return labelled(QStringLiteral("برنامه‌نویس"), Settings::AboutProgrammer);
    case 4:
        return labelled(QStringLiteral("تلفن"), Settings::AboutPhone);
    case 5:
        return labelled(QStringLiteral("پست الکترونیک"), Settings::ContactMail);
    case 6:
        return labelled(QStringLiteral("وب‌سایت"), Settings::ContactSite);
    case 7:
        return labelled(QStringLiteral("فروشگاه اینترنتی"), Settings::ShopSite);
    case 8:
        return labelled(QStringLiteral("کانال"), Settings::ChannelHandle);
    case 9:
        return labelled(QStringLiteral("منبع"), Settings::AboutSource);
    default:
        return {};
    }
}

QString About::creditLine()
{
    return Settings::value(Settings::AboutCredit);
}

QColor About::paletteColour(int index)
{
    static const QColor colours[16] = {
        {0, 0, 0},     {0, 0, 128},     {0, 128, 0},     {0, 128, 128},   {128, 0, 0}, {128, 0, 128},
        {128, 128, 0}, {192, 192, 192}, {128, 128, 128}, {0, 0, 255},     {0, 255, 0}, {0, 255, 255},
        {255, 0, 0},   {255, 0, 255},   {255, 255, 0},   {255, 255, 255},
    };
    // The mask keeps any index inside the table: 16 gives entry 0 and -1 gives entry 15.
    return colours[index & 15];
}

QColor About::randomColour(double red, double green, double blue)
{
    // lrint rounds in the default mode, to the nearest with halves to even.
    const auto channel = [](double value) { return int(std::clamp(std::lrint(value * 255.0), 0L, 255L)); };
    // 0.5 becomes 127.5 and so 128. Numbers outside the range are clamped, 1.2 from 306 to 255,
    // because QColor turns invalid when a channel lies outside 0 to 255.
    return QColor(channel(red), channel(green), channel(blue));
}

int About::colourStepValue()
{
    // This is the index the next step will use, not the one on show: after entry 14 has been shown
    // it reads 16.
    return colourStepState;
}

void About::setColourStepValue(int value)
{
    colourStepState = qint16(value);
}

void About::seedRandom(quint32 seed)
{
    randomSource().seed(seed);
}

About::About(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("About"));
    setWindowTitle(QStringLiteral("about"));
    setGeometry(twipsRect(1100, 1200, windowWidth, windowHeight));
    setFixedSize(size());

    const QColor start = QApplication::palette().color(QPalette::HighlightedText);
    const QFont font = documentedFont(QStringLiteral("Arial"), 15.75);
    for (int i = 0; i < 4; ++i) {
        auto* label = new QLabel(line(i + 1), this);
        label->setObjectName(QStringLiteral("Label%1").arg(i + 1));
        label->setFont(font);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setLayoutDirection(Qt::RightToLeft);
        m_labels[i] = label;
        m_tops[i] = startTops[i];
        // The label, its font and its top must be stored by now, since both calls work through
        // m_labels and m_tops. The start colour stays on the second and fourth labels; the first
        // colour step replaces it on the other two.
        setLabelColour(i, start);
        placeLabel(i);
    }

    m_creditBox = new QLineEdit(this);
    m_creditBox->setObjectName(QStringLiteral("Text1"));
    m_creditBox->setGeometry(twipsRect(2040, 6600, 4095, 285));
    m_creditBox->setReadOnly(true);
    m_creditBox->setAlignment(Qt::AlignCenter);
    m_creditBox->setFocusPolicy(Qt::NoFocus);
    m_creditBox->setFont(documentedFont(QStringLiteral("Tahoma"), 8, false));
    m_creditBox->setAccessibleName(QStringLiteral("سازندگان"));
    // The window wears no theme: its controls keep their own colours under a themed owner.
    m_creditBox->setStyleSheet(
        QStringLiteral("QLineEdit { color: rgb(0, 0, 192); background-color: rgb(200, 200, 200);"
                       " border: 1px solid rgb(128, 128, 128); padding: 0px; margin: 0px; }"));

    // Where the data lives: the files of this computer, or the server, schema and role in use.
    const QString server = DataStore::current().serverInUse();
    auto* store = new QLabel(
        server.isEmpty()
            ? QStringLiteral("اطلاعات در پرونده‌های همین رایانه است.")
            : QStringLiteral("اطلاعات روی ") + server,
        this);
    store->setObjectName(QStringLiteral("StoreLabel"));
    store->setGeometry(twipsRect(1500, 5940, 5175, 600));
    store->setFont(documentedFont(QStringLiteral("Tahoma"), 8, false));
    store->setAlignment(Qt::AlignCenter);
    store->setWordWrap(true);
    store->setLayoutDirection(Qt::RightToLeft);
    store->setAccessibleName(QStringLiteral("محل اطلاعات"));

    m_exit = new QPushButton(exitPicture(), QStringLiteral("خروج"), this);
    m_exit->setObjectName(QStringLiteral("Command1"));
    m_exit->setGeometry(twipsRect(360, 6420, 1455, 555));
    m_exit->setFont(documentedFont(QStringLiteral("Arial"), 10));
    m_exit->setIconSize(QSize(24, 24));
    // Keeps QDialog from making this the default button, which Enter would press.
    m_exit->setAutoDefault(false);
    m_exit->setCursor(Qt::PointingHandCursor);
    m_exit->setStyleSheet(QStringLiteral(
        "QPushButton { color: rgb(60, 0, 0); background-color: rgb(255, 128, 128); border: 1px solid rgb(150, 40, 40);"
        " border-radius: 4px; padding: 2px 6px; }"
        "QPushButton:hover { background-color: rgb(255, 160, 160); }"
        "QPushButton:pressed { background-color: rgb(230, 100, 100); }"));
    // reject() ends in the virtual done(), so leaving by this button or by Escape stops the timers
    // too.
    connect(m_exit, &QPushButton::clicked, this, &QDialog::reject);

    m_credit = creditLine();
    m_creditBox->setText(m_credit);
    // setText() leaves the cursor at the end, and a line wider than the box would then show its
    // tail; position 0 brings the beginning into view.
    m_creditBox->setCursorPosition(0);
    // First phase of the credit line: each space is replaced by nothing. creditStep() moves on to
    // the second phase by itself.
    m_search = QStringLiteral(" ");
    m_replacement.clear();

    m_colourTimer = new QTimer(this);
    m_colourTimer->setObjectName(QStringLiteral("Timer1"));
    m_colourTimer->setInterval(colourPeriodMs);
    connect(m_colourTimer, &QTimer::timeout, this, &About::colourStep);
    m_scrollTimer = new QTimer(this);
    m_scrollTimer->setObjectName(QStringLiteral("Timer2"));
    m_scrollTimer->setInterval(scrollPeriodMs);
    connect(m_scrollTimer, &QTimer::timeout, this, &About::scrollStep);
    m_creditTimer = new QTimer(this);
    m_creditTimer->setObjectName(QStringLiteral("Timer3"));
    m_creditTimer->setInterval(creditPeriodMs);
    m_creditTimer->setTimerType(Qt::PreciseTimer);
    // Once the line has closed up nothing is left to do: the timer stops instead of waking the
    // program every millisecond.
    connect(m_creditTimer, &QTimer::timeout, this, [this] {
        if (!creditStep())
            m_creditTimer->stop();
    });
}

About::~About() = default;

// The index must be 0 to 3; it is not checked. The transparent background lets the painted picture
// show behind the text.
void About::setLabelColour(int index, const QColor& colour)
{
    m_colours[index] = colour;
    // A style sheet of its own, so that a themed owner's label rules do not reach it.
    m_labels[index]->setStyleSheet(
        QStringLiteral("QLabel { color: %1; background: transparent; }").arg(colour.name()));
}

void About::placeLabel(int index)
{
    QLabel* label = m_labels[index];
    // The width depends on the current text, so the size has to be settled before the left edge is
    // worked out from it. This holds the right edge at 8130 twips for short and long lines alike.
    label->adjustSize();
    const int right = twips(labelRightEdge);
    label->move(right - label->width(), twips(m_tops[index]));
}

void About::setLabelTop(int index, int top)
{
    // A top of 1000 or less is accepted, but the next scrollStep() sends that label back to the
    // bottom.
    m_tops[index] = top;
    placeLabel(index);
}

void About::setCreditText(const QString& text)
{
    // The phase stays as it is and a stopped timer is not started: once the spaces phase is over,
    // spaces in the new text remain and only its dots are replaced.
    m_credit = text;
    m_creditBox->setText(m_credit);
    m_creditBox->setCursorPosition(0);
}

void About::colourStep()
{
    // The index grows by 2, so from 0 the steps show entries 0, 2, up to 14; 16 then returns to 0.
    // An odd start value runs to 15 and continues on the even entries.
    if (colourStepState > 15)
        colourStepState = 0;
    setLabelColour(0, paletteColour(colourStepState));
    colourStepState = qint16(colourStepState + 2);
    // Three separate statements fix the order of the draws. As arguments of one call they could be
    // evaluated in any order, and the same seed could give other colours.
    const double red = randomSource().generateDouble();
    const double green = randomSource().generateDouble();
    const double blue = randomSource().generateDouble();
    setLabelColour(2, randomColour(red, green, blue));
}

void About::scrollStep()
{
    for (int i = 0; i < 4; ++i) {
        if (m_tops[i] <= scrollTopLimit) {
            m_tops[i] = scrollRestart;
            ++m_lineCounter;
            m_labels[i]->setText(line(m_lineCounter));
            // One label at most wraps in a step, so the counter moves by one line at a time; a
            // second label at the limit waits for the next step.
            break;
        }
    }
    if (m_lineCounter == 9)
        m_lineCounter = 0;
    for (int i = 0; i < 4; ++i) {
        // The label that has just wrapped moves as well, so it is first seen at 5700 - 15 = 5685.
        m_tops[i] -= scrollStride;
        placeLabel(i);
    }
}

bool About::creditStep()
{
    // An empty search text or an equal replacement would match without end and change nothing.
    if (m_search.isEmpty() || m_replacement == m_search)
        return false;
    const qsizetype at = m_credit.indexOf(m_search);
    if (at < 0) {
        // Finding no match ends a phase. After the spaces this call only switches to the dots and
        // returns true; after the dots it returns false. "A .B" becomes "A.B", then the phase
        // changes, then it becomes "A B", and the fourth call returns false. The spaces made from
        // dots stay, because the first phase does not come back.
        const bool dotsDone = m_search == QStringLiteral(".") && m_replacement == QStringLiteral(" ");
        m_search = QStringLiteral(".");
        m_replacement = QStringLiteral(" ");
        return !dotsDone;
    }
    // Only the first match is replaced, so the line closes up from its beginning, one character a
    // tick.
    m_credit.replace(at, m_search.size(), m_replacement);
    m_creditBox->setText(m_credit);
    m_creditBox->setCursorPosition(0);
    return true;
}

bool About::animating() const
{
    return m_colourTimer->isActive() || m_scrollTimer->isActive() || m_creditTimer->isActive();
}

bool About::creditAnimating() const
{
    return m_creditTimer->isActive();
}

void About::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    m_colourTimer->start();
    m_scrollTimer->start();
    // If the line has already closed up, the first tick finds nothing to do and stops this timer
    // again.
    m_creditTimer->start();
}

void About::hideEvent(QHideEvent* event)
{
    stopAnimations();
    QDialog::hideEvent(event);
}

void About::done(int result)
{
    // Hiding the dialog stops the timers once more through hideEvent(); stopping an idle timer
    // does nothing.
    stopAnimations();
    QDialog::done(result);
}

void About::stopAnimations()
{
    m_colourTimer->stop();
    m_scrollTimer->stop();
    m_creditTimer->stop();
}

void About::paintEvent(QPaintEvent*)
{
    // The background picture: a calm blue field with soft rings, a framed band for the scroll
    // and the program's name above it.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = rect();
    QLinearGradient field(area.topLeft(), area.bottomRight());
    field.setColorAt(0, QColor(120, 170, 215));
    field.setColorAt(0.55, QColor(78, 128, 182));
    field.setColorAt(1, QColor(52, 92, 148));
    painter.fillRect(area, field);

    // Without a pen the rings get no outline, and their glow fades out to nothing at the edge.
    painter.setPen(Qt::NoPen);
    const struct
    {
        qreal x, y, r;
        int alpha;
    } rings[] = {{0.12, 0.2, 0.28, 30}, {0.85, 0.75, 0.35, 26}, {0.7, 0.12, 0.16, 22}, {0.2, 0.85, 0.2, 20}};
    for (const auto& ring : rings) {
        // Ring positions are fractions of the window and radii fractions of its width: the first
        // ring is centred at 12% of the width and 20% of the height, with a radius of 28% of the
        // width.
        const QPointF centre(area.width() * ring.x, area.height() * ring.y);
        const qreal radius = area.width() * ring.r;
        QRadialGradient glow(centre, radius);
        glow.setColorAt(0, QColor(255, 255, 255, ring.alpha));
        glow.setColorAt(0.7, QColor(255, 255, 255, ring.alpha / 2));
        glow.setColorAt(1, QColor(255, 255, 255, 0));
        painter.setBrush(glow);
        painter.drawEllipse(centre, radius, radius);
    }

    // The heading band above the scroll.
    const QRectF band(twips(240), twips(120), area.width() - 2 * twips(240), twips(780));
    // The band ends at 120 + 780 = 900 twips, above the scroll limit of 1000, so labels moved by
    // the timer turn back before they reach it.
    QLinearGradient bandFill(band.topLeft(), band.bottomLeft());
    bandFill.setColorAt(0, QColor(30, 60, 110, 200));
    bandFill.setColorAt(1, QColor(20, 40, 80, 200));
    painter.setBrush(bandFill);
    painter.setPen(QPen(QColor(240, 210, 120), 1.5));
    painter.drawRoundedRect(band, 8, 8);
    QFont title(QStringLiteral("Arial"));
    title.setBold(true);
    // Sized in pixels from the band, so the title keeps to half its height whatever the twips come
    // to on the screen.
    title.setPixelSize(int(band.height() * 0.5));
    painter.setFont(title);
    painter.setPen(QColor(250, 230, 160));
    painter.drawText(band, Qt::AlignCenter, QString(programTitle() + u' ' + shortVersion()));

    // The frame around the whole window.
    painter.setBrush(Qt::NoBrush);
    // The brush had to be cleared first: with the band's gradient still set, these rectangles
    // would be filled and cover the whole picture.
    painter.setPen(QPen(QColor(240, 210, 120), 2));
    painter.drawRoundedRect(area.adjusted(3, 3, -3, -3), 10, 10);
    painter.setPen(QPen(QColor(255, 255, 255, 90), 1));
    painter.drawRoundedRect(area.adjusted(7, 7, -7, -7), 8, 8);
}

} // namespace Zavo
