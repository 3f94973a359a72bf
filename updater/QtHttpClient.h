#pragma once

#include "HttpClient.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QNetworkReply;

namespace Zavo {

// The HTTP client over Qt Network. Its waits run the window's events, so the window stays live;
// a server that sends nothing for timeoutMs ends the request with an error. The body is taken
// from the socket no faster than it is read, so memory stays flat whatever the file's size.
class QtHttpClient : public QObject, public HttpClient
{
    Q_OBJECT
public:
    explicit QtHttpClient(QObject* parent = nullptr);
    ~QtHttpClient() override;

    void setTimeout(int milliseconds) { m_timeoutMs = milliseconds; }
    int timeout() const { return m_timeoutMs; }
    static constexpr int DefaultTimeoutMs = 30000;
    static constexpr int MaxRedirects = 5;

    void setUrl(const QString& url) override { m_url = url; }
    QString url() const override { return m_url; }
    void setUserName(const QString& userName) override { m_userName = userName; }
    void setPassword(const QString& password) override { m_password = password; }
    bool execute(const QString& operation, const QByteArray& requestHeaders) override;
    bool stillExecuting() const override;
    QString headerBlock() const override { return m_headerBlock; }
    QString header(const QString& name) const override;
    bool getChunk(int maxBytes, QByteArray* block) override;
    void cancel() override;
    HttpError error() const override { return m_error; }

private:
    void takeHeaders();
    void finish();
    void stall();
    void dropReply();
    bool refill();

    QNetworkAccessManager m_manager;
    QPointer<QNetworkReply> m_reply;
    QTimer m_stallTimer;
    QString m_url;
    QString m_userName;
    QString m_password;
    QString m_headerBlock;
    QList<QPair<QByteArray, QByteArray>> m_headers;
    HttpError m_error;
    QByteArray m_buffer; // body taken from the reply, not yet handed out
    qsizetype m_buffered = 0;
    int m_timeoutMs = DefaultTimeoutMs;
    bool m_headersIn = false;
    bool m_finished = false;
    bool m_cancelled = false;
    bool m_authenticationSent = false;
};

} // namespace Zavo
