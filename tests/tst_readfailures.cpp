#include "DataFiles.h"
#include "DataStore.h"
#include "FrmCode.h"
#include "Dialogs.h"
#include "Reports.h"
#include "ResultData.h"
#include "SpssExport.h"
#include "Subjects.h"
#include "TempProgramFolder.h"
#include "View.h"
#include "WindowDriver.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTableView>
#include <QFile>
#include <QPrintPreviewDialog>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <functional>
#include <memory>

using namespace Zavo;

namespace {

const QString unreadList = QStringLiteral("فهرست آزمودنی‌ها خوانده نشد.");

// The subject table taken away behind the program's back: every read of it fails.
void makeSubjectsUnreadable()
{
    QSqlQuery query(DataFiles::database(DataFile::Main));
    QVERIFY2(query.exec(QStringLiteral("ALTER TABLE \"IDE\" RENAME TO \"IDE_elsewhere\"")),
             qPrintable(query.lastError().text()));
}

int previews()
{
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        count += qobject_cast<QPrintPreviewDialog*>(widget) && widget->isVisible();
    return count;
}

// A second workstation or program on the same data, with a connection of its own.
QSqlDatabase otherConnection(const TempProgramFolder& folder)
{
    if (Driver::onServer()) {
        QSqlDatabase db = TempProgramFolder::serverConnection(QStringLiteral("zavo-test-other"));
        if (db.open())
            QSqlQuery(db).exec(QStringLiteral("SET search_path TO ") + folder.schema());
        return db;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("zavo-test-other"));
    db.setDatabaseName(folder.filePath(QStringLiteral("DBZavo/DBZavo.mdb")));
    db.open();
    return db;
}

void dropOtherConnection()
{
    {
        QSqlDatabase db = QSqlDatabase::database(QStringLiteral("zavo-test-other"), false);
        if (db.isValid())
            db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("zavo-test-other"));
}

} // namespace

