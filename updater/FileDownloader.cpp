#include "FileDownloader.h"

#include "LeadingNumber.h"
#include "QtHttpClient.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTimer>

#include <cmath>
#include <limits>

namespace Zavo {

namespace {

constexpr qint64 MaxCount = std::numeric_limits<qint32>::max();

// The position of the last folder separator of a path, -1 when it has none.
qsizetype lastSeparator(const QString& path)
{
#ifdef Q_OS_WIN
    return std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
#else
    return path.lastIndexOf(u'/');
#endif
}

// A file (or a link) stands at path; a folder does not count.
bool fileThere(const QString& path)
{
    const QFileInfo info(path);
    return info.isSymLink() || (info.exists() && !info.isDir());
}

QString fileError(int number, const QString& description)
{
    return QStringLiteral("Cannot write file to disk.") + QStringLiteral("\r\r") + QStringLiteral("Error ") +
           QString::number(number) + QStringLiteral(": ") + description;
}

// The body stopped coming (a stalled server, a broken network): nothing is wrong with the disk.
QString transferError(int number, const QString& description)
{
    return QStringLiteral(
               "دریافت فایل نصب نیمه‌کاره ماند: سرور به‌موقع پاسخ نداد یا ارتباط با آن قطع شد. "
               "فایل نیمه‌کاره پاک شد؛ اتصال شبکه را بررسی کنید و دوباره تلاش کنید.") +
           QStringLiteral("\r\r") + QStringLiteral("Error ") + QString::number(number) +
           QStringLiteral(": ") + description;
}

} // namespace

FileDownloader::FileDownloader(QObject* parent)
    : QObject(parent),
      m_ownClient(std::make_unique<QtHttpClient>()),
      m_client(m_ownClient.get())
{
    setObjectName(QStringLiteral("FileDownloader"));
}

FileDownloader::FileDownloader(HttpClient* client, QObject* parent)
    : QObject(parent),
      m_client(client)
{
    setObjectName(QStringLiteral("FileDownloader"));
}

FileDownloader::~FileDownloader() = default;

void FileDownloader::Cancel()
{
    m_cancel = true;
    // Ends a read that is waiting for the server, so the check after it comes at once.
    if (m_running)
        m_client->cancel();
}

qint64 FileDownloader::freeSpace(const QString& path)
{
    // The target folder may not exist yet: ask about the nearest folder that does.
    QFileInfo info(path);
    QString folder = info.absolutePath();
    while (!folder.isEmpty() && !QFileInfo(folder).isDir()) {
        const QString parent = QFileInfo(folder).absolutePath();
        if (parent == folder)
            break;
        folder = parent;
    }
    const QStorageInfo storage(folder);
    if (!storage.isValid() || !storage.isReady())
        return -1;
    return storage.bytesAvailable();
}

bool FileDownloader::announcedSize(const QString& text, qint32* size)
{
    const double value = leadingNumber(text, false);
    const double rounded = std::nearbyint(value); // halves to even in the default rounding mode
    if (!std::isfinite(rounded) || rounded > double(MaxCount)) {
        *size = 0;
        return false;
    }
    *size = qint32(rounded);
    return true;
}

qint64 FileDownloader::percent(qint64 received, qint64 announced)
{
    if (announced <= 0)
        return 0;
    return qint64(std::nearbyint(double(received) * 100.0 / double(announced)));
}

void FileDownloader::waitForAnswer()
{
    // The client's network events wake the wait; the beat bounds it for clients without events.
    QTimer beat;
    beat.start(10);
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

bool FileDownloader::DownloadFile(const QString& strURL, const QString& strDestination,
                                  const QString& UserName, const QString& Password)
{
    if (m_running)
        return false; // one download at a time
    m_running = true;
    m_cancel = false;

    qint64 announced = 0;
    qint64 received = 0;

    auto report = [this](const QString& text) {
        emit DownloadErrors(text);
        m_cancel = true;
    };

    auto closing = [&]() -> bool {
        bool complete = false;
        if (received == announced) {
            if (!m_cancel) {
                emit DowloadComplete();
                complete = true;
            }
        } else {
            if (!fileThere(strDestination))
                m_cancel = true;
            else if (!m_cancel)
                report(QStringLiteral("The connection with the server was reset."));
            if (fileThere(strDestination))
                QFile::remove(strDestination);
        }
        m_client->cancel();
        m_running = false;
        return complete;
    };

    auto clientFailure = [&](const QString& description) {
        report(QStringLiteral("Error: ") + description + QStringLiteral(" occurred."));
        return closing();
    };

    // The request: ask for the whole file and wait for the answer's headers.
    emit DownloadEvents(QStringLiteral("Getting file information"));
    QCoreApplication::processEvents();
    m_client->setUrl(strURL);
    m_client->setUserName(UserName);
    m_client->setPassword(Password);
    if (!m_client->execute(QStringLiteral("GET"),
                           QByteArray("Range: bytes=") + QByteArray::number(0) + "-\r\n"))
        return clientFailure(m_client->error().description);
    while (m_client->stillExecuting()) {
        waitForAnswer();
        if (m_cancel)
            return closing();
    }
    if (m_cancel)
        return closing();
    if (const HttpError failure = m_client->error(); failure.isSet())
        return clientFailure(failure.description);

    // The answer.
    const QString headers = m_client->headerBlock();
    const QString status = headers.mid(9, 3);
    if (status == u"204") {
        report(QStringLiteral("Nothing to download!"));
        return closing();
    }
    if (status == u"401") {
        report(QStringLiteral("Authorization failed!"));
        return closing();
    }
    if (status == u"404") {
        report(QStringLiteral("The file, ") + u'"' + m_client->url() + u'"' +
               QStringLiteral(" was not found!"));
        return closing();
    }
    if (status == u"\r\n") {
        report(QStringLiteral("Cannot establish connection."));
        return closing();
    }
    if (status != u"200" && status != u"206") {
        const qsizetype cr = headers.indexOf(u'\r');
        const QString firstLine = cr < 0 ? QStringLiteral("<nothing>") : headers.left(cr + 1);
        report(QStringLiteral("The server returned the following response:") + QStringLiteral("\r\r") +
               firstLine);
        return closing();
    }

    qint32 size = 0;
    if (!announcedSize(m_client->header(QStringLiteral("Content-Length")), &size))
        return clientFailure(QStringLiteral("Overflow"));
    announced = size;
    if (announced == 0)
        return closing();

    const qint64 free = m_freeSpace ? m_freeSpace(strDestination) : freeSpace(strDestination);
    if (free >= 0 && free < announced) {
        report(QStringLiteral("There is not enough free space on disk for this file."));
        return closing();
    }
    QCoreApplication::processEvents();

    // The file phase.
    received = 0;
    const qsizetype separator = lastSeparator(strDestination);
    if (separator >= 0) {
        const QString folder = strDestination.left(separator + 1);
        if (!QFileInfo(folder).isDir())
            QDir().mkdir(folder); // one level only; a missing parent shows when the file is made
    }
    // A file or link of that name is removed first, so the new file never writes through a link.
    if (fileThere(strDestination))
        QFile::remove(strDestination);
    QFile file(strDestination);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
        report(fileError(int(file.error()), file.errorString()));
        return closing();
    }

    // Blocks are gathered into larger writes: a write of the file per kilobyte cost more than
    // everything else of the transfer together. What is gathered is written before the file is
    // closed, so a complete download is whole on disk when the completion is reported.
    QByteArray pending;
    pending.reserve(WriteBytes);
    auto writePending = [&]() -> bool {
        const bool written = pending.isEmpty() || file.write(pending) == pending.size();
        pending.clear();
        if (!written) {
            const QString why = fileError(int(file.error()), file.errorString());
            file.close();
            report(why);
        }
        return written;
    };

    QByteArray block;
    QElapsedTimer sinceEvents;
    sinceEvents.start();
    for (;;) {
        if (!m_client->getChunk(BlockSize, &block)) {
            file.close();
            if (!m_cancel) {
                const HttpError failure = m_client->error();
                report(transferError(failure.number, failure.description));
            }
            return closing();
        }
        pending.append(block);
        if ((pending.size() >= WriteBytes || block.isEmpty()) && !writePending())
            return closing();
        if (m_cancel) {
            file.close();
            return closing();
        }
        if (received + block.size() > MaxCount) {
            file.close();
            report(fileError(6, QStringLiteral("Overflow")));
            return closing();
        }
        received += block.size();
        // More than announced: stop here rather than let a server fill the disk.
        if (received > announced) {
            file.close();
            return closing();
        }
        emit DownloadProgress(QString::number(percent(received, announced)));
        // The window's events are handled after a block whenever a millisecond has passed since
        // the last pass: as live as after every block, without paying a pass per kilobyte.
        if (sinceEvents.hasExpired(1) || block.isEmpty()) {
            QCoreApplication::processEvents();
            sinceEvents.start();
        }
        if (block.isEmpty())
            break;
    }
    file.close();
    return closing();
}

} // namespace Zavo
