#include "DataFiles.h"
#include "Dialogs.h"
#include "GroupComparison.h"
#include "GroupReading.h"
#include "Layout.h"
#include "SpssExport.h"
#include "StatisticsWindow.h"
#include "ComparisonReport.h"
#include "WindowDriver.h"
#include "Subjects.h"
#include "TempProgramFolder.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QFile>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <cmath>

using namespace Zavo;

namespace {

// A word of a PDF page as pdftotext places it, its text folded to plain letters.
struct PdfWord
{
    QString text;
    double left = 0;
    double top = 0;
};

QList<PdfWord> pdfWords(const QString& pdf)
{
    QProcess tool;
    tool.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    if (!tool.waitForFinished(30000) || tool.exitCode() != 0)
        return {};
    QList<PdfWord> words;
    static const QRegularExpression word(
        QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\"[^>]*>([^<]*)</word>"));
    for (auto match = word.globalMatch(QString::fromUtf8(tool.readAllStandardOutput())); match.hasNext();) {
        const QRegularExpressionMatch found = match.next();
        words.append({found.captured(3).normalized(QString::NormalizationForm_KC),
                      found.captured(1).toDouble(), found.captured(2).toDouble()});
    }
    return words;
}

// Figures are compared to three decimals, as PSPP prints its p values.
bool near(double actual, double expected)
{
    return (std::isnan(actual) && std::isnan(expected)) || std::abs(actual - expected) < 0.0005;
}

