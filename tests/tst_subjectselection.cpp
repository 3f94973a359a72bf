#include "DataFiles.h"
#include "Dialogs.h"
#include "FrmCode.h"
#include "GroupReading.h"
#include "GroupStatistics.h"
#include "Reports.h"
#include "ResultData.h"
#include "SearchKey.h"
#include "SpssExport.h"
#include "StatisticsWindow.h"
#include "Subjects.h"
#include "SubjectSelection.h"
#include "TempProgramFolder.h"
#include "View.h"
#include "WindowDriver.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <memory>

using namespace Zavo;

Q_DECLARE_METATYPE(Zavo::SubjectSelection)

namespace {

// Every door that takes a selection, each asked for the subjects' codes or their number.
QStringList gridCodes(const SubjectSelection& selection)
{
    View view(DataFile::Main, QStringLiteral("IDE"));
    view.select(selection);
    QStringList codes;
    for (int row = 0; row < view.rowCount(); ++row)
        codes.append(view.rowAt(row).value(view.fieldNames().indexOf(QStringLiteral("Code"))).toString());
    return codes;
}

QStringList printedCodes(const SubjectSelection& selection)
{
    bool ok = false;
    const std::unique_ptr<ReportDocument> list = Reports::subjectList(ResultData::subjects(selection, &ok));
    if (!ok)
        return {QStringLiteral("(unread)")};
    list->paginate(ReportDocument::a4Twips());
    QStringList codes;
    for (int page = 0; page < list->pageCount(); ++page) {
        for (const ReportDocument::Drawn& item : list->drawn(page)) {
            if (item.name == QStringLiteral("txtCode") && item.section == ReportLayout::Detail)
                codes.append(item.text);
        }
    }
    return codes;
}

qsizetype csvRows(const SubjectSelection& selection)
{
    const QString text = QString::fromUtf8(Reports::csv(ResultData::subjects(selection)));
    return text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts).size() - 1; // less the heading
}

QVariantMap withScores(QVariantMap fields, int health, int anxiety, int belief, int total)
{
    fields.insert(Subjects::scores(health, anxiety, belief, total));
    return fields;
}

} // namespace

class TestSubjectSelection : public QObject
{
    Q_OBJECT
    std::unique_ptr<TempProgramFolder> m_folder;

private slots:
    void initTestCase_data() { TempProgramFolder::addStoreRows(); }
    void init()
    {
        QFETCH_GLOBAL(QString, store);
        m_folder = std::make_unique<TempProgramFolder>();
        ZAVO_USE_STORE(*m_folder, store);
        QVERIFY(m_folder->openData());
        Dialogs::setScripted(true);
        Dialogs::resetScript();
        const QStringList twos(13, QStringLiteral("2"));
        QVERIFY(Subjects::add(QStringLiteral("1"),
                              withScores({{"Group", "A"}, {"FName", "مریم"}}, 1, 2, 3, 6), twos));
        // Group "كودك" written with the Arabic kaf; not scored.
        QVERIFY(Subjects::add(QStringLiteral("2"), {{"Group", "كودك"}, {"FName", "سارا"}}));
        // A first name with a half-space.
        QVERIFY(Subjects::add(QStringLiteral("3"),
                              withScores({{"Group", "B"}, {"FName", "علی‌رضا"}}, 4, 5, 6, 15), twos));
        QVERIFY(Subjects::add(QStringLiteral("4"), {{"Group", "AB"}, {"FName", "علی"}}, std::nullopt));
        // Rows written behind the program's back get their search keys as at a start.
        QVERIFY(SearchKey::prepare(DataFiles::database(DataFile::Main)));
    }
    void cleanup()
    {
        Driver::deleteTopLevels();
        m_folder.reset();
    }

    // The grid, the printed list, the CSV and SPSS files and the statistics hold the same subjects.
    void everyDoorFindsTheSameSubjects_data()
    {
        QTest::addColumn<SubjectSelection>("selection");
        QTest::addColumn<QStringList>("codes");
        QTest::newRow("all") << SubjectSelection::all() << QStringList({"1", "2", "3", "4"});
        QTest::newRow("group in another letter case") << SubjectSelection::group("a") << QStringList({"1"});
        QTest::newRow("Arabic kaf stored, Persian kaf typed")
            << SubjectSelection::group("کودک") << QStringList({"2"});
        QTest::newRow("half-space stored, space typed")
            << SubjectSelection::firstName("علی رضا") << QStringList({"3"});
        QTest::newRow("a group nobody is in") << SubjectSelection::group("Z") << QStringList();
    }
    void everyDoorFindsTheSameSubjects()
    {
        QFETCH(SubjectSelection, selection);
        QFETCH(QStringList, codes);
        QCOMPARE(gridCodes(selection), codes);
        QCOMPARE(printedCodes(selection), codes);
        QCOMPARE(csvRows(selection), codes.size());
        qint64 spssRows = -1;
        QString error;
        QVERIFY2(
            SpssExport::write(m_folder->filePath(QStringLiteral("out.sav")), selection, &spssRows, &error),
            qPrintable(error));
        QCOMPARE(spssRows, codes.size());
        bool ok = false;
        const GroupStatistics statistics = GroupReading::statistics(selection, &ok);
        QVERIFY(ok);
        QCOMPARE(statistics.scored() + statistics.unscored(), codes.size());
    }

    // In the subject list: a group typed in another letter case, or a first name typed with a
    // space for its half-space, is counted as the grid shows it, and the window says what it counts.
    void statisticsCountWhatTheListShows_data()
    {
        QTest::addColumn<QString>("chooser");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("caption");
        QTest::newRow("group") << "Combo3"
                               << "کودک"
                               << "گروه کودک";
        QTest::newRow("first name") << "DataCombo6"
                                    << "علی رضا"
                                    << "آزمودنی‌های با نام علی رضا";
    }
    void statisticsCountWhatTheListShows()
    {
        QFETCH(QString, chooser);
        QFETCH(QString, typed);
        QFETCH(QString, caption);
        FrmCode list;
        list.show();
        auto* box = Driver::child<QComboBox>(&list, qPrintable(chooser));
        box->lineEdit()->clear();
        Driver::typeText(box->lineEdit(), typed);
        QCOMPARE(Driver::child<QTableView>(&list, "DataGrid1")->model()->rowCount(), 1);
        QTest::mouseClick(Driver::child<QPushButton>(&list, "Command4"), Qt::LeftButton);
        auto* window = list.findChild<StatisticsWindow*>();
        QVERIFY(window);
        QCOMPARE(window->statistics().scored() + window->statistics().unscored(), 1);
        QVERIFY2(window->windowTitle().endsWith(caption), qPrintable(window->windowTitle()));
        QCOMPARE(Driver::child<QLabel>(window, "StatisticsHeading")->text(), caption);
    }
};

QTEST_MAIN(TestSubjectSelection)
#include "tst_subjectselection.moc"
