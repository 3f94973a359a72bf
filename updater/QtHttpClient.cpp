#include "QtHttpClient.h"

#include <QAuthenticator>
#include <QCoreApplication>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <cstring>

namespace Zavo {

namespace {
// How much of the body Qt may hold ahead of our reads.
constexpr qint64 ReadAheadBytes = 256 * 1024;
// How much of it we take at once.
constexpr qint64 ReadPieceBytes = 64 * 1024;
} // namespace

QtHttpClient::QtHttpClient(QObject* parent)
    : QObject(parent)
{
    m_stallTimer.setSingleShot(true);
    connect(&m_stallTimer, &QTimer::timeout, this, &QtHttpClient::stall);
    connect(&m_manager, &QNetworkAccessManager::authenticationRequired, this,
            [this](QNetworkReply* reply, QAuthenticator* authenticator) {
                // Credentials are offered once a request: a refusal then comes back as 401.
                if (reply != m_reply || m_authenticationSent ||
                    (m_userName.isEmpty() && m_password.isEmpty()))
                    return;
                m_authenticationSent = true;
                authenticator->setUser(m_userName);
                authenticator->setPassword(m_password);
            });
}

QtHttpClient::~QtHttpClient()
{
    dropReply();
}

bool QtHttpClient::execute(const QString& operation, const QByteArray& requestHeaders)
{
    dropReply();
    m_buffer.clear();
    m_buffered = 0;
    m_headerBlock.clear();
    m_headers.clear();
    m_error = {};
    m_headersIn = m_finished = m_cancelled = m_authenticationSent = false;

    const QUrl url(m_url, QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"http" && scheme != u"https")) {
        m_error = {int(QNetworkReply::ProtocolUnknownError), QStringLiteral("Invalid address")};
        return false;
    }
    if (operation != u"GET") {
        m_error = {int(QNetworkReply::ProtocolInvalidOperationError),
                   QStringLiteral("Unsupported operation")};
        return false;
    }

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(MaxRedirects);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // The bytes as the server stores them: Content-Length must count what we write to disk.
    request.setRawHeader("Accept-Encoding", "identity");
    for (const QByteArray& line : requestHeaders.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        const int colon = trimmed.indexOf(':');
        if (colon > 0)
            request.setRawHeader(trimmed.left(colon).trimmed(), trimmed.mid(colon + 1).trimmed());
    }

    m_reply = m_manager.get(request);
    m_reply->setReadBufferSize(ReadAheadBytes);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &QtHttpClient::takeHeaders);
    connect(m_reply, &QNetworkReply::readyRead, this, [this] { m_stallTimer.start(m_timeoutMs); });
    connect(m_reply, &QNetworkReply::downloadProgress, this, [this] { m_stallTimer.start(m_timeoutMs); });
    connect(m_reply, &QNetworkReply::finished, this, &QtHttpClient::finish);
    m_stallTimer.start(m_timeoutMs);
    return true;
}

void QtHttpClient::takeHeaders()
{
    if (!m_reply)
        return;
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return;
    // A redirect that Qt follows is not the answer yet.
    const int code = status.toInt();
    const bool redirect = code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
    if (redirect && !m_finished && m_reply->hasRawHeader("Location"))
        return;
    m_stallTimer.start(m_timeoutMs);
    const QString reason = m_reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    QString block = QStringLiteral("HTTP/1.1 ") + QString::number(code);
    if (!reason.isEmpty())
        block += u' ' + reason;
    block += QStringLiteral("\r\n");
    m_headers = m_reply->rawHeaderPairs();
    for (const auto& [name, value] : std::as_const(m_headers))
        block += QString::fromLatin1(name) + QStringLiteral(": ") + QString::fromLatin1(value) +
                 QStringLiteral("\r\n");
    block += QStringLiteral("\r\n");
    m_headerBlock = block;
    m_headersIn = true;
}

void QtHttpClient::finish()
{
    if (!m_reply)
        return;
    m_stallTimer.stop();
    m_finished = true;
    const QNetworkReply::NetworkError failure = m_reply->error();
    if (failure == QNetworkReply::TooManyRedirectsError || failure == QNetworkReply::InsecureRedirectError) {
        m_headersIn = false;
        m_headerBlock.clear();
        m_headers.clear();
        m_error = {int(failure), m_reply->errorString()};
        return;
    }
    // m_finished is already set, so a redirect answer that was passed over before is taken now. If
    // there are still no headers, no HTTP answer came and the network error is kept; a 404 has
    // headers and sets no error here.
    if (!m_headersIn)
        takeHeaders();
    if (!m_headersIn && !m_error.isSet())
        m_error = {int(m_reply->error()), m_reply->errorString()};
}

// Records the error before dropping the reply, since getChunk, finding no reply, reports failure
// just when m_error is set.
void QtHttpClient::stall()
{
    if (!m_reply || m_finished)
        return;
    m_error = {int(QNetworkReply::TimeoutError), QStringLiteral("The server did not answer in time")};
    m_finished = true;
    dropReply();
}

bool QtHttpClient::stillExecuting() const
{
    return m_reply && !m_finished && !m_headersIn && !m_cancelled;
}

QString QtHttpClient::header(const QString& name) const
{
    const QByteArray wanted = name.toLatin1();
    for (const auto& [key, value] : m_headers) {
        if (key.compare(wanted, Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(value);
    }
    return {};
}

// Returns true with data, or true with an empty block at the end of the body or after a cancel;
// false means m_error is set. A block may be shorter than maxBytes.
bool QtHttpClient::getChunk(int maxBytes, QByteArray* block)
{
    // resize keeps the block's storage: no allocation per block.
    block->resize(0);
    while (!m_cancelled) {
        if (!m_reply)
            return !m_error.isSet();
        if (m_buffered < m_buffer.size() || refill()) {
            // With 65536 buffered bytes and maxBytes 1000, 65 calls give 1000 each and the next
            // gives the last 536.
            const qsizetype size = std::min<qsizetype>(qMax(0, maxBytes), m_buffer.size() - m_buffered);
            block->resize(size);
            std::memcpy(block->data(), m_buffer.constData() + m_buffered, size_t(size));
            m_buffered += size;
            return true;
        }
        // Looked at after the buffer and the reply are empty, so bytes that arrived before the end
        // or a failure are still handed out.
        if (m_finished) {
            const QNetworkReply::NetworkError failure = m_reply->error();
            // A connection that breaks off ends the body; the caller compares the byte counts.
            if (failure == QNetworkReply::NoError || failure == QNetworkReply::RemoteHostClosedError)
                return true;
            m_error = {int(failure), m_reply->errorString()};
            return false;
        }
        // The stall timer bounds this wait.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Called once m_buffer is used up; calling it sooner would drop bytes not yet handed out.
bool QtHttpClient::refill()
{
    // Taking the reply's data in larger pieces is much cheaper than a kilobyte at a time.
    m_buffer.clear();
    m_buffered = 0;
    if (!m_reply || m_reply->bytesAvailable() <= 0)
        return false;
    m_buffer = m_reply->read(ReadPieceBytes);
    return !m_buffer.isEmpty();
}

void QtHttpClient::cancel()
{
    m_cancelled = true;
    dropReply();
}

// abort() can emit finished at once, so the pointer is cleared and the signals are disconnected
// first; otherwise finish would run for a request already given up. deleteLater keeps the reply
// alive until control is back in the event loop.
void QtHttpClient::dropReply()
{
    m_stallTimer.stop();
    if (!m_reply)
        return;
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
}

} // namespace Zavo
