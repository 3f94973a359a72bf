#include "ScoreCharts.h"

#include "PersianDate.h"
#include "ScoreMeaning.h"

#include <QAreaSeries>
#include <QBarCategoryAxis>
#include <QBoxPlotSeries>
#include <QBoxSet>
#include <QCategoryAxis>
#include <QChart>
#include <QGraphicsScene>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPainter>
#include <QScatterSeries>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace Zavo {

namespace {

const char* const scoreFields[GroupStatistics::ScaleCount] = {"Afsalamati", "AnxDep", "Eteghad", "Kol"};
const int scaleMaximum[GroupStatistics::ScaleCount] = {20, 20, 12, 52};

QFont chartFont(qreal points, bool bold = false)
{
    QFont font(QStringLiteral("B Nazanin"));
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

QChart* newChart(const QString& title)
{
    auto* chart = new QChart;
    // The axes run left to right (time, then scores upwards); the Persian texts shape on their own.
    chart->setLayoutDirection(Qt::LeftToRight);
    chart->setTitle(title);
    chart->setTitleFont(chartFont(12, true));
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->legend()->setFont(chartFont(9));
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->setBackgroundRoundness(0);
    return chart;
}

// A long scale name on two lines, broken at the blank nearest its middle and centred under its
// box: the long names fit the width of one box that way, on screen as in print.
QString twoLineName(const QString& name)
{
    if (name.size() <= 14)
        return name;
    int best = -1;
    for (int i = 0; i < name.size(); ++i) {
        if (name.at(i) == u' ' && (best < 0 || qAbs(2 * i - name.size()) < qAbs(2 * best - name.size())))
            best = i;
    }
    if (best < 0)
        return name;
    return QStringLiteral("<div align=\"center\">") + name.left(best) + QStringLiteral("<br>") +
           name.mid(best + 1) + QStringLiteral("</div>");
}

// The score axis, 0 to 52, labelled every 10: more labels than the height holds are cut to "...".
QCategoryAxis* scoreAxis()
{
    auto* axis = new QCategoryAxis;
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    axis->setRange(0, 52);
    axis->setStartValue(0);
    for (int value = 0; value <= 52; value += 10)
        axis->append(QString::number(value), value);
    axis->setLabelsFont(chartFont(9));
    axis->setLabelsColor(Qt::black);
    axis->setTitleBrush(Qt::black);
    axis->setTitleText(QStringLiteral("نمره"));
    axis->setTitleFont(chartFont(10, true));
    return axis;
}

} // namespace

QStringList ScoreCharts::historyLabels(const QList<ScoreHistory::Entry>& entries)
{
    QStringList labels;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const ScoreHistory::Entry& entry = entries.at(i);
        const bool repeated = (i > 0 && entries.at(i - 1).date == entry.date) ||
                              (i + 1 < entries.size() && entries.at(i + 1).date == entry.date);
        // To the minute, or the second when another administration that day shares the minute.
        bool sameMinute = false;
        for (qsizetype j = 0; j < entries.size(); ++j)
            sameMinute = sameMinute || (j != i && entries.at(j).date == entry.date &&
                                        entries.at(j).time.left(5) == entry.time.left(5));
        labels.append(
            repeated ? QString(entry.date + u' ' + (sameMinute ? entry.time.left(8) : entry.time.left(5)))
                     : entry.date);
    }
    return labels;
}

QList<double> ScoreCharts::historyDays(const QList<ScoreHistory::Entry>& entries)
{
    QList<QDateTime> when;
    for (const ScoreHistory::Entry& entry : entries) {
        const QDate date = PersianDate::fromText(entry.date);
        QTime time = QTime::fromString(entry.time, QStringLiteral("HH:mm:ss"));
        if (!time.isValid())
            time = QTime::fromString(entry.time.left(5), QStringLiteral("HH:mm"));
        if (!date.isValid())
            break;
        when.append(QDateTime(date, time.isValid() ? time : QTime(0, 0), Qt::UTC));
    }
    QList<double> days;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        // A date that cannot be read leaves the administrations evenly spaced, one a day.
        days.append(when.size() == entries.size() ? double(when.first().msecsTo(when.at(i))) / 86400000.0
                                                  : double(i));
    }
    return days;
}

QList<ScoreCharts::AxisMark> ScoreCharts::historyMarks(const QList<ScoreHistory::Entry>& entries)
{
    const QList<double> days = historyDays(entries);
    const QStringList labels = historyLabels(entries);
    double first = 0, last = 0;
    if (!days.isEmpty()) {
        first = *std::min_element(days.begin(), days.end());
        last = *std::max_element(days.begin(), days.end());
    }
    // Administrations closer than a ninth of the axis share one label, or the labels would print
    // over each other; the shared label names each one's time.
    const double closest = (last - first) / 9.0;
    QList<AxisMark> marks;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (!marks.isEmpty() && days.at(i) - marks.last().day < qMax(closest, 1e-9)) {
            const ScoreHistory::Entry& entry = entries.at(i);
            const QString own = marks.last().label.startsWith(entry.date)
                                    ? labels.at(i).mid(entry.date.size() + 1)
                                    : labels.at(i);
            marks.last().label += QStringLiteral("، ") + own;
            continue;
        }
        marks.append({days.at(i), labels.at(i)});
    }
    // The axis needs distinct labels; a twice-scored minute gets an invisible mark.
    QSet<QString> used;
    for (AxisMark& mark : marks) {
        while (used.contains(mark.label))
            mark.label += QChar(0x200C);
        used.insert(mark.label);
    }
    return marks;
}

