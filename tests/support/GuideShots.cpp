// Takes the pictures of the user guide (docs/guide/images) from the program's real windows, on a
// data folder of its own with a few sample subjects. Run it on a real display server through
// scripts/guide-shots (under xvfb), not on the offscreen platform: the pictures show what a user sees.
//   zavo_guideshots OUTPUT-FOLDER
#include "About.h"
#include "AuditTrail.h"
#include "Application.h"
#include "AuditWindow.h"
#include "DataFiles.h"
#include "Dialogs.h"
#include "Frm1.h"
#include "FrmCode.h"
#include "FrmTest.h"
#include "TabletSessions.h"
#include "TabletWindow.h"
#include "FrmUpdate.h"
#include "Frmbackup.h"
#include "FrmkLID.h"
#include "ImportWindow.h"
#include "Frmpicture.h"
#include "Progress.h"
#include "Records.h"
#include "ScoreHistory.h"
#include "ScoreHistoryWindow.h"
#include "StatisticsWindow.h"
#include "SubjectSelection.h"
#include "Subjects.h"
#include "exitpro.h"

#include <QApplication>
#include <QProcess>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>

using namespace Zavo;

namespace {

// Set once by main() from its argument; save() needs it, so nothing may be pictured earlier.
QString outputFolder;
// Counts pictures not taken and buttons or windows not found. The run goes on after each of them,
// and main() turns the count into its exit code.
int failures = 0;

// Keeps handling events for at least ms milliseconds instead of sleeping, so that paints, timers
// and queued calls get their turn before a picture is taken.
void settle(int ms = 500)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
}

// Settles first, then writes the window as name.png in the output folder. A null window is allowed
// and counts as a failure, so callers can pass the result of visible() or activeModalWidget()
// unchecked.
void save(QWidget* window, const char* name)
{
    settle();
    const QString path = QDir(outputFolder).filePath(QString::fromLatin1(name) + QStringLiteral(".png"));
    if (!window || !window->grab().save(path)) {
        std::fprintf(stderr, "guide picture %s was not taken\n", name);
        ++failures;
        return;
    }
    std::printf("%s\n", qPrintable(path));
}

// Finds the button by objectName at any depth below the window and runs its slots before
// returning. A disabled button ignores the click, and that is not counted as a failure.
void click(QWidget* window, const char* name)
{
    if (auto* button = window->findChild<QPushButton*>(QString::fromLatin1(name)))
        button->click();
    else
        std::fprintf(stderr, "no button %s\n", name), ++failures;
}

// Takes the picture of the modal window that an action opens, then closes it.
void modalShot(const char* name, const std::function<void()>& action)
{
    // Armed before the action, because the action blocks in the modal window's own event loop and
    // the timer has to fire inside that loop. Closing the window is what lets action() return.
    QTimer::singleShot(700, [name] {
        QWidget* modal = QApplication::activeModalWidget();
        save(modal, name);
        if (modal)
            modal->close();
    });
    action();
}

// The print preview that an action opened (they are not modal), for its picture; closed after.
void previewShot(const char* name)
{
    // The preview is a window of its own that the click before merely opened, so it gets a second
    // to come up and lay out its pages.
    settle(1000);
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && qobject_cast<QPrintPreviewDialog*>(window)) {
            window->resize(1000, 760);
            save(window, name);
            // Closed before returning: the loop takes the first visible preview it meets, so one
            // left open could be pictured again under the next name.
            window->close();
            return;
        }
    }
    std::fprintf(stderr, "no preview for %s\n", name), ++failures;
}

// The first top-level window with this objectName that is on screen, or null. Hidden windows are
// passed over, as one that was closed may still exist.
QWidget* visible(const char* name)
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->objectName() == QString::fromLatin1(name))
            return window;
    }
    return nullptr;
}

