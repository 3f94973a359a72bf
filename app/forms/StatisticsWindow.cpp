#include "StatisticsWindow.h"

#include "ComparisonReport.h"
#include "DataFiles.h"
#include "Dialogs.h"
#include "GroupReading.h"
#include "Quartiles.h"
#include "ReliabilityReading.h"
#include "Reports.h"
#include "ResultData.h"
#include "ResultTexts.h"
#include "ScoreCharts.h"
#include "StatisticsReport.h"
#include "View.h"
#include "Widgets.h"

#include <QBuffer>
#include <QClipboard>
#include <QCoreApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QChart>
#include <QChartView>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSaveFile>
#include <QShortcut>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <memory>

namespace Zavo {

namespace {

// A table that asks its layout for room for every cell and heading, so that it never needs a
// scroll bar: the window grows (or the chart beside it gives way) instead of cutting names or rows.
class WholeTable : public QTableWidget
{
public:
    using QTableWidget::QTableWidget;

    QSize minimumSizeHint() const override
    {
        // The columns are sized to their contents by the heading, under any theme.
        const int width = 2 * frameWidth() + horizontalHeader()->length();
        int height = 2 * frameWidth() +
                     qMax(horizontalHeader()->sizeHint().height(), horizontalHeader()->minimumHeight());
        for (int row = 0; row < rowCount(); ++row)
            height += qMax(rowHeight(row), sizeHintForRow(row));
        return {width, height};
    }
    QSize sizeHint() const override { return minimumSizeHint(); }
};

// A whole table that may give way to a small screen: it asks for room for every row but makes do
// with a few, and scrolls then.
class TallTable : public WholeTable
{
public:
    using WholeTable::WholeTable;