QChart* ScoreCharts::history(const QList<ScoreHistory::Entry>& entries, const ScoreMeaning* meaning)
{
    QChart* chart = newChart(QStringLiteral("روند نمره‌ها در اجراهای آزمون"));
    auto* xAxis = new QCategoryAxis;
    xAxis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    xAxis->setTitleText(QStringLiteral("تاریخ اجرا"));
    xAxis->setTitleFont(chartFont(10, true));
    xAxis->setLabelsFont(chartFont(9));
    xAxis->setLabelsColor(Qt::black);
    xAxis->setTitleBrush(Qt::black);
    const QList<double> days = historyDays(entries);
    const QList<AxisMark> marks = historyMarks(entries);
    // Spaced by time: the axis runs from the first administration to the last with a margin; a
    // single one stands in the middle.
    double first = 0, last = 0;
    if (!days.isEmpty()) {
        first = *std::min_element(days.begin(), days.end());
        last = *std::max_element(days.begin(), days.end());
    }
    // The margin keeps the first and last labels, centred on their points, inside the axis.
    const double margin = last > first ? (last - first) * 0.15 : 1.0;
    xAxis->setRange(first - margin, last + margin);
    xAxis->setStartValue(first - margin);
    for (const AxisMark& mark : marks)
        xAxis->append(mark.label, mark.day);
    if (marks.size() > 5)
        xAxis->setLabelsAngle(-45);
    QCategoryAxis* yAxis = scoreAxis();
    chart->addAxis(xAxis, Qt::AlignBottom);
    chart->addAxis(yAxis, Qt::AlignRight);

    // Where two scales have the same scores their lines and points lie on each other: each scale
    // has its own dash and marker shape, and the points shrink from the total to the first scale,
    // drawn in that order, so every one shows around the next. Added from the last scale to the
    // first, the legend reads right to left in the table's order.
    const struct
    {
        QColor colour;
        Qt::PenStyle line;
        QScatterSeries::MarkerShape marker;
        qreal size;
    } looks[GroupStatistics::ScaleCount] = {
        {QColor(0x1F, 0x77, 0xB4), Qt::SolidLine, QScatterSeries::MarkerShapeCircle, 9},
        {QColor(0xD6, 0x27, 0x28), Qt::DashLine, QScatterSeries::MarkerShapeRectangle, 12},
        {QColor(0x2C, 0xA0, 0x2C), Qt::DotLine, QScatterSeries::MarkerShapeTriangle, 15},
        {QColor(0x44, 0x44, 0x44), Qt::DashDotLine, QScatterSeries::MarkerShapeRotatedRectangle, 18},
    };
    for (int scale = GroupStatistics::ScaleCount - 1; scale >= 0; --scale) {
        QList<QPointF> points;
        for (qsizetype i = 0; i < entries.size(); ++i) {
            const ScoreHistory::Entry& entry = entries.at(i);
            const int value = scale == 0   ? entry.health
                              : scale == 1 ? entry.anxiety
                              : scale == 2 ? entry.belief
                                           : entry.total;
            points.append(QPointF(days.at(i), value));
        }
        // The band of no reliable change around the first score, under the scale's line.
        const double band =
            meaning && !entries.isEmpty() ? meaning->band(GroupStatistics::Scale(scale)) : std::nan("");
        if (!std::isnan(band)) {
            const double start = points.first().y();
            auto* upper = new QLineSeries;
            auto* lower = new QLineSeries;
            upper->append({{first - margin, qMin(start + band, double(scaleMaximum[scale]))},
                           {last + margin, qMin(start + band, double(scaleMaximum[scale]))}});
            lower->append(
                {{first - margin, qMax(start - band, 0.0)}, {last + margin, qMax(start - band, 0.0)}});
            auto* area = new QAreaSeries(upper, lower);
            upper->setParent(area);
            lower->setParent(area);
            area->setObjectName(QString::fromLatin1(scoreFields[scale]) + QStringLiteral("Band"));
            area->setName(QStringLiteral("بی تغییر پایا"));
            QColor fill = looks[scale].colour;
            fill.setAlpha(28);
            area->setBrush(fill);
            area->setPen(Qt::NoPen);
            chart->addSeries(area);
            area->attachAxis(xAxis);
            area->attachAxis(yAxis);
            for (QLegendMarker* marker : chart->legend()->markers(area))
                marker->setVisible(false);
        }
        auto* line = new QLineSeries;
        line->setObjectName(QString::fromLatin1(scoreFields[scale]));
        line->setName(GroupStatistics::scaleName(GroupStatistics::Scale(scale)));
        line->setPen(QPen(looks[scale].colour, 2.5, looks[scale].line));
        line->append(points);
        auto* dots = new QScatterSeries;
        dots->setObjectName(QString::fromLatin1(scoreFields[scale]) + QStringLiteral("Points"));
        dots->setName(line->name());
        dots->setMarkerShape(looks[scale].marker);
        dots->setMarkerSize(looks[scale].size);
        dots->setColor(looks[scale].colour);
        dots->setBorderColor(Qt::white);
        dots->append(points);
        for (QXYSeries* series : std::initializer_list<QXYSeries*>{line, dots}) {
            chart->addSeries(series);
            series->attachAxis(xAxis);
            series->attachAxis(yAxis);
        }
        // One legend entry a scale: its marker shape in its colour.
        for (QLegendMarker* marker : chart->legend()->markers(line))
            marker->setVisible(false);
        // A ring around each score that changed reliably from the first.
        if (meaning && meaning->count() == entries.size()) {
            QList<QPointF> reliable;
            for (qsizetype i = 0; i < entries.size(); ++i) {
                if (meaning->at(i, GroupStatistics::Scale(scale)).reliableFirst)
                    reliable.append(points.at(i));
            }
            if (!reliable.isEmpty()) {
                auto* rings = new QScatterSeries;
                rings->setObjectName(QString::fromLatin1(scoreFields[scale]) + QStringLiteral("Reliable"));
                rings->setName(QStringLiteral("تغییر پایا"));
                rings->setMarkerShape(QScatterSeries::MarkerShapeCircle);
                rings->setMarkerSize(looks[scale].size + 12);
                rings->setColor(Qt::transparent);
                rings->setBorderColor(looks[scale].colour);
                rings->setPen(QPen(looks[scale].colour, 2));
                rings->append(reliable);
                chart->addSeries(rings);
                rings->attachAxis(xAxis);
                rings->attachAxis(yAxis);
                for (QLegendMarker* marker : chart->legend()->markers(rings))
                    marker->setVisible(false);
            }
        }
    }
    chart->legend()->setMarkerShape(QLegend::MarkerShapeFromSeries);
    chart->legend()->setLabelColor(Qt::black);
    return chart;
}