class TestReadFailures : public QObject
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
        QVERIFY(Subjects::add(QStringLiteral("1"), {{QStringLiteral("Group"), QStringLiteral("A")},
                                                    {QStringLiteral("FName"), QStringLiteral("n")}}));
        QVERIFY(Subjects::add(QStringLiteral("2"), {{QStringLiteral("Group"), QStringLiteral("A")},
                                                    {QStringLiteral("FName"), QStringLiteral("m")}}));
    }
    void cleanup()
    {
        Driver::deleteTopLevels();
        dropOtherConnection();
        DataFiles::setBusyTimeoutMs(5000);
        m_folder.reset();
    }

    // A list that cannot be read is said so; no empty list is shown as if there were no subjects.
    void printsSayTheListWasNotRead_data()
    {
        QTest::addColumn<std::function<void()>>("print");
        QTest::addColumn<QString>("message");
        QTest::newRow("all subjects")
            << std::function<void()>([] { Reports::previewAllSubjects(nullptr); }) << unreadList;
        QTest::newRow("a group") << std::function<void()>([] {
            Reports::previewGroup(nullptr, QStringLiteral("A"));
        }) << unreadList;
        QTest::newRow("one subject's sheet")
            << std::function<void()>([] { Reports::previewSubjectSheet(nullptr, QStringLiteral("1")); })
            << QStringLiteral("اطلاعات آزمودنی خوانده نشد.");
    }
    void printsSayTheListWasNotRead()
    {
        QFETCH(std::function<void()>, print);
        QFETCH(QString, message);
        makeSubjectsUnreadable();
        print();
        const QList<Dialogs::Shown> shown = Dialogs::takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().kind, Dialogs::Kind::Warning);
        QVERIFY2(shown.first().text.startsWith(message + u'\n'), qPrintable(shown.first().text));
        // The engine's words follow for whoever gives support.
        QVERIFY(shown.first().text.size() > message.size() + 1);
        QCOMPARE(previews(), 0);
    }

    // A subject's administrations that cannot be read: the sheet says so and is not shown with an
    // empty trend.
    void aSheetWithoutItsAdministrationsIsNotPrinted()
    {
        QSqlQuery query(DataFiles::database(DataFile::Main));
        QVERIFY2(
            query.exec(QStringLiteral("ALTER TABLE \"ScoreHistory\" RENAME TO \"ScoreHistory_elsewhere\"")),
            qPrintable(query.lastError().text()));
        Reports::previewSubjectSheet(nullptr, QStringLiteral("1"));
        const QList<Dialogs::Shown> shown = Dialogs::takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().kind, Dialogs::Kind::Warning);
        QVERIFY2(shown.first().text.contains(QStringLiteral("سابقه اجراهای این آزمودنی خوانده نشد.")),
                 qPrintable(shown.first().text));
        QCOMPARE(previews(), 0);
    }

    // The clinic's name and address, the logo's flag or the logo that cannot be read: every sheet
    // says so and none is shown without them.
    void sheetsWithoutTheClinicsDetailsAreNotPrinted_data()
    {
        QTest::addColumn<int>("file");
        QTest::addColumn<QString>("table");
        QTest::addColumn<std::function<void()>>("print");
        const std::pair<DataFile, const char*> tables[] = {
            {DataFile::Main, "Theme"}, {DataFile::Flags, "Theme"}, {DataFile::Logo, "Test"}};
        const std::pair<const char*, std::function<void()>> prints[] = {
            {"list", [] { Reports::previewAllSubjects(nullptr); }},
            {"group", [] { Reports::previewGroup(nullptr, QStringLiteral("A")); }},
            {"sheet", [] { Reports::previewSubjectSheet(nullptr, QStringLiteral("1")); }},
        };
        for (const auto& [file, table] : tables) {
            for (const auto& [name, print] : prints)
                QTest::addRow("%s of file %d, %s", table, int(file), name)
                    << int(file) << QString::fromLatin1(table) << print;
        }
    }
    void sheetsWithoutTheClinicsDetailsAreNotPrinted()
    {
        QFETCH(int, file);
        QFETCH(QString, table);
        QFETCH(std::function<void()>, print);
        const DataFile unread = DataFile(file);
        // The logo is read only when the sheets show it.
        QSqlQuery flag(DataFiles::database(DataFile::Flags));
        QVERIFY(flag.exec(QStringLiteral("UPDATE ") +
                          DataFiles::table(DataFile::Flags, QStringLiteral("Theme")) +
                          QStringLiteral(" SET \"check1\" = 1")));
        QSqlQuery query(DataFiles::database(unread));
        QVERIFY2(query.exec(QStringLiteral("ALTER TABLE ") + DataFiles::table(unread, table) +
                            QStringLiteral(" RENAME TO ") + quoted(table + QStringLiteral("_elsewhere"))),
                 qPrintable(query.lastError().text()));
        print();
        const QList<Dialogs::Shown> shown = Dialogs::takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().kind, Dialogs::Kind::Warning);
        QVERIFY2(shown.first().text.contains(QStringLiteral("نام، آدرس یا آرم کلینیک خوانده نشد.")),
                 qPrintable(shown.first().text));
        QCOMPARE(previews(), 0);
    }

    // Item texts that cannot be read: no SPSS file, and why.
    void anSpssFileWithoutItemTextsIsNotWritten()
    {
        QSqlQuery query(DataFiles::database(DataFile::Main));
        QVERIFY(query.exec(QStringLiteral("ALTER TABLE \"QUS\" RENAME TO \"QUS_elsewhere\"")));
        QString error;
        const QString target = m_folder->filePath(QStringLiteral("out.sav"));
        QVERIFY(!SpssExport::write(target, SubjectSelection::all(), nullptr, &error));
        QVERIFY2(error.contains(QStringLiteral("QUS")), qPrintable(error));
        QVERIFY(!QFile::exists(target));
    }

    // The data cannot be opened again (a foreign file in its place, a server that does not answer).
    void resultsOfDataThatCannotBeOpened()
    {
        DataFiles::closeAll();
        if (Driver::onServer()) {
            QSettings ini(m_folder->filePath(QStringLiteral("zavo.ini")), QSettings::IniFormat);
            ini.setValue(QStringLiteral("database/port"), QStringLiteral("1"));
            ini.setValue(QStringLiteral("database/connect_timeout"), QStringLiteral("2"));
        } else {
            m_folder->write(QStringLiteral("DBZavo/DBZavo.mdb"), QByteArray("not a database of ours"));
        }
        bool ok = true;
        QVERIFY(ResultData::subjects(SubjectSelection::all(), &ok).isEmpty());
        QVERIFY(!ok);
        Reports::previewAllSubjects(nullptr);
        const QList<Dialogs::Shown> shown = Dialogs::takeShown();
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown.first().text.startsWith(unreadList), qPrintable(shown.first().text));
        QCOMPARE(previews(), 0);
    }

    // A view whose reads fail says why instead of holding empty rows silently.
    void viewReadsThatFailSayWhy_data()
    {
        QTest::addColumn<bool>("wholeTable");
        QTest::addColumn<std::function<bool(View&)>>("read");
        // The current row's values: the second row of the group becomes current.
        QTest::newRow("a row") << false << std::function<bool(View&)>([](View& view) {
            view.moveNext();
            return view.position() == 1 && view.text(QStringLiteral("Code")).isEmpty();
        });
        // The list of rows of a view opened on the whole table, read when first needed.
        QTest::newRow("the rows") << true << std::function<bool(View&)>([](View& view) {
            return view.rowCount() == 0;
        });
        QTest::newRow("a field's values") << true << std::function<bool(View&)>([](View& view) {
            bool ok = true;
            return view.distinctValues(QStringLiteral("FName"), &ok).isEmpty() && !ok;
        });
    }
    void viewReadsThatFailSayWhy()
    {
        QFETCH(bool, wholeTable);
        QFETCH(std::function<bool(View&)>, read);
        View view(DataFile::Main, QStringLiteral("IDE"));
        QVERIFY(wholeTable ? view.open() : view.narrow(QStringLiteral("Group"), QStringLiteral("A")));
        QCOMPARE(view.text(QStringLiteral("Code")), QStringLiteral("1"));
        makeSubjectsUnreadable();
        QVERIFY(read(view));
        QVERIFY(!view.lastError().isEmpty());
        QVERIFY(view.errorMessage().startsWith(DatabaseMessage::sentence(DatabaseMessage::Reason::Other)));
    }

    // The subject list says so when its filter or its name lists cannot be read.
    void subjectListSaysWhenItCannotRead()
    {
        FrmCode list;
        list.show();
        makeSubjectsUnreadable();
        auto* group = Driver::child<QComboBox>(&list, "Combo3");
        Driver::typeText(group->lineEdit(), QStringLiteral("A"));
        const QList<Dialogs::Shown> shown = Dialogs::takeShown();
        QVERIFY(!shown.isEmpty());
        QCOMPARE(shown.first().kind, Dialogs::Kind::Warning);
        QVERIFY2(shown.first().text.startsWith(DatabaseMessage::sentence(DatabaseMessage::Reason::Other)),
                 qPrintable(shown.first().text));
        QCOMPARE(Driver::child<QTableView>(&list, "DataGrid1")->model()->rowCount(), 0);
    }

    // The export reads one consistent state and locks no one out: a save that another workstation
    // has begun and not finished neither stops it nor shows in it.
    void exportBesideAnUnfinishedSave()
    {
        QSqlDatabase other = otherConnection(*m_folder);
        QVERIFY2(other.isOpen(), qPrintable(other.lastError().text()));
        QSqlQuery query(other);
        QVERIFY(query.exec(Driver::onServer() ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE")));
        QVERIFY2(query.exec(QStringLiteral("INSERT INTO \"IDE\" (\"Code\", \"Group\") VALUES ('3', 'A')")),
                 qPrintable(query.lastError().text()));
        qint64 rows = -1;
        QString error;
        QVERIFY2(SpssExport::write(m_folder->filePath(QStringLiteral("out.sav")),
                                   SubjectSelection::group(QStringLiteral("A")), &rows, &error),
                 qPrintable(error));
        QCOMPARE(rows, 2);
        QVERIFY(query.exec(QStringLiteral("ROLLBACK")));
    }

    // Data that no read can get at (another program holds it whole) exports nothing and says why.
    void exportThatCannotReadWritesNothing()
    {
        if (Driver::onServer())
            QSKIP("the server lets readers read beside any writer");
        DataFiles::closeAll();
        DataFiles::setBusyTimeoutMs(100);
        QVERIFY(m_folder->openData());
        QSqlDatabase other = otherConnection(*m_folder);
        QSqlQuery query(other);
        QVERIFY(query.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        QString error;
        const QString target = m_folder->filePath(QStringLiteral("out.sav"));
        QVERIFY(!SpssExport::write(target, SubjectSelection::all(), nullptr, &error));
        QVERIFY2(error.startsWith(DatabaseMessage::sentence(DatabaseMessage::Reason::Busy)),
                 qPrintable(error));
        QVERIFY(!QFile::exists(target));
        QVERIFY(query.exec(QStringLiteral("ROLLBACK")));
    }

    // A restore that failed half way, and data that cannot be opened again afterwards: said, not ignored.
    void reopenAfterAFailedRestoreThatFails()
    {
        if (Driver::onServer())
            QSKIP("the server's restore is one transaction; its data cannot be left unopenable");
        const QString backup = m_folder->filePath(QStringLiteral("backup.mdb"));
        QVERIFY(DataFiles::create(DataFile::Main, backup));
        // The copy fails, and meanwhile something has put a foreign file in the database's place.
        const QString database = DataFiles::path(DataFile::Main);
        const DataStore::Copier failingCopy = [database](const QString&, const QString&, const auto&) {
            QFile::remove(database);
            QFile file(database);
            file.open(QIODevice::WriteOnly);
            file.write("not a database of ours");
            return 0;
        };
        StoreFailure failure;
        QVERIFY(!DataStore::current().restore(backup, failingCopy, &failure));
        QVERIFY(!DataStore::current().reopenAfterFailedRestore(&failure));
        QVERIFY2(failure.message.contains(QStringLiteral("پایگاه داده این برنامه نیست")),
                 qPrintable(failure.message));
        QVERIFY(!DataFiles::isOpen(DataFile::Main));
    }
};

QTEST_MAIN(TestReadFailures)
#include "tst_readfailures.moc"
