/*
 * Drives the audit trail window the way a user would and checks what it lists, marks, prints and
 * saves. Each test gets a fresh program folder from init(), usually fills the trail through
 * AuditTrail inside a Transaction, then opens the window, which starts checking the hash chain.
 * Tests set the filter fields, press buttons by object name and compare the model, the labels and
 * the scripted dialogs with known entry numbers. The helpers at the top turn a CSV file, a printed
 * document and the model into plain lists, so that the three outputs can be compared cell by cell.
 * Entries must be written before the window opens, and cleanup() takes the window down before its
 * folder.
 */
#include "AuditModel.h"
#include "AuditQuery.h"
#include "AuditReport.h"
#include "AuditTrail.h"
#include "AuditWindow.h"
#include "Clock.h"
#include "DataFiles.h"
#include "DataStore.h"
#include "Dialogs.h"
#include "Frm1.h"
#include "Layout.h"
#include "ReportDocument.h"
#include "TempProgramFolder.h"
#include "WindowDriver.h"

#include <QAccessible>
#include <QComboBox>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QTableView>
#include <QFileInfo>
#include <QTest>

#include <map>
#include <memory>

using namespace Zavo;

namespace {

// Writes one entry stamped with the given time, in a transaction of its own. The clock stays fixed
// at that time after the return, until the next call or cleanup() changes it. False means nothing
// was committed; when the transaction or the append failed, the reason goes to the test log.
bool appendAt(const QDateTime& when, const QString& action, const QString& code,
              const QJsonObject& details = {}, const QJsonObject& personal = {})
{
    Clock::setFixed(when);
    Transaction transaction(DataFile::Main);
    QString why;
    if (!transaction.begun() || !AuditTrail::append(action, code, details, personal, &why)) {
        qWarning("append: %s", qPrintable(why));
        return false;
    }
    return transaction.commit();
}

// The rows of a CSV file as cells (quoted cells may hold commas, quotes and line ends).
QList<QStringList> csvRows(const QByteArray& bytes)
{
    QString text = QString::fromUtf8(bytes);
    // A byte order mark left in the text would become part of the first heading's cell.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    QList<QStringList> rows;
    QStringList row;
    QString cell;
    bool quoted = false;
    // A row is added only when CR LF ends it outside quotes, so the last row of a file needs its
    // line end too. A lone LF or CR counts as cell text.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            // Two quotes inside a quoted cell stand for one. The input "a,""b""" with its outer
            // quotes gives the cell a,"b": the comma is kept, each pair yields one quote, and the
            // last single quote closes the cell.
            if (c == u'"' && i + 1 < text.size() && text.at(i + 1) == u'"') {
                cell += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                cell += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            row.append(cell);
            cell.clear();
        } else if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') {
            row.append(cell);
            cell.clear();
            rows.append(row);
            row.clear();
            // Steps over the LF, which would otherwise open the next row's first cell.
            ++i;
        } else {
            cell += c;
        }
    }
    return rows;
}

// The detail rows a print draws, cell by cell, over every page.
QList<QStringList> printedRows(ReportDocument& document)
{
    // Pages and drawn cells are read only after the layout is done, here for A4 in twips. Callers
    // that look at document pages afterwards rely on this call.
    document.paginate(ReportDocument::a4Twips());
    // Cells are gathered by row number whichever page they come from, so that number has to be
    // unique over the whole document. The map also gives the rows back in ascending order.
    std::map<int, QStringList> rows;
    for (int page = 0; page < document.pageCount(); ++page) {
        for (const ReportDocument::Drawn& drawn : document.drawn(page)) {
            if (drawn.section != ReportLayout::Detail || !drawn.name.startsWith(QLatin1String("Cell")))
                continue;
            QStringList& cells = rows[drawn.row];
            // The column is the number behind "Cell" in the control's name: "Cell3" gives 3.
            const int column = drawn.name.mid(4).toInt();
            // Cells may be drawn in any column order; the list grows with empty texts until the
            // column exists, so a column that is not drawn reads as empty.
            while (cells.size() <= column)
                cells.append(QString());
            cells[column] = drawn.text;
        }
    }
    QList<QStringList> result;
    // An empty Seq cell marks a continuation row. Its details are joined to the entry before with
    // a line end, the same separator the unsplit details have, so the result can be compared with
    // the listed rows directly.
    for (const auto& [row, cells] : rows) {
        // Details too long for one row go on in rows that show nothing else.
        if (!result.isEmpty() && cells.value(AuditQuery::Seq).isEmpty())
            result.last()[AuditQuery::Details] += u'\n' + cells.value(AuditQuery::Details);
        else
            result.append(cells);
    }
    return result;
}

