/*
 * Exercises View, and the Binder that ties widgets to one, against tables in a temporary program
 * folder. Before a case runs, init() makes the folder, picks the store and opens the data, and
 * cleanup() drops the folder, so one case's rows do not reach the next. Cases put rows in with
 * addSubject() or a View, act through one view and often check through a second view of the same
 * table, because a view also shows edits it has not saved. Where a single view is used, reread()
 * does that job: it drops what is pending and shows what the store holds.
 */
#include "Binder.h"
#include "DataFiles.h"
#include "TempProgramFolder.h"
#include "TypedText.h"
#include "View.h"
#include "WindowDriver.h"

#include <QBuffer>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QSqlQuery>
#include <QTest>

#include <memory>

using namespace Zavo;

// Qt Test runs the private slots as cases, in the order declared, and takes the rows of a case
// from the slot of the same name ending in _data. A helper such as addSubject() must therefore
// stay outside the slots section, or it would be treated as a case.
class TestView : public QObject
{
    Q_OBJECT
    std::unique_ptr<TempProgramFolder> m_folder;

    // Saves one row to IDE through a view of its own, so views that the calling case already holds
    // do not take part in the change. Codes must differ within a case, since a repeated one is
    // refused. A failed save is reported with the view's error, but the check returns from this
    // helper and not from the case that called it.
    static void addSubject(const QString& code, const QString& firstName,
                           const QString& group = QStringLiteral("A"))
    {
        View view(DataFile::Main, QStringLiteral("IDE"));
        view.open();
        view.addNew();
        view.setField(QStringLiteral("Code"), code);
        view.setField(QStringLiteral("FName"), firstName);
        view.setField(QStringLiteral("Group"), group);
        QVERIFY2(view.save(), qPrintable(view.lastError()));
    }

private slots:
    // Every case runs on both stores: the files and the PostgreSQL server.
    void initTestCase_data() { TempProgramFolder::addStoreRows(); }
    // The store name comes from the global rows, so this runs before each case and again for each
    // store. The last check compares the driver in use with that name, so a run meant for the
    // server cannot pass while working on the files.
    void init()
    {
        QFETCH_GLOBAL(QString, store);
        m_folder = std::make_unique<TempProgramFolder>();
        ZAVO_USE_STORE(*m_folder, store);
        QVERIFY(m_folder->openData());
        QCOMPARE(Driver::onServer(), store == QStringLiteral("server"));
    }
    // The views of a case are locals of its function, so they are already gone when the folder is
    // released here.
    void cleanup() { m_folder.reset(); }

    // Nothing has added an answer in the fresh folder, so the view opens without error on zero
    // rows. With no current row, saving, removing and setting a field each have to return false,
    // and the view still counts as being at its start.
    void emptyTable()
    {
        View view(DataFile::Main, QStringLiteral("Answer"));
        QVERIFY(view.open());
        QCOMPARE(view.rowCount(), 0);
        QVERIFY(view.atStart());
        QVERIFY(!view.hasCurrent());
        QVERIFY(!view.save());
        QVERIFY(!view.remove());
        QVERIFY(!view.setField(QStringLiteral("1"), QStringLiteral("3")));
    }

