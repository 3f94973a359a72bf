#include "ScoreCharts.h"


#include <QBarCategoryAxis>
#include <QBoxPlotSeries>
#include <QBoxSet>
#include <QCategoryAxis>
#include <QChart>
#include <QGraphicsScene>
#include <QLegend>
#include <QLineSeries>
#include <QPainter>
#include <QSet>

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
    axis->setTitleText(QStringLiteral("نمره"));
    axis->setTitleFont(chartFont(10, true));
    return axis;
}

} // namespace

QStringList ScoreCharts::historyLabels(const QList<ScoreHistory::Entry>& entries)
{
    QStringList labels;
    QSet<QString> used;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const ScoreHistory::Entry& entry = entries.at(i);
        const bool repeated = (i > 0 && entries.at(i - 1).date == entry.date) ||
                              (i + 1 < entries.size() && entries.at(i + 1).date == entry.date);
        QString label = repeated ? QString(entry.date + u' ' + entry.time.left(5)) : entry.date;
        // The axis needs distinct labels; a twice-scored minute gets an invisible mark.
        while (used.contains(label))
            label += QChar(0x200C);
        used.insert(label);
        labels.append(label);
    }
    return labels;
}

QChart* ScoreCharts::history(const QList<ScoreHistory::Entry>& entries)
{
    QChart* chart = newChart(QStringLiteral("روند نمره‌ها در اجراهای آزمون"));
    auto* xAxis = new QCategoryAxis;
    xAxis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    xAxis->setTitleText(QStringLiteral("تاریخ اجرا"));
    xAxis->setTitleFont(chartFont(10, true));
    const QStringList labels = historyLabels(entries);
    for (qsizetype i = 0; i < labels.size(); ++i)
        xAxis->append(labels.at(i), double(i));
    xAxis->setRange(-0.3, qMax<qsizetype>(1, entries.size() - 1) + 0.3);
    xAxis->setStartValue(-0.3);
    if (entries.size() > 6)
        xAxis->setLabelsAngle(-45);
    QCategoryAxis* yAxis = scoreAxis();
    chart->addAxis(xAxis, Qt::AlignBottom);
    chart->addAxis(yAxis, Qt::AlignRight);

    for (int scale = 0; scale < GroupStatistics::ScaleCount; ++scale) {
        auto* series = new QLineSeries;
        series->setObjectName(QString::fromLatin1(scoreFields[scale]));
        series->setName(GroupStatistics::scaleName(GroupStatistics::Scale(scale)));
        series->setPointsVisible(true);
        for (qsizetype i = 0; i < entries.size(); ++i) {
            const ScoreHistory::Entry& entry = entries.at(i);
            const int value = scale == 0 ? entry.health : scale == 1 ? entry.anxiety : scale == 2 ? entry.belief : entry.total;
            series->append(double(i), value);
        }
        chart->addSeries(series);
        series->attachAxis(xAxis);
        series->attachAxis(yAxis);
    }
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
        categories.append(name);
    }
    chart->addSeries(series);
    auto* xAxis = new QBarCategoryAxis;
    xAxis->append(categories);
    xAxis->setLabelsFont(chartFont(9));
    QCategoryAxis* yAxis = scoreAxis();
    chart->addAxis(xAxis, Qt::AlignBottom);
    chart->addAxis(yAxis, Qt::AlignRight);
    series->attachAxis(xAxis);
    series->attachAxis(yAxis);
    if (categories.isEmpty())
        chart->setTitle(QStringLiteral("در این گروه آزمودنی نمره‌گذاری‌شده‌ای نیست"));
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

} // namespace Zavo
