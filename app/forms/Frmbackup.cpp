#include "Frmbackup.h"

#include "BackupName.h"
#include "Bidi.h"
#include "Binder.h"
#include "Clock.h"
#include "DataFiles.h"
#include "DataStore.h"
#include "DatabaseMessage.h"
#include "Dialogs.h"
#include "FileCopy.h"
#include "ImportWindow.h"
#include "JetReader.h"
#include "ProgramEnd.h"
#include "ProgramFolder.h"
#include "Records.h"
#include "SealedBackup.h"
#include "Twips.h"
#include "Version.h"
#include "View.h"
#include "Widgets.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTextDocument>
#include <QTextOption>
#include <QTemporaryDir>
#include <QTimer>

#include <optional>

namespace Zavo {

namespace {

QString errorTitle()
{
    return QStringLiteral("خطا");
}

// Any other error of the restore: its description, then at once the request to close the other
// windows.
QString restoreError(const QString& description)
{
    return description + QStringLiteral("تمامي فرم ها را ببندبد به جز فرم اصلي و اين پنجره");
}

bool isSealedName(const QString& path)
{
    return path.endsWith(SealedBackup::extension(), Qt::CaseInsensitive);
}

QString sealedFilter()
{
    return QStringLiteral("Sealed Backup (*") + SealedBackup::extension() + u')';
}

// The sealed kind first once the clinic has a recovery key: a backup then leaves in the clear
// only when the plain kind is chosen.
QString saveFilter()
{
    return SealedBackup::configured().isValid()
               ? sealedFilter() + QStringLiteral(";;") + BackupName::chooserFilter()
               : BackupName::chooserFilter() + QStringLiteral(";;") + sealedFilter();
}

QString openFilter()
{
    return QStringLiteral("Backup (*") + BackupName::extension() + QStringLiteral(" *") +
           SealedBackup::extension() + QStringLiteral(");;") + BackupName::chooserFilter() +
           QStringLiteral(";;") + sealedFilter();
}

} // namespace

QString Frmbackup::helpText()
{
    static const QString lines[] = {
        QStringLiteral("اين قسمت از برنامه جهت پشتيبان گيري و "),
        QStringLiteral("برگرداندن "),
        QStringLiteral("برنامه به حالت قبلي باستفاده از فايل پشتيبان "),
        QStringLiteral("روش کار به اين صورت مي باشد که ابتدا بايد "),
        QStringLiteral("روي "),
        QStringLiteral("دکمه کنار بکاپ کليک کرده دريچه اي باز مي شود "),
        QStringLiteral("بعد محلي که بکاپ را مي خواهيم ذخيره نماييم "),
        QStringLiteral("مشخص مي کنيم و روي دکمه ذخيره کليک مي "),
        QStringLiteral("کنيم دريچه بسته ميشود بعد رويدکمه بکاپ "),
        QStringLiteral("کليک مي کنيم تا پيغام نسخه پشتيبان تهيه "),
        QStringLiteral("گرديد نمايان گردد "),
        QStringLiteral("سعي کنيد هر ازگاهي از برنامه خود بکاپ "),
        QStringLiteral("گيري "),
        QStringLiteral("کرده تا در صورتي که برنامه دچار مشکل کردد و "),
        QStringLiteral("يا "),
        QStringLiteral("نياز به تعويض ويندوز داشتيد پس از نصب "),
        QStringLiteral("مجدد "),
        QStringLiteral("برنامه بتوانيد اطلاعات خود را به حالت قبل "),
        QStringLiteral("برگردانيد "),
        QStringLiteral("توجه: در صورتيکه نياز به تعويض ويندوز "),
        QStringLiteral("داريد فايل پشتيبان از برنامه خود تهيه نموده و "),
        QStringLiteral("آنرا "),
        QStringLiteral("در محلي غير از درايوي که ويندوز را در آن "),
        QStringLiteral("نصب "),
        QStringLiteral("مي کنيد ذخيره نماييد و پس از نصب ويندوز "),
        QStringLiteral("آنرا "),
        QStringLiteral("بازيابي نماييد"),
        QStringLiteral("روش بازيابي کردن اطلاعات"),
        QStringLiteral("ابتدا روي دکمه کنار رستور کليک کرده دريچه "),
        QStringLiteral("اي "),
        QStringLiteral("باز مي شود آخرين فايل پشتيباني را که ذخيره "),
        QStringLiteral("نموده ايد انتخاب کرده روي اوپن کليک کرده "),
        QStringLiteral("سپس "),
        QStringLiteral("روي دکمه رستور کليک نماييد دريچه اي باز "),
        QStringLiteral("مي "),
        QStringLiteral("شود که آيا ميخواهيد اطلاعات را بازيابي کنيد "),
        QStringLiteral("روي بله کليک کنيد تا پيغام بازيابي "),
        QStringLiteral("اطلاعات "),
        QStringLiteral("انجام شد نمايان گردد"),
        QStringLiteral("موفق و پيروز باشيد"),
    };
    QString text;
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    return text;
}

Frmbackup::Frmbackup(QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("Frmbackup"));
    setWindowTitle(QStringLiteral("Back up ...  Reastor"));
    setFixedSize(twips(8130), twips(3000));
    move(twips(2340), twips(765));

