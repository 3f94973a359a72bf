#include "Startup.h"

#include "BackupName.h"
#include "Clock.h"
#include "DailyBackup.h"
#include "DataFiles.h"
#include "DataStore.h"
#include "FileCopy.h"
#include "Dialogs.h"
#include "PersianDate.h"
#include "SealedBackup.h"
#include "SearchKey.h"
#include "SessionEnd.h"
#include "Fonts.h"
#include "Navigation.h"
#include "PrivateFiles.h"
#include "ProgramFolder.h"
#include "Records.h"
#include "SingleInstance.h"
#include "Version.h"

#include <QApplication>
#include <QFileInfo>
#include <QProcess>
#include <QProgressDialog>
#include <QTimer>
#include <QWidget>

namespace Zavo {

OneTimeFillProgress::OneTimeFillProgress(bool inUse)
    : m_inUse(inUse)
{
    SearchKey::setProgress([this](qint64 done, qint64 total) { advance(done, total); });
}

OneTimeFillProgress::~OneTimeFillProgress()
{
    SearchKey::setProgress({});
}

void OneTimeFillProgress::advance(qint64 done, qint64 total)
{
    if (!m_box) {
        // Shown only when the fill will take more than half a second, as estimated from how far
        // it has come; a quick fill shows nothing.
        m_box = std::make_unique<QProgressDialog>();
        m_box->setObjectName(QStringLiteral("SearchKeyProgress"));
        m_box->setAccessibleName(QStringLiteral("آماده شدن جستجو"));
        m_box->setWindowTitle(programTitle());
        m_box->setLabelText(QStringLiteral(
            "پرونده آزمودنی‌ها یک بار برای جستجو آماده می‌شود؛ چند لحظه صبر کنید."));
        m_box->setCancelButton(nullptr);
        m_box->setMinimumDuration(500);
        m_box->setAutoClose(false);
        m_box->setAutoReset(false);
        m_box->setRange(0, 1000);
        m_box->setValue(0);
    }
    m_total = total;
    m_box->setValue(total > 0 ? int(done * 1000 / total) : 1000);
    if (!m_inUse)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    m_wasShown = m_wasShown || m_box->isVisible();
}

void OneTimeFillProgress::finish()
{
    m_box.reset();
    // A later fill (the data opened again after a restore) is not this one's to show.
    SearchKey::setProgress({});
}

void fillSearchKeysInUse(int rowKeysAtOnce)
{
    if (!SearchKey::fillPending())
        return;
    // A slice at a time between the user's events: the program is in use meanwhile, and its
    // searches compare the exact text of the rows not reached yet. What is left when the program
    // ends (or a slice cannot be written now) is written at the next start.
    auto* progress = new OneTimeFillProgress(true);
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setObjectName(QStringLiteral("SearchKeyFill"));
    QObject::connect(timer, &QTimer::timeout, timer, [timer, progress, rowKeysAtOnce] {
        const bool written = Records::fillSearchKeySlice(rowKeysAtOnce);
        if (written && SearchKey::fillPending()) {
            progress->advance(SearchKey::pendingFilled(), SearchKey::pendingTotal());
            return;
        }
        timer->stop();
        timer->deleteLater();
        delete progress;
    });
    timer->start(0);
}

void bringProgramToFront()
{
    // The window the user works in: a modal one when it is open, else every visible window.
    QWidget* modal = QApplication::activeModalWidget();
    const QList<QWidget*> windows = modal ? QList<QWidget*>{modal} : QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (!window->isVisible())
            continue;
        if (window->isMinimized())
            window->showNormal();
        window->raise();
        window->activateWindow();
    }
}

void makeDailyBackup(const QDate& today)
{
    // Made in the trail like any other backup; a failure to note it is kept for the next start.
    QString made;
    if (DailyBackup::runIfDue(today, &made) && !made.isEmpty()) {
        if (const RecordOutcome missed = Records::recordBackup(made))
            qWarning("the daily backup is made but not in the audit trail: %s", qPrintable(missed->message));
    }
}

void removeWhatKilledBackupsLeft()
{
    FileCopy::removeLeftovers(BackupName::folder(), {QStringLiteral("*") + BackupName::extension(),
                                                     QStringLiteral("*") + SealedBackup::extension()});
    for (const QString& folder : DailyBackup::folders())
        FileCopy::removeLeftovers(folder, {DailyBackup::pattern()});
    // Data in the clear that a killed backup or restore left in its private folder goes too.
    SealedBackup::removeScratchLeftovers();
}