    QSize minimumSizeHint() const override
    {
        QSize whole = WholeTable::minimumSizeHint();
        const int fewRows = 4;
        int height = 2 * frameWidth() +
                     qMax(horizontalHeader()->sizeHint().height(), horizontalHeader()->minimumHeight());
        for (int row = 0; row < qMin(rowCount(), fewRows); ++row)
            height += qMax(rowHeight(row), sizeHintForRow(row));
        whole.setHeight(qMin(whole.height(), height));
        return whole;
    }
    QSize sizeHint() const override { return WholeTable::minimumSizeHint(); }
};

QTableWidget* makeTable(QWidget* parent, const QString& name, const QStringList& headings, int rows,
                        bool tall = false)
{
    QTableWidget* table = tall ? new TallTable(rows, int(headings.size()), parent)
                               : new WholeTable(rows, int(headings.size()), parent);
    // A whole table has room for every cell, so it shows no scroll bar even for the moment its
    // cells grow before the layout gives it the room (a bar once shown would take that room).
    table->setHorizontalScrollBarPolicy(tall ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    if (!tall)
        table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setSizePolicy(QSizePolicy::Minimum, tall ? QSizePolicy::Preferred : QSizePolicy::Minimum);
    table->setObjectName(name);
    table->setHorizontalHeaderLabels(headings);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->setVisible(false);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // A theme that changes the cells' size changes the room the table asks for.
    QObject::connect(table->horizontalHeader(), &QHeaderView::sectionResized, table,
                     [table] { table->updateGeometry(); });
    QObject::connect(table->verticalHeader(), &QHeaderView::sectionResized, table,
                     [table] { table->updateGeometry(); });
    table->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    return table;
}

QString unread()
{
    return QStringLiteral("فهرست آزمودنی‌ها خوانده نشد.");
}

QString counting()
{
    return QStringLiteral("در حال شمارش پاسخ‌ها…");
}

// A table sizing its columns to their contents measures every cell again for each cell set:
// the columns are sized once, after the last (and the rows to theirs, when new rows were filled).
template <typename Fill> void fillTable(QTableWidget* table, Fill fill, bool newRows = true)
{
    QHeaderView* header = table->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Fixed);
    fill();
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    if (newRows)
        table->resizeRowsToContents();
}

void setCell(QTableWidget* table, int row, int column, const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    table->setItem(row, column, item);
}

} // namespace

// What the worker counts: the reading whose answers it counts, and the reliability read with them.
// The window touches it only once the worker has ended.
struct StatisticsWindow::Counting
{
    SubjectSelection selection;
    std::unique_ptr<GroupReading> reading;
    Reliability reliability;
    qint64 leftOut = 0;
    bool reliabilityRead = false;
    bool answersRead = false;
};

StatisticsWindow::StatisticsWindow(const SubjectSelection& selection, QWidget* parent)
    : QWidget(parent, Qt::Window),
      m_selection(selection),
      m_group(selection.text()),
      m_all(selection.isAll())
{
    setObjectName(QStringLiteral("StatisticsWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setLayoutDirection(Qt::RightToLeft);
    setWindowTitle(QStringLiteral("آمار و نمودار — ") + StatisticsReport::subjectsCaption(m_selection));
    // Room for the title bar and a task bar on a screen of 768 lines.
    resize(1100, 680);

    // The scores now, which give the figures and the chart; the answers once the window is shown.
    m_reading = std::make_unique<GroupReading>(QList<SubjectSelection>{selection},
                                               GroupReading::ScoresAndAnswerRowsGiven);
    const bool ok = m_reading->readScores();
    m_statistics = m_reading->groups().value(0);
    if (!ok)
        m_reading.reset();

    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(StatisticsReport::subjectsCaption(m_selection), this);
    heading->setObjectName(QStringLiteral("StatisticsHeading"));
    heading->setFont(arialBold12());
    // The heading and the counts share a line: on a 768-line screen every line counts.
    auto* top = new QHBoxLayout;
    top->addWidget(heading);
    m_counts = new QLabel(ok ? StatisticsReport::countsCaption(m_statistics) : unread(), this);
    m_counts->setObjectName(QStringLiteral("StatisticsCounts"));
    top->addSpacing(16);
    top->addWidget(m_counts, 1);
    layout->addLayout(top);

    // The group's figures and chart on one page, the comparison of two groups on another: the
    // window then fits a small screen with either shown whole.
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("StatisticsPages"));
    m_pages->setAccessibleName(QStringLiteral("آمار و مقایسه"));
    auto* figuresPage = new QWidget(m_pages);
    figuresPage->setObjectName(QStringLiteral("FiguresPage"));
    figuresPage->setAccessibleName(QStringLiteral("آمار و نمودار گروه"));
    auto* comparisonPage = new QWidget(m_pages);
    comparisonPage->setObjectName(QStringLiteral("ComparisonPage"));
    comparisonPage->setAccessibleName(QStringLiteral("مقایسه دو گروه"));
    auto* body = new QHBoxLayout(figuresPage);
    // The page's frame is margin enough: on a 768-line screen every line counts.
    body->setContentsMargins(4, 4, 4, 4);
    auto* tables = new QVBoxLayout;
    m_figures = makeTable(figuresPage, QStringLiteral("FiguresTable"), StatisticsReport::figureHeadings(),
                          GroupStatistics::ScaleCount);
    m_figures->setAccessibleName(QStringLiteral("آمار نمره‌ها"));
    fillTable(m_figures, [&] {
        for (int scale = 0; scale < GroupStatistics::ScaleCount; ++scale) {
            const QStringList cells =
                StatisticsReport::figureRow(m_statistics, GroupStatistics::Scale(scale));
            for (qsizetype column = 0; column < cells.size(); ++column)
                setCell(m_figures, scale, int(column), cells.at(column));
        }
    });
    m_figures->horizontalHeader()->setMinimumHeight(44);
    tables->addWidget(m_figures);
    auto* method = new QLabel(Quartiles::methodName(), figuresPage);
    method->setObjectName(QStringLiteral("QuartileMethod"));
    // Two lines of their own: a label that wraps would not tell the layout its height.
    tables->addWidget(method);

    QStringList itemHeadings{QStringLiteral("سؤال")};
    for (int value = 4; value >= 0; --value)
        itemHeadings.append(ResultTexts::answerCaption(value) + QStringLiteral(" (") +
                            QString::number(value) + u')');
    m_items = makeTable(figuresPage, QStringLiteral("ItemsTable"), itemHeadings, GroupStatistics::ItemCount);
    m_items->setAccessibleName(QStringLiteral("پاسخ‌ها در هر سؤال"));
    // The counts come with the answers; until then their cells stand empty.
    fillTable(m_items, [&] {
        for (int item = 1; item <= GroupStatistics::ItemCount; ++item) {
            setCell(m_items, item - 1, 0, QString::number(item));
            for (int value = 4; value >= 0; --value)
                setCell(m_items, item - 1, 5 - value,
                        m_reading ? QString() : QString::number(m_statistics.answerCount(item, value)));
        }
    });
    tables->addWidget(m_items);
    tables->addStretch(1);
    body->addLayout(tables, 0);

    m_chart = new QChartView(ScoreCharts::distribution(m_statistics), figuresPage);
    m_chart->setObjectName(QStringLiteral("DistributionChart"));
    m_chart->setAccessibleName(QStringLiteral("نمودار پراکندگی نمره‌ها"));
    m_chart->setRenderHint(QPainter::Antialiasing);
    m_chart->setMinimumWidth(480);
    body->addWidget(m_chart, 1);
    m_pages->addTab(figuresPage, QStringLiteral("آمار و نمودار"));

    // The reliability of each scale and item, from the answers behind the scores: counted with
    // the answers.
    auto* reliabilityPage = new QWidget(m_pages);
    reliabilityPage->setObjectName(QStringLiteral("ReliabilityPage"));
    reliabilityPage->setAccessibleName(QStringLiteral("پایایی مقیاس‌ها"));
    auto* reliabilityLayout = new QVBoxLayout(reliabilityPage);
    reliabilityLayout->setContentsMargins(4, 4, 4, 4);
    m_reliabilityTable = makeTable(reliabilityPage, QStringLiteral("ReliabilityTable"),
                                   StatisticsReport::reliabilityHeadings(), GroupStatistics::ScaleCount);
    m_reliabilityTable->setAccessibleName(QStringLiteral("پایایی مقیاس‌ها"));
    reliabilityLayout->addWidget(m_reliabilityTable);
    m_reliabilityCaption = new QLabel(reliabilityPage);
    m_reliabilityCaption->setObjectName(QStringLiteral("ReliabilityCaption"));
    m_reliabilityCaption->setWordWrap(true);
    reliabilityLayout->addWidget(m_reliabilityCaption);
    m_itemReliability =
        makeTable(reliabilityPage, QStringLiteral("ItemReliabilityTable"),
                  StatisticsReport::itemReliabilityHeadings(), GroupStatistics::ItemCount, true);
    m_itemReliability->setAccessibleName(QStringLiteral("پایایی سؤال‌ها"));
    reliabilityLayout->addWidget(m_itemReliability, 1);

    layout->addWidget(m_pages, 1);

    // Two groups compared: chosen from the groups the subjects carry.
    auto* comparisonLayout = new QVBoxLayout(comparisonPage);
    comparisonLayout->setContentsMargins(4, 4, 4, 4);
    auto* compare = new QHBoxLayout;
    auto* compareCaption = new QLabel(QStringLiteral("مقایسه دو گروه:"), comparisonPage);
    compareCaption->setObjectName(QStringLiteral("CompareCaption"));
    compare->addWidget(compareCaption);
    View subjects(DataFile::Main, QStringLiteral("IDE"));
    const QStringList groups =
        subjects.open() ? subjects.distinctValues(QStringLiteral("Group")) : QStringList();
    auto groupBox = [&](const char* name, const QString& accessible, int chosen) {
        auto* box = new QComboBox(this);
        box->setObjectName(QString::fromLatin1(name));
        box->setAccessibleName(accessible);
        for (const QString& group : groups) {
            if (!group.trimmed().isEmpty())
                box->addItem(group);
        }
        box->setCurrentIndex(qMin(chosen, box->count() - 1));
        compare->addWidget(box);
        return box;
    };
    const int own =
        m_selection.by() == SubjectSelection::By::Group ? qMax(0, int(groups.indexOf(m_group))) : 0;
    m_firstGroup = groupBox("CompareFirst", QStringLiteral("گروه نخست"), own);
    auto* with = new QLabel(QStringLiteral("با"), this);
    with->setObjectName(QStringLiteral("CompareWith"));
    compare->addWidget(with);
    m_secondGroup = groupBox("CompareSecond", QStringLiteral("گروه دوم"), own == 0 ? 1 : 0);
    auto compareButton = [&](const char* name, const QString& caption) {
        auto* pushButton = new QPushButton(caption, this);
        pushButton->setObjectName(QString::fromLatin1(name));
        // As tall as the window's other buttons under every theme.
        pushButton->setMinimumHeight(30);
        compare->addWidget(pushButton);
        return pushButton;
    };
    connect(compareButton("CompareRun", QStringLiteral("مقایسه")), &QPushButton::clicked, this,
            &StatisticsWindow::compareGroups);
    connect(compareButton("ComparisonPrint", QStringLiteral("چاپ مقایسه")), &QPushButton::clicked, this,
            &StatisticsWindow::printComparison);
    connect(compareButton("ComparisonCopy", QStringLiteral("رونوشت جدول مقایسه")), &QPushButton::clicked,
            this, &StatisticsWindow::copyComparison);
    compare->addStretch(1);
    comparisonLayout->addLayout(compare);
    m_comparisonTable = makeTable(comparisonPage, QStringLiteral("ComparisonTable"), {}, 0, true);
    m_comparisonTable->setAccessibleName(QStringLiteral("مقایسه دو گروه"));
    m_comparisonTable->hide();
    m_comparisonWarning = new QLabel(comparisonPage);
    m_comparisonWarning->setObjectName(QStringLiteral("ComparisonWarning"));
    m_comparisonWarning->setStyleSheet(QStringLiteral("color: #a00000; font-weight: bold;"));
    m_comparisonWarning->hide();
    comparisonLayout->addWidget(m_comparisonWarning);
    comparisonLayout->addWidget(m_comparisonTable, 1);
    m_comparisonMethod = new QLabel(comparisonPage);
    m_comparisonMethod->setObjectName(QStringLiteral("ComparisonMethod"));
    m_comparisonMethod->hide();
    comparisonLayout->addWidget(m_comparisonMethod);
    comparisonLayout->addStretch(0);
    m_pages->addTab(comparisonPage, QStringLiteral("مقایسه دو گروه"));
    m_pages->addTab(reliabilityPage, QStringLiteral("پایایی"));

    auto* buttons = new QHBoxLayout;
    auto button = [&](const char* name, const QString& caption) {
        auto* pushButton = new QPushButton(caption, this);
        pushButton->setObjectName(QString::fromLatin1(name));
        pushButton->setFont(arialBold12());
        buttons->addWidget(pushButton);
        return pushButton;
    };
    connect(button("StatisticsPrint", QStringLiteral("پیش‌نمایش و چاپ")), &QPushButton::clicked,
            this, &StatisticsWindow::print);
    connect(button("StatisticsPng", QStringLiteral("ذخیره نمودار (PNG)")), &QPushButton::clicked, this,
            &StatisticsWindow::savePicture);
    buttons->addStretch(1);
    connect(button("StatisticsExit", QStringLiteral("خروج")), &QPushButton::clicked, this, &QWidget::close);
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, &QWidget::close);
    layout->addLayout(buttons);
}

StatisticsWindow::~StatisticsWindow()
{
    // The worker reads through this window's reading: it is waited for.
    if (m_worker.joinable())
        m_worker.join();
    // Its print previews are open without blocking it.
    closeOwnedWindows(this);
}

const GroupStatistics& StatisticsWindow::statistics()
{
    countAnswers();
    return m_statistics;
}

void StatisticsWindow::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    // Once the window is on screen, the answers are counted while the user looks at the figures.
    if (!m_answersScheduled) {
        m_answersScheduled = true;
        QMetaObject::invokeMethod(this, &StatisticsWindow::startCounting, Qt::QueuedConnection);
    }
}

