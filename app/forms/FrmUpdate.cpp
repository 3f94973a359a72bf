/*
 * Asks the update server for a small text file, reads the number it begins with and compares that
 * with the running version. check() drives the work: it waits in fetchVersionText(), turns the
 * text into a number through serverVersion() and then either hands over to the updater and ends
 * the program, or shows a message and goes back to idle. The m_checking flag spans that whole
 * path; while it is set, a second check() and reject() do nothing. Each way a fetch can fail ends
 * as an empty text, so check() has no separate network error to handle.
 */
#include "FrmUpdate.h"

#include "Binder.h"
#include "Dialogs.h"
#include "LeadingNumber.h"
#include "ProgramEnd.h"
#include "Records.h"
#include "Settings.h"
#include "Shell.h"
#include "Twips.h"
#include "UpdateKey.h"
#include "Version.h"
#include "View.h"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPushButton>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>

namespace Zavo {

namespace {

// Only the beginning of the version file is read.
constexpr qint64 VersionTextLimit = 4096;

// The size goes through setPointSizeF because QFont's constructor takes whole points, and the
// buttons use 14.25.
QFont namedFont(const QString& family, qreal points, bool bold)
{
    QFont font(family);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

} // namespace

FrmUpdate::FrmUpdate(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("FrmUpdate"));
    setModal(true);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);

    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("SkinLabel1"));
    m_title->setGeometry(twipsRect(120, 120, 4800, 540));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setFont(namedFont(QStringLiteral("Tahoma"), 14, true));

    m_instruction = new QLabel(
        QStringLiteral(
            "جهت به روز رساني نرم افزار ابتدا اتصال به اينترنت را چک کنيد سپس روي دکمه آپديت کليک کنيد"),
        this);
    m_instruction->setObjectName(QStringLiteral("SkinLabel2"));
    m_instruction->setGeometry(twipsRect(240, 720, 4560, 1080));
    m_instruction->setAlignment(Qt::AlignCenter);
    m_instruction->setWordWrap(true);
    m_instruction->setFont(namedFont(QStringLiteral("B Nazanin"), 12, true));

    const QFont buttonFont = namedFont(QStringLiteral("B Nazanin"), 14.25, true);
    m_check = new QPushButton(QStringLiteral("بررسي آپديت جديد"), this);
    m_check->setObjectName(QStringLiteral("Command1"));
    // Wide enough for its caption in the bold font; the exit button needs less.
    m_check->setGeometry(twipsRect(1800, 2040, 3000, 600));
    m_check->setFont(buttonFont);
    // Without this, a push button in a QDialog is auto-default and Enter could press it.
    m_check->setAutoDefault(false);
    m_exit = new QPushButton(QStringLiteral("خروج"), this);
    m_exit->setObjectName(QStringLiteral("Command2"));
    m_exit->setGeometry(twipsRect(240, 2040, 1440, 600));
    m_exit->setFont(buttonFont);
    m_exit->setAutoDefault(false);

    m_theme = new ThemeSettings(this, QStringLiteral("Text2"));

    connect(m_check, &QPushButton::clicked, this, &FrmUpdate::check);
    // The exit button is the cancel button: Escape does the same (QDialog::reject).
    connect(m_exit, &QPushButton::clicked, this, &FrmUpdate::reject);

    // Window load.
    setWindowTitle(versionCaption());
    m_title->setText(versionCaption());
    setGeometry(twipsRect(4085, 2745, 5040, 3090));
    // Freezes the size that setGeometry has just given, so it has to follow that call.
    setFixedSize(size());
    m_theme->apply();
}

FrmUpdate::~FrmUpdate() = default;

QString FrmUpdate::versionCaption()
{
    return QString(programTitle() + u' ' + QString::number(versionMajor()) + u'.' +
                   QString::number(versionMinor()));
}

double FrmUpdate::runningVersion()
{
    // Builds the same kind of text the server sends, such as "2.0", and parses it by the same
    // rule, so both sides of the comparison are made alike.
    return serverVersion(QString(QString::number(versionMajor()) + u'.' + QString::number(versionMinor())));
}

double FrmUpdate::serverVersion(const QString& text)
{
    return leadingNumber(text);
}

QString FrmUpdate::versionFileAddress()
{
    QString host = Settings::value(Settings::UpdateServer).trimmed();
    // A setting of "server//" becomes "server", as the path below brings its own slash. A blank
    // setting leaves the address without a host, which fetchVersionText() turns down before any
    // request.
    while (host.endsWith(u'/'))
        host.chop(1);
    return QString(QStringLiteral("http://") + host + QStringLiteral("/Soft/Zavo/LastVersion.txt"));
}