    const QFont labelFont = documentedFont(QStringLiteral("Tahoma"), 12);
    m_date = makeLabel(this, QStringLiteral("Label1"), {}, 5520, 120, 2400, 420, labelFont);
    m_date->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_time = makeLabel(this, QStringLiteral("Label2"), {}, 240, 120, 1680, 420, labelFont);
    m_time->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    const QFont pathFont = documentedFont(QStringLiteral("Tahoma"), 10, false);
    m_backup = makeButton(this, QStringLiteral("Command2"), QStringLiteral("BACKUP"), 6240, 720, 1680, 450);
    m_backupPath = makeLineEdit(this, QStringLiteral("Text1"), 840, 720, 5280, 450, pathFont);
    m_chooseBackup = makeButton(this, QStringLiteral("Command1"), QStringLiteral("---"), 240, 720, 495, 450);

    m_date2 = makeLabel(this, QStringLiteral("Label3"), {}, 240, 1290, 7680, 420, labelFont);
    m_date2->setAlignment(Qt::AlignCenter);

    m_restore =
        makeButton(this, QStringLiteral("Command4"), QStringLiteral("REASTOR"), 6240, 1860, 1680, 450);
    m_restorePath = makeLineEdit(this, QStringLiteral("Text2"), 840, 1860, 5280, 450, pathFont);
    m_chooseRestore =
        makeButton(this, QStringLiteral("Command3"), QStringLiteral("---"), 240, 1860, 495, 450);

    m_help = makeButton(this, QStringLiteral("Command5"), QStringLiteral("راهنما"), 6240, 2430, 1680, 450);
    m_exit = makeButton(this, QStringLiteral("Command6"), QStringLiteral("خروج"), 240, 2430, 1680, 450);

    // Paths read left to right whatever the window's direction, Persian folder and file names
    // included.
    for (QLineEdit* box : {m_backupPath, m_restorePath})
        showPathLeftToRight(box);
    m_backupPath->setAccessibleName(QStringLiteral("مسير نسخه پشتيبان"));
    m_restorePath->setAccessibleName(QStringLiteral("مسير فايل بازيابي"));
    m_chooseBackup->setAccessibleName(QStringLiteral("انتخاب فايل نسخه پشتيبان"));
    m_chooseRestore->setAccessibleName(QStringLiteral("انتخاب فايل بازيابي"));

