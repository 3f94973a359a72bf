#include "Bidi.h"
#include "CaptionStyle.h"
#include "DataFiles.h"
#include "Dialogs.h"
#include "Fonts.h"
#include "Layout.h"
#include "PersianDate.h"
#include "ScopedVariable.h"
#include "Translations.h"
#include "Frmbackup.h"
#include "ProgramFolder.h"
#include "Reports.h"
#include "StatisticsWindow.h"
#include "TempProgramFolder.h"
#include "WindowDriver.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QTreeView>
#include <QPrintPreviewDialog>
#include <QProxyStyle>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using namespace Zavo;

namespace {

} // namespace

// Where each file chooser opens, pressed through the real windows, for a data folder given by
// ZAVO_HOME and for an installed copy whose data lies in the user's own folder.
class TestChoosers : public QObject
{
    Q_OBJECT
    std::unique_ptr<TempProgramFolder> m_program;
    std::unique_ptr<QTemporaryDir> m_user; // the user's home, XDG folders inside it
    std::vector<std::unique_ptr<ScopedVariable>> m_variables;
    std::unique_ptr<QWidget> m_owner;

    void setVariable(const char* name, const QString& value)
    {
        m_variables.push_back(std::make_unique<ScopedVariable>(name, value));
    }

    // Sets up the layout: "home" (ZAVO_HOME names the data folder) or "installed" (the program
    // folder is marked as the system's and cannot be written; data goes to the user's folder).
    void setUp(const QString& layout, bool withDocuments)
    {
        m_program = std::make_unique<TempProgramFolder>();
        m_user = std::make_unique<QTemporaryDir>();
        setVariable("HOME", m_user->path());
        setVariable("XDG_CONFIG_HOME", m_user->filePath(QStringLiteral(".config")));
        setVariable("XDG_DATA_HOME", m_user->filePath(QStringLiteral(".local/share")));
        setVariable("XDG_DOCUMENTS_DIR", QString());
        if (withDocuments)
            QVERIFY(QDir().mkpath(m_user->filePath(QStringLiteral("Documents"))));
        if (layout == QLatin1String("installed")) {
            setVariable("ZAVO_HOME", QString());
            // Marked as the system's: data goes to the user's folder even where the program
            // folder could be written (as by root).
            m_program->write(systemInstallMarker(), QByteArray());
            QFile::setPermissions(m_program->path(), QFile::ReadOwner | QFile::ExeOwner);
            QCOMPARE(dataFolder(), m_user->filePath(QStringLiteral(".local/share/Zavo")));
        } else {
            QCOMPARE(dataFolder(), m_program->path());
        }
        QVERIFY(DataFiles::openAll(nullptr));
        QVERIFY(Driver::execSql(
            QStringLiteral("INSERT INTO \"IDE\" (\"Code\", \"Group\", \"Kol\") VALUES ('1', 'A', 30)")));
        QVERIFY(Driver::execSql(QStringLiteral("INSERT INTO \"Answer\" (\"Code\") VALUES ('1')")));
    }

    // Presses the chooser's button in its window; the chooser is answered with `answer`.
    void press(const QString& chooser, const QString& answer)
    {
        if (chooser == QLatin1String("spss") || chooser == QLatin1String("csv"))
            Dialogs::queueAnswer(true); // the names go too
        Dialogs::queueAnswer(answer);
        if (chooser == QLatin1String("backup") || chooser == QLatin1String("restore")) {
            auto* window = new Frmbackup;
            window->setAttribute(Qt::WA_DeleteOnClose);
            window->show();
            QTest::mouseClick(Driver::child<QPushButton>(
                                  window, chooser == QLatin1String("backup") ? "Command1" : "Command3"),
                              Qt::LeftButton);
            window->close();
        } else if (chooser == QLatin1String("png")) {
            StatisticsWindow window(SubjectSelection::group(QStringLiteral("A")));
            window.show();
            QTest::mouseClick(Driver::child<QPushButton>(&window, "StatisticsPng"), Qt::LeftButton);
        } else {
            m_owner = std::make_unique<QWidget>();
            Reports::previewGroup(m_owner.get(), QStringLiteral("A"));
            auto* preview = m_owner->findChild<QPrintPreviewDialog*>(QStringLiteral("ReportPreview"));
            QVERIFY(preview);
            const QString action = chooser == QLatin1String("pdf")   ? QStringLiteral("savePdf")
                                   : chooser == QLatin1String("csv") ? QStringLiteral("saveCsv")
                                                                     : QStringLiteral("saveSav");
            auto* save = preview->findChild<QAction*>(action);
            QVERIFY(save);
            save->trigger();
            m_owner.reset();
        }
    }

