#include "DataFiles.h"
#include "Dialogs.h"
#include "Fonts.h"
#include "FrmCode.h"
#include "GridTextDelegate.h"
#include "Layout.h"
#include "ResultData.h"
#include "SearchKey.h"
#include "Subjects.h"
#include "TempProgramFolder.h"
#include "WindowDriver.h"

#include <QAccessible>
#include <QAccessibleEditableTextInterface>
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QPointer>
#include <QSignalSpy>
#include <QStyledItemDelegate>
#include <QComboBox>
#include <QLabel>
#include <QHeaderView>
#include <QScrollBar>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>
#include <QSet>
#include <QTest>

#include <algorithm>

#include <memory>

using namespace Zavo;

namespace {

void addSubject(const QString& code, const QString& first, const QString& last, const QString& group,
                bool withAnswer = true)
{
    QVERIFY(Subjects::add(
        code,
        {{QStringLiteral("FName"), first}, {QStringLiteral("LName"), last}, {QStringLiteral("Group"), group}},
        withAnswer ? std::optional<QStringList>(QStringList()) : std::nullopt));
}

int count(const QString& table)
{
    return Driver::firstRow(QStringLiteral("SELECT COUNT(*) FROM ") + quoted(table))
        .value(0, QStringLiteral("-1"))
        .toInt();
}

} // namespace

class TestFrmCode : public QObject
{
    Q_OBJECT
    std::unique_ptr<TempProgramFolder> m_folder;
    std::unique_ptr<FrmCode> m_window;