    m_helpFrame = makeFrame(this, QStringLiteral("Frame1"), 120, 60, 7890, 2880);
    m_helpFrame->setAutoFillBackground(true);
    m_helpText = new QPlainTextEdit(m_helpFrame);
    m_helpText->setObjectName(QStringLiteral("Text4"));
    m_helpText->setGeometry(twipsRect(120, 120, 7650, 2160));
    m_helpText->setFont(documentedFont(QStringLiteral("Arial"), 12, false));
    m_helpText->setLayoutDirection(Qt::RightToLeft);
    m_helpText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_helpText->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_helpText->setReadOnly(true);
    m_helpText->setAccessibleName(m_help->text());
    m_helpText->setPlainText(helpText().replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    // The box's direction alone leaves each line at the left; the help reads from the right edge.
    QTextOption helpLines = m_helpText->document()->defaultTextOption();
    helpLines.setTextDirection(Qt::RightToLeft);
    helpLines.setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
    m_helpText->document()->setDefaultTextOption(helpLines);
    m_helpExit =
        makeButton(m_helpFrame, QStringLiteral("Command7"), QStringLiteral("خروج"), 3240, 2370, 1335, 420);
    m_helpFrame->hide();

    m_theme = new ThemeSettings(this, QStringLiteral("Text3"));

    connect(m_chooseBackup, &QPushButton::clicked, this, &Frmbackup::chooseBackupFile);
    connect(m_chooseRestore, &QPushButton::clicked, this, &Frmbackup::chooseRestoreFile);
    connect(m_backup, &QPushButton::clicked, this, &Frmbackup::backup);
    connect(m_restore, &QPushButton::clicked, this, &Frmbackup::restore);
    connect(m_help, &QPushButton::clicked, this, [this] {
        m_helpFrame->show();
        m_helpFrame->raise();
    });
    connect(m_helpExit, &QPushButton::clicked, m_helpFrame, &QWidget::hide);
    connect(m_exit, &QPushButton::clicked, this, &QWidget::close);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, [this] {
        if (m_helpFrame->isVisible())
            m_helpFrame->hide();
    });

    m_theme->apply();

    const QDateTime now = Clock::now();
    m_time->setText(BackupName::timeText(now.time()));
    m_date->setText(BackupName::dateText(now.date()));
    m_date2->setText(m_date->text());
    m_clock = new QTimer(this);
    m_clock->setObjectName(QStringLiteral("Timer1"));
    m_clock->setInterval(1000);
    connect(m_clock, &QTimer::timeout, this, &Frmbackup::refreshTime);
    m_clock->start();
}

Frmbackup::~Frmbackup()
{
    releaseViews();
}

void Frmbackup::refreshTime()
{
    m_time->setText(BackupName::timeText(Clock::now().time()));
}

void Frmbackup::releaseViews()
{
    // A view keeps prepared statements on the database connection; it must be gone before the
    // connection closes.
    delete m_theme;
    m_theme = nullptr;
}

void Frmbackup::setBusy(bool busy)
{
    // One copy at a time: the window keeps handling events while a copy runs.
    m_busy = busy;
    for (QPushButton* button : {m_chooseBackup, m_backup, m_chooseRestore, m_restore, m_exit})
        button->setEnabled(!busy);
}

QString Frmbackup::backFolder()
{
    // Made on first use, so that the choosers open in it rather than wherever they fall back to.
    const QString folder = BackupName::folder();
    QDir().mkpath(folder);
    return folder;
}

void Frmbackup::chooseBackupFile()
{
    if (m_busy)
        return;
    // The chooser shows the name with its numbers isolated; the path it returns has no marks.
    QString name = BackupName::shownFileName(m_date->text(), m_time->text());
    if (SealedBackup::configured().isValid())
        name.replace(BackupName::extension(), SealedBackup::extension());
    const QString chosen = Dialogs::saveFileName(this, m_backup->text(), QStringLiteral("backup"),
                                                 backFolder(), name, saveFilter());
    if (!chosen.isEmpty())
        m_backupPath->setText(chosen);
}

void Frmbackup::chooseRestoreFile()
{
    if (m_busy)
        return;
    const QString chosen =
        Dialogs::openFileName(this, m_restore->text(), QStringLiteral("backup"), backFolder(), openFilter());
    if (!chosen.isEmpty())
        m_restorePath->setText(chosen);
}