// Fills the open databases with the sample subjects, their history and some audit entries. It
// stops at the first step that fails and returns false, leaving what was written until then.
bool seed()
{
    struct Sample
    {
        const char* code;
        QString first, last, group;
        QStringList answers;
    };
    // Each digit string holds thirteen answers, one digit per item; the summing loop below reads
    // exactly that many by index, so a shorter string would run past the list.
    const QList<Sample> samples = {
        {"1", QStringLiteral("علی"), QStringLiteral("رضایی"), QStringLiteral("A"),
         QString(QStringLiteral("3213242102134")).split(QString(), Qt::SkipEmptyParts)},
        {"2", QStringLiteral("مریم"), QStringLiteral("کریمی"), QStringLiteral("A"),
         QString(QStringLiteral("1102130021201")).split(QString(), Qt::SkipEmptyParts)},
        {"3", QStringLiteral("رضا"), QStringLiteral("احمدی"), QStringLiteral("B"),
         QString(QStringLiteral("4433243321432")).split(QString(), Qt::SkipEmptyParts)},
        {"4", QStringLiteral("زهرا"), QStringLiteral("موسوی"), QStringLiteral("B"),
         QString(QStringLiteral("2212121122211")).split(QString(), Qt::SkipEmptyParts)},
        {"5", QStringLiteral("سارا"), QStringLiteral("نوری"), QStringLiteral("A"),
         QString(QStringLiteral("0101102010120")).split(QString(), Qt::SkipEmptyParts)},
    };
    for (const Sample& sample : samples) {
        int parts[3] = {0, 0, 0};
        // Items 0 to 4 go to the first part, 5 to 9 to the second and 10 to 12 to the third.
        // Subject 1 gets 11, 9 and 8, which makes a total of 28.
        for (int item = 0; item < 13; ++item)
            parts[item < 5 ? 0 : item < 10 ? 1 : 2] += sample.answers.at(item).toInt();
        QVariantMap fields = Subjects::scores(parts[0], parts[1], parts[2], parts[0] + parts[1] + parts[2]);
        fields.insert(QStringLiteral("FName"), sample.first);
        fields.insert(QStringLiteral("LName"), sample.last);
        fields.insert(QStringLiteral("Group"), sample.group);
        fields.insert(QStringLiteral("Sen"), QStringLiteral("32"));
        fields.insert(QStringLiteral("Date"), QStringLiteral("1403/02/15"));
        if (!Subjects::add(QString::fromLatin1(sample.code), fields, sample.answers))
            return false;
    }
    // Three administrations of subject 1, for the score history.
    const int totals[][4] = {{14, 16, 9, 39}, {11, 12, 8, 31}, {8, 9, 6, 23}};
    const char* dates[] = {"1402/10/03", "1403/01/20", "1403/04/11"};
    for (int i = 0; i < 3; ++i) {
        // Answers that add up to the administration's scale scores, each part filled from its first item.
        QStringList answers;
        // Where each part begins, with 13 as the end of the last one, so part p runs from
        // firstItems[p] up to but not including firstItems[p + 1].
        const int firstItems[] = {0, 5, 10, 13};
        for (int part = 0; part < 3; ++part) {
            int left = totals[i][part];
            for (int item = firstItems[part]; item < firstItems[part + 1]; ++item) {
                // Gives each item as much as it can take, at most 4, until the part's total is
                // used up: 14 over five items becomes 4, 4, 4, 2, 0. A total above four times the
                // part's items would leave a rest that no answer holds.
                const int answer = qMin(4, left);
                answers << QString::number(answer);
                left -= answer;
            }
        }
        QString why;
        // The answers are recorded before their scores are filled in, and a failed recording skips
        // the second call. Both calls get the same answers.
        if (!ScoreHistory::recordAnswers(QStringLiteral("1"), answers, QString::fromLatin1(dates[i]),
                                         QStringLiteral("10:30:00"), nullptr, &why) ||
            !ScoreHistory::fillScores(QStringLiteral("1"), answers,
                                      {totals[i][0], totals[i][1], totals[i][2], totals[i][3]}, nullptr,
                                      &why))
            return false;
    }
    // A few changes in the audit trail, besides those the steps above recorded themselves.
    QString why;
    for (const Sample& sample : samples) {
        // One transaction for each subject's entry: it must have begun before append() runs, and a
        // failed append() returns before the commit.
        Transaction transaction(DataFile::Main);
        auto value = [](const QString& text) { return QJsonObject{{QStringLiteral("new"), text}}; };
        if (!transaction.begun() ||
            !AuditTrail::append(
                QStringLiteral("register"), QString::fromLatin1(sample.code),
                {{QStringLiteral("fields"),
                  QJsonArray{QStringLiteral("FName"), QStringLiteral("LName"), QStringLiteral("Group")}}},
                {{QStringLiteral("FName"), value(sample.first)},
                 {QStringLiteral("LName"), value(sample.last)},
                 {QStringLiteral("Group"), value(sample.group)}},
                &why) ||
            !transaction.commit())
            return false;
    }
    {
        Transaction transaction(DataFile::Main);
        // A correction carries the old value beside the new one, unlike the registrations above.
        // The new value, 32, is the one the subject was seeded with.
        if (!transaction.begun() ||
            !AuditTrail::append(
                QStringLiteral("correct"), QStringLiteral("3"),
                {{QStringLiteral("fields"), QJsonArray{QStringLiteral("Sen")}}},
                {{QStringLiteral("Sen"), QJsonObject{{QStringLiteral("old"), QStringLiteral("31")},
                                                     {QStringLiteral("new"), QStringLiteral("32")}}}},
                &why) ||
            !transaction.commit())
            return false;
    }
    // A note on the first administration, and the second marked as given in error.
    const QList<ScoreHistory::Entry> given = ScoreHistory::entries(QStringLiteral("1"));
    // The size is checked first because at(0) and at(1) need those entries to exist. The two
    // Records calls yield something that tests true when refused, hence the negations.
    return given.size() == 3 &&
           !Records::noteAdministration(QStringLiteral("1"), given.at(0).key,
                                        QStringLiteral("پیش از آغاز درمان")) &&
           !Records::markInError(QStringLiteral("1"), given.at(1).key, true);
}

} // namespace

