#include "AuditWindow.h"
#include "Dialogs.h"
#include "FrmCode.h"
#include "FrmkLID.h"
#include "StatisticsWindow.h"
#include "Subjects.h"
#include "TempProgramFolder.h"
#include "WindowDriver.h"

#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <functional>

using namespace Zavo;

// The print preview does not block its window: a user may close the window that opened it (or the
// window behind that one) while the preview is still open, and the preview goes with it.
class PreviewOwners : public QObject
{
    Q_OBJECT

    // Opens the owner's previews by its buttons and returns the window to close; the previews are
    // the owner's children.
    using Opener = std::function<QWidget*()>;

    static QList<QPointer<QPrintPreviewDialog>> previewsOf(QWidget* window)
    {
        QList<QPointer<QPrintPreviewDialog>> previews;
        for (QPrintPreviewDialog* preview : window->findChildren<QPrintPreviewDialog*>())
            previews.append(preview);
        return previews;
    }

    static void click(QWidget* window, const char* name)
    {
        auto* button = Driver::child<QPushButton>(window, name);
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    static StatisticsWindow* statisticsWithPreviews(QWidget* parent, bool shown = true)
    {
        auto* window = new StatisticsWindow(SubjectSelection::group(QStringLiteral("A")), parent);
        if (shown)
            window->show();
        click(window, "StatisticsPrint");
        Driver::child<QTabWidget>(window, "StatisticsPages")->setCurrentIndex(1);
        click(window, "CompareRun");
        click(window, "ComparisonPrint");
        return window;
    }

private slots:
    void initTestCase_data() { TempProgramFolder::addStoreRows(); }
    void cleanup() { Driver::deleteTopLevels(); }

    void previewGoesWithItsOwner_data()
    {
        QTest::addColumn<Opener>("open");
        QTest::addColumn<int>("previews");
        QTest::newRow("statistics: figures and comparison")
            << Opener([] { return static_cast<QWidget*>(statisticsWithPreviews(nullptr)); }) << 2;
        QTest::newRow("statistics printed before it is painted")
            << Opener([] { return static_cast<QWidget*>(statisticsWithPreviews(nullptr, false)); }) << 2;
        QTest::newRow("subject list behind the statistics") << Opener([] {
            auto* list = new FrmCode;
            list->show();
            statisticsWithPreviews(list);
            return static_cast<QWidget*>(list);
        }) << 2;
        QTest::newRow("subject list: group list") << Opener([] {
            auto* list = new FrmCode;
            list->show();
            auto* group = Driver::child<QComboBox>(list, "Combo3");
            group->setCurrentIndex(group->findText(QStringLiteral("A")));
            click(list, "Command3");
            return static_cast<QWidget*>(list);
        }) << 1;
        QTest::newRow("scoring: sheet and list of every subject") << Opener([] {
            auto* scoring = new FrmkLID;
            scoring->show();
            Dialogs::queueAnswer(QStringLiteral("1"));
            click(scoring, "Command1");
            click(scoring, "Command6");
            click(scoring, "Command3");
            return static_cast<QWidget*>(scoring);
        }) << 2;
        QTest::newRow("audit") << Opener([] {
            auto* audit = new AuditWindow;
            audit->show();
            click(audit, "auditPrint");
            return static_cast<QWidget*>(audit);
        }) << 1;
    }
    void previewGoesWithItsOwner()
    {
        QFETCH_GLOBAL(QString, store);
        QFETCH(Opener, open);
        QFETCH(int, previews);
        TempProgramFolder folder;
        ZAVO_USE_STORE(folder, store);
        QVERIFY(folder.openData());
        Dialogs::setScripted(true);
        Dialogs::resetScript();
        for (const auto& [code, group] : {std::pair{"1", "A"}, {"2", "A"}, {"3", "B"}, {"4", "B"}}) {
            QVariantMap fields = Subjects::scores(5, 10, 3, 18);
            fields.insert(QStringLiteral("Group"), QString::fromLatin1(group));
            QVERIFY(Subjects::add(QString::fromLatin1(code), fields, QStringList(13, QStringLiteral("2"))));
        }
        // Rounds of open and close, each with the previews shown, painted and holding the focus,
        // some with the zoom list of a preview open.
        for (int round = 0; round < 12; ++round) {
            QPointer<QWidget> owner = open();
            QVERIFY(owner);
            const QList<QPointer<QPrintPreviewDialog>> opened = previewsOf(owner);
            QCOMPARE(opened.size(), previews);
            for (const auto& preview : opened) {
                QVERIFY(preview->isVisible());
                preview->activateWindow();
                if (auto* zoom = preview->findChild<QComboBox*>()) {
                    zoom->setFocus();
                    if (round % 2)
                        zoom->showPopup();
                }
            }
            QCoreApplication::processEvents();
            // Closed as the user closes it, then gone (not every owner deletes itself on close).
            owner->close();
            delete owner.data();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
            QVERIFY(!owner);
            for (const auto& preview : opened)
                QVERIFY(!preview);
            Dialogs::takeShown();
            // The main window that a closed list or scoring window shows again.
            Driver::deleteTopLevels();
        }
    }
};

QTEST_MAIN(PreviewOwners)
#include "tst_previewowners.moc"
