/*
 * Shows the update window and carries an update from the button press to the started installer.
 * startDownload makes the private folder and stays inside DownloadFile, whose signals move the
 * bar, show an error or run finish, which fetches and verifies the signed release and starts the
 * file. Window events are handled during these waits, so a button or the close box can act in the
 * middle of them. They leave their mark in the update button's caption and in m_ending, which the
 * code tests after waiting.
 */
#include "Progress.h"

#include "Dialogs.h"
#include "FileDownloader.h"
#include "InstallerCheck.h"
#include "PrivateFolder.h"
#include "ProgramFolder.h"
#include "QtHttpClient.h"
#include "Settings.h"
#include "Shell.h"
#include "Twips.h"
#include "UpdateKey.h"
#include "Version.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace Zavo {

namespace {

// One handler shared by all windows of this class; the static inside the function is made on first
// use.
std::function<void()>& quitHandler()
{
    static std::function<void()> handler = [] { QCoreApplication::quit(); };
    return handler;
}

// This caption is also state: updateClicked compares the button's text with it to choose between
// starting and cancelling.
const QString& idleCaption()
{
    static const QString text = QStringLiteral("دانلود");
    return text;
}

// While the button shows this text a download is wanted; fetchRelease and finish take any other
// text as a cancel.
const QString& cancelCaption()
{
    static const QString text = QStringLiteral("انصراف");
    return text;
}

QFont arabicFont(const QString& family, qreal points)
{
    QFont font(family);
    font.setPointSizeF(points);
    font.setBold(true);
    return font;
}

QLabel* makeLabel(QWidget* parent, const char* name, const QRect& place, const QColor& colour,
                  const QFont& font)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(place);
    label->setFont(font);
    label->setAttribute(Qt::WA_TranslucentBackground);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption, const QRect& place,
                        const QColor& face)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(place);
    button->setFont(arabicFont(QStringLiteral("Tahoma"), 12));
    button->setStyleSheet(
        QStringLiteral("QPushButton { background-color: %1; color: black; border: 1px solid #808080; "
                       "border-radius: 3px; } QPushButton:pressed { border: 2px inset #606060; }")
            .arg(face.name()));
    return button;
}

} // namespace

// An empty handler brings back the default, which quits the application.
void Progress::setQuitHandler(std::function<void()> handler)
{
    quitHandler() = handler ? std::move(handler) : [] { QCoreApplication::quit(); };
}

Progress::Progress(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("Progress"));
    setWindowTitle(QStringLiteral("Downloading File ... "));
    setGeometry(twipsRect(2475, 1620, 8400, 2900));
    // The children sit at fixed positions without a layout, so the window must not change size.
    setFixedSize(size());

    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("ProgressBar"));
    m_bar->setGeometry(twipsRect(45, 540, 7110, 750));
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    m_bar->setTextVisible(false);
    m_bar->setAccessibleName(QStringLiteral("Progress"));

    m_percent = makeLabel(this, "Label4", twipsRect(7245, 585, 900, 660), QColor(192, 0, 192),
                          arabicFont(QStringLiteral("MS Sans Serif"), 24));
    // A plain label: its text starts at its left edge, whatever the reading direction.
    m_percent->setAlignment(Qt::AlignAbsolute | Qt::AlignLeft | Qt::AlignTop);

    QLabel* name = makeLabel(this, "Label3", twipsRect(2610, 45, 2355, 420), QColor(212, 208, 200),
                             arabicFont(QStringLiteral("MS Sans Serif"), 13.5));
    name->setText(programTitle());
    name->setAlignment(Qt::AlignCenter);

    const QColor contactColour(192, 192, 0);
    QLabel* site = makeLabel(this, "Label2(1)", twipsRect(450, 1305, 3135, 360), contactColour,
                             arabicFont(QStringLiteral("MS Sans Serif"), 13.5));
    site->setText(Settings::value(Settings::ContactSite));
    // The label takes the size of its text, so only the position of the rectangle above remains in
    // force.
    site->adjustSize();
    QLabel* mail = makeLabel(this, "Label2(0)", twipsRect(3930, 1305, 3525, 360), contactColour,
                             arabicFont(QStringLiteral("MS Sans Serif"), 13.5));
    mail->setText(Settings::value(Settings::ContactMail));
    mail->adjustSize();

    m_exit = makeButton(this, "Command1", QStringLiteral("خروج"), twipsRect(2430, 2070, 1815, 375),
                        QColor(255, 192, 192));
    m_update =
        makeButton(this, "cmdUpdate", idleCaption(), twipsRect(4995, 2070, 1815, 375), QColor(209, 255, 198));

    // The address lies below the window's lower edge and is never shown.
    m_address = new QLineEdit(this);
    m_address->setObjectName(QStringLiteral("Text"));
    m_address->setGeometry(twipsRect(2205, 4185, 6615, 405));
    m_address->setText(InstallerCheck::serverAddress(Settings::value(Settings::UpdateServer),
                                                     QStringLiteral("/Soft/Zavo/setup-Zavo.exe")));
    m_address->setAccessibleName(QStringLiteral("Address File :"));
    m_address->hide();
    QLabel* addressCaption = new QLabel(QStringLiteral("Address File :"), this);
    addressCaption->setObjectName(QStringLiteral("Label1"));
    addressCaption->setGeometry(twipsRect(1170, 4335, 975, 255));
    addressCaption->setBuddy(m_address);
    addressCaption->hide();

    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("Timer1"));
    m_timer->setInterval(1000);
    // The number is copied from the bar once a second, so it can lag behind the bar, and it stays
    // blank until the first tick.
    connect(m_timer, &QTimer::timeout, this, [this] { m_percent->setText(QString::number(m_bar->value())); });
    m_timer->start();

    m_downloader = new FileDownloader(this);
    // Text that is not a number counts as 0, and a value over 100, as when more bytes arrive than
    // were announced, is held at 100.
    connect(m_downloader, &FileDownloader::DownloadProgress, this,
            [this](const QString& percent) { m_bar->setValue(std::clamp(percent.toInt(), 0, 100)); });
    connect(m_downloader, &FileDownloader::DownloadErrors, this, &Progress::showError);
    // Sender and receiver live on the same thread, so the slot is called directly: finish runs to
    // its end inside DownloadFile.
    connect(m_downloader, &FileDownloader::DowloadComplete, this, &Progress::finish);

    connect(m_update, &QPushButton::clicked, this, &Progress::updateClicked);
    connect(m_exit, &QPushButton::clicked, this, &Progress::endProgram);
}

