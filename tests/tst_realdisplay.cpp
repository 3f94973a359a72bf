// What only a real display shows: clicks sent by the X server itself (xdotool), not handed to the
// widgets by the test. Runs under xvfb-run on the xcb platform; skips where there is no display
// or no xdotool.
#include "DataFiles.h"
#include "Dialogs.h"
#include "Frm1.h"
#include "SearchKey.h"
#include "Startup.h"
#include "TempProgramFolder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTest>

#include <memory>

using namespace Zavo;

namespace {

// Writes subjects and their answer rows as a version before the search keys did: no keys and no
// key indexes.
bool writeOlderRows(int count)
{
    QSqlDatabase db = DataFiles::database(DataFile::Main);
    QSqlQuery query(db);
    if (!db.transaction())
        return false;
    const QString numbers =
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) ")
            .arg(count);
    bool ok = true;
    for (const char* index :
         {"IDE_CodeKey", "IDE_FNameKey", "IDE_LNameKey", "IDE_GroupKey", "Answer_CodeKey"})
        ok = ok && query.exec(QStringLiteral("DROP INDEX IF EXISTS \"%1\"").arg(QLatin1String(index)));
    ok = ok && query.exec(numbers +
                          QStringLiteral("INSERT INTO \"IDE\" (\"Code\", \"FName\", \"LName\", \"Group\") "
                                         "SELECT CAST(i AS TEXT), 'علي ' || CAST(i % 500 AS TEXT), "
                                         "'كريمي', substr('ABCDEFG', i % 7 + 1, 1) FROM n"));
    ok = ok && query.exec(numbers +
                          QStringLiteral("INSERT INTO \"Answer\" (\"Code\") SELECT CAST(i AS TEXT) FROM n"));
    if (!ok)
        qWarning("%s", qPrintable(query.lastError().text()));
    return ok ? db.commit() : (db.rollback(), false);
}

void clickOnScreen(QWidget* widget)
{
    const QPoint centre = widget->mapToGlobal(widget->rect().center());
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"),
                               {QStringLiteral("mousemove"), QString::number(centre.x()),
                                QString::number(centre.y()), QStringLiteral("click"), QStringLiteral("1")}),
             0);
}

} // namespace

class TestRealDisplay : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs a real display (xcb), as under xvfb-run");
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            QSKIP("xdotool is not installed");
        Dialogs::setScripted(true);
    }

    // An older file's keys are written while the main window is in use: a click that the display
    // sends meanwhile opens the registration at once, not after the fill.
    void mainWindowAnswersWhileTheKeysAreFilled()
    {
        TempProgramFolder folder;
        QVERIFY(folder.openData());
        QVERIFY(writeOlderRows(120000));
        DataFiles::closeAll();
        // As the program starts on an older file of many subjects.
        SearchKey::setFillLater(50000);
        QVERIFY(DataFiles::openAll(nullptr));
        SearchKey::setFillLater(0);
        QVERIFY(SearchKey::fillPending());

        auto window = std::make_unique<Frm1>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        auto* registration = window->findChild<QPushButton*>(QStringLiteral("Command1"));
        QVERIFY(registration && registration->isEnabled());
        fillSearchKeysInUse(5000);
        QTest::qWait(100);
        QVERIFY2(SearchKey::fillPending(), "the fill ended before the click: too few rows to show anything");
        clickOnScreen(registration);

        QElapsedTimer waited;
        waited.start();
        while (registration->isEnabled() && SearchKey::fillPending() && waited.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        const bool openedDuringFill = !registration->isEnabled() && SearchKey::fillPending();
        QTRY_VERIFY_WITH_TIMEOUT(!SearchKey::fillPending(), 60000);
        QVERIFY2(openedDuringFill, registration->isEnabled() ? "the click was not taken until the fill ended"
                                                             : "the fill ended before the click was taken");
        window->setConfirmMark(QStringLiteral("1"));
        window.reset();
        DataFiles::closeAll();
    }
};

QTEST_MAIN(TestRealDisplay)
#include "tst_realdisplay.moc"