int runClinicProgram(QApplication& app)
{
    prepareApplication(app);
    Dialogs::setDayText([](const QDate& day) { return PersianDate::text(day); });
    // From here a shut-down's signal ends the program at its event loop, its data closed.
    SessionEnd::watch(app);
    auto instance = std::make_unique<SingleInstance>(dataFolder());
    switch (instance->claim()) {
    case SingleInstance::Claim::First:
        break;
    case SingleInstance::Claim::Signalled:
        return 0;
    case SingleInstance::Claim::Unreachable:
        Dialogs::information(
            nullptr,
            QStringLiteral(
                "این برنامه هم‌اکنون با همین پوشه اطلاعات باز است؛ پنجره باز آن را به کار ببرید."),
            programTitle());
        return 1;
    }
    QObject::connect(instance.get(), &SingleInstance::activationRequested, &app, &bringProgramToFront);
    // A data folder of an earlier version, made with the session's mask, becomes private.
    const QStringList openToOthers = tightenDataFolder(dataFolder());
    if (!openToOthers.isEmpty())
        Dialogs::warning(nullptr, openToOthersWarning(openToOthers), programTitle());
    // The folder is ours now: what killed backups and restores left in it goes.
    for (const DataFile file : {DataFile::Main, DataFile::Flags, DataFile::Logo}) {
        const QFileInfo data(DataFiles::path(file));
        FileCopy::removeLeftovers(data.absolutePath(), {data.fileName()});
    }
    removeWhatKilledBackupsLeft();

    QString message;
    QStringList notices;
    OneTimeFillProgress progress;
    // A file of many subjects from before the search keys is used at once; its keys follow.
    SearchKey::setFillLater(50000);
    // A file changed since it was last closed is read through while the window is in use; a damage
    // found then is said, nothing is written, and the program ends as it would have at the start.
    DataFiles::setCheckAfterStart([](const QString& damage) {
        Dialogs::error(nullptr, damage, programTitle());
        QCoreApplication::exit(1);
    });
    bool opened = DataFiles::openAll(&message, &notices);
    // A server that is down may be back in a moment: the program stays open for another try.
    while (!opened && DataStore::current().lastOpenUnreachable() &&
           Dialogs::retryOrClose(nullptr, message, programTitle())) {
        notices.clear();
        opened = DataFiles::openAll(&message, &notices);
    }
    progress.finish();
    if (!opened) {
        if (!DataStore::current().lastOpenUnreachable())
            Dialogs::error(nullptr, message, programTitle());
        DataFiles::closeAll();
        return 1;
    }
    // A damaged flag or logo file is said once; the clinic's work goes on without it.
    for (const QString& notice : std::as_const(notices))
        Dialogs::warning(nullptr, notice, programTitle());
    // A daily backup that failed or was skipped since the last start is said now.
    const QString dailyProblem = DailyBackup::takeProblem();
    if (!dailyProblem.isEmpty())
        Dialogs::warning(nullptr, dailyProblem, programTitle());
    int code = 0;
    showMainWindow();
    // What the desktop's end left unsaved last time is said over the main window.
    QTimer::singleShot(0, &app, &SessionEnd::tellUnsavedWorkOfLastSession);
    fillSearchKeysInUse(5000);
    // A restore made on another workstation while this one had lost the server: what the windows
    // show is gone. The user is told, and the program starts again on the restored data before
    // anything can be saved over it (the data layer refuses every save meanwhile).
    bool restart = false;
    QTimer restoredWatch;
    restoredWatch.setObjectName(QStringLiteral("RestoredWatch"));
    QObject::connect(&restoredWatch, &QTimer::timeout, &app, [&app, &restoredWatch, &restart] {
        const QString restored = DataStore::current().restoredElsewhere();
        if (restored.isEmpty() || QApplication::activeModalWidget())
            return;
        restoredWatch.stop();
        Dialogs::information(nullptr, restored, programTitle());
        restart = true;
        app.quit();
    });
    restoredWatch.start(1000);
    // At the time set, while the program runs; else (and when that time was missed) at the exit.
    QTimer dailyTimer;
    if (DailyBackup::dailyAtMinutes() >= 0) {
        QObject::connect(&dailyTimer, &QTimer::timeout, &app, [] {
            const QDateTime now = Clock::now();
            if (now.time().hour() * 60 + now.time().minute() >= DailyBackup::dailyAtMinutes())
                makeDailyBackup(now.date());
        });
        dailyTimer.start(30 * 1000);
    }
    if (!SessionEnd::ending())
        code = app.exec();
    dailyTimer.stop();
    makeDailyBackup(Clock::now().date());
    DataFiles::closeAll();
    if (restart) {
        // The folder is let go of first, so that the new start does not take this copy for a running one.
        instance.reset();
        QProcess::startDetached(QCoreApplication::applicationFilePath(),
                                QCoreApplication::arguments().mid(1));
    }
    return code;
}

} // namespace Zavo