QChart* ScoreCharts::distribution(const GroupStatistics& statistics)
{
    QChart* chart = newChart(QStringLiteral("پراکندگی نمره‌های گروه"));
    auto* series = new QBoxPlotSeries;
    series->setObjectName(QStringLiteral("Distribution"));
    series->setName(QStringLiteral("کمینه، چارک اول، میانه، چارک سوم، بیشینه"));
    QStringList categories;
    for (int scale = 0; scale < GroupStatistics::ScaleCount; ++scale) {
        const GroupStatistics::Figures figures = statistics.figures(GroupStatistics::Scale(scale));
        if (figures.count == 0)
            continue;
        const QString name = GroupStatistics::scaleName(GroupStatistics::Scale(scale));
        auto* box = new QBoxSet(figures.minimum, figures.lowerQuartile, figures.median, figures.upperQuartile,
                                figures.maximum, name);
        series->append(box);
        categories.append(twoLineName(name));
    }
    chart->addSeries(series);
    auto* xAxis = new QBarCategoryAxis;
    xAxis->setObjectName(QStringLiteral("DistributionScales"));
    xAxis->append(categories);
    xAxis->setLabelsFont(chartFont(9));
    xAxis->setLabelsColor(Qt::black);
    // Shortened with "..." the names no longer say which box is which; on two lines they fit.
    xAxis->setTruncateLabels(false);
    QCategoryAxis* yAxis = scoreAxis();
    chart->addAxis(xAxis, Qt::AlignBottom);
    chart->addAxis(yAxis, Qt::AlignRight);
    series->attachAxis(xAxis);
    series->attachAxis(yAxis);
    if (categories.isEmpty())
        chart->setTitle(QStringLiteral(
            "در این گروه آزمودنی نمره‌گذاری‌شده‌ای نیست"));
    chart->legend()->setVisible(!categories.isEmpty());
    return chart;
}

void ScoreCharts::paint(QChart* chart, QPainter& painter, const QRectF& target, const QSizeF& logicalSize)
{
    // A chart draws through a scene; the scene is only borrowed for this drawing.
    QGraphicsScene scene;
    scene.addItem(chart);
    chart->setGeometry(QRectF(QPointF(0, 0), logicalSize));
    scene.setSceneRect(QRectF(QPointF(0, 0), logicalSize));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    scene.render(&painter, target, scene.sceneRect(), Qt::IgnoreAspectRatio);
    painter.restore();
    scene.removeItem(chart);
}

QImage ScoreCharts::picture(QChart* chart, const QSizeF& logicalSize, int dotsPerInch)
{
    const qreal scale = dotsPerInch / 96.0;
    QImage image((logicalSize * scale).toSize(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    image.setDotsPerMeterX(qRound(dotsPerInch / 0.0254));
    image.setDotsPerMeterY(qRound(dotsPerInch / 0.0254));
    QPainter painter(&image);
    paint(chart, painter, QRectF(QPointF(0, 0), QSizeF(image.size())), logicalSize);
    return image;
}

} // namespace Zavo