    // Each value but the last is the first name of exactly one subject added by the case, and the
    // expected code says which. The last, O', is only the beginning of O'Neil, so a match on
    // prefixes would find a row where none is expected.
    void narrowTakesTheValueLiterally_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expectedCode");
        QTest::newRow("apostrophe") << QStringLiteral("O'Neil") << QStringLiteral("2");
        // Pasted between quotes into a statement, this text would close the quote and add a
        // condition that is true for every row, giving nine rows instead of one.
        QTest::newRow("quote injection") << QStringLiteral("x' OR '1'='1") << QStringLiteral("3");
        QTest::newRow("double quote") << QStringLiteral("a\"b") << QStringLiteral("4");
        // Read as an SQL pattern, a percent sign would match names of any length, and the
        // underscore below would match both one-character names, % and _. One row for each shows
        // that the comparison is by equality.
        QTest::newRow("percent") << QStringLiteral("%") << QStringLiteral("5");
        QTest::newRow("backslash") << QStringLiteral("c:\\x") << QStringLiteral("6");
        QTest::newRow("underscore") << QStringLiteral("_") << QStringLiteral("7");
        QTest::newRow("empty") << QString() << QStringLiteral("8");
        QTest::newRow("persian") << QStringLiteral("علي") << QStringLiteral("9");
        QTest::newRow("no match") << QStringLiteral("O'") << QString();
    }
    void narrowTakesTheValueLiterally()
    {
        QFETCH(QString, value);
        QFETCH(QString, expectedCode);
        addSubject(QStringLiteral("1"), QStringLiteral("plain"));
        addSubject(QStringLiteral("2"), QStringLiteral("O'Neil"));
        addSubject(QStringLiteral("3"), QStringLiteral("x' OR '1'='1"));
        addSubject(QStringLiteral("4"), QStringLiteral("a\"b"));
        addSubject(QStringLiteral("5"), QStringLiteral("%"));
        addSubject(QStringLiteral("6"), QStringLiteral("c:\\x"));
        addSubject(QStringLiteral("7"), QStringLiteral("_"));
        addSubject(QStringLiteral("8"), QString());
        addSubject(QStringLiteral("9"), QStringLiteral("علي"));
        View view(DataFile::Main, QStringLiteral("IDE"));
        QVERIFY(view.open());
        // Counting all nine first shows that the rows were stored, so a count of one or zero
        // afterwards is the work of narrow().
        QCOMPARE(view.rowCount(), 9);
        QVERIFY(view.narrow(QStringLiteral("FName"), value));
        // A row without an expected code means that no subject may match. The view is then empty
        // and at its start, the same state as in emptyTable().
        if (expectedCode.isEmpty()) {
            QCOMPARE(view.rowCount(), 0);
            QVERIFY(view.atStart());
        } else {
            QCOMPARE(view.rowCount(), 1);
            QVERIFY(!view.atStart());
            QCOMPARE(view.text(QStringLiteral("code")), expectedCode);
        }
    }

    // Two views ask for the same fields in different letter case and must reach the same row. The
    // group C is given to subject 11 alone, as addSubject() puts both subjects in group A, so
    // narrowing by it afterwards identifies the row that was changed.
    void fieldNamesIgnoreCase()
    {
        addSubject(QStringLiteral("10"), QStringLiteral("a"));
        addSubject(QStringLiteral("11"), QStringLiteral("b"));
        View lower(DataFile::Main, QStringLiteral("IDE"));
        View upper(DataFile::Main, QStringLiteral("IDE"));
        lower.open();
        upper.open();
        QVERIFY(lower.narrow(QStringLiteral("code"), QStringLiteral("11")));
        QVERIFY(upper.narrow(QStringLiteral("CODE"), QStringLiteral("11")));
        QCOMPARE(lower.rowCount(), 1);
        QCOMPARE(lower.text(QStringLiteral("FNAME")), upper.text(QStringLiteral("fname")));
        QVERIFY(lower.setField(QStringLiteral("group"), QStringLiteral("C")));
        QVERIFY(lower.save());
        // The second view was filled before the save, so it has to read again before it can find
        // the new group.
        upper.reread();
        upper.narrow(QStringLiteral("Group"), QStringLiteral("C"));
        QCOMPARE(upper.text(QStringLiteral("Code")), QStringLiteral("11"));
        // A field that does not exist makes narrow() return false and leaves the view with no
        // rows. The earlier filter and its row are not kept, so a caller that ignores the result
        // sees an empty view and not a wrong row.
        QVERIFY(!lower.narrow(QStringLiteral("NoSuchField"), QStringLiteral("x")));
        QCOMPARE(lower.rowCount(), 0);
    }

    // The view is narrowed to subject 2 and holds an unsaved subject 3 when it rereads. Afterwards
    // it shows both stored subjects and stands on the first, which proves that filter, pending row
    // and position are all reset.
    void rereadDiscardsPendingRowAndFilter()
    {
        addSubject(QStringLiteral("1"), QStringLiteral("a"));
        addSubject(QStringLiteral("2"), QStringLiteral("b"));
        View view(DataFile::Main, QStringLiteral("IDE"));
        view.open();
        view.narrow(QStringLiteral("Code"), QStringLiteral("2"));
        view.addNew();
        QVERIFY(view.isNewRow());
        view.setField(QStringLiteral("Code"), QStringLiteral("3"));
        QVERIFY(view.reread());
        QCOMPARE(view.rowCount(), 2);
        QCOMPARE(view.text(QStringLiteral("Code")), QStringLiteral("1"));
        QVERIFY(!view.isNewRow());
        // A fresh view also counts two rows, so the abandoned row was never written to the table.
        View other(DataFile::Main, QStringLiteral("IDE"));
        other.open();
        QCOMPARE(other.rowCount(), 2);
        // A changed field that is not saved is discarded too.
        view.setField(QStringLiteral("FName"), QStringLiteral("changed"));
        view.reread();
        QCOMPARE(view.text(QStringLiteral("FName")), QStringLiteral("a"));
    }

    // A save shows at once in the view that made it, which then stands on the new row with a count
    // of two. The second view keeps its count of one until it rereads.
    void viewsAreSnapshotsUntilReread()
    {
        addSubject(QStringLiteral("1"), QStringLiteral("a"));
        View first(DataFile::Main, QStringLiteral("IDE"));
        View second(DataFile::Main, QStringLiteral("IDE"));
        first.open();
        second.open();
        first.addNew();
        first.setField(QStringLiteral("Code"), QStringLiteral("2"));
        QVERIFY(first.save());
        QCOMPARE(first.rowCount(), 2);
        QCOMPARE(first.text(QStringLiteral("Code")), QStringLiteral("2"));
        QCOMPARE(second.rowCount(), 1);
        second.reread();
        QCOMPARE(second.rowCount(), 2);
        second.moveLast();
        QCOMPARE(second.text(QStringLiteral("Code")), QStringLiteral("2"));
    }

    void positionsHoldBeforeAndAfterTheRowsAreRead()
    {
        // The subjects get codes 1 to 5, and the same order is expected from the view, with
        // positions counted from 0.
        for (int i = 1; i <= 5; ++i)
            addSubject(QString::number(i), QStringLiteral("n"));
        View view(DataFile::Main, QStringLiteral("IDE"));
        view.open();
        // Another view removes a row and adds one after this view was opened.
        View other(DataFile::Main, QStringLiteral("IDE"));
        other.open();
        other.narrow(QStringLiteral("Code"), QStringLiteral("2"));
        QVERIFY(other.remove());
        addSubject(QStringLiteral("6"), QStringLiteral("late"));
        // Subject 2 was removed and 6 added after the view was opened, and the view had not yet
        // moved. It must now hold 1, 3, 4 and 5: four rows, with 5 at position 3. The removed row
        // is not counted and the late one does not join.
        view.moveLast();
        QVERIFY(view.hasCurrent() && !view.atStart());
        QCOMPARE(view.text(QStringLiteral("Code")), QStringLiteral("5"));
        QCOMPARE(view.rowCount(), 4);
        QCOMPARE(view.position(), 3);
        view.movePrevious();
        QCOMPARE(view.text(QStringLiteral("Code")), QStringLiteral("4"));
        view.moveNext();
        // The first step goes from 4 to 5, the second goes past the last row. The view is then at
        // its end without a current row, which differs from standing on the last one.
        view.moveNext();
        QVERIFY(view.atEnd() && !view.hasCurrent());
        // A row this view adds joins it at the end.
        View adder(DataFile::Main, QStringLiteral("IDE"));
        // This view opens on 1, 3, 4, 5 and 6, so its own row 7 becomes the sixth, at position 5.
        // Removing that last row leaves no row after it, so the view steps back to 6.
        adder.open();
        adder.addNew();
        adder.setField(QStringLiteral("Code"), QStringLiteral("7"));
        QVERIFY(adder.save());
        adder.moveLast();
        QCOMPARE(adder.text(QStringLiteral("Code")), QStringLiteral("7"));
        QCOMPARE(adder.rowCount(), 6);
        QCOMPARE(adder.position(), 5);
        QVERIFY(adder.remove());
        QCOMPARE(adder.text(QStringLiteral("Code")), QStringLiteral("6"));
    }

    // A grid reads the rows of a narrowed view by their keys, several in one statement: each row
    // comes back in the place its key was asked in, across more keys than one statement takes;
    // a row deleted meanwhile comes back without values, and only the fields asked for are read.
    void rowsWithKeysKeepTheOrderAsked()
    {
        // Eight subjects more than one statement takes, so the keys have to be split over more
        // than one read.
        const int subjects = View::keysPerRead + 8;
        for (int i = 1; i <= subjects; ++i)
            addSubject(QString::number(i), QStringLiteral("n%1").arg(i));
        View view(DataFile::Main, QStringLiteral("IDE"));
        QVERIFY(view.open());
        // Starting after position -1 means starting with the first row, so the list holds the keys
        // of all subjects.
        const View::Rows listed = view.rowsAfter(-1, subjects);
        QCOMPARE(listed.keys.size(), subjects);
        // The keys are asked for in reverse, so rows handed back in the order of the table would
        // already fail at the first one.
        QVector<qint64> keys(listed.keys.crbegin(), listed.keys.crend());
        View other(DataFile::Main, QStringLiteral("IDE"));
        // Subject 5 is deleted after its key was listed, so that key now points to no row.
        QVERIFY(other.narrow(QStringLiteral("Code"), QStringLiteral("5")) && other.remove());

        const QVector<QVector<QVariant>> rows = view.rowsWithKeys(keys);
        QCOMPARE(rows.size(), subjects);
        const int code = view.fieldNames().indexOf(QStringLiteral("Code"));
        const int name = view.fieldNames().indexOf(QStringLiteral("FName"));
        for (int i = 0; i < subjects; ++i) {
            // Place 0 holds the highest code and the last place holds 1. The deleted subject 5
            // belongs at place subjects - 5, where a row of full width with empty values keeps the
            // later rows from moving up by one.
            const int expected = subjects - i;
            QCOMPARE(rows.at(i).size(), view.fieldNames().size());
            QCOMPARE(rows.at(i).at(code).toString(), expected == 5 ? QString() : QString::number(expected));
            QCOMPARE(rows.at(i).at(name).toString(),
                     expected == 5 ? QString() : QStringLiteral("n%1").arg(expected));
        }
        QVERIFY(view.rowsWithKeys({}).isEmpty());
        // Only the fields asked for are read.
        const QVector<QVector<QVariant>> names = view.rowsWithKeys({keys.first()}, {QStringLiteral("fname")});
        QCOMPARE(names.size(), 1);
        QCOMPARE(names.first().at(name).toString(), QStringLiteral("n%1").arg(subjects));
        QVERIFY(names.first().at(code).isNull());
    }

    // A view that reads its current row only when something asks for it shows, saves, removes
    // and restores the same rows as one that reads each row as it becomes current, also when
    // the row is changed or removed without a field of it having been read first.
    void valuesReadWhenAskedServeTheSame_data()
    {
        QTest::addColumn<bool>("whenAsked");
        QTest::newRow("read at once") << false;
        QTest::newRow("read when asked") << true;
    }
    void valuesReadWhenAskedServeTheSame()
    {
        QFETCH(bool, whenAsked);
        addSubject(QStringLiteral("1"), QStringLiteral("a"), QStringLiteral("B"));
        addSubject(QStringLiteral("2"), QStringLiteral("b"));
        addSubject(QStringLiteral("3"), QStringLiteral("c"));
        addSubject(QStringLiteral("4"), QStringLiteral("d"));
        View view(DataFile::Main, QStringLiteral("IDE"));
        view.setValuesReadWhenAsked(whenAsked);
        // Subject 1 is in group B and the others in A, so the lower-case a finds subjects 2, 3 and
        // 4 only if letter case is ignored. The way of reading is set before this call, so it
        // already applies to the first row.
        QVERIFY(view.narrowFolded(QStringLiteral("Group"), QStringLiteral("a")));
        QCOMPARE(view.rowCount(), 3);
        QCOMPARE(view.text(QStringLiteral("Code")), QStringLiteral("2"));
        view.moveNext();
        QCOMPARE(view.field(QStringLiteral("fname")).toString(), QStringLiteral("c"));
        // Changed, saved and removed without a field read first.
        view.moveFirst();
        QVERIFY(view.setField(QStringLiteral("FName"), QStringLiteral("changed")));
        QVERIFY2(view.save(), qPrintable(view.lastError()));
        View check(DataFile::Main, QStringLiteral("IDE"));
        QVERIFY(check.narrow(QStringLiteral("Code"), QStringLiteral("2")));
        QCOMPARE(check.text(QStringLiteral("FName")), QStringLiteral("changed"));
        // The group was not touched, so it must survive the save. If a row not yet read were
        // written with empty values in its other fields, this check would fail.
        QCOMPARE(check.text(QStringLiteral("Group")), QStringLiteral("A"));
        view.moveNext();
        QVERIFY2(view.remove(), qPrintable(view.lastError()));
        // Removing subject 3 makes the row after it current, so the next step starts from subject
        // 4.
        QCOMPARE(view.text(QStringLiteral("Code")), QStringLiteral("4"));
        QVERIFY(check.narrow(QStringLiteral("Code"), QStringLiteral("3")));
        QCOMPARE(check.rowCount(), 0);
        // The state taken of a row not read yet holds its values; put back, they are shown.
        view.moveFirst();
        const View::State before = view.state();
        QVERIFY(view.setField(QStringLiteral("FName"), QStringLiteral("unsaved")));
        view.restore(before);
        QCOMPARE(view.text(QStringLiteral("FName")), QStringLiteral("changed"));
        // A row removed by another view before this one read it cannot be saved through it.
        view.moveNext();
        QVERIFY(check.narrow(QStringLiteral("Code"), QStringLiteral("4")) && check.remove());
        // Setting the field still succeeds, because the missing row is noticed only when the
        // change is saved. The error then has its own kind, so a caller can tell a vanished row
        // from other failures.
        QVERIFY(view.setField(QStringLiteral("FName"), QStringLiteral("x")));
        QVERIFY(!view.save());
        QVERIFY(view.lastErrorIsRowGone());
    }

    // A refused save must not lose the user's input: the row stays pending as a new one, so
    // changing 5 to 6 and saving again is enough. The successful save also clears the duplicate
    // mark left by the first try.
    void duplicateCodeIsRefused()
    {
        addSubject(QStringLiteral("5"), QStringLiteral("a"));
        View view(DataFile::Main, QStringLiteral("IDE"));
        view.open();
        view.addNew();
        view.setField(QStringLiteral("Code"), QStringLiteral("5"));
        QVERIFY(!view.save());
        QVERIFY(view.lastErrorIsDuplicate());
        QVERIFY(view.isNewRow());
        // The pending row can be corrected and saved.
        view.setField(QStringLiteral("Code"), QStringLiteral("6"));
        QVERIFY(view.save());
        QVERIFY(!view.lastErrorIsDuplicate());
        QCOMPARE(view.rowCount(), 2);
    }

    // A NUL, half a character (a lone surrogate) or a byte order mark in a text is refused before
    // it reaches either store, with the same sentence; the view keeps what was typed, and the text
    // saves, exactly, once the bad character is gone (a whole character beyond the first plane
    // included).
    void unstorableTextsAreRefusedOnEveryStore_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("newRow");
        QTest::addColumn<QString>("clean");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("refusal");
        // These are built from code numbers because a NUL inside a plain literal would end the
        // text there when it is converted to a QString.
        const QString nul(QChar(0));
        const QString half(QChar(0xD800));
        const QString mark(QChar(0xFEFF));
        QTest::newRow("name of a new subject") << "IDE"
                                               << "FName" << true << "xy"
                                               << "x" + nul + "y" << TypedText::nulRefusal();
        QTest::newRow("group of a subject") << "IDE"
                                            << "Group" << false << "xy"
                                            << "x" + nul + "y" << TypedText::nulRefusal();
        QTest::newRow("code of a subject") << "IDE"
                                           << "Code" << false << "xy"
                                           << "x" + nul + "y" << TypedText::nulRefusal();
        QTest::newRow("an answer") << "Answer"
                                   << "3" << false << "3"
                                   << "3" + nul << TypedText::nulRefusal();
        QTest::newRow("an item text") << "QUS"
                                      << "QU" << false << "xy"
                                      << "x" + nul + "y" << TypedText::nulRefusal();
        // The clean text holds a character that UTF-16 stores as two surrogates, so it shows that
        // a complete pair is accepted while the single half in the typed text is refused.
        QTest::newRow("half a character in a name") << "IDE"
                                                    << "FName" << false << QStringLiteral("a\U0001F600b")
                                                    << "a" + half + "b" << TypedText::surrogateRefusal();
        // The half used above is the first of a pair; this one is the second, which is just as
        // invalid alone.
        QTest::newRow("half a character in an item text")
            << "QUS"
            << "QU" << false << "xy"
            << "x" + QString(QChar(0xDC00)) + "y" << TypedText::surrogateRefusal();
        QTest::newRow("byte order mark leading a new name")
            << "IDE"
            << "FName" << true << "علی" << mark + "علی" << TypedText::byteOrderMarkRefusal();
        QTest::newRow("byte order mark inside a last name")
            << "IDE"
            << "LName" << false << "رضایی"
            << "رضا" + mark + "یی" << TypedText::byteOrderMarkRefusal();
        QTest::newRow("byte order mark leading the clinic's address")
            << "Theme"
            << "Adress" << false << "تهران" << mark + "تهران" << TypedText::byteOrderMarkRefusal();
        // This is the byte order mark with its two bytes exchanged, and it is refused with the
        // same sentence.
        QTest::newRow("swapped byte order mark leading an item text")
            << "QUS"
            << "QU" << false << "xy" << QString(QChar(0xFFFE)) + "xy" << TypedText::byteOrderMarkRefusal();
    }
    void unstorableTextsAreRefusedOnEveryStore()
    {
        QFETCH(QString, table);
        QFETCH(QString, field);
        QFETCH(bool, newRow);
        QFETCH(QString, clean);
        QFETCH(QString, typed);
        QFETCH(QString, refusal);
        addSubject(QStringLiteral("1"), QStringLiteral("a"));
        {
            // The Answer table starts empty, so the row for an answer needs this record to edit.
            // QUS and Theme get no row here: their cases use the one that the opened data already
            // holds.
            View answers(DataFile::Main, QStringLiteral("Answer"));
            answers.open();
            answers.addNew();
            answers.setField(QStringLiteral("Code"), QStringLiteral("1"));
            QVERIFY(answers.save());
        }
        View view(DataFile::Main, table);
        view.open();
        const int rows = view.rowCount();
        if (newRow) {
            view.addNew();
            // Code 1 is taken by the subject added above. Using it again would make the save fail
            // as a duplicate and not because of the text.
            view.setField(QStringLiteral("Code"), QStringLiteral("2"));
        }
        const QString before = view.text(field);
        view.setField(field, typed);
        QVERIFY(!view.save());
        QCOMPARE(view.errorMessage(), refusal);
        // The comparison covers the whole length of the text, bad character included, so a view
        // that silently cut or cleaned the input would fail here.
        QCOMPARE(view.text(field), typed);
        // Opened after the refused save, this view shows what the store holds: the same number of
        // rows and, for an existing row, the old value.
        View other(DataFile::Main, table);
        other.open();
        QCOMPARE(other.rowCount(), rows);
        if (!newRow)
            QCOMPARE(other.text(field), before);

        view.setField(field, clean);
        QVERIFY2(view.save(), qPrintable(view.lastError()));
        other.reread();
        QCOMPARE(other.rowCount(), rows + (newRow ? 1 : 0));
        if (!newRow)
            QCOMPARE(other.text(field), clean);
    }

    void removeAndMoves()
    {
        for (int i = 1; i <= 3; ++i)
            addSubject(QString::number(i), QStringLiteral("n"));
        View view(DataFile::Main, QStringLiteral("IDE"));
        view.open();
        view.moveLast();
        QCOMPARE(view.text(QStringLiteral("Code")), QStringLiteral("3"));
        // Positions count from 0, so this is subject 2. After its removal the following row,
        // subject 3, is current.
        view.moveTo(1);
        QVERIFY(view.remove());
        QCOMPARE(view.rowCount(), 2);
        QCOMPARE(view.text(QStringLiteral("Code")), QStringLiteral("3"));
        // A row deleted through another view can no longer be saved through this one.
        View other(DataFile::Main, QStringLiteral("IDE"));
        other.open();
        other.narrow(QStringLiteral("Code"), QStringLiteral("3"));
        QVERIFY(other.remove());
        view.setField(QStringLiteral("FName"), QStringLiteral("x"));
        QVERIFY(!view.save());
        view.reread();
        QCOMPARE(view.rowCount(), 1);
    }

    // Only a field set, or a row added, makes a change to save: moving and reading do not.
    void dirtyOnlyAfterAChange()
    {
        addSubject(QStringLiteral("1"), QStringLiteral("a"));
        addSubject(QStringLiteral("2"), QStringLiteral("b"));
        View view(DataFile::Main, QStringLiteral("IDE"));
        view.open();
        QVERIFY(!view.isDirty());
        view.moveNext();
        QCOMPARE(view.text(QStringLiteral("FName")), QStringLiteral("b"));
        QVERIFY(!view.isDirty());
        view.setField(QStringLiteral("FName"), QStringLiteral("c"));
        QVERIFY(view.isDirty());
        QVERIFY(view.save());
        QVERIFY(!view.isDirty());
        // A new row counts as a change even before a field is set, and reread() withdraws it
        // together with that state.
        view.addNew();
        QVERIFY(view.isDirty());
        view.reread();
        QVERIFY(!view.isDirty());
    }

    // A number is set as text and comes back as a number. Clearing it must store no value: a 0
    // would look like a real entry, so the field is checked for null. The rereads make both checks
    // look at the stored value and not at the text just set.
    void numberFieldsClearToNoValue()
    {
        addSubject(QStringLiteral("1"), QStringLiteral("a"));
        View view(DataFile::Main, QStringLiteral("IDE"));
        view.open();
        view.setField(QStringLiteral("Kol"), QStringLiteral("12"));
        QVERIFY(view.save());
        view.reread();
        QCOMPARE(view.field(QStringLiteral("Kol")).toInt(), 12);
        view.setField(QStringLiteral("Kol"), QString());
        QVERIFY(view.save());
        view.reread();
        QVERIFY(view.field(QStringLiteral("Kol")).isNull());
        QCOMPARE(view.text(QStringLiteral("Kol")), QString());
    }

    void boundControlsFollowTheCurrentRow()
    {
        addSubject(QStringLiteral("1"), QStringLiteral("first"));
        addSubject(QStringLiteral("2"), QStringLiteral("second"));
        View view(DataFile::Main, QStringLiteral("IDE"));
        view.open();
        QLineEdit name;
        // The binder is declared after the view and the control it is given, so it is destroyed
        // before them.
        Binder binder(&view);
        binder.bind(&name, QStringLiteral("FName"));
        QCOMPARE(name.text(), QStringLiteral("first"));
        view.narrow(QStringLiteral("Code"), QStringLiteral("2"));
        QCOMPARE(name.text(), QStringLiteral("second"));
        // The keys land at the end of the shown text, so second becomes second! in the view too,
        // without a separate call to pass it on.
        QTest::keyClicks(&name, QStringLiteral("!"));
        QCOMPARE(view.text(QStringLiteral("FName")), QStringLiteral("second!"));
        QVERIFY(view.save());
        view.addNew();
        QCOMPARE(name.text(), QString());
        // setText() is a change made by code, for which QLineEdit does not emit textEdited. The
        // view must still receive it, so the binding cannot depend on that signal alone.
        name.setText(QStringLiteral("typed"));
        QCOMPARE(view.text(QStringLiteral("FName")), QStringLiteral("typed"));
        // The new row was never saved, so rereading drops it along with the filter, and the
        // control goes back to the first subject. The last row is then still subject 2, with its
        // saved exclamation mark.
        view.reread();
        QCOMPARE(name.text(), QStringLiteral("first"));
        view.moveLast();
        QCOMPARE(name.text(), QStringLiteral("second!"));

        View flags(DataFile::Flags, QStringLiteral("Theme"));
        flags.open();
        QCheckBox check;
        Binder flagBinder(&flags);
        flagBinder.bind(&check, QStringLiteral("check1"));
        QVERIFY(!check.isChecked());
        check.setChecked(true);
        QVERIFY(flags.save());
        // The box is ticked before the reread, so the check after it shows that the saved flag
        // came back as ticked.
        flags.reread();
        QVERIFY(check.isChecked());
    }

    void pictureControlShowsStoredPicture()
    {
        QImage image(8, 4, QImage::Format_RGB32);
        image.fill(Qt::red);
        QByteArray png;
        {
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
        }
        View logo(DataFile::Logo, QStringLiteral("Test"));
        logo.open();
        QLabel picture;
        Binder binder(&logo);
        binder.bindPicture(&picture, QStringLiteral("Establishment_Logo"));
        QVERIFY(picture.pixmap().isNull());
        logo.addNew();
        logo.setField(QStringLiteral("Establishment_Logo"), png);
        QVERIFY(logo.save());
        logo.reread();
        // The bytes must come back unchanged, as the picture is kept in its encoded form. The
        // label then shows it decoded, at 8 by 4 pixels.
        QCOMPARE(logo.field(QStringLiteral("Establishment_Logo")).toByteArray(), png);
        QCOMPARE(picture.pixmap().size(), QSize(8, 4));
    }
};

// Supplies main() with the application object that the widgets in the binding cases need. The moc
// file is included below because the class with Q_OBJECT is declared in a source file and not in a
// header.
QTEST_MAIN(TestView)
#include "tst_view.moc"