void StatisticsWindow::startCounting()
{
    if (!m_reading || m_counting)
        return;
    auto counted = std::make_shared<Counting>();
    counted->selection = m_selection;
    counted->reading = std::move(m_reading);
    m_counting = counted;
    m_counts->setText(StatisticsReport::countsCaption(m_statistics) + QStringLiteral("  ") + counting());
    m_reliabilityCaption->setText(counting());
    m_worker = std::thread([this, counted] {
        {
            // The answer rows are read once, for the reliability and the answer counts both.
            const ThreadConnection connection(DataFile::Main);
            GroupStatistics answerRows;
            counted->reliabilityRead =
                connection.isOpen() && ReliabilityReading::read(counted->selection, &counted->reliability,
                                                                &counted->leftOut, &answerRows);
            counted->answersRead =
                connection.isOpen() && (counted->reliabilityRead ? counted->reading->readAnswers(answerRows)
                                                                 : counted->reading->readAnswers());
        }
        QMetaObject::invokeMethod(this, &StatisticsWindow::showCounted, Qt::QueuedConnection);
    });
    // A program that ends while the worker counts waits for it before its data is closed.
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] {
            if (m_worker.joinable())
                m_worker.join();
        });
}

void StatisticsWindow::countAnswers()
{
    startCounting();
    showCounted();
}