void Frmbackup::backup()
{
    if (m_busy)
        return;
    const QString destination = withoutIsolates(m_backupPath->text());
    if (destination.trimmed().isEmpty()) {
        Dialogs::warning(this, QStringLiteral("لطفا مسير تهيه نسخه پشتيبان را وارد کنيد"), errorTitle());
        return;
    }
    if (QFileInfo::exists(destination)) {
        if (!Dialogs::ask(
                this,
                QStringLiteral(
                    "فايل پشتيباني با اين نام قبلا ايجاد شده آيا ميخواهيد اين فايل را جايگزين کنيد؟"),
                programTitle(), QMessageBox::NoIcon)) {
            Dialogs::information(this, QStringLiteral("عدم موفقيت در تهيه نسخه پشتيبان"), programTitle());
            return;
        }
    }
    setBusy(true);
    // Backups that were killed before they were done left their temporary copies beside this one.
    const QFileInfo target(destination);
    FileCopy::removeLeftovers(target.absolutePath(),
                              {QStringLiteral("*") + BackupName::extension(),
                               QStringLiteral("*") + SealedBackup::extension(), target.fileName()});
    StoreFailure failure;
    const bool sealed = isSealedName(destination);
    const bool written =
        sealed ? SealedBackup::make(DataStore::current(), destination, SealedBackup::configured(), &failure)
               : DataStore::current().backup(destination, copier(), &failure);
    setBusy(false);
    if (!written) {
        // An empty message: the copy has told the user itself.
        if (!failure.message.isEmpty())
            Dialogs::error(this, FileCopy::failureText(failure.message), programTitle());
        return;
    }
    // The backup is made whatever becomes of its entry; the user hears when the trail missed it.
    if (const RecordOutcome missed = Records::recordBackup(destination))
        Dialogs::error(this,
                       QStringLiteral("نسخه پشتیبان تهیه شد اما در دفتر ثبت تغییرات نوشته نشد:\n") +
                           missed->message,
                       programTitle());
    Dialogs::plain(this, QStringLiteral("نسخه پشتيبان تهيه گرديد"), programTitle());
    close();
}

DataStore::Copier Frmbackup::copier()
{
    return [this](const QString& from, const QString& to,
                  const std::function<bool(const QString&, QString*)>& check) {
        return FileCopy::copy(from, to, this, check);
    };
}

bool Frmbackup::restoreSourceAccepted(const QString& source)
{
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly)) {
        Dialogs::error(this, FileCopy::failureText(file.errorString()), programTitle());
        return false;
    }
    file.close();
    // A save into the backup file itself was cut short: the journal beside it holds what has to be
    // undone, and the file alone is not the backup that was made.
    const QFileInfo journal(source + QStringLiteral("-journal"));
    if (journal.isFile() && journal.size() > 0) {
        Dialogs::error(
            this,
            FileCopy::failureText(
                QStringLiteral(
                    "کنار نسخه پشتیبان انتخاب‌شده پرونده «%1» هست: برنامه‌ای این نسخه "
                    "پشتیبان را باز کرده و ذخیره‌ای در آن نیمه‌کاره مانده است، پس "
                    "بازیابی از آن انجام نشد. نسخه پشتیبان دیگری را انتخاب کنید؛ "
                    "اطلاعات برنامه دست نخورده ماند.")
                    .arg(QChar(0x2066) + journal.fileName() + QChar(0x2069))),
            programTitle());
        return false;
    }
    // The database or a backup of the old program on Windows (Access files) is not restored over
    // this program's data: its records can be brought in by the import instead.
    if (JetReader::kindOf(source) != JetReader::Kind::NotJet) {
        if (Dialogs::ask(
                this,
                QStringLiteral(
                    "فایل انتخاب‌شده پایگاه داده‌ی Access برنامه‌ی قبلی است، نه نسخه "
                    "پشتیبان این برنامه، و بازیابی نمی‌شود. آیا می‌خواهید اطلاعات آن را "
                    "به اطلاعات کنونی وارد کنید؟"),
                programTitle())) {
            ImportWindow window(this, QDir::toNativeSeparators(source));
            window.exec();
        }
        return false;
    }
    QString why;
    if (!DataStore::isBackup(source, &why)) {
        Dialogs::error(this, FileCopy::failureText(why), programTitle());
        return false;
    }
    return true;
}

bool Frmbackup::replaceDatabase(const QString& source)
{
    // Nothing of this window may hold the data while it is replaced.
    releaseViews();
    StoreFailure failure;
    if (DataStore::current().restore(source, copier(), &failure))
        return true;
    // A restore this account may not make (the server's workstations' role) has nothing to do with
    // the other windows: its own sentence says all.
    if (!failure.message.isEmpty())
        Dialogs::warning(this,
                         failure.reason == DatabaseMessage::Reason::NotAllowed
                             ? failure.message
                             : restoreError(failure.message + u'\n'),
                         errorTitle());
    return false;
}