// Reads the model to its end before listing the entry numbers. Tests also call it for that effect
// alone, because rowCount() counts just the rows fetched so far.
QList<qint64> shownSeqs(AuditModel* model)
{
    while (model->canFetchMore({}))
        model->fetchMore({});
    QList<qint64> seqs;
    for (int row = 0; row < model->rowCount(); ++row)
        seqs.append(model->entryAt(row).seq);
    return seqs;
}

} // namespace

// Every test function runs once for each store that initTestCase_data() names, so expectations
// here must hold for all of them. The entry numbers in the tests count from 1, the entry that a
// new trail starts with.
class TestAuditWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempProgramFolder> m_folder;
    // Owned here and reset before m_folder, since the window reads the data kept in that folder.
    // Null until openWindow() runs, and in the tests that open the window through Frm1.
    std::unique_ptr<AuditWindow> m_window;

    // Finds a control of m_window by object name, so openWindow() has to come first.
    template <typename T = QWidget> T* child(const char* name)
    {
        return Driver::child<T>(m_window.get(), name);
    }

    // Returns once the window is on screen and its chain check is over. Tests can then read the
    // chain label and the row marks without waiting themselves.
    void openWindow()
    {
        m_window = std::make_unique<AuditWindow>();
        // The unique_ptr owns the window. If closing it also deleted it, the pointer would dangle
        // and cleanup() would delete it a second time.
        m_window->setAttribute(Qt::WA_DeleteOnClose, false);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // The check runs on after show(), so its end is polled for rather than expected at once.
        QTRY_VERIFY(m_window->chainChecked());
    }

    // 1: the trail's start (today); then, in 1403: two registrations, a correction, a deletion
    // (of the second subject, whose sealed values go with it) and a backup.
    void addEntries()
    {
        // Entry 2, on 1403/01/01 in the Persian calendar. The names of the changed fields go in as
        // open details, their values as the personal part kept for subject 1.
        QVERIFY(appendAt(
            QDateTime(QDate(2024, 3, 20), QTime(9, 0, 5)), QStringLiteral("register"), QStringLiteral("1"),
            {{QStringLiteral("fields"), QJsonArray{QStringLiteral("FName"), QStringLiteral("Group")}}},
            {{QStringLiteral("FName"), QJsonObject{{QStringLiteral("new"), QStringLiteral("علی")}}},
             {QStringLiteral("Group"), QJsonObject{{QStringLiteral("new"), QStringLiteral("A")}}}}));
        // Entry 3, on 1403/01/06. Its personal values are the ones forgotten below when subject 2
        // is deleted.
        QVERIFY(appendAt(
            QDateTime(QDate(2024, 3, 25), QTime(10, 0)), QStringLiteral("register"), QStringLiteral("2"), {},
            {{QStringLiteral("FName"), QJsonObject{{QStringLiteral("new"), QStringLiteral("مریم")}}}}));
        // Entry 4, on 1403/01/22: a correction carries both the old and the new value.
        QVERIFY(appendAt(
            QDateTime(QDate(2024, 4, 10), QTime(11, 30)), QStringLiteral("correct"), QStringLiteral("1"), {},
            {{QStringLiteral("FName"), QJsonObject{{QStringLiteral("old"), QStringLiteral("علی")},
                                                   {QStringLiteral("new"), QStringLiteral("رضا")}}}}));
        {
            // Entry 5, on 1403/02/12. appendAt() does not fit here, because forgetting the
            // subject's values and recording the deletion belong in one transaction and are
            // committed together.
            Clock::setFixed(QDateTime(QDate(2024, 5, 1), QTime(8, 0)));
            Transaction transaction(DataFile::Main);
            QVERIFY(AuditTrail::forgetSubject(QStringLiteral("2")));
            QVERIFY(AuditTrail::append(QStringLiteral("delete"), QStringLiteral("2"), {}));
            QVERIFY(transaction.commit());
        }
        // Entry 6, on the same day as entry 5 and without a subject code. The comma in the path
        // makes the CSV test depend on correct quoting.
        QVERIFY(appendAt(QDateTime(QDate(2024, 5, 1), QTime(8, 5)), QStringLiteral("backup"), QString(),
                         {{QStringLiteral("file"), QStringLiteral("/home/clinic/Back/a,b.mdbB")}}));
    }