void StatisticsWindow::showCounted()
{
    if (m_worker.joinable())
        m_worker.join();
    if (!m_counting)
        return;
    const std::shared_ptr<Counting> counted = std::move(m_counting);
    m_reliability = counted->reliability;
    m_reliabilityLeftOut = counted->leftOut;
    m_reliabilityRead = counted->reliabilityRead;
    fillTable(m_reliabilityTable, [&] {
        for (int scale = 0; scale < GroupStatistics::ScaleCount; ++scale) {
            const QStringList cells =
                m_reliabilityRead
                    ? StatisticsReport::reliabilityRow(m_reliability, GroupStatistics::Scale(scale))
                    : QStringList();
            for (qsizetype column = 0; column < cells.size(); ++column)
                setCell(m_reliabilityTable, scale, int(column), cells.at(column));
        }
    });
    fillTable(m_itemReliability, [&] {
        for (int item = 1; item <= GroupStatistics::ItemCount; ++item) {
            const QStringList cells =
                m_reliabilityRead ? StatisticsReport::itemReliabilityRow(m_reliability, item) : QStringList();
            for (qsizetype column = 0; column < cells.size(); ++column)
                setCell(m_itemReliability, item - 1, int(column), cells.at(column));
        }
    });
    m_reliabilityCaption->setText(
        m_reliabilityRead ? StatisticsReport::reliabilityCaption(m_reliability, m_reliabilityLeftOut)
                          : unread());
    if (!counted->answersRead) {
        m_counts->setText(unread());
        return;
    }
    m_statistics = counted->reading->groups().value(0);
    m_counts->setText(StatisticsReport::countsCaption(m_statistics));
    fillTable(
        m_items,
        [&] {
            for (int item = 1; item <= GroupStatistics::ItemCount; ++item) {
                for (int value = 4; value >= 0; --value)
                    m_items->item(item - 1, 5 - value)
                        ->setText(QString::number(m_statistics.answerCount(item, value)));
            }
        },
        false);
}