void Frmbackup::restore()
{
    if (m_busy)
        return;
    const QString source = withoutIsolates(m_restorePath->text());
    if (source.trimmed().isEmpty()) {
        Dialogs::warning(this, QStringLiteral("لطفا مسير فايل مربوطه را وارد کنيد"), errorTitle());
        return;
    }
    // The question says what the restore replaces and with what; No is the default.
    bool nowKnown = false;
    const Records::DataState now = Records::dataState(&nowKnown);
    const qint64 inBackup = DataStore::subjectsInBackup(source);
    const QString counts = QStringLiteral("اکنون در اطلاعات: %1 آزمودنی؛ در نسخه پشتیبان: %2 آزمودنی")
                               .arg(nowKnown ? QString::number(now.subjects) : QStringLiteral("نامعلوم"),
                                    inBackup >= 0 ? QString::number(inBackup) : QStringLiteral("نامعلوم"));
    if (!Dialogs::ask(this, QStringLiteral("آيا ميخواهيد اطلاعات را بازيابي کنيد؟") + u'\n' + counts,
                      programTitle(), QMessageBox::NoIcon, QMessageBox::No)) {
        Dialogs::plain(this, QStringLiteral("عدم موفقيت در بازيابي اطلاعات "), programTitle());
        return;
    }
    // A sealed backup is opened with the recovery passphrase into a private folder first; only a
    // whole, unchanged one goes on to the checks and the restore below.
    std::optional<QTemporaryDir> scratch;
    QString restored = source;
    if (SealedBackup::looksSealed(source)) {
        const QString passphrase = Dialogs::password(
            this,
            QStringLiteral(
                "این نسخه پشتیبان رمزدار است. رمز بازیابی نسخه‌های پشتیبان را وارد کنید:"));
        if (passphrase.isEmpty()) {
            Dialogs::plain(this, QStringLiteral("عدم موفقيت در بازيابي اطلاعات "), programTitle());
            return;
        }
        scratch.emplace(QDir(dataFolder()).filePath(SealedBackup::scratchPattern()));
        restored = scratch->filePath(QStringLiteral("opened") + BackupName::extension());
        setBusy(true);
        QString why;
        const SealedBackup::Refusal refusal = scratch->isValid()
                                                  ? SealedBackup::unseal(source, passphrase, restored, &why)
                                                  : SealedBackup::Refusal::Unreadable;
        setBusy(false);
        if (refusal != SealedBackup::Refusal::None) {
            Dialogs::error(this,
                           SealedBackup::refusalText(refusal) +
                               (why.isEmpty() ? QString() : u'\n' + QChar(0x2066) + why + QChar(0x2069)),
                           programTitle());
            return;
        }
    }
    setBusy(true);
    if (!restoreSourceAccepted(restored)) {
        setBusy(false);
        return;
    }
    // What the data held before, for the restore's entry (nothing known when it cannot be read).
    const Records::DataState before = Records::dataState();
    const bool replaced = replaceDatabase(restored);
    setBusy(false);
    if (!replaced) {
        // Nothing changed: the data is opened again and the window stays for another try. Data
        // that cannot be opened again is said at once: nothing can be saved until a new start.
        StoreFailure failure;
        if (!DataStore::current().reopenAfterFailedRestore(&failure))
            Dialogs::error(this, failure.message, programTitle());
        return;
    }
    if (const RecordOutcome missed = Records::recordRestore(source, before))
        Dialogs::error(this,
                       QStringLiteral("اطلاعات بازیابی شد اما بازیابی در دفتر ثبت تغییرات نوشته نشد:\n") +
                           missed->message,
                       programTitle());
    Dialogs::plain(this, QStringLiteral("بازيابي اطلاعات انجام شد"), programTitle());
    close();
}

void Frmbackup::closeEvent(QCloseEvent* event)
{
    if (m_busy) {
        event->ignore();
        return;
    }
    m_clock->stop();
    releaseViews();
    event->accept();
    endProgram();
}

} // namespace Zavo
