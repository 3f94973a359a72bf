#include "Dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

using namespace Zavo;

class TestDialogs : public QObject
{
    Q_OBJECT

    static QMessageBox* openBox()
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
                return box;
        }
        return nullptr;
    }

private slots:
    void init()
    {
        Dialogs::setScripted(false);
        Dialogs::resetScript();
    }

    void noticeClosesItselfAfterItsDelay()
    {
        QWidget owner;
        owner.show();
        QString title;
        QString text;
        QMessageBox::Icon icon = QMessageBox::Warning;
        int buttons = 0;
        QTimer::singleShot(100, this, [&] {
            if (QMessageBox* box = openBox()) {
                title = box->windowTitle();
                text = box->text();
                icon = box->icon();
                buttons = int(box->buttons().size());
            }
        });
        QElapsedTimer clock;
        clock.start();
        Dialogs::notice(&owner, QStringLiteral("شروع"), 400);
        const qint64 elapsed = clock.elapsed();
        QVERIFY2(elapsed >= 380 && elapsed < 3000, qPrintable(QString::number(elapsed)));
        QCOMPARE(title, QStringLiteral("پيام"));
        QCOMPARE(text, QStringLiteral("شروع"));
        QCOMPARE(icon, QMessageBox::NoIcon);
        QCOMPARE(buttons, 1);
        QVERIFY(!openBox());
    }

    void noticeClosedByTheUserFirstLeavesLaterBoxesAlone()
    {
        QWidget owner;
        owner.show();
        // The user presses OK at once; a second box opened right after must live its own full
        // delay rather than be closed by the first box's pending timer.
        QTimer::singleShot(50, this, [] {
            if (QMessageBox* box = openBox())
                box->button(QMessageBox::Ok)->click();
        });
        QElapsedTimer clock;
        clock.start();
        Dialogs::notice(&owner, QStringLiteral("اول"), 600);
        QVERIFY(clock.elapsed() < 500);
        clock.restart();
        Dialogs::notice(&owner, QStringLiteral("دوم"), 900);
        const qint64 second = clock.elapsed();
        QVERIFY2(second >= 880, qPrintable(QString::number(second)));
    }

    void twoNoticesInARowEachWaitTheirOwnDelay()
    {
        QWidget owner;
        owner.show();
        QElapsedTimer clock;
        clock.start();
        Dialogs::notice(&owner, QStringLiteral("a"), 300);
        const qint64 first = clock.restart();
        Dialogs::notice(&owner, QStringLiteral("b"), 600);
        const qint64 second = clock.elapsed();
        QVERIFY2(first >= 280 && first < 2000, qPrintable(QString::number(first)));
        QVERIFY2(second >= 580 && second < 3000, qPrintable(QString::number(second)));
    }

    void questionAnsweredByTheUser()
    {
        QWidget owner;
        owner.show();
        QString title;
        QTimer::singleShot(50, this, [&] {
            if (QMessageBox* box = openBox()) {
                title = box->windowTitle();
                box->button(QMessageBox::Yes)->click();
            }
        });
        QVERIFY(Dialogs::ask(&owner, QStringLiteral("?")));
        QCOMPARE(title, QStringLiteral("Zavo"));
    }

    void scriptRecordsAndAnswers()
    {
        Dialogs::setScripted(true);
        Dialogs::queueAnswer(true);
        Dialogs::queueAnswer(QStringLiteral("12"));
        QVERIFY(Dialogs::ask(nullptr, QStringLiteral("q"), QStringLiteral("t")));
        QCOMPARE(Dialogs::input(nullptr, QStringLiteral("code?")), QStringLiteral("12"));
        QVERIFY(!Dialogs::ask(nullptr, QStringLiteral("again")));
        Dialogs::notice(nullptr, QStringLiteral("n"), 2000);
        Dialogs::warning(nullptr, QStringLiteral("w"), QStringLiteral("خطا"));
        const QList<Dialogs::Shown> shown = Dialogs::takeShown();
        QCOMPARE(shown.size(), 5);
        QCOMPARE(shown.at(0).title, QStringLiteral("t"));
        QCOMPARE(shown.at(2).title, QStringLiteral("Zavo"));
        QCOMPARE(shown.at(3).kind, Dialogs::Kind::Notice);
        QCOMPARE(shown.at(3).title, QStringLiteral("پيام"));
        QCOMPARE(shown.at(3).delayMs, 2000);
        QCOMPARE(shown.at(4).title, QStringLiteral("خطا"));
        QVERIFY(Dialogs::shown().isEmpty());
    }
};

QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