void StatisticsWindow::print()
{
    countAnswers();
    bool read = false;
    const ClinicDetails clinic = ResultData::clinic(&read);
    if (!read) {
        Dialogs::warning(this, ResultData::lastFailure(), QStringLiteral("خطا"));
        return;
    }
    std::shared_ptr<ReportDocument> document =
        StatisticsReport::document(m_statistics, m_selection, clinic,
                                   m_reliabilityRead ? &m_reliability : nullptr, m_reliabilityLeftOut);
    Reports::openPreview(this, document,
                         m_all
                             ? QStringLiteral("Zavo-statistics")
                             : QString(QStringLiteral("Zavo-statistics-") + Reports::safeFileStem(m_group)));
}

void StatisticsWindow::compareGroups()
{
    const QString first = m_firstGroup->currentText();
    const QString second = m_secondGroup->currentText();
    if (first.isEmpty() || second.isEmpty() || first == second) {
        Dialogs::notice(this, QStringLiteral("دو گروه متفاوت را برای مقایسه برگزینید."), 2000);
        return;
    }
    // Both groups in one reading, of their scores alone: the comparison shows no answers.
    bool read = false;
    const QList<GroupStatistics> groups = GroupReading::scoreStatistics(
        {SubjectSelection::group(first), SubjectSelection::group(second)}, &read);
    if (!read) {
        Dialogs::warning(this, QStringLiteral("نمره‌های گروه‌ها خوانده نشد."),
                         QStringLiteral("خطا"));
        return;
    }
    m_comparison = std::make_shared<const ComparisonReport>(first, second, groups.at(0), groups.at(1));
    const QStringList headings = m_comparison->headings();
    m_comparisonTable->clear();
    m_comparisonTable->setColumnCount(int(headings.size()));
    m_comparisonTable->setHorizontalHeaderLabels(headings);
    m_comparisonTable->setRowCount(int(m_comparison->rows().size()));
    fillTable(m_comparisonTable, [&] {
        for (qsizetype row = 0; row < m_comparison->rows().size(); ++row) {
            const QStringList& cells = m_comparison->rows().at(row);
            for (qsizetype column = 0; column < cells.size(); ++column)
                setCell(m_comparisonTable, int(row), int(column), cells.at(column));
        }
    });
    m_comparisonTable->show();
    m_comparisonWarning->setText(m_comparison->warning());
    m_comparisonWarning->setVisible(!m_comparison->warning().isEmpty());
    m_comparisonMethod->setText(m_comparison->methodText());
    m_comparisonMethod->show();
    m_pages->setCurrentWidget(m_comparisonTable->parentWidget());
}