private slots:
    void initTestCase_data() { TempProgramFolder::addStoreRows(); }
    void init()
    {
        // The store comes from the global data table, not from a test's own rows. It is chosen
        // before openData() creates the data.
        QFETCH_GLOBAL(QString, store);
        m_folder = std::make_unique<TempProgramFolder>();
        ZAVO_USE_STORE(*m_folder, store);
        QVERIFY(m_folder->openData());
        // Dialogs are answered by the script instead of waiting for a user. Tests queue an answer
        // before the click that needs it and read what was shown with takeShown().
        Dialogs::setScripted(true);
        Dialogs::resetScript();
    }
    void cleanup()
    {
        // The window goes first, then other top-level widgets a test left open; only then may the
        // folder they work on disappear.
        m_window.reset();
        Driver::deleteTopLevels();
        // Lifts the time that appendAt() left fixed, so that the next test's starting entry is
        // dated today again.
        Clock::setFixed({});
        m_folder.reset();
    }

    // The filters as a user sets them: a code, an action from the list, dates typed in either
    // digits and either layout. The list is newest first, and its count follows it.
    void filters_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QList<qint64>>("seqs");
        // The order follows the entry number, not the date: entry 1 bears today's date, later than
        // the others, and still comes last.
        QTest::newRow("none") << ""
                              << ""
                              << ""
                              << "" << QList<qint64>{6, 5, 4, 3, 2, 1};
        QTest::newRow("code") << "1"
                              << ""
                              << ""
                              << "" << QList<qint64>{4, 2};
        // Both entries of subject 2 are found although the subject has been deleted, since the
        // trail keeps its code.
        QTest::newRow("code in Persian digits") << "۲"
                                                << ""
                                                << ""
                                                << "" << QList<qint64>{5, 3};
        QTest::newRow("action") << ""
                                << "register"
                                << ""
                                << "" << QList<qint64>{3, 2};
        QTest::newRow("code and action") << "2"
                                         << "delete"
                                         << ""
                                         << "" << QList<qint64>{5};
        // Entry 3 falls on the first day of the range and entry 4 on the last; either would be
        // missing if its end were left out.
        QTest::newRow("date range, both ends kept") << ""
                                                    << ""
                                                    << "1403/01/06"
                                                    << "1403/01/22" << QList<qint64>{4, 3};
        // Same days as the row above, typed without leading zeros, so the result must be the same.
        QTest::newRow("short layout, Persian digits") << ""
                                                      << ""
                                                      << "۱۴۰۳/۱/۶"
                                                      << "1403/1/22" << QList<qint64>{4, 3};
        // Entries 5 and 6 are of this very day. Entry 1 is dated today, which also lies after it.
        QTest::newRow("from only") << ""
                                   << ""
                                   << "1403/02/12"
                                   << "" << QList<qint64>{6, 5, 1};
        QTest::newRow("to only") << ""
                                 << ""
                                 << ""
                                 << "1403/01/01" << QList<qint64>{2};
        // Entry 2 is a registration too, but it is dated 1403/01/01, one day before the range
        // starts.
        QTest::newRow("range and action") << ""
                                          << "register"
                                          << "1403/01/02"
                                          << "1403/12/29" << QList<qint64>{3};
        QTest::newRow("nothing matches") << "9"
                                         << ""
                                         << ""
                                         << "" << QList<qint64>{};
    }
    void filters()
    {
        QFETCH(QString, code);
        QFETCH(QString, action);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QList<qint64>, seqs);
        addEntries();
        openWindow();
        child<QLineEdit>("auditCode")->setText(code);
        auto* actions = child<QComboBox>("auditAction");
        // findData() gives -1 for an action that the list does not offer, and setting that index
        // clears the choice. The check that follows stops such a row from passing as an unfiltered
        // search.
        actions->setCurrentIndex(actions->findData(action));
        QVERIFY(actions->currentIndex() >= 0);
        child<QLineEdit>("auditFrom")->setText(from);
        child<QLineEdit>("auditTo")->setText(to);
        Driver::click(m_window.get(), "auditShow");
        QCOMPARE(shownSeqs(m_window->model()), seqs);
        // The label is polled because the count may arrive after the rows. It must equal the
        // number of matches, including 0 for the empty result.
        QTRY_COMPARE(child<QLabel>("auditCount")->text(), QStringLiteral("%1 رویداد").arg(seqs.size()));
        // Valid input, even when it matches nothing, brings up no message.
        QVERIFY(Dialogs::takeShown().isEmpty());
        // "همه" takes every filter away.
        Driver::click(m_window.get(), "auditClear");
        QCOMPARE(shownSeqs(m_window->model()), (QList<qint64>{6, 5, 4, 3, 2, 1}));
    }

    // A date that is not one is said so; the list stays as it was.
    void badDateIsRefused()
    {
        addEntries();
        openWindow();
        child<QLineEdit>("auditCode")->setText(QStringLiteral("1"));
        Driver::click(m_window.get(), "auditShow");
        // Mehr, the seventh month, has 30 days; there is no month 13; the last text is a word, not
        // a date.
        for (const QString& typed :
             {QStringLiteral("1403/07/31"), QStringLiteral("1403/13/01"), QStringLiteral("فردا")}) {
            child<QLineEdit>("auditTo")->setText(typed);
            // Return in a filter field starts the search just as the button does. Each round must
            // bring exactly one warning that quotes the typed text, with entries 4 and 2 still
            // listed.
            QTest::keyClick(child<QLineEdit>("auditTo"), Qt::Key_Return);
            const QList<Dialogs::Shown> shown = Dialogs::takeShown();
            QCOMPARE(shown.size(), 1);
            QCOMPARE(shown.first().kind, Dialogs::Kind::Warning);
            QVERIFY(shown.first().text.contains(typed));
            QCOMPARE(shownSeqs(m_window->model()), (QList<qint64>{4, 2}));
        }
    }

    // What changed reads as words: old and new values, the sealed values of a subject that
    // exists, a note where a deleted subject's values were, a file's path.
    void detailsAreReadable()
    {
        addEntries();
        openWindow();
        AuditModel* model = m_window->model();
        // Looks among the rows fetched so far and gives an empty text for an entry that is not
        // there, which then fails the comparison.
        auto detailsOf = [model](qint64 seq) {
            for (int row = 0; row < model->rowCount(); ++row) {
                if (model->entryAt(row).seq == seq)
                    return AuditReport::plain(model->cellsAt(row).at(AuditQuery::Details));
            }
            return QString();
        };
        // A correction reads as old value, arrow, new value. The new values of a registration
        // stand without an arrow, one field a line, and its list of field names adds no line of
        // its own.
        QCOMPARE(detailsOf(4), QStringLiteral("نام: علی ← رضا"));
        QCOMPARE(detailsOf(2), QStringLiteral("نام: علی\nگروه: A"));
        // Entry 3 itself remains in the trail; the note takes the place of the values that
        // forgetSubject() removed.
        QCOMPARE(detailsOf(3), QStringLiteral("مقادیر شخصی این آزمودنی با حذف او پاک شده است."));
        QCOMPARE(detailsOf(6), QStringLiteral("فایل: /home/clinic/Back/a,b.mdbB"));
        // Row 0 is entry 6 and row 1 is entry 5, as the newest stands on top. The stored action
        // names appear as Persian words.
        QCOMPARE(model->cellsAt(0).at(AuditQuery::ActionColumn), QStringLiteral("پشتیبان‌گیری"));
        QCOMPARE(model->cellsAt(1).at(AuditQuery::ActionColumn), QStringLiteral("حذف آزمودنی"));
        // The chosen row's details stand whole in the pane below the list.
        auto* grid = child<QTableView>("auditGrid");
        grid->setFocus();
        // From row 0, which is entry 6, four presses lead to row 4, which is entry 2. The keys
        // move the current row, and the pane has to follow it.
        for (int row = 0; row < 4; ++row)
            QTest::keyClick(grid, Qt::Key_Down);
        QCOMPARE(model->entryAt(grid->currentIndex().row()).seq, 2);
        QVERIFY(child<QPlainTextEdit>("auditDetails")->toPlainText().contains(QStringLiteral("گروه: A")));
    }

    // The chain's state after the window opens: whole, or the first broken entry named with its
    // time and its row marked; the window's stepwise walk finds what the trail's own check finds.
    void chainState_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<qint64>("broken");
        QTest::newRow("whole") << QString() << qint64(0);
        QTest::newRow("details edited")
            << "UPDATE \"AuditTrail\" SET \"Details\" = '{}' WHERE \"Seq\" = 4" << qint64(4);
        // A removed entry leaves no row to name. The first one that no longer fits is its
        // successor, entry 3, whose link still points to the missing entry 2.
        QTest::newRow("entry deleted") << "DELETE FROM \"AuditTrail\" WHERE \"Seq\" = 2" << qint64(3);
        // The link of entry 6 now holds its own hash in place of the hash of entry 5.
        QTest::newRow("link rewritten")
            << "UPDATE \"AuditTrail\" SET \"PrevHash\" = \"Hash\" WHERE \"Seq\" = 6" << qint64(6);
    }
    void chainState()
    {
        QFETCH(QString, sql);
        QFETCH(qint64, broken);
        addEntries();
        // The change is made in the database itself, past AuditTrail, and before the window opens,
        // so that the check made on opening meets it.
        if (!sql.isEmpty())
            QVERIFY(TempProgramFolder::runEngineTool(m_folder->schema(), sql));
        openWindow();
        const QString state = child<QLabel>("auditChain")->text();
        AuditModel* model = m_window->model();
        const AuditTrail::CheckResult trail = AuditTrail::check();
        QCOMPARE(m_window->chainResult().state, trail.state);
        QCOMPARE(m_window->chainResult().seq, trail.seq);
        // One entry a read: the walk carries the chain over from one read to the next.
        AuditTrail::ChainWalk walk;
        // step() returns true when the walk has ended, at the last entry or at a break, so the
        // loop needs no body.
        while (!walk.step(1)) {
        }
        QCOMPARE(walk.result().state, trail.state);
        QCOMPARE(walk.result().seq, trail.seq);
        if (broken == 0) {
            QCOMPARE(state, QStringLiteral("زنجیره سالم است"));
            QVERIFY(!child<QPushButton>("auditShowBroken")->isVisible());
            // With a whole chain no row may carry a background colour, as that is how a broken
            // entry is marked.
            for (int row = 0; row < model->rowCount(); ++row)
                QVERIFY(!model->data(model->index(row, 0), Qt::BackgroundRole).isValid());
            return;
        }
        QCOMPARE(trail.seq, broken);
        QVERIFY2(state.startsWith(AuditTrail::stateSentence(trail)), qPrintable(state));
        AuditTrail::Entry entry;
        QVERIFY(AuditQuery::entry(broken, &entry));
        QVERIFY(state.contains(entry.pDate) && state.contains(entry.pTime));
        for (int row = 0; row < model->rowCount(); ++row) {
            const bool marked = model->data(model->index(row, 0), Qt::BackgroundRole).isValid();
            // Compared both ways: the broken entry has to be marked, and the others must not be.
            QCOMPARE(marked, model->entryAt(row).seq == broken);
        }
        // The button goes to the row, also when it was filtered to another list first.
        child<QLineEdit>("auditCode")->setText(QStringLiteral("1"));
        Driver::click(m_window.get(), "auditShow");
        Driver::click(m_window.get(), "auditShowBroken");
        const QTableView* grid = child<QTableView>("auditGrid");
        // Code 1 keeps entry 4 in the list, so that case jumps to the row. Entry 3 has code 2 and
        // entry 6 has none; where the row is still not listed after the click, one message must
        // have been shown instead.
        if (model->rowOf(broken) < 0) {
            QCOMPARE(Dialogs::takeShown().size(), 1);
        } else {
            QCOMPARE(model->entryAt(grid->currentIndex().row()).seq, broken);
        }
        // Without a filter the broken entry is listed in every case, so the button must now reach
        // it.
        Driver::click(m_window.get(), "auditClear");
        Driver::click(m_window.get(), "auditShowBroken");
        QCOMPARE(model->entryAt(grid->currentIndex().row()).seq, broken);
    }

    // Under a filter, the grid, the print and the CSV file hold the same rows in the same order.
    void everyDoorGivesTheSameRows()
    {
        addEntries();
        openWindow();
        child<QLineEdit>("auditFrom")->setText(QStringLiteral("1403/01/06"));
        Driver::click(m_window.get(), "auditShow");
        AuditModel* model = m_window->model();
        // Called just to fetch the remaining rows, so that the grid read below is complete.
        shownSeqs(model);
        QList<QStringList> grid;
        for (int row = 0; row < model->rowCount(); ++row) {
            QStringList cells;
            // Details are taken from cellsAt(), the full text, while the other columns are read as
            // the view displays them.
            for (int column = 0; column < model->columnCount(); ++column)
                cells.append(column == AuditQuery::Details
                                 ? model->cellsAt(row).at(column)
                                 : model->data(model->index(row, column), Qt::DisplayRole).toString());
            grid.append(cells);
        }
        // Entries 6, 5, 4, 3 and 1; entry 2, dated 1403/01/01, falls before the filter.
        QCOMPARE(grid.size(), 5); // four in 1403, and the trail's start today

        QList<QStringList> listed;
        QVERIFY(m_window->listedRows(&listed));
        QCOMPARE(listed, grid);
        std::unique_ptr<ReportDocument> document = m_window->document(listed);
        QCOMPARE(printedRows(*document), grid);
        // Page 0 can be read because printedRows() has already laid the document out.
        const QList<ReportDocument::Drawn> first = document->drawn(0);
        const auto filterLine = std::find_if(first.begin(), first.end(),
                                             [](const auto& d) { return d.name == QLatin1String("Filter"); });
        // The printed page states the filter, so a partial list on paper can be told from a whole
        // one.
        QVERIFY(filterLine != first.end() &&
                filterLine->text.contains(QStringLiteral("از تاریخ 1403/01/06")));

        // The CSV file through the window's own button.
        Dialogs::queueAnswer(m_folder->filePath(QStringLiteral("audit")));
        Driver::click(m_window.get(), "auditCsv");
        const QByteArray bytes = m_folder->read(QStringLiteral("audit.csv"));
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        QList<QStringList> file = csvRows(bytes);
        // Takes the heading line off, so that the rows left match the grid one to one.
        QCOMPARE(file.takeFirst(), AuditQuery::headings());
        QCOMPARE(file.size(), grid.size());
        for (int row = 0; row < grid.size(); ++row) {
            QStringList plain;
            // The file holds each cell as AuditReport::plain() gives it, so the grid's cells are
            // converted before comparing.
            for (const QString& cell : grid.at(row))
                plain.append(AuditReport::plain(cell));
            QCOMPARE(file.at(row), plain);
        }

        // The print button opens the preview.
        Driver::click(m_window.get(), "auditPrint");
        QTRY_VERIFY(m_window->findChild<QPrintPreviewDialog*>(QStringLiteral("ReportPreview")));
    }

    // Details of many lines (a registration's ten fields, a long item text) are all on paper:
    // every drawn details cell holds its text within its box, and the rows together give the grid's.
    void longDetailsArePrintedWhole()
    {
        // Ten fields, each with a value, make ten lines of details, more than one printed row
        // takes.
        QJsonObject values;
        for (const char* field :
             {"Code", "FName", "LName", "Sen", "Jens", "Taahol", "Tahsil", "Date", "Time", "Group"})
            values.insert(QString::fromLatin1(field),
                          QJsonObject{{QStringLiteral("new"), QStringLiteral("مقدار تازه این فیلد")}});
        QVERIFY(appendAt(QDateTime(QDate(2024, 3, 20), QTime(9, 0)), QStringLiteral("itemtext"), QString(),
                         {{QStringLiteral("values"), values}}));
        openWindow();
        QList<QStringList> listed;
        QVERIFY(m_window->listedRows(&listed));
        // The newest entry comes first, and nine line ends separate its ten lines.
        QCOMPARE(listed.first().at(AuditQuery::Details).count(u'\n'), 9);
        std::unique_ptr<ReportDocument> document = m_window->document(listed);
        QCOMPARE(printedRows(*document), listed);

        // Makes one pixel of the image one twip, so that text is measured in the unit of the drawn
        // boxes: 1440 twips to an inch of 0.0254 m is about 56693 dots per metre. At that
        // resolution 7.5 points come to 150 twips.
        QImage twips(1, 1, QImage::Format_ARGB32);
        twips.setDotsPerMeterX(qRound(1440 / 0.0254));
        twips.setDotsPerMeterY(qRound(1440 / 0.0254));
        QFont font(QStringLiteral("B Nazanin"));
        font.setPointSizeF(7.5);
        const QFontMetricsF metrics(font, &twips);
        int cells = 0;
        for (int page = 0; page < document->pageCount(); ++page) {
            for (const ReportDocument::Drawn& drawn : document->drawn(page)) {
                if (drawn.section != ReportLayout::Detail ||
                    drawn.name != QStringLiteral("Cell%1").arg(AuditQuery::Details))
                    continue;
                ++cells;
                // Wraps the text at the box's width; the height that results may exceed the box,
                // which is what the next check looks for.
                const QRectF needed = metrics.boundingRect(
                    QRectF(drawn.rect), Qt::TextWordWrap | Qt::AlignRight | Qt::AlignTop, drawn.text);
                QVERIFY2(needed.height() <= drawn.rect.height(), qPrintable(drawn.text));
            }
        }
        // Two entries are listed, the trail's start and the long one. More than two details cells
        // means that the long text really was split, so the height check had continuation rows to
        // measure.
        QVERIFY(cells > listed.size());
    }

    // A keyboard user reaches the details and the buttons: Tab leaves the list at once.
    void tabLeavesTheList()
    {
        addEntries();
        openWindow();
        m_window->activateWindow();
        // Keyboard focus is given only within an active window, so activation is waited for before
        // the list takes it.
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        auto* grid = child<QTableView>("auditGrid");
        grid->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), grid);
        // A QTableView moves from cell to cell on Tab by default; here the key has to pass on to
        // the details pane.
        QTest::keyClick(grid, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), child<QWidget>("auditDetails"));
    }

    // The window's buttons are as tall as the program's others under every theme.
    void buttonsKeepTheirHeightUnderEveryTheme()
    {
        openWindow();
        for (int theme = 1; theme <= 11; ++theme) {
            m_window->setStyleSheet(Layout::skinSheet(theme));
            // Lets the new style and the layout it causes take effect before the heights are read.
            QApplication::processEvents();
            for (QPushButton* button : m_window->findChildren<QPushButton*>()) {
                // A hidden button, such as the one for a broken entry while the chain is whole, is
                // left out because its height is not on view.
                if (button->isVisible())
                    QVERIFY2(button->height() >= 30, qPrintable(QStringLiteral("theme %1, %2: %3 px")
                                                                    .arg(theme)
                                                                    .arg(button->objectName())
                                                                    .arg(button->height())));
            }
        }
    }

    // A long trail opens with one page read and reads on as the list scrolls.
    void longTrailIsReadAsItScrolls()
    {
        {
            Transaction transaction(DataFile::Main);
            // Two full pages and 50 entries more; with the trail's start that makes 2 * pageSize +
            // 51, so the last page is a partial one.
            for (int entry = 0; entry < 2 * AuditModel::pageSize + 50; ++entry)
                QVERIFY(AuditTrail::append(QStringLiteral("score"), QString::number(entry), {}));
            QVERIFY(transaction.commit());
        }
        openWindow();
        AuditModel* model = m_window->model();
        QCOMPARE(model->rowCount(), AuditModel::pageSize);
        // The label counts the whole trail, although the model holds just its first page at this
        // point.
        QTRY_COMPARE(child<QLabel>("auditCount")->text(),
                     QStringLiteral("%1 رویداد").arg(2 * AuditModel::pageSize + 51));
        auto* grid = child<QTableView>("auditGrid");
        grid->setFocus();
        // Ctrl+End goes to the last row fetched, and reaching the end of the list makes the view
        // ask for more.
        QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
        QTRY_VERIFY(model->rowCount() > AuditModel::pageSize);
        // Entry 1 is the last of 2 * pageSize + 51 rows, so its row, counted from 0, is 2 *
        // pageSize + 50. The wait before it ensures only that more than one page has been read.
        QCOMPARE(model->rowOf(1), 2 * AuditModel::pageSize + 50);
        QCOMPARE(shownSeqs(model).last(), 1);
    }

    // A trail longer than the pages the file is written in: every entry once, newest first, and
    // a file that cannot be written is said so and left out.
    void longTrailIsSavedWholeAsCsv()
    {
        constexpr int added = 5100;
        {
            Transaction transaction(DataFile::Main);
            for (int entry = 0; entry < added; ++entry)
                QVERIFY(AuditTrail::append(QStringLiteral("score"), QString::number(entry), {}));
            QVERIFY(transaction.commit());
        }
        openWindow();
        Dialogs::queueAnswer(m_folder->filePath(QStringLiteral("long.csv")));
        Driver::click(m_window.get(), "auditCsv");
        QList<QStringList> file = csvRows(m_folder->read(QStringLiteral("long.csv")));
        QCOMPARE(file.takeFirst(), AuditQuery::headings());
        QStringList seqs;
        for (const QStringList& row : std::as_const(file))
            seqs.append(row.value(AuditQuery::Seq));
        QStringList expected;
        // Runs from 5101 down to 1. A row lost or repeated where one page of the writing meets the
        // next would shift the numbers and fail the comparison.
        for (int seq = added + 1; seq >= 1; --seq) // the trail's start, then the entries added
            expected.append(QString::number(seq));
        QCOMPARE(seqs, expected);
        QCOMPARE(Dialogs::takeShown().last().text, QStringLiteral("فایل CSV ذخیره شد."));

        // The folder in this path does not exist, so the file cannot be created.
        const QString unwritable = m_folder->filePath(QStringLiteral("no such folder/audit.csv"));
        Dialogs::queueAnswer(unwritable);
        Driver::click(m_window.get(), "auditCsv");
        const QList<Dialogs::Shown> shown = Dialogs::takeShown();
        QVERIFY(!shown.isEmpty());
        // Only the start of the message is compared, which leaves room for a reason after it.
        QVERIFY2(shown.last().text.startsWith(QStringLiteral("فایل CSV ذخیره نشد.")),
                 qPrintable(shown.last().text));
        QVERIFY(!QFileInfo::exists(unwritable));
    }

    // The settings panel's button opens the window, once.
    void openedFromTheSettingsPanel()
    {
        Frm1 main;
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        Driver::click(&main, "Command70");
        Driver::click(&main, "Command70");
        // Two clicks still leave one window under the main form, so the second click reuses the
        // first one's window.
        QCOMPARE(main.findChildren<AuditWindow*>().size(), 1);
        AuditWindow* window = main.findChild<AuditWindow*>();
        QVERIFY(window->isVisible());
        QTRY_VERIFY(window->chainChecked());
        QCOMPARE(Driver::child<QLabel>(window, "auditChain")->text(), QStringLiteral("زنجیره سالم است"));
        // Every control is named for screen readers.
        for (QWidget* control : window->findChildren<QWidget*>()) {
            if (qobject_cast<QLineEdit*>(control) || qobject_cast<QComboBox*>(control) ||
                qobject_cast<QPushButton*>(control) || qobject_cast<QTableView*>(control) ||
                qobject_cast<QPlainTextEdit*>(control))
                QVERIFY2(!control->accessibleName().isEmpty() && !control->objectName().isEmpty(),
                         qPrintable(control->objectName()));
        }
        // The keyboard and the accessible press do what a click does.
        Driver::child<QLineEdit>(window, "auditCode")->setText(QStringLiteral("9"));
        QTest::keyClick(Driver::child<QLineEdit>(window, "auditCode"), Qt::Key_Return);
        QCOMPARE(window->model()->rowCount(), 0);
        QAccessibleInterface* clear =
            QAccessible::queryAccessibleInterface(Driver::child<QPushButton>(window, "auditClear"));
        QVERIFY(clear && clear->actionInterface());
        clear->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // Polled, because the accessible press may take effect a little after doAction() returns.
        QTRY_COMPARE(window->model()->rowCount(), 1);
        auto* csv = Driver::child<QPushButton>(window, "auditCsv");
        csv->setFocus();
        QTest::keyClick(csv, Qt::Key_Space);
        const QList<Dialogs::Shown> shown = Dialogs::takeShown();
        QCOMPARE(shown.size(), 1); // the chooser, answered with nothing: no file
        QCOMPARE(shown.first().kind, Dialogs::Kind::SaveFile);
        QTest::keyClick(window, Qt::Key_Escape);
        // findChildren() also sees hidden windows, so Escape has to end in the window being
        // deleted, not merely hidden. The deletion can come after the key event, hence the
        // polling.
        QTRY_VERIFY(main.findChildren<AuditWindow*>().isEmpty());
    }
};

QTEST_MAIN(TestAuditWindow)
#include "tst_auditwindow.moc"