// Returns 2 without an output folder, 1 when the sample data could not be made or anything was
// counted in failures, and 0 otherwise.
int main(int argc, char** argv)
{
    // Created before argc is looked at: Qt takes its own options, such as -platform, out of the
    // arguments, so argv[1] is then the output folder.
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: zavo_guideshots OUTPUT-FOLDER\n");
        return 2;
    }
    outputFolder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(outputFolder);
    QTemporaryDir home;
    // Set before prepareApplication() and openAll(), so that the temporary folder is in place by
    // the time the data files are opened.
    qputenv("ZAVO_HOME", QFile::encodeName(home.path()));
    prepareApplication(app);
    QString message;
    if (!DataFiles::openAll(&message) || !seed()) {
        std::fprintf(stderr, "sample data: %s\n", qPrintable(message));
        return 1;
    }
    // Input boxes are answered from a script; the windows themselves are real.
    Dialogs::setScripted(true);

    // The same window is pictured under several names, so each picture shows what the clicks
    // before it left there; moving a click changes the pictures after it.
    auto* main = new Frm1;
    main->show();
    save(main, "main");
    click(main, "Command1");
    save(main, "registration");
    click(main, "Command10");
    click(main, "Command9");
    save(main, "settings");
    click(main, "Command67");
    save(main, "clinic");
    click(main, "Command7");
    click(main, "Command66");
    save(main, "items");
    click(main, "Command15");
    click(main, "Command70");
    settle();
    if (QWidget* audit = visible("frmAudit")) {
        save(audit, "audit");
        audit->close();
    } else {
        std::fprintf(stderr, "the audit window did not open\n"), ++failures;
    }
    {
        // The import of an old program folder: its preview, before anything is written.
        ImportWindow import(main, QStringLiteral(ZAVO_JET_DATA "/clinic"));
        import.show();
        import.preview();
        save(&import, "import");
        import.hide();
    }
    click(main, "Command68");
    save(main, "themes");
    click(main, "Command46");

    {
        FrmTest questionnaire(main);
        questionnaire.narrowTo(QStringLiteral("2"));
        // exec() blocks until the timer in modalShot() closes the questionnaire, so the captured
        // reference stays valid throughout.
        modalShot("questionnaire", [&] { questionnaire.exec(); });
    }

    {
        // A group session of two subjects, one of them already answering on its tablet.
        QProcess openssl;
        // Makes a self-signed certificate and an unencrypted key for the tablet server, valid for
        // two days. Both files lie in the temporary folder and go with it.
        openssl.start(
            QStringLiteral("openssl"),
            {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
             QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:P-256"), QStringLiteral("-nodes"),
             QStringLiteral("-keyout"), home.filePath(QStringLiteral("tablet.key")), QStringLiteral("-out"),
             home.filePath(QStringLiteral("tablet.crt")), QStringLiteral("-days"), QStringLiteral("2"),
             QStringLiteral("-subj"), QStringLiteral("/CN=192.168.1.20")});
        openssl.waitForFinished(20000);
        auto* tablet = new TabletWindow(main);
        TabletServer::Options options;
        options.address = QHostAddress::LocalHost;
        options.port = 8443;
        QFile certificate(home.filePath(QStringLiteral("tablet.crt")));
        QFile key(home.filePath(QStringLiteral("tablet.key")));
        // Both files must open; otherwise the options keep neither certificate nor key, and the
        // window is still shown and pictured.
        if (certificate.open(QIODevice::ReadOnly) && key.open(QIODevice::ReadOnly)) {
            options.certificate = certificate.readAll();
            options.key = key.readAll();
        }
        // The options are handed over before the first subject is added, so that sessions begin
        // with them.
        tablet->sessions()->setServerOptions(options);
        tablet->show();
        tablet->addSubject(QStringLiteral("1"));
        tablet->addSubject(QStringLiteral("2"));
        save(tablet, "tablet");
        tablet->sessions()->closeAll();
        tablet->close();
    }

    // Queued before the click, since the click runs the handler at once and its input box takes
    // the waiting answer. Subject 1 is the one with three administrations, which the history
    // picture needs.
    Dialogs::queueAnswer(QStringLiteral("1"));
    click(main, "Command3");
    settle();
    if (QWidget* scoring = visible("FrmkLID")) {
        click(scoring, "Command1");
        save(scoring, "scoring");
        click(scoring, "Command6");
        previewShot("sheet");
        click(scoring, "Command3");
        previewShot("list");
        click(scoring, "Command7");
        // The ranks and reliable changes are in once the clinic's norms are counted.
        settle();
        // Looked up twice on purpose: here a missing window is null and save() counts it, while
        // the lookup below only guards the close().
        save(visible("ScoreHistoryWindow"), "history");
        if (QWidget* history = visible("ScoreHistoryWindow"))
            history->close();
        scoring->close();
    } else {
        std::fprintf(stderr, "the scoring window did not open\n"), ++failures;
    }
    settle();

    auto* list = new FrmCode;
    list->show();
    save(list, "codelist");
    auto* statistics = new StatisticsWindow(SubjectSelection::all());
    statistics->show();
    // The figures as they stand once the answers are counted.
    statistics->statistics();
    save(statistics, "statistics");
    click(statistics, "CompareRun");
    save(statistics, "comparison");
    statistics->close();
    list->close();

    {
        Frmbackup backup(main);
        backup.show();
        save(&backup, "backup");
        // Hidden, not closed: hide() sends no close event, so no closing code of the window runs.
        // The window itself is destroyed at the end of the block.
        backup.hide();
    }
    {
        exitpro leaving(main);
        leaving.show();
        save(&leaving, "exit");
        leaving.hide();
    }
    {
        FrmUpdate check(main);
        check.show();
        save(&check, "updatecheck");
        check.hide();
    }
    {
        Progress updater;
        updater.show();
        save(&updater, "updater");
        updater.hide();
    }
    {
        Frmpicture logo;
        logo.show();
        // The window is shown without load() and nothing has been chosen, so the picture has an
        // empty preview.
        save(&logo, "logo");
        logo.hide();
    }
    {
        About about(main);
        about.show();
        // With the wait inside save() the window has been up for about two seconds when it is
        // pictured.
        settle(1500);
        save(&about, "about");
        about.hide();
    }
    Dialogs::setScripted(false);
    // Has to come before main() returns, as the temporary folder holding the data is removed then.
    DataFiles::closeAll();
    // The count itself is not returned: an exit status may keep only its low eight bits, and 256
    // failures would then read as 0.
    return failures == 0 ? 0 : 1;
}