Progress::~Progress()
{
    // The downloader is a child object and still exists here; children are deleted later, by the
    // base class destructor.
    m_downloader->Cancel();
}

QString Progress::installerAddress() const
{
    return m_address->text();
}

QString Progress::targetPath() const
{
    if (!m_folder)
        return {};
    // Only a plain name: an address cannot lead the file out of the download's folder.
    const QString name = InstallerCheck::plainFileName(InstallerCheck::GetFileName(installerAddress()));
    // When the name was refused the path ends in "/". finish then cuts out an empty name, which
    // holdsPrivateFile rejects, and the verdict stays NoFile.
    return QString(m_folder->path() + u'/' + name);
}

void Progress::updateClicked()
{
    if (m_update->text() == idleCaption()) {
        startDownload();
        return;
    }
    // Cancel() only asks for a stop, so the download may still be running when this handler
    // returns; startDownload refuses to begin until it has unwound.
    m_downloader->Cancel();
    if (m_signatureClient)
        m_signatureClient->cancel();
    m_bar->setValue(0);
    // Changing the caption is what tells a waiting fetchRelease or finish that the user has
    // cancelled.
    m_update->setText(idleCaption());
}

void Progress::startDownload()
{
    // A cancelled download that has not yet reached its next check is still unwinding; a start
    // now would run inside it.
    if (m_downloader->running() || m_folder)
        return;
    // Without the publisher's key nothing fetched could be trusted: nothing is fetched.
    m_key = UpdateKey::configured();
    // The key stays in m_key for the whole download, so finish verifies with the same key that
    // allowed the start.
    if (m_key.isEmpty()) {
        Dialogs::error(this, UpdateKey::notSetUpText(), QStringLiteral("Error"));
        return;
    }
    // A set m_folder also marks a download as in progress, which is why each early return below
    // must clear it.
    m_folder = std::make_unique<PrivateFolder>(dataFolder());
    if (!m_folder->isValid()) {
        m_folder.reset();
        Dialogs::error(
            this, QStringLiteral("پوشه‌ای برای دریافت فایل نصب ساخته نشد."),
            QStringLiteral("Error"));
        return;
    }
    // The caption has to change before the download begins, since finish discards the file when it
    // finds any other text.
    m_update->setText(cancelCaption());
    m_bar->setValue(0);
    // Returns only after the signal handlers have run, finish among them, so the folder lives as
    // long as they use it. The reset below deletes it from disk unless finish called keep().
    m_downloader->DownloadFile(installerAddress(), targetPath());
    // Whatever did not end in a started installer leaves nothing behind.
    m_folder.reset();
}

void Progress::showError(const QString& text)
{
    Dialogs::error(this, text, QStringLiteral("Error"));
    // The button is idle again while the download is still unwinding; the running() test in
    // startDownload covers that gap.
    backToIdle();
    m_downloader->Cancel();
}

void Progress::backToIdle()
{
    m_update->setText(idleCaption());
    m_bar->setValue(0);
}

