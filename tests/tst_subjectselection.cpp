#include "AuditTrail.h"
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

// Lets the selection travel through a QTest data column and QFETCH. The macro has to stand outside
// any namespace, hence the full name.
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
    // A failed read returns a text that is no code, so it cannot pass for the empty list that a
    // group with nobody in it rightly gives.
    bool ok = false;
    const std::unique_ptr<ReportDocument> list = Reports::subjectList(ResultData::subjects(selection, &ok));
    if (!ok)
        return {QStringLiteral("(unread)")};
    // Pages exist only after paginate(), so it has to come before pageCount() and drawn().
    list->paginate(ReportDocument::a4Twips());
    QStringList codes;
    for (int page = 0; page < list->pageCount(); ++page) {
        // Takes the code from the detail section alone, page by page, so the result follows the
        // printed order and headings add nothing.
        for (const ReportDocument::Drawn& item : list->drawn(page)) {
            if (item.name == QStringLiteral("txtCode") && item.section == ReportLayout::Detail)
                codes.append(item.text);
        }
    }
    return codes;
}

qsizetype csvRows(const SubjectSelection& selection)
{
    // The last line break leaves an empty piece, which SkipEmptyParts drops. With no subjects just
    // the heading is left, and the result is 0.
    const QString text = QString::fromUtf8(Reports::csv(ResultData::subjects(selection)));
    return text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts).size() - 1; // less the heading
}

// The map comes in by value, so the scores are added to a copy that is then returned.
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
        // No store keeps a NUL or half a character, so no subject can match one: both stores
        // answer "none", neither ends the text at the NUL nor fails on it.
        const QString nul(QChar(0));
        QTest::newRow("NUL after a group's name") << SubjectSelection::group("A" + nul) << QStringList();
        QTest::newRow("NUL alone as a first name") << SubjectSelection::firstName(nul) << QStringList();
        QTest::newRow("NUL inside a last name")
            << SubjectSelection::lastName("a" + nul + "b") << QStringList();
        QTest::newRow("half a character in a group")
            << SubjectSelection::group(QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b"))
            << QStringList();
        QTest::newRow("lone second half in a first name")
            << SubjectSelection::firstName(QString(QChar(0xDC00))) << QStringList();
        // A byte order mark pasted with a group's name is no letter of it, as a direction mark is
        // not; its swapped form is no character at all and matches nothing.
        QTest::newRow("byte order mark before a group's name")
            << SubjectSelection::group(QChar(0xFEFF) + QStringLiteral("A")) << QStringList({"1"});
        QTest::newRow("swapped byte order mark before a group's name")
            << SubjectSelection::group(QChar(0xFFFE) + QStringLiteral("A")) << QStringList();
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

    // A NUL or half a character typed into any of the list's filters, the statistics' group boxes
    // or the audit window's code filter is read as a text that nothing stored matches: no
    // warning, no subject, on both stores.
    void unstorableTextsMatchNothingInEveryFilter_data()
    {
        QTest::addColumn<QString>("chooser");
        QTest::addColumn<QString>("typed");
        const QString nul(QChar(0));
        const QStringList hostile{nul, "A" + nul, QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b"),
                                  QString(QChar(0xDC00))};
        const QStringList choosers{"Combo3", "DataCombo6", "DataCombo1"};
        for (const QString& chooser : choosers) {
            for (int i = 0; i < hostile.size(); ++i)
                QTest::addRow("%s, text %d", qPrintable(chooser), i) << chooser << hostile.at(i);
        }
    }
    void unstorableTextsMatchNothingInEveryFilter()
    {
        QFETCH(QString, chooser);
        QFETCH(QString, typed);
        FrmCode list;
        list.show();
        auto* box = Driver::child<QComboBox>(&list, qPrintable(chooser));
        box->lineEdit()->insert(typed); // as pasted
        QCOMPARE(box->currentText(), typed);
        QCOMPARE(Dialogs::takeShown().size(), 0);
        QCOMPARE(Driver::child<QTableView>(&list, "DataGrid1")->model()->rowCount(), 0);

        bool ok = false;
        const SubjectSelection group = SubjectSelection::group(typed);
        const GroupStatistics statistics = GroupReading::statistics(group, &ok);
        QVERIFY(ok);
        QCOMPARE(statistics.scored() + statistics.unscored(), 0);

        qint64 entries = -1;
        QString why;
        QVERIFY2(AuditTrail::count({typed, {}, {}, {}}, &entries, &why), qPrintable(why));
        QCOMPARE(entries, 0);
        QList<AuditTrail::Entry> page;
        QVERIFY2(AuditTrail::page({typed, {}, {}, {}}, 0, 50, &page, &why), qPrintable(why));
        QVERIFY(page.isEmpty());
    }

    // The audit window's code filter reads a code pasted with an invisible mark as the code, and
    // one with the swapped byte order mark as no code, alike on both stores.
    void auditCodeFilterLeavesInvisibleMarksOut()
    {
        QString why;
        QVERIFY2(AuditTrail::record(QStringLiteral("print"), QStringLiteral("1"), {}, &why), qPrintable(why));
        qint64 entries = -1;
        QVERIFY2(AuditTrail::count({QStringLiteral("1"), {}, {}, {}}, &entries, &why), qPrintable(why));
        QVERIFY(entries > 0);
        for (const char16_t mark : {u'\uFEFF', u'\u200F', u'\u2066'}) {
            qint64 marked = -1;
            QVERIFY2(AuditTrail::count({QChar(mark) + QStringLiteral("1"), {}, {}, {}}, &marked, &why),
                     qPrintable(why));
            QCOMPARE(marked, entries);
        }
        QVERIFY2(AuditTrail::count({QChar(0xFFFE) + QStringLiteral("1"), {}, {}, {}}, &entries, &why),
                 qPrintable(why));
        QCOMPARE(entries, 0);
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