    template <typename T = QWidget> T* child(const char* name)
    {
        return Driver::child<T>(m_window.get(), name);
    }
    QStringList gridCodes()
    {
        QAbstractItemModel* model = child<QTableView>("DataGrid1")->model();
        QStringList codes;
        for (int row = 0; row < model->rowCount(); ++row)
            codes.append(model->index(row, 0).data().toString());
        return codes;
    }
    void typeInto(QComboBox* combo, const QString& text)
    {
        combo->lineEdit()->clear();
        Driver::typeText(combo->lineEdit(), text);
    }
    // Rows the fixture writes past the views get their search keys as at a start.
    void reopenWindow()
    {
        QVERIFY(SearchKey::prepare(DataFiles::database(DataFile::Main)));
        m_window = std::make_unique<FrmCode>();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    QList<Dialogs::Shown> remove(const QString& code)
    {
        child<QLineEdit>("Text2")->setText(code);
        QTest::mouseClick(child<QPushButton>("Command1"), Qt::LeftButton);
        return Dialogs::takeShown();
    }

private slots:
    // The documented fonts render through their substitutes, as in the program.
    void initTestCase() { registerFontSubstitutions(); }

    // Every case runs on both stores: the files and the PostgreSQL server.
    void initTestCase_data() { TempProgramFolder::addStoreRows(); }
    void init()
    {
        QFETCH_GLOBAL(QString, store);
        m_folder = std::make_unique<TempProgramFolder>();
        ZAVO_USE_STORE(*m_folder, store);
        QVERIFY(m_folder->openData());
        Dialogs::setScripted(true);
        Dialogs::resetScript();
        addSubject(QStringLiteral("1"), QStringLiteral("علی"), QStringLiteral("O'Neil"), QStringLiteral("A"));
        addSubject(QStringLiteral("2"), QStringLiteral("مریم"), QStringLiteral("100%"), QStringLiteral("B"));
        addSubject(QStringLiteral("3"), QStringLiteral("علی"), QStringLiteral("رضایی"), QStringLiteral("B"));
        addSubject(QStringLiteral("4"), QStringLiteral("x\"y"), QStringLiteral("z"), QStringLiteral("C"));
        m_window = std::make_unique<FrmCode>();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void cleanup()
    {
        m_window.reset();
        m_folder.reset();
        Driver::deleteTopLevels();
    }

    void gridListsEverySubject()
    {
        QCOMPARE(gridCodes(), QStringList({"1", "2", "3", "4"}));
        QAbstractItemModel* model = child<QTableView>("DataGrid1")->model();
        QCOMPARE(model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("نام خانوادگي"));
        QCOMPARE(model->index(0, 2).data().toString(), QStringLiteral("O'Neil"));
        QCOMPARE(child<QComboBox>("DataCombo6")->currentText(), QString());
    }

    // A screen reader gets the list's size from the grid's table and only the cells in view.
    void gridTellsAReaderItsSizeAndTheCellsInView()
    {
        auto* grid = child<QTableView>("DataGrid1");
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(grid);
        QVERIFY(table && table->tableInterface());
        QCOMPARE(table->text(QAccessible::Name), grid->accessibleName());
        QCOMPARE(table->tableInterface()->rowCount(), 4);
        QCOMPARE(table->tableInterface()->columnCount(), grid->model()->columnCount());
        QCOMPARE(table->childCount(), 4 * grid->model()->columnCount());
        QCOMPARE(table->child(2)->text(QAccessible::Name), QStringLiteral("O'Neil"));
        QCOMPARE(table->tableInterface()->cellAt(2, 2)->text(QAccessible::Name), QStringLiteral("رضایی"));
    }

    // The window is painted before its name lists are read; they are read right after, or at
    // once when something asks for them first, and read again after a deletion.
    void nameListsAreReadAfterThePaintOrWhenAskedFor()
    {
        auto isRead = [](QComboBox* chooser) { return chooser->model()->property("loaded").toBool(); };
        auto* first = child<QComboBox>("DataCombo6");
        auto* last = child<QComboBox>("DataCombo1");
        // Shown by init(): read once the events after the paint have run.
        QTRY_VERIFY(isRead(first) && isRead(last));
        QCOMPARE(first->count(), 3);
        QCOMPARE(first->currentIndex(), -1);

        // A window not yet painted reads nothing until a list is asked for.
        FrmCode hidden;
        auto* hiddenFirst = Driver::child<QComboBox>(&hidden, "DataCombo6");
        auto* hiddenLast = Driver::child<QComboBox>(&hidden, "DataCombo1");
        QApplication::processEvents();
        QVERIFY(!isRead(hiddenFirst) && !isRead(hiddenLast));
        QCOMPARE(hiddenFirst->currentText(), QString());
        QVERIFY(!isRead(hiddenFirst));
        QVERIFY(hiddenLast->findText(QStringLiteral("رضایی")) >= 0);
        QVERIFY(isRead(hiddenLast));
        QVERIFY(!isRead(hiddenFirst));
        QCOMPARE(hiddenFirst->itemText(1), QStringLiteral("مریم"));
        QCOMPARE(hiddenFirst->currentIndex(), -1);

        // A name that no subject has any more leaves the list with the deletion.
        QVERIFY(first->findText(QStringLiteral("مریم")) >= 0);
        Dialogs::queueAnswer(true);
        remove(QStringLiteral("2"));
        QVERIFY(isRead(first));
        QCOMPARE(first->findText(QStringLiteral("مریم")), -1);
        QCOMPARE(first->count(), 2);
    }

    // A long list: the grid spans every subject as soon as it is shown, so its end is one step
    // away; each row it shows is the subject at that place, in order, whether the grid was
    // scrolled there or jumped there, and a subject another workstation deleted meanwhile leaves
    // no row behind.
    void longListSpansEverySubjectAndReadsWhereItShows()
    {
        QVERIFY(Driver::execSql(
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 5 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                           "INSERT INTO \"IDE\" (\"Code\", \"FName\", \"LName\", \"Group\") "
                           "SELECT CAST(i AS TEXT), 'نام ' || CAST(i AS TEXT), 'خانوادگی', 'D' FROM n")));
        QVERIFY(Driver::execSql(QStringLiteral("DELETE FROM \"IDE\" WHERE \"Code\" = ?"),
                                {QStringLiteral("300")}));
        QStringList expected;
        for (int code = 1; code <= 2000; ++code) {
            if (code != 300)
                expected.append(QString::number(code));
        }
        const struct
        {
            const char* how;
            bool jump;
        } ways[] = {{"scrolled row by row", false}, {"jumped to its end first", true}};
        for (const auto& way : ways) {
            reopenWindow();
            auto* grid = child<QTableView>("DataGrid1");
            QAbstractItemModel* model = grid->model();
            QTRY_COMPARE(model->rowCount(), 1999);
            QVERIFY(!model->canFetchMore({}));
            if (way.jump) {
                // The end, then places in the second and the first half, none next to a page read.
                grid->scrollToBottom();
                QCoreApplication::processEvents();
                QCOMPARE(model->index(1998, 0).data().toString(), QStringLiteral("2000"));
                QCOMPARE(model->index(1998, 1).data().toString(), QStringLiteral("نام 2000"));
                QCOMPARE(model->headerData(1998, Qt::Vertical).toInt(), 1999);
                QCOMPARE(model->index(1100, 0).data().toString(), QStringLiteral("1102"));
                QCOMPARE(model->index(600, 0).data().toString(), QStringLiteral("602"));
            }
            QVERIFY2(gridCodes() == expected, way.how);
        }
        // Deleted by another workstation after the list was counted, before the grid reached it.
        reopenWindow();
        QAbstractItemModel* model = child<QTableView>("DataGrid1")->model();
        QTRY_COMPARE(model->rowCount(), 1999);
        QVERIFY(Driver::execSql(QStringLiteral("DELETE FROM \"IDE\" WHERE \"Code\" = ?"),
                                {QStringLiteral("650")}));
        expected.removeOne(QStringLiteral("650"));
        gridCodes(); // the grid reaches its end, one row short
        QTRY_COMPARE(model->rowCount(), 1998);
        QCOMPARE(gridCodes(), expected);
        // A filter starts the list again from its own first row.
        typeInto(child<QComboBox>("Combo3"), QStringLiteral("B"));
        QCOMPARE(gridCodes(), QStringList({"2", "3"}));
    }

    // Codes of seven digits read whole while the row numbers beside them take four: the names
    // give up the room.
    void longCodesReadWhole()
    {
        QVERIFY(Driver::execSql(
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) "
                           "INSERT INTO \"IDE\" (\"Code\", \"FName\", \"LName\", \"Group\") "
                           "SELECT CAST(1000000 + i AS TEXT), 'نام', 'خانوادگی', 'A' FROM n")));
        reopenWindow();
        auto* grid = child<QTableView>("DataGrid1");
        QTRY_COMPARE(grid->model()->rowCount(), 1004);
        grid->scrollToBottom();
        QCoreApplication::processEvents();
        QCOMPARE(grid->model()->index(1003, 0).data().toString(), QStringLiteral("1001000"));
        const int needed = grid->sizeHintForIndex(grid->model()->index(1003, 0)).width();
        QVERIFY2(grid->columnWidth(0) >= needed,
                 qPrintable(QStringLiteral("code column %1 wide, its codes need %2")
                                .arg(grid->columnWidth(0))
                                .arg(needed)));
    }

    void filtersMatchLiterally()
    {
        auto* group = child<QComboBox>("Combo3");
        auto* first = child<QComboBox>("DataCombo6");
        auto* last = child<QComboBox>("DataCombo1");
        group->setCurrentIndex(1); // B, picked from the list
        QCOMPARE(gridCodes(), QStringList({"2", "3"}));
        // A first name after a group empties the group and shows that name in every group.
        first->setCurrentIndex(first->findText(QStringLiteral("علی")));
        QCOMPARE(gridCodes(), QStringList({"1", "3"}));
        QCOMPARE(group->currentText(), QString());
        typeInto(last, QStringLiteral("O'Neil"));
        QCOMPARE(gridCodes(), QStringList({"1"}));
        QCOMPARE(first->currentText(), QString());
        typeInto(last, QStringLiteral("100%"));
        QCOMPARE(gridCodes(), QStringList({"2"}));
        typeInto(first, QStringLiteral("x\"y"));
        QCOMPARE(gridCodes(), QStringList({"4"}));
        typeInto(group, QStringLiteral("Z"));
        QCOMPARE(gridCodes(), QStringList());
        QCOMPARE(first->currentText(), QString());
        QVERIFY(Dialogs::takeShown().isEmpty());
    }

    // Stored and typed forms of yeh, kaf, half-space, end blanks and letter case find each other;
    // quote marks and percent signs still mean themselves.
    void foldedFilters_data()
    {
        QTest::addColumn<QString>("chooser");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("codes");
        QTest::newRow("Persian yeh finds both") << "DataCombo6"
                                                << "علی" << QStringList{"1", "3", "5"};
        QTest::newRow("Arabic yeh finds both") << "DataCombo6"
                                               << "علي" << QStringList{"1", "3", "5"};
        QTest::newRow("Persian kaf finds Arabic kaf") << "DataCombo1"
                                                      << "کریمی" << QStringList{"5"};
        QTest::newRow("half-space finds space") << "DataCombo6"
                                                << "محمد‌امین" << QStringList{"7"};
        QTest::newRow("no blank finds half-space and space") << "DataCombo6"
                                                             << "علیرضا" << QStringList{"6", "8"};
        QTest::newRow("space finds half-space and no blank") << "DataCombo6"
                                                             << "علی رضا" << QStringList{"6", "8"};
        QTest::newRow("no blank finds space") << "DataCombo6"
                                              << "محمدامین" << QStringList{"7"};
        QTest::newRow("half-space typed, none stored") << "DataCombo6"
                                                       << "علی‌رضا" << QStringList{"6", "8"};
        QTest::newRow("last name without its space") << "DataCombo1"
                                                     << "حسینیزاده" << QStringList{"8"};
        QTest::newRow("end blanks stored") << "DataCombo1"
                                           << "مریمی" << QStringList{"6"};
        QTest::newRow("end blanks typed") << "DataCombo1"
                                          << " رضایی " << QStringList{"3"};
        QTest::newRow("lower-case group") << "Combo3"
                                          << "a" << QStringList{"1", "5"};
        QTest::newRow("upper-case group stored lower") << "Combo3"
                                                       << "B" << QStringList{"2", "3", "6"};
        QTest::newRow("quote mark, any case") << "DataCombo1"
                                              << "o'neil" << QStringList{"1"};
        QTest::newRow("without the quote mark") << "DataCombo1"
                                                << "ONeil" << QStringList{};
        QTest::newRow("percent sign") << "DataCombo1"
                                      << "100%" << QStringList{"2"};
        QTest::newRow("percent is no wildcard") << "DataCombo1"
                                                << "100" << QStringList{};
        QTest::newRow("double quote") << "DataCombo6"
                                      << "X\"y" << QStringList{"4"};
    }
    void foldedFilters()
    {
        QFETCH(QString, chooser);
        QFETCH(QString, typed);
        QFETCH(QStringList, codes);
        addSubject(QStringLiteral("5"), QStringLiteral("علي"), QStringLiteral("كريمي"), QStringLiteral("A"));
        addSubject(QStringLiteral("6"), QStringLiteral("علی‌رضا"), QStringLiteral("  مریمی "),
                   QStringLiteral("b"));
        addSubject(QStringLiteral("7"), QStringLiteral("محمد امین"), QStringLiteral("n"),
                   QStringLiteral("C"));
        addSubject(QStringLiteral("8"), QStringLiteral("علیرضا"), QStringLiteral("حسینی زاده"),
                   QStringLiteral("C"));
        reopenWindow();
        typeInto(child<QComboBox>(chooser.toLatin1().constData()), typed);
        QCOMPARE(gridCodes(), codes);
        // The stored texts are shown, and kept, as they were written.
        QCOMPARE(Driver::firstColumn(QStringLiteral("SELECT \"FName\" FROM \"IDE\" WHERE \"Code\" = '5'")),
                 QStringList(QStringLiteral("علي")));
    }

    // Keys that an earlier rule folded with the space kept are written again when the data is
    // next opened, so the name typed without its space finds it; the stored name is unchanged.
    void keysOfAnEarlierRuleAreRewritten()
    {
        addSubject(QStringLiteral("5"), QStringLiteral("علی‌رضا"), QStringLiteral("n"),
                   QStringLiteral("A"));
        reopenWindow();
        QVERIFY(Driver::execSql(QStringLiteral("UPDATE \"IDE\" SET \"FNameKey\" = ? WHERE \"Code\" = '5'"),
                                {QStringLiteral("علی رضا")}));
        QVERIFY(Driver::execSql(QStringLiteral("DELETE FROM \"SearchKeyRule\"")));
        reopenWindow();
        typeInto(child<QComboBox>("DataCombo6"), QStringLiteral("علیرضا"));
        QCOMPARE(gridCodes(), QStringList({"5"}));
        QCOMPARE(Driver::firstColumn(QStringLiteral("SELECT \"FName\" FROM \"IDE\" WHERE \"Code\" = '5'")),
                 QStringList(QStringLiteral("علی‌رضا")));
    }

    void groupPrintFindsTheGroupInAnyCase()
    {
        addSubject(QStringLiteral("5"), QStringLiteral("n"), QStringLiteral("n"), QStringLiteral("a"));
        reopenWindow();
        typeInto(child<QComboBox>("Combo3"), QStringLiteral("a"));
        QCOMPARE(gridCodes(), QStringList({"1", "5"}));
        QTest::mouseClick(child<QPushButton>("Command3"), Qt::LeftButton);
        QTRY_VERIFY(m_window->findChild<QWidget*>(QStringLiteral("ReportPreview")));
        // The rows that list prints.
        QStringList printed;
        for (const SubjectResult& row :
             ResultData::subjects(SubjectSelection::group(child<QComboBox>("Combo3")->currentText())))
            printed.append(row.value(QStringLiteral("Code")));
        QCOMPARE(printed, QStringList({"1", "5"}));
    }

    // The name lists read in the Persian alphabet, whatever order the subjects came in.
    void nameListsInPersianOrder()
    {
        const QStringList alphabetical{
            "آرش",  "بهرام", "پریسا", "تینا",   "ثریا",  "جواد", "چنگیز", "حسن",  "خسرو", "داوود", "ذبیح",
            "رضا",  "زهرا",  "ژاله",  "سارا",   "شیرین", "صادق", "ضیا",   "طاها", "ظریف", "عباس",  "علی",
            "غلام", "فرهاد", "قاسم",  "كامران", "گلناز", "لیلا", "مریم",  "نرگس", "وحید", "هادی",  "یاسمن"};
        QStringList shuffled = alphabetical;
        std::reverse(shuffled.begin(), shuffled.end());
        std::rotate(shuffled.begin(), shuffled.begin() + 11, shuffled.end());
        int code = 10;
        for (const QString& name : shuffled)
            addSubject(QString::number(code++), name, name, QStringLiteral("D"));
        reopenWindow();
        for (const char* name : {"DataCombo6", "DataCombo1"}) {
            auto* chooser = child<QComboBox>(name);
            QStringList listed;
            for (int i = 0; i < chooser->count(); ++i)
                listed.append(chooser->itemText(i));
            // The fixture's other names (Latin ones and signs) aside, the Persian ones in order.
            QStringList persian;
            for (const QString& entry : listed) {
                if (alphabetical.contains(entry))
                    persian.append(entry);
            }
            QCOMPARE(persian, alphabetical);
        }
    }

    // Inline completion shows the rest of a name, but the filter takes what was typed, once per key.
    void choosersFilterByWhatWasTyped()
    {
        addSubject(QStringLiteral("5"), QStringLiteral("عل"), QStringLiteral("n"), QStringLiteral("A"));
        reopenWindow();
        QApplication::setActiveWindow(m_window.get());
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        auto* first = child<QComboBox>("DataCombo6");
        first->setFocus();
        QSignalSpy filtered(child<QTableView>("DataGrid1")->model(), &QAbstractItemModel::modelReset);
        Driver::typeText(first->lineEdit(), QStringLiteral("ع"));
        QCOMPARE(filtered.size(), 1);
        QVERIFY(first->lineEdit()->hasSelectedText()); // the completion is offered
        QCOMPARE(gridCodes(), QStringList());
        Driver::typeText(first->lineEdit(), QStringLiteral("ل"));
        QCOMPARE(filtered.size(), 2);
        // "عل" is a whole name of its own; the completion may offer "علی" after it.
        QCOMPARE(gridCodes(), QStringList({"5"}));
        Driver::typeText(first->lineEdit(), QStringLiteral("ی"));
        QCOMPARE(filtered.size(), 3);
        QCOMPARE(gridCodes(), QStringList({"1", "3"}));
        // Picking from the list filters once by the picked name.
        first->setCurrentIndex(first->findText(QStringLiteral("مریم")));
        QCOMPARE(filtered.size(), 4);
        QCOMPARE(gridCodes(), QStringList({"2"}));
    }

    // However the text reaches a chooser (a screen reader's value or text interface, voice input,
    // an input method, a paste), the list is filtered by it, once.
    void choosersFilterWhateverBringsTheText_data()
    {
        QTest::addColumn<QString>("chooser");
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("codes");
        const QStringList ways{"accessible value", "accessible editable text", "input method", "paste"};
        for (const QString& way : ways) {
            QTest::newRow(qPrintable(u"name, " + way))
                << "DataCombo6" << way << QStringLiteral("علي") << QStringList{"1", "3"};
            QTest::newRow(qPrintable(u"group, " + way))
                << "Combo3" << way << QStringLiteral("b") << QStringList{"2", "3"};
        }
    }
    void choosersFilterWhateverBringsTheText()
    {
        QFETCH(QString, chooser);
        QFETCH(QString, way);
        QFETCH(QString, text);
        QFETCH(QStringList, codes);
        reopenWindow();
        QLineEdit* edit = child<QComboBox>(qPrintable(chooser))->lineEdit();
        QSignalSpy filtered(child<QTableView>("DataGrid1")->model(), &QAbstractItemModel::modelReset);
        if (way == QStringLiteral("accessible value")) {
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(edit);
            QVERIFY(accessible);
            accessible->setText(QAccessible::Value, text);
        } else if (way == QStringLiteral("accessible editable text")) {
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(edit);
            QVERIFY(accessible && accessible->editableTextInterface());
            accessible->editableTextInterface()->insertText(0, text);
        } else if (way == QStringLiteral("input method")) {
            edit->setFocus();
            QInputMethodEvent composing(text.left(1), {});
            QCoreApplication::sendEvent(edit, &composing);
            QInputMethodEvent commit;
            commit.setCommitString(text);
            QCoreApplication::sendEvent(edit, &commit);
        } else {
            QApplication::clipboard()->setText(text);
            edit->paste();
        }
        QTRY_COMPARE(gridCodes(), codes);
        // Nothing more comes of the same change.
        QTest::qWait(50);
        QCOMPARE(filtered.size(), 1);
        QCOMPARE(edit->text(), text);
    }

    // Tab leaves the grid and reaches every filter and button of the window, then comes back.
    void tabReachesEveryControl()
    {
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        child("DataGrid1")->setFocus();
        QSet<QString> reached;
        for (int press = 0; press < 20; ++press) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* focused = QApplication::focusWidget();
            QVERIFY(focused);
            // A chooser's own line edit stands for the chooser.
            QWidget* control =
                qobject_cast<QComboBox*>(focused->parentWidget()) ? focused->parentWidget() : focused;
            reached.insert(control->objectName());
        }
        for (const char* name : {"DataGrid1", "DataCombo6", "DataCombo1", "Combo3", "Text2", "Command1",
                                 "Command3", "Command4", "Command2"})
            QVERIFY2(reached.contains(QLatin1String(name)), name);
    }

    void deletionChecks()
    {
        QList<Dialogs::Shown> shown = remove(QString());
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().text, QStringLiteral("شما بايد شماره آزمودني مورد نظر را وارد كنيد"));
        shown = remove(QStringLiteral("9' OR '1'='1"));
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().text, QStringLiteral("فردي با اين کد وجود ندارد"));
        Dialogs::queueAnswer(false);
        shown = remove(QStringLiteral("2"));
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().kind, Dialogs::Kind::Question);
        // The sentence, then the subject it deletes on a line of its own; No is the default.
        QCOMPARE(shown.first().text,
                 QStringLiteral("آيا براي حذف کردن مطمئن هستيد؟") +
                     QStringLiteral("\nآزمودنی با کد \u20682\u2069، \u2068مریم 100%\u2069"));
        QCOMPARE(shown.first().title, QStringLiteral("Zavo"));
        QCOMPARE(shown.first().icon, QMessageBox::NoIcon);
        QCOMPARE(shown.first().defaultButton, QMessageBox::No);
        QCOMPARE(count(QStringLiteral("IDE")), 4);
        QCOMPARE(count(QStringLiteral("Answer")), 4);
    }

    void deletionRemovesBothRows()
    {
        child<QComboBox>("Combo3")->setCurrentIndex(1);
        Dialogs::queueAnswer(true);
        const QList<Dialogs::Shown> shown = remove(QStringLiteral("2"));
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown.last().text, QStringLiteral("حذف با موفقيت انجام گرفت"));
        QCOMPARE(count(QStringLiteral("IDE")), 3);
        QCOMPARE(count(QStringLiteral("Answer")), 3);
        QCOMPARE(child<QLineEdit>("Text2")->text(), QString());
        QCOMPARE(QApplication::focusWidget(), child<QWidget>("Text2"));
        QCOMPARE(gridCodes(), QStringList({"1", "3", "4"}));
        QVERIFY(child<QComboBox>("DataCombo6")->findText(QStringLiteral("مریم")) < 0);
    }

    void subjectWithoutAnswerRowIsRemovedWhole()
    {
        addSubject(QStringLiteral("5"), QStringLiteral("n"), QStringLiteral("n"), QStringLiteral("A"), false);
        Dialogs::queueAnswer(true);
        const QList<Dialogs::Shown> shown = remove(QStringLiteral("5"));
        QCOMPARE(shown.last().kind, Dialogs::Kind::Information);
        QCOMPARE(count(QStringLiteral("IDE")), 4);
        QCOMPARE(count(QStringLiteral("Answer")), 4);
    }

    void failedDeletionLeavesBothRows()
    {
        Driver::refuseWrites(true);
        Dialogs::queueAnswer(true);
        const QList<Dialogs::Shown> shown = remove(QStringLiteral("1"));
        Driver::refuseWrites(false);
        QCOMPARE(shown.last().kind, Dialogs::Kind::Warning);
        QCOMPARE(shown.last().title, QStringLiteral("Error"));
        QCOMPARE(count(QStringLiteral("IDE")), 4);
        QCOMPARE(count(QStringLiteral("Answer")), 4);
    }

    void groupPrintNeedsAGroup()
    {
        QTest::mouseClick(child<QPushButton>("Command3"), Qt::LeftButton);
        const QList<Dialogs::Shown> shown = Dialogs::takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().text, QStringLiteral("شما بايد گروه آزمودني مورد نظر را انتخاب كنيد"));
        child<QComboBox>("Combo3")->setCurrentIndex(0);
        QTest::mouseClick(child<QPushButton>("Command3"), Qt::LeftButton);
        QTRY_VERIFY(m_window->findChild<QWidget*>(QStringLiteral("ReportPreview")));
    }

    void closingBringsBackTheMainWindow()
    {
        QTest::mouseClick(child<QPushButton>("Command2"), Qt::LeftButton);
        QVERIFY(Driver::visibleTopLevel("Frm1"));
    }
    // Under every theme the choosers' captions are whole and the four columns need no sideways
    // scrolling, also once the rows outgrow the grid and its vertical scroll bar appears.
    void captionsAndColumnsFitUnderEveryTheme()
    {
        auto* grid = child<QTableView>("DataGrid1");
        for (int theme = 1; theme <= 11; ++theme) {
            m_window->setStyleSheet(Layout::skinSheet(theme));
            QCoreApplication::processEvents();
            const QString where = QStringLiteral("theme %1 ").arg(theme);
            for (const char* name : {"LabelDataCombo6", "LabelDataCombo1", "LabelCombo3"}) {
                auto* label = child<QLabel>(name);
                QVERIFY2(Layout::textFits(label), qPrintable(where + label->text()));
                QVERIFY2(!Layout::widgetOverText(label), qPrintable(where + label->text()));
            }
            QVERIFY2(!grid->horizontalScrollBar()->isVisible(), qPrintable(where));
            QVERIFY2(grid->horizontalHeader()->length() <= grid->viewport()->width(), qPrintable(where));
        }
        for (int code = 10; code < 40; ++code)
            addSubject(QString::number(code), QStringLiteral("نام"), QStringLiteral("نام خانوادگی"),
                       QStringLiteral("D"));
        m_window.reset();
        m_window = std::make_unique<FrmCode>();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        grid = child<QTableView>("DataGrid1");
        QCoreApplication::processEvents();
        QVERIFY(grid->verticalScrollBar()->isVisible());
        QVERIFY(!grid->horizontalScrollBar()->isVisible());
        // The documented proportions hold: the last-name column stays the widest.
        QVERIFY(grid->columnWidth(2) > grid->columnWidth(1) && grid->columnWidth(1) > grid->columnWidth(0));
    }
    // The grid keeps each cell's text laid out and its row numbers measured, and draws exactly
    // what a grid draws that lays out and measures afresh on every paint: Persian names right to
    // left, a name too long for its column cut short, a name that wraps, mixed scripts and digits,
    // the selected row, under every theme. Painting the same rows again lays nothing out again.
    void gridDrawsAsTheStyleDoes()
    {
        addSubject(
            QStringLiteral("5"), QStringLiteral("عبدالحسین"),
            QStringLiteral("خانوادگی‌بسیاربلندکه‌درستون‌جانمی‌شود"),
            QStringLiteral("A"));
        addSubject(QStringLiteral("6"), QStringLiteral("محمدرضا"), QStringLiteral("طباطبایی اصفهانی خراسانی"),
                   QStringLiteral("B"));
        addSubject(QStringLiteral("7"), QStringLiteral("علي كريمي"), QStringLiteral("۱۲۳ abc رضایی"),
                   QStringLiteral("C"));
        for (int code = 8; code <= 120; ++code)
            addSubject(QString::number(code), QStringLiteral("نام"), QStringLiteral("نام خانوادگی"),
                       QStringLiteral("D"));
        reopenWindow();
        auto* grid = child<QTableView>("DataGrid1");
        auto* keeping = qobject_cast<GridTextDelegate*>(grid->itemDelegate());
        QVERIFY(keeping);
        // The same window with the style's own cell drawing and header measuring.
        FrmCode afreshWindow;
        auto* afresh = Driver::child<QTableView>(&afreshWindow, "DataGrid1");
        QStyledItemDelegate styleDrawn;
        afresh->setItemDelegate(&styleDrawn);
        // Headers made as the table makes its own, set as the window sets its grid's.
        for (const Qt::Orientation orientation : {Qt::Horizontal, Qt::Vertical}) {
            auto* measured = new QHeaderView(orientation);
            measured->setSectionsClickable(true);
            measured->setHighlightSections(true);
            if (orientation == Qt::Horizontal) {
                measured->setStretchLastSection(true);
                measured->setMinimumSectionSize(grid->horizontalHeader()->minimumSectionSize());
                afresh->setHorizontalHeader(measured);
                for (int column = 0; column < grid->model()->columnCount(); ++column)
                    afresh->setColumnWidth(column, grid->columnWidth(column));
            } else {
                measured->setDefaultSectionSize(grid->verticalHeader()->defaultSectionSize());
                afresh->setVerticalHeader(measured);
            }
        }
        afreshWindow.move(m_window->pos());
        afreshWindow.show();
        QVERIFY(QTest::qWaitForWindowExposed(&afreshWindow));
        // Each drawn in an active window, as a user looking at it sees it.
        auto shot = [](QWidget* window, QTableView* view) {
            QApplication::setActiveWindow(window);
            QCoreApplication::processEvents();
            return view->grab().toImage();
        };
        for (int theme = 0; theme <= 11; ++theme) {
            if (theme > 0) {
                m_window->setStyleSheet(Layout::skinSheet(theme));
                afreshWindow.setStyleSheet(Layout::skinSheet(theme));
            }
            for (const int selected : {-1, 4}) {
                for (QTableView* each : {grid, afresh}) {
                    each->clearSelection();
                    if (selected >= 0)
                        each->selectRow(selected);
                }
                QCoreApplication::processEvents();
                const QString where = QStringLiteral("theme %1, row %2 selected").arg(theme).arg(selected);
                QVERIFY2(grid->verticalHeader()->width() == afresh->verticalHeader()->width(),
                         qPrintable(where));
                QVERIFY2(grid->horizontalHeader()->height() == afresh->horizontalHeader()->height(),
                         qPrintable(where));
                QVERIFY2(shot(m_window.get(), grid) == shot(&afreshWindow, afresh), qPrintable(where));
            }
            const int held = keeping->heldLayouts();
            QVERIFY(held > 0);
            grid->viewport()->grab();
            QCOMPARE(keeping->heldLayouts(), held);
        }
    }
};

QTEST_MAIN(TestFrmCode)
#include "tst_frmcode.moc"