bool Progress::fetchRelease(QByteArray* manifest, QByteArray* signature)
{
    // The window stays live while these come: the cancel button and Command1 end the fetch as
    // they end the download.
    QtHttpClient client;
    // Points at a local object so that the buttons can reach it, and must be cleared before this
    // method returns, or a later cancel would use a destroyed client.
    m_signatureClient = &client;
    // The caption and m_ending are tested between the two fetches so that a cancel during the
    // first prevents the second. The limit of 4096 bytes leaves ample room: a manifest for version
    // 2.1.0 takes 15 + 14 + 72 = 101 bytes.
    const bool fetched = InstallerCheck::fetchSmall(
                             client, InstallerCheck::manifestAddress(installerAddress()), 4096, manifest) &&
                         m_update->text() == cancelCaption() && !m_ending &&
                         InstallerCheck::fetchSmall(
                             client, InstallerCheck::signatureAddress(installerAddress()), 4096, signature);
    m_signatureClient = nullptr;
    return fetched;
}

void Progress::refuse(const QString& text)
{
    // The file goes before the box opens, so it is already deleted while the message is on screen.
    // The m_folder object itself stays until startDownload resets it, which blocks a new start
    // until then.
    m_folder->remove();
    Dialogs::error(this, text, QStringLiteral("Error"));
    backToIdle();
}

// Runs inside DownloadFile, called from startDownload, so m_folder is set throughout. The checks
// go from cheap to costly: ownership of the file, then the signed release, then the digest of the
// whole installer.
void Progress::finish()
{
    using InstallerCheck::Verdict;
    const QString file = targetPath();
    const QString name = file.mid(file.lastIndexOf(u'/') + 1);
    InstallerCheck::Release release;
    // Stays in force when the file is missing or not privately ours; nothing is fetched from the
    // server in that case.
    Verdict verdict = Verdict::NoFile;
    if (m_folder->holdsPrivateFile(name)) {
        QByteArray manifest;
        QByteArray signature;
        verdict = fetchRelease(&manifest, &signature)
                      ? InstallerCheck::verifyRelease(manifest, signature, m_key,
                                                      InstallerCheck::runningVersion(), &release)
                      : Verdict::NoSignature;
        if (verdict == Verdict::Genuine)
            verdict = InstallerCheck::checkInstaller(file, release);
    }
    // Tested before the verdict, because a cancel can itself make the fetch fail and would
    // otherwise bring up an error box for something the user asked for.
    if (m_ending || m_update->text() != cancelCaption()) {
        // Cancelled or ended meanwhile: nothing is started, nothing is said, and the unverified
        // file does not stay.
        m_folder->remove();
        return;
    }
    if (verdict != Verdict::Genuine) {
        refuse(InstallerCheck::verdictText(verdict, release));
        return;
    }

    Dialogs::information(this, QStringLiteral("دانلود فايل با موفقيت به پايان رسيد "),
                         QStringLiteral("Success"));
    backToIdle();
    // Only m_ending is tested here: backToIdle has just reset the caption, so it no longer tells
    // whether the user cancelled.
    if (m_ending) {
        m_folder->remove();
        return;
    }

    // The last check comes right before the start, with nothing in between that waits: the file
    // may have changed while the box was up. Only the owner may read and run it from now on.
    QFile::setPermissions(file, QFile::ReadOwner | QFile::ExeOwner);
    // The digest is computed again from the file on disk and compared with the release verified
    // earlier; the result from before the box is not reused.
    const bool unchanged =
        m_folder->holdsPrivateFile(name) && InstallerCheck::checkInstaller(file, release) == Verdict::Genuine;
    if (!unchanged) {
        refuse(InstallerCheck::verdictText(Verdict::Changed));
        return;
    }
    // A failed start goes through refuse, which deletes the installer; keep() is reached only when
    // the start has succeeded.
    if (!Shell::startFile(file, Shell::WindowState::MinimizedFocus)) {
        refuse(QStringLiteral("برنامه نصب اجرا نشد."));
        return;
    }
    // The installer reads its own file after the updater has gone.
    m_folder->keep();
    endProgram();
}

void Progress::endProgram()
{
    if (m_ending)
        return;
    // Set before close(), because closeEvent runs inside that call and would otherwise run the
    // quit handler a second time.
    m_ending = true;
    // A running download unwinds at its next check; the program ends when control comes back.
    m_downloader->Cancel();
    if (m_signatureClient)
        m_signatureClient->cancel();
    close();
    quitHandler()();
}

// The close box takes the same steps as endProgram but without close(), as the window is closing
// already. When endProgram caused the event, m_ending is set and the event is merely accepted.
void Progress::closeEvent(QCloseEvent* event)
{
    event->accept();
    if (!m_ending) {
        m_ending = true;
        m_downloader->Cancel();
        if (m_signatureClient)
            m_signatureClient->cancel();
        quitHandler()();
    }
}

void Progress::paintEvent(QPaintEvent*)
{
    // The window's background picture.
    QPainter painter(this);
    // Both ends have x = 0, so the colours change only from top to bottom.
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0.0, QColor(40, 52, 92));
    gradient.setColorAt(0.55, QColor(70, 96, 150));
    gradient.setColorAt(1.0, QColor(28, 36, 64));
    painter.fillRect(rect(), gradient);
}

} // namespace Zavo