QString FrmUpdate::fetchVersionText()
{
    const QUrl url(versionFileAddress(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return {};
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setTransferTimeout(m_fetchTimeoutMs);
    // Redirects may go from http to https but not back from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    QNetworkReply* reply = manager.get(request);

    QByteArray text;
    bool enough = false;
    QEventLoop loop;
    connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        // Asks for no more than what is left of the limit: with 4000 bytes held, at most 96 more
        // are taken.
        text += reply->read(VersionTextLimit - text.size());
        if (text.size() >= VersionTextLimit) {
            enough = true;
            loop.quit();
        }
    });
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The transfer timeout above watches for a stalled transfer; this timer caps the whole wait,
    // even when data keeps trickling in.
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(m_fetchTimeoutMs);
    // The window repaints but takes no input while it waits.
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);

    // Status and error are read before abort(), which would give a reply still running an error of
    // its own.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool answered = enough || (reply->isFinished() && reply->error() == QNetworkReply::NoError);
    // Picks up bytes that no readyRead handler took, for example when the reply had finished
    // before the loop was entered.
    if (answered && !enough)
        text += reply->read(VersionTextLimit - text.size());
    reply->abort();
    // The reply goes before its manager, which is a local of this function.
    delete reply;
    // A failed fetch, or an error page of the server, counts as an empty text.
    if (!answered || status != 200)
        return {};
    // A byte-order mark stays in the text, where it is no number.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(text);
}

void FrmUpdate::check()
{
    // The wait in fetchVersionText() still delivers timers and other events, so a call can arrive
    // while a check is under way.
    if (m_checking)
        return;
    // Without the publisher's key the updater would refuse whatever it fetched: nothing is
    // asked of the server and nothing is started.
    if (UpdateKey::configured().isEmpty()) {
        Dialogs::warning(this, UpdateKey::notSetUpText(), programTitle());
        return;
    }
    m_checking = true;
    m_check->setEnabled(false);
    setWindowTitle(QStringLiteral("Please wait..."));
    // Override cursors stack, so each way out below has to restore this one exactly once.
    QApplication::setOverrideCursor(Qt::WaitCursor);

    const double server = serverVersion(fetchVersionText());
    // Strictly greater: 2.1 against 2.0 starts the updater. An equal version, and the 0 of an
    // empty text, fall through to the last message, whose wording covers both cases.
    if (server > runningVersion()) {
        // The updater lies beside this program (zavoupdate.exe on Windows).
        if (Shell::startProgram(QStringLiteral("zavoupdate"), Shell::WindowState::MinimizedFocus)) {
            // The update goes on in the updater whatever becomes of its entry.
            if (const RecordOutcome missed = Records::recordUpdate(fullVersion(), server))
                Dialogs::error(
                    this,
                    QStringLiteral(
                        "به‌روزرسانی آغاز شد اما در دفتر ثبت تغییرات نوشته نشد:\n") +
                        missed->message,
                    programTitle());
            m_checking = false;
            accept();
            QApplication::restoreOverrideCursor();
            endProgram();
            return;
        }
        QApplication::restoreOverrideCursor();
        Dialogs::error(this,
                       QStringLiteral("برنامه بروزرسانی (zavoupdate) در پوشه برنامه پیدا نشد یا اجرا نشد."),
                       QStringLiteral("Error"));
        // Runs after the message is dismissed, so the check still counts as running while the
        // message is open.
        backToIdle();
        return;
    }
    QApplication::restoreOverrideCursor();
    Dialogs::information(
        this,
        QStringLiteral("شما آخرين ورژن نرم افزار را داريد و يا اينکه ارتباط شما با اينترنت برقرار نمي باشد "),
        programTitle());
    backToIdle();
}

// Undoes the title, button and flag that check() set; the cursor is restored by check() itself,
// before its message appears.
void FrmUpdate::backToIdle()
{
    setWindowTitle(versionCaption());
    m_check->setEnabled(true);
    m_checking = false;
}

// Escape, the exit button and the close box all arrive here; when the call is ignored the dialog
// stays visible.
void FrmUpdate::reject()
{
    // The window closes only between checks.
    if (!m_checking)
        QDialog::reject();
}

} // namespace Zavo