void StatisticsWindow::printComparison()
{
    if (!m_comparison) {
        Dialogs::notice(this, QStringLiteral("ابتدا دو گروه را مقایسه کنید."), 2000);
        return;
    }
    bool read = false;
    const ClinicDetails clinic = ResultData::clinic(&read);
    if (!read) {
        Dialogs::warning(this, ResultData::lastFailure(), QStringLiteral("خطا"));
        return;
    }
    std::shared_ptr<ReportDocument> document = m_comparison->document(clinic);
    Reports::openPreview(this, document,
                         QStringLiteral("Zavo-comparison-") +
                             Reports::safeFileStem(m_firstGroup->currentText()) + u'-' +
                             Reports::safeFileStem(m_secondGroup->currentText()));
}

void StatisticsWindow::copyComparison()
{
    if (!m_comparison) {
        Dialogs::notice(this, QStringLiteral("ابتدا دو گروه را مقایسه کنید."), 2000);
        return;
    }
    QGuiApplication::clipboard()->setText(m_comparison->tabSeparated());
    Dialogs::notice(this, QStringLiteral("جدول مقایسه رونوشت شد."));
}

bool StatisticsWindow::saveChart(const QString& path, QString* error) const
{
    // The chart alone, laid out as on the printed page and drawn at the printer's resolution.
    std::unique_ptr<QChart> chart(ScoreCharts::distribution(m_statistics));
    const QImage image =
        ScoreCharts::picture(chart.get(), ScoreCharts::distributionSize(), ScoreCharts::PrintDotsPerInch);
    // Written beside the target and put in its place only when complete.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

void StatisticsWindow::savePicture()
{
    const QString stem = m_all ? QStringLiteral("Zavo-chart")
                               : QString(QStringLiteral("Zavo-chart-") + Reports::safeFileStem(m_group));
    QString path = Dialogs::saveFileName(this, QStringLiteral("ذخیره نمودار"), QStringLiteral("png"),
                                         Dialogs::documentsFolder(), stem + QStringLiteral(".png"),
                                         QStringLiteral("PNG (*.png)"));
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".png");
    QString error;
    if (saveChart(path, &error))
        Dialogs::notice(this, QStringLiteral("نمودار ذخیره شد."));
    else
        Dialogs::warning(this, QString(QStringLiteral("نمودار ذخیره نشد.\n") + error), QStringLiteral("خطا"));
}

} // namespace Zavo