#define COMPARE_FIGURE(actual, expected)                                                                     \
    QVERIFY2(near(actual, expected),                                                                         \
             qPrintable(QStringLiteral(#actual " = %1, expected %2").arg(actual).arg(expected)))

// The cells of one row of a table of PSPP's CSV output: the first row after the table's title
// whose first cell is the variable's name.
QStringList psppRow(const QStringList& lines, const QString& table, const QString& first, int skip = 0)
{
    bool inTable = false;
    for (const QString& line : lines) {
        if (line.startsWith(QStringLiteral("Table: ")))
            inTable = line == QStringLiteral("Table: ") + table;
        else if (inTable && line.section(u',', 0, 0) == first && skip-- == 0)
            return line.split(u',');
    }
    return {};
}

} // namespace

class TestGroupComparison : public QObject
{
    Q_OBJECT

private slots:
    // In the statistics window: two groups chosen, their table shown, copied tab separated and
    // printed through the preview; one group with itself is refused.
    void comparedInTheStatisticsWindow()
    {
        TempProgramFolder folder;
        QVERIFY(folder.openData());
        Dialogs::setScripted(true);
        Dialogs::resetScript();
        const QList<std::pair<QString, int>> subjects{{"A", 20}, {"A", 24}, {"A", 22}, {"B", 30},
                                                      {"B", 31}, {"B", 35}, {"C", 10}, {"C", 12}};
        for (qsizetype i = 0; i < subjects.size(); ++i) {
            QVariantMap fields = Subjects::scores(1, 2, 3, subjects.at(i).second);
            fields.insert(QStringLiteral("Group"), subjects.at(i).first);
            QVERIFY(Subjects::add(QString::number(i + 1), fields));
        }
        StatisticsWindow window(SubjectSelection::group(QStringLiteral("B")));
        window.show();
        auto* first = Driver::child<QComboBox>(&window, "CompareFirst");
        auto* second = Driver::child<QComboBox>(&window, "CompareSecond");
        QCOMPARE(first->count(), 3);
        QCOMPARE(first->currentText(), QStringLiteral("B"));
        second->setCurrentText(QStringLiteral("B"));
        const int leastHeight = window.minimumSizeHint().height();
        Driver::click(&window, "CompareRun");
        QCOMPARE(Dialogs::takeShown().size(), 1);
        QVERIFY(!window.comparison());

        first->setCurrentText(QStringLiteral("A"));
        Driver::click(&window, "CompareRun");
        auto* table = Driver::child<QTableWidget>(&window, "ComparisonTable");
        QVERIFY(table->isVisible());
        QCOMPARE(table->columnCount(), 5);
        // A: 20, 24, 22; B: 30, 31, 35 on the total (column 4).
        const GroupComparison::Result expected = GroupComparison::compare({20, 24, 22}, {30, 31, 35});
        QStringList names, totals;
        for (int row = 0; row < table->rowCount(); ++row) {
            names.append(table->item(row, 0)->text());
            totals.append(table->item(row, 4)->text().remove(QChar(0x200E)));
        }
        // One digit form in the table, the Latin one of its figures: no Persian digit in a name.
        for (const QString& name : std::as_const(names))
            QVERIFY2(std::none_of(name.cbegin(), name.cend(),
                                  [](QChar c) { return c.unicode() >= 0x06F0 && c.unicode() <= 0x06F9; }),
                     qPrintable(name));
        QCOMPARE(totals.at(names.indexOf(QStringLiteral("تعداد — گروه A"))), QStringLiteral("3"));
        QCOMPARE(totals.at(names.indexOf(QStringLiteral("میانگین — گروه B"))), QStringLiteral("32.00"));
        QCOMPARE(totals.at(names.indexOf(QStringLiteral("t ولش"))), QString::number(expected.t, 'f', 3));
        // Groups of three without ties: the exact p, 2 of the 20 orderings as far apart.
        QCOMPARE(totals.at(names.indexOf(QStringLiteral("p دوسویه (U)"))), QStringLiteral("0.100"));
        // Every sub-scale has the same scores in both groups (1, 2, 3): no spread, no test, and
        // the total is no member of the Holm family.
        QCOMPARE(totals.at(names.indexOf(QStringLiteral("p هولم (U)"))), QStringLiteral("—"));
        // Groups of 3 are tested, with a warning under 10.
        QVERIFY(Driver::child<QLabel>(&window, "ComparisonWarning")->isVisible());
        QVERIFY(Driver::child<QLabel>(&window, "ComparisonWarning")->text().contains(QStringLiteral("10")));
        QCOMPARE(totals.at(names.indexOf(QStringLiteral("g — کران پایین فاصله اطمینان 95%"))),
                 QString::number(expected.gLower, 'f', 3));
        QCOMPARE(totals.at(names.indexOf(QStringLiteral("g — کران بالای فاصله اطمینان 95%"))),
                 QString::number(expected.gUpper, 'f', 3));
        // No spread in the first scale: its t is shown as none.
        QCOMPARE(table->item(int(names.indexOf(QStringLiteral("t ولش"))), 1)->text().remove(QChar(0x200E)),
                 QStringLiteral("—"));
        // A negative figure keeps its minus sign in front inside the right-to-left table.
        QCOMPARE(table->item(int(names.indexOf(QStringLiteral("t ولش"))), 4)->text(),
                 QChar(0x200E) + QString::number(expected.t, 'f', 3));
        QVERIFY(expected.t < 0);
        // A small screen still holds the window: the comparison makes do with a few rows and
        // scrolls, so the window's least height grows by less than the whole table.
        QVERIFY2(window.minimumSizeHint().height() - leastHeight < table->sizeHint().height() / 2,
                 qPrintable(QStringLiteral("%1 -> %2, table %3")
                                .arg(leastHeight)
                                .arg(window.minimumSizeHint().height())
                                .arg(table->sizeHint().height())));

        // With the comparison shown the window still fits a 1366 x 768 screen, title bar and
        // task bar included, under every theme; the group's tables stay whole on their page.
        for (int theme = 1; theme <= 11; ++theme) {
            window.setStyleSheet(Layout::skinSheet(theme));
            QApplication::processEvents();
            QVERIFY2(
                window.minimumSizeHint().height() <= 700,
                qPrintable(
                    QStringLiteral("theme %1: %2 px").arg(theme).arg(window.minimumSizeHint().height())));
            Driver::child<QTabWidget>(&window, "StatisticsPages")->setCurrentIndex(0);
            window.resize(window.width(), window.minimumSizeHint().height());
            QApplication::processEvents();
            for (const char* name : {"FiguresTable", "ItemsTable"}) {
                const QString clipped = Layout::tableClipped(Driver::child<QTableWidget>(&window, name));
                QVERIFY2(clipped.isEmpty(),
                         qPrintable(QStringLiteral("theme %1, %2: ").arg(theme).arg(QLatin1String(name)) +
                                    clipped));
            }
            Driver::child<QTabWidget>(&window, "StatisticsPages")->setCurrentIndex(1);
            QApplication::processEvents();
            for (const char* name : {"CompareRun", "ComparisonPrint", "ComparisonCopy"})
                QVERIFY2(Driver::child(&window, name)->height() >= 30,
                         qPrintable(QStringLiteral("theme %1, %2").arg(theme).arg(QLatin1String(name))));
        }
        window.setStyleSheet(QString());
        if (!qEnvironmentVariableIsEmpty("ZAVO_REPORT_SNAPSHOTS"))
            window.grab().save(qEnvironmentVariable("ZAVO_REPORT_SNAPSHOTS") +
                               QStringLiteral("/comparison-window.png"));
        // The copy: one line per figure and scale, numbers with a dot and at least three
        // decimals, the rule of each p in a column of its own, the warning at the end.
        Driver::click(&window, "ComparisonCopy");
        const QStringList lines = QGuiApplication::clipboard()->text().split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2 + table->rowCount() * 4 + 1);
        QCOMPARE(lines.at(0), QStringLiteral("مقایسه گروه A با گروه B"));
        QCOMPARE(lines.at(1).split(u'\t').size(), 4);
        auto copied = [&](const QString& figure, const QString& scale) {
            for (const QString& line : lines) {
                const QStringList cells = line.split(u'\t');
                if (cells.size() == 4 && cells.at(0) == figure && cells.at(1) == scale)
                    return cells;
            }
            return QStringList();
        };
        const QString total = GroupStatistics::scaleName(GroupStatistics::Total);
        QCOMPARE(copied(QStringLiteral("t ولش"), total).at(2), QString::number(expected.t, 'f', 3));
        QCOMPARE(copied(QStringLiteral("p دوسویه (U)"), total).mid(2),
                 (QStringList{QStringLiteral("0.100000"), ComparisonReport::exactRule()}));
        QCOMPARE(copied(QStringLiteral("تعداد — گروه A"), total).at(2), QStringLiteral("3.000"));
        QVERIFY(!QGuiApplication::clipboard()->text().contains(QStringLiteral("<")));
        QVERIFY(lines.last().contains(QStringLiteral("10")));

        // A group of two is not tested: every test row shows none, and the window says why.
        first->setCurrentText(QStringLiteral("C"));
        Driver::click(&window, "CompareRun");
        for (int row = 0; row < table->rowCount(); ++row) {
            if (table->item(row, 0)->text().startsWith(QStringLiteral("p ")))
                QCOMPARE(table->item(row, 4)->text().remove(QChar(0x200E)), QStringLiteral("—"));
        }
        QVERIFY(Driver::child<QLabel>(&window, "ComparisonWarning")->text().contains(QStringLiteral("3")));
        first->setCurrentText(QStringLiteral("A"));
        Driver::click(&window, "CompareRun");

        Driver::click(&window, "ComparisonPrint");
        auto* preview = window.findChild<QPrintPreviewDialog*>(QStringLiteral("ReportPreview"));
        QVERIFY(preview);
        std::unique_ptr<ReportDocument> printed = window.comparison()->document({});
        printed->paginate(ReportDocument::a4Twips());
        QCOMPARE(printed->pageCount(), 1);
        if (!qEnvironmentVariableIsEmpty("ZAVO_REPORT_SNAPSHOTS"))
            printed->renderImages(100).at(0).save(qEnvironmentVariable("ZAVO_REPORT_SNAPSHOTS") +
                                                  QStringLiteral("/comparison-page.png"));
        // On paper the labels read as on screen, from the right: in "g — کران پایین …" the g
        // stands right of the Persian words, in "p دوسویه (t)" the p right of دوسویه (as the
        // PDF's own glyph places show them to pdftotext).
        QTemporaryDir pdfFolder;
        const QString pdf = pdfFolder.filePath(QStringLiteral("comparison.pdf"));
        QVERIFY(printed->writePdf(pdf));
        const QList<PdfWord> words = pdfWords(pdf);
        QVERIFY(!words.isEmpty());
        int checked = 0;
        for (const PdfWord& latin : words) {
            const bool g = latin.text == QLatin1String("g");
            if (!g && latin.text != QLatin1String("p"))
                continue;
            // The Persian letter the label goes on with: kaf of کران, dal of دوسویه.
            const QChar next = g ? QChar(0x06A9) : QChar(0x062F);
            for (const PdfWord& persian : words) {
                if (qAbs(persian.top - latin.top) < 3 && persian.text.contains(next) &&
                    qAbs(persian.left - latin.left) < 60) {
                    QVERIFY2(persian.left < latin.left,
                             qPrintable(latin.text + QStringLiteral(" left of ") + persian.text));
                    ++checked;
                }
            }
        }
        QVERIFY(checked >= 4);
        preview->close();
    }

    // Two groups written to a .sav file by the program and tested by PSPP give the same figures.
    void sameAsPsppOnAnExportedFile_data() { TempProgramFolder::addStoreRows(); }
    void sameAsPsppOnAnExportedFile()
    {
        QFETCH(QString, store);
        if (QStandardPaths::findExecutable(QStringLiteral("pspp")).isEmpty())
            QFAIL("GNU PSPP is needed to check the comparison");
        TempProgramFolder folder;
        ZAVO_USE_STORE(folder, store);
        QVERIFY(folder.openData());
        // Scores with ties and unequal spreads; group B is larger and a subject is unscored.
        quint32 seed = 7;
        auto next = [&seed](int range) {
            seed = seed * 1103515245u + 12345u;
            return int((seed >> 16) % quint32(range));
        };
        auto add = [&](const QString& group, int number, int lowest, int range) {
            QVariantMap fields = Subjects::scores(next(21), next(21), next(13), lowest + next(range));
            fields.insert(QStringLiteral("Group"), group);
            QVERIFY(Subjects::add(group + QString::number(number), fields));
        };
        for (int i = 0; i < 23; ++i)
            add(QStringLiteral("A"), i, 20, 15);
        for (int i = 0; i < 31; ++i)
            add(QStringLiteral("B"), i, 26, 25);
        QVERIFY(
            Subjects::add(QStringLiteral("b-unscored"), {{QStringLiteral("Group"), QStringLiteral("B")}}));

        QTemporaryDir dir;
        const QString sav = dir.filePath(QStringLiteral("groups.sav"));
        QString error;
        QVERIFY2(SpssExport::write(sav, SubjectSelection(), nullptr, &error), qPrintable(error));
        const QString syntax = dir.filePath(QStringLiteral("compare.sps"));
        {
            QFile file(syntax);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("GET FILE='" + sav.toUtf8() +
                       "'.\nSET FORMAT=F12.6.\n"
                       "T-TEST GROUPS=Group('A' 'B') /VARIABLES=Afsalamati AnxDep Eteghad Kol.\n"
                       "NPAR TESTS /M-W = Afsalamati AnxDep Eteghad Kol BY Group('A' 'B').\n");
        }
        const QString out = dir.filePath(QStringLiteral("out.csv"));
        QProcess pspp;
        pspp.start(QStringLiteral("pspp"),
                   {QStringLiteral("-O"), QStringLiteral("format=csv"), syntax, QStringLiteral("-o"), out});
        QVERIFY(pspp.waitForFinished(60000));
        QCOMPARE(pspp.exitCode(), 0);
        QFile file(out);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);

        bool ok = false;
        const GroupStatistics a = GroupReading::statistics(SubjectSelection::group(QStringLiteral("A")), &ok);
        QVERIFY(ok);
        const GroupStatistics b = GroupReading::statistics(SubjectSelection::group(QStringLiteral("B")), &ok);
        QVERIFY(ok);
        for (int scale = 0; scale < GroupStatistics::ScaleCount; ++scale) {
            // PSPP names each variable by its label.
            const QString name = GroupStatistics::scaleName(GroupStatistics::Scale(scale));
            const GroupComparison::Result r = GroupComparison::compare(a, b, GroupStatistics::Scale(scale));
            // Group Statistics: the first group's row carries the name, the second's is blank.
            const QStringList groupA = psppRow(lines, QStringLiteral("Group Statistics"), name);
            QCOMPARE(groupA.value(2).toLongLong(), r.first.count);
            COMPARE_FIGURE(r.first.mean, groupA.value(3).toDouble());
            COMPARE_FIGURE(r.first.deviation, groupA.value(4).toDouble());
            QCOMPARE(r.second.count, 31);
            // The Welch line follows the variable's pooled line.
            const QStringList pooled = psppRow(lines, QStringLiteral("Independent Samples Test"), name);
            QVERIFY2(!pooled.isEmpty(), qPrintable(name));
            const qsizetype at = lines.indexOf(pooled.join(u','));
            const QStringList welch = lines.value(at + 1).split(u',');
            QCOMPARE(welch.value(1), QStringLiteral("Equal variances not assumed"));
            COMPARE_FIGURE(r.t, welch.value(4).toDouble());
            COMPARE_FIGURE(r.df, welch.value(5).toDouble());
            COMPARE_FIGURE(r.tP, welch.value(6).toDouble());
            COMPARE_FIGURE(r.difference, welch.value(7).toDouble());
            const QStringList mw = psppRow(lines, QStringLiteral("Test Statistics"), name);
            COMPARE_FIGURE(r.u, mw.value(1).toDouble());
            COMPARE_FIGURE(r.z, mw.value(3).toDouble());
            COMPARE_FIGURE(r.uP, mw.value(4).toDouble());
        }
    }
};

QTEST_MAIN(TestGroupComparison)
#include "tst_groupcomparison.moc"
