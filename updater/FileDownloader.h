#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace Zavo {

class HttpClient;

// Fetches one file over HTTP into a local file on the window thread, letting the window handle
// its events between blocks, and tells its host what happens through its signals. The signals
// are raised synchronously: a handler runs to its end before the download goes on, and a handler
// that calls Cancel() stops the download at its next check.
class FileDownloader : public QObject
{
    Q_OBJECT
public:
    // Without a client the downloader makes its own over Qt Network.
    explicit FileDownloader(QObject* parent = nullptr);
    // Uses the given client, which must outlive the downloader.
    explicit FileDownloader(HttpClient* client, QObject* parent = nullptr);
    ~FileDownloader() override;

    HttpClient* client() const { return m_client; }

    // Stops a running download at its next check: while it waits for the answer, or after the
    // block being read.
    void Cancel();
    // Runs one whole download and returns when it has ended; true when the file arrived whole
    // (or the server announced nothing to fetch) and nobody cancelled it.
    bool DownloadFile(const QString& strURL, const QString& strDestination, const QString& UserName = {},
                      const QString& Password = {});

    bool cancelled() const { return m_cancel; }
    bool running() const { return m_running; }

    // The bytes free for us on the file system that would hold path; -1 when unknown.
    using FreeSpaceProbe = std::function<qint64(const QString& path)>;
    void setFreeSpaceProbe(FreeSpaceProbe probe) { m_freeSpace = std::move(probe); }
    static qint64 freeSpace(const QString& path);

    // Content-Length read as a number (its leading decimal part; blanks skipped; nothing
    // numeric gives 0), rounded with halves to even. False when it does not fit 32 bits.
    static bool announcedSize(const QString& text, qint32* size);
    // received / announced × 100 as a whole number, halves to even.
    static qint64 percent(qint64 received, qint64 announced);

    static constexpr int BlockSize = 1024;
    // Blocks are written to the file in pieces of about this size.
    static constexpr int WriteBytes = 64 * 1024;

signals:
    void DownloadErrors(const QString& strError);
    void DownloadEvents(const QString& strEvent);
    void DowloadComplete();
    void DownloadProgress(const QString& intPercent);

private:
    void waitForAnswer();

    std::unique_ptr<HttpClient> m_ownClient;
    HttpClient* m_client = nullptr;
    FreeSpaceProbe m_freeSpace;
    bool m_cancel = false;
    bool m_running = false;
};

} // namespace Zavo