    // The folder the last chooser opened in.
    QString openedIn()
    {
        const QList<Dialogs::Shown> shown = Dialogs::takeShown();
        for (const Dialogs::Shown& dialog : shown) {
            if (dialog.kind == Dialogs::Kind::OpenFile)
                return dialog.text;
            if (dialog.kind == Dialogs::Kind::SaveFile)
                return QFileInfo(dialog.text).absolutePath();
        }
        return QStringLiteral("(no chooser)");
    }

private slots:
    // Persian buttons in the documented fonts, as the program shows them.
    void initTestCase()
    {
        registerFontSubstitutions();
        installPersianTranslations(*qApp);
        installCaptionStyle();
        QApplication::setLayoutDirection(Qt::RightToLeft);
    }
    void init()
    {
        Dialogs::setScripted(true);
        Dialogs::resetScript();
    }
    void cleanup()
    {
        m_owner.reset();
        Driver::deleteTopLevels();
        DataFiles::closeAll();
        if (m_program)
            QFile::setPermissions(m_program->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_variables.clear();
        m_program.reset();
        m_user.reset();
        Dialogs::setScripted(false);
    }

    void choosersStartInTheirFolder_data()
    {
        QTest::addColumn<QString>("chooser");
        QTest::addColumn<QString>("layout");
        QTest::addColumn<bool>("withDocuments");
        QTest::addColumn<QString>("expected"); // "back", "documents" or "home"
        for (const char* layout : {"home", "installed"}) {
            for (const char* chooser : {"backup", "restore"})
                QTest::addRow("%s, %s", chooser, layout) << chooser << layout << true << "back";
            for (const char* chooser : {"pdf", "csv", "spss", "png"}) {
                QTest::addRow("%s, %s", chooser, layout) << chooser << layout << true << "documents";
                QTest::addRow("%s, %s, no documents folder", chooser, layout)
                    << chooser << layout << false << "home";
            }
        }
    }
    // Each chooser opens first in its own folder (Back is made for it), then where the last file
    // of its kind was chosen, and in its own folder again once that folder is gone.
    void choosersStartInTheirFolder()
    {
        QFETCH(QString, chooser);
        QFETCH(QString, layout);
        QFETCH(bool, withDocuments);
        QFETCH(QString, expected);
        setUp(layout, withDocuments);
        if (QTest::currentTestFailed())
            return;
        const QString back = QDir(dataFolder()).filePath(QStringLiteral("Back"));
        const QString first = expected == QLatin1String("back") ? back
                              : expected == QLatin1String("documents")
                                  ? m_user->filePath(QStringLiteral("Documents"))
                                  : m_user->path();
        QVERIFY(!QFileInfo::exists(back));
        press(chooser, QString()); // cancelled: nothing is remembered
        QCOMPARE(openedIn(), first);
        QVERIFY(QFileInfo(first).isDir());
        QVERIFY(!QFileInfo::exists(programFilePath(QStringLiteral("Back"))) ||
                layout == QLatin1String("home"));
        press(chooser, QString());
        QCOMPARE(openedIn(), first);

        QTemporaryDir elsewhere;
        const QString file =
            QDir(elsewhere.path())
                .filePath(QStringLiteral("chosen.") +
                          (chooser == QLatin1String("spss") ? QStringLiteral("sav") : chooser));
        if (chooser == QLatin1String("restore"))
            QFile(file).open(QIODevice::WriteOnly);
        press(chooser, file);
        QCOMPARE(openedIn(), first);
        press(chooser, QString());
        QCOMPARE(openedIn(), elsewhere.path());

        // The remembered folder is gone: back to the first.
        QVERIFY(elsewhere.remove());
        press(chooser, QString());
        QCOMPARE(openedIn(), first);
    }

    // Each kind keeps its own folder: a PDF saved elsewhere moves neither the CSV nor the backup
    // chooser; backup and restore share theirs.
    void kindsRememberApart()
    {
        setUp(QStringLiteral("home"), true);
        QTemporaryDir elsewhere;
        press(QStringLiteral("pdf"), QDir(elsewhere.path()).filePath(QStringLiteral("list.pdf")));
        press(QStringLiteral("backup"), QDir(elsewhere.path()).filePath(QStringLiteral("copy.mdbB")));
        Dialogs::takeShown();
        press(QStringLiteral("csv"), QString());
        QCOMPARE(openedIn(), m_user->filePath(QStringLiteral("Documents")));
        press(QStringLiteral("restore"), QString());
        QCOMPARE(openedIn(), elsewhere.path());
        press(QStringLiteral("pdf"), QString());
        QCOMPARE(openedIn(), elsewhere.path());
        QVERIFY(QFile::exists(QDir(dataFolder()).filePath(QStringLiteral("choosers.ini"))));
    }

    // The real chooser opens in the same folder, and its path box reads left to right in the
    // right-to-left program.
    void realChooserOpensThereWithPathsLeftToRight()
    {
        setUp(QStringLiteral("home"), true);
        Dialogs::setScripted(false);
        QApplication::setLayoutDirection(Qt::RightToLeft);
        QTemporaryDir elsewhere;
        const QString folder = QDir(elsewhere.path()).filePath(QStringLiteral("a/b"));
        QVERIFY(QDir().mkpath(folder));
        QString seenFolder;
        Qt::LayoutDirection pathDirection = Qt::RightToLeft;
        QString shownPath;
        bool answered = false;
        QTimer::singleShot(0, this, [&] {
            QTRY_VERIFY(qobject_cast<QFileDialog*>(QApplication::activeModalWidget()));
            auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            seenFolder = chooser->directory().absolutePath();
            auto* folders = chooser->findChild<QComboBox*>(QStringLiteral("lookInCombo"));
            pathDirection = folders->layoutDirection();
            shownPath = folders->currentText();
            QVERIFY(chooser->isRightToLeft());
            chooser->selectFile(QDir(folder).filePath(QStringLiteral("list.pdf")));
            QMetaObject::invokeMethod(chooser, "accept");
            answered = true;
        });
        const QString chosen =
            Dialogs::saveFileName(nullptr, QStringLiteral("ذخیره به صورت PDF"), QStringLiteral("pdf"), folder,
                                  QStringLiteral("list.pdf"), QStringLiteral("PDF (*.pdf)"));
        QVERIFY(answered);
        QCOMPARE(seenFolder, folder);
        QCOMPARE(pathDirection, Qt::LeftToRight);
        // Isolated as a left-to-right run, the path keeps its order inside the right-to-left box.
        QCOMPARE(shownPath, isolatedLtr(folder));
        QCOMPARE(chosen, QDir(folder).filePath(QStringLiteral("list.pdf")));
        QCOMPARE(Dialogs::startFolder(QStringLiteral("pdf"), QDir::rootPath()), folder);
    }

    // Under a Persian desktop the chooser lists a file's day of change in the program's calendar
    // and its size in Persian digits, each column wide enough to show its text whole; its folder
    // box keeps Persian folder names in their order.
    void realChooserShowsPersianDaysAndSizes()
    {
        setUp(QStringLiteral("home"), true);
        Dialogs::setScripted(false);
        Dialogs::setDayText([](const QDate& day) { return PersianDate::text(day); });
        QTemporaryDir elsewhere;
        const QString folder =
            QDir(elsewhere.path()).filePath(QStringLiteral("پشتیبان‌ها/کلینیک"));
        QVERIFY(QDir().mkpath(QDir(folder).filePath(QStringLiteral("قدیمی"))));
        QFile file(QDir(folder).filePath(QStringLiteral("نسخه ۱۴۰۳.mdbB")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(123456, 'x'));
        QVERIFY(file.setFileTime(QDateTime(QDate(2024, 3, 20), QTime(14, 35)),
                                 QFileDevice::FileModificationTime));
        file.close();
        QStringList seen;
        QString shownFolder;
        QStringList cut;
        QTimer::singleShot(0, this, [&] {
            QTRY_VERIFY(qobject_cast<QFileDialog*>(QApplication::activeModalWidget()));
            auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            auto* list = chooser->findChild<QTreeView*>(QStringLiteral("treeView"));
            QTRY_COMPARE(list->model()->rowCount(list->rootIndex()), 2);
            QTest::qWait(50); // the chooser widens itself once shown
            shownFolder = chooser->findChild<QComboBox*>(QStringLiteral("lookInCombo"))->currentText();
            for (int entry = 0; entry < 2; ++entry) {
                const QModelIndex row = list->model()->index(entry, 0, list->rootIndex());
                for (int column = 0; column < 4; ++column) {
                    const QString text = row.siblingAtColumn(column).data().toString();
                    seen.append(text);
                    const int room = list->header()->sectionSize(column);
                    if (column != 2 && list->fontMetrics().horizontalAdvance(text) > room)
                        cut.append(text);
                }
            }
            if (list->header()->length() > list->viewport()->width())
                cut.append(QStringLiteral("columns wider than the list"));
            chooser->reject();
        });
        Dialogs::openFileName(nullptr, QStringLiteral("بازيابي"), folder, QStringLiteral("Backup (*.mdbB)"));
        Dialogs::setDayText(nullptr);
        // The folder first, with no size and its kind in Persian; then the file.
        QCOMPARE(seen.mid(0, 3), QStringList({"قدیمی", QString(), "پوشه"}));
        QCOMPARE(seen.value(4), QStringLiteral("نسخه ۱۴۰۳.mdbB"));
        QCOMPARE(seen.value(5), QStringLiteral("۱۲۰٫۶ کیلوبایت"));
        QCOMPARE(seen.value(7), QStringLiteral("۱۴۰۳/۰۱/۰۱ ۱۴:۳۵"));
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u'\n')));
        QCOMPARE(withoutIsolates(shownFolder), folder);
        QCOMPARE(shownFolder, isolatedLtr(isolatedPath(folder)));
    }

    // Under every theme (the chooser takes its window's) its captions, the Persian buttons among
    // them, read whole, for saving and for opening alike.
    void chooserCaptionsWholeUnderEveryTheme()
    {
        setUp(QStringLiteral("home"), true);
        Dialogs::setScripted(false);
        // Over a desktop style that gives standard buttons icons, as many do.
        struct WithIcons : QProxyStyle
        {
            int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                          QStyleHintReturn* returnData) const override
            {
                return hint == SH_DialogButtonBox_ButtonsHaveIcons
                           ? 1
                           : QProxyStyle::styleHint(hint, option, widget, returnData);
            }
        };
        QApplication::setStyle(new CaptionStyle(new WithIcons));
        QWidget owner;
        owner.show();
        QStringList clipped;
        QStringList buttons;
        for (int theme = 1; theme <= 11; ++theme) {
            owner.setStyleSheet(Layout::skinSheet(theme));
            for (const bool save : {true, false}) {
                QTimer::singleShot(0, this, [&] {
                    auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                    if (!chooser || !QTest::qWaitForWindowExposed(chooser))
                        return;
                    for (const QString& cut : Layout::clippedTexts(chooser))
                        clipped.append(QStringLiteral("theme %1: ").arg(theme) + cut);
                    for (QPushButton* button :
                         chooser->findChild<QDialogButtonBox*>()->findChildren<QPushButton*>()) {
                        buttons.append(button->text());
                        if (!button->icon().isNull())
                            clipped.append(QStringLiteral("theme %1: %2 carries an icon beside its caption")
                                               .arg(theme)
                                               .arg(button->text()));
                    }
                    chooser->close();
                });
                if (save)
                    Dialogs::saveFileName(&owner, QStringLiteral("ذخیره به صورت PDF"), QStringLiteral("pdf"),
                                          QDir::homePath(), QStringLiteral("list.pdf"),
                                          QStringLiteral("PDF (*.pdf)"));
                else
                    Dialogs::openFileName(&owner, QStringLiteral("بازيابي"), QStringLiteral("backup"),
                                          QDir::homePath(), QStringLiteral("Database Backup (*.mdbB)"));
            }
        }
        QApplication::setStyle(new CaptionStyle);
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(u'\n')));
        QVERIFY(buttons.contains(QStringLiteral("انصراف")));
        QCOMPARE(buttons.size(), 11 * 2 * 2);
    }
};

QTEST_MAIN(TestChoosers)
#include "tst_choosers.moc"
