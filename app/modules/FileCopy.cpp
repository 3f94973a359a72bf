#include "FileCopy.h"

#include "Dialogs.h"
#include "PrivateFiles.h"
#include "Version.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <QSaveFile>
#endif

#include <algorithm>
#include <vector>

namespace Zavo {

namespace {

constexpr qint64 eventSliceMs = 1;

bool fail(QString* error, const QString& description)
{
    if (error)
        *error = description;
    return false;
}

QString sameFileDescription()
{
    return QStringLiteral(
        "مبدا و مقصد يک فايل هستند: مقصد همان پرونده پایگاه داده است (با نام یا مسیر دیگری) "
        "و نسخه پشتیبان روی خود آن نوشته نمی‌شود.");
}

QString shortSourceDescription()
{
    return QStringLiteral("فايل مبدا در حين کپي کوتاه شد");
}

// Lets the window handle its pending events: before the first block and then whenever a
// millisecond has passed, which keeps it live without paying for an event pass every block.
class EventPump
{
public:
    void between()
    {
        if (m_due || m_since.hasExpired(eventSliceMs)) {
            if (QCoreApplication::instance())
                QCoreApplication::processEvents();
            m_since.start();
            m_due = false;
        }
    }

private:
    QElapsedTimer m_since;
    bool m_due = true;
};

#ifdef Q_OS_UNIX

// The system's reason in Persian, with its own text after it for support.
QString describeErrno(int code)
{
    QString sentence;
    switch (code) {
    case ENOSPC:
    case EDQUOT:
        sentence = QStringLiteral("جای خالی دیسک مقصد کافی نیست.");
        break;
    case EROFS:
        sentence = QStringLiteral("دیسک یا پوشه مقصد فقط‌خواندنی است.");
        break;
    case EACCES:
    case EPERM:
        sentence = QStringLiteral("اجازه خواندن یا نوشتن این پرونده یا پوشه را ندارید.");
        break;
    case ENOENT:
    case ENOTDIR:
        sentence = QStringLiteral("پرونده یا پوشه پیدا نشد.");
        break;
    case EISDIR:
        sentence = QStringLiteral("این مسیر یک پوشه است، نه یک پرونده.");
        break;
    case EIO:
        sentence = QStringLiteral("دیسک در خواندن یا نوشتن خطا داد (شاید حافظه جدا شده است).");
        break;
    default:
        sentence = QStringLiteral("خواندن یا نوشتن پرونده انجام نشد.");
        break;
    }
    return sentence + u' ' + QChar(0x2066) + QString::fromLocal8Bit(std::strerror(code)) + QChar(0x2069);
}

bool failErrno(QString* error)
{
    return fail(error, describeErrno(errno));
}

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

class Descriptor
{
public:
    explicit Descriptor(int fd = -1)
        : m_fd(fd)
    {
    }
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    // Closes and reports the close's own failure (a network folder may refuse only here).
    bool close()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int m_fd;
};

bool writeAll(int fd, const char* data, qint64 length)
{
    while (length > 0) {
        const ssize_t written = ::write(fd, data, size_t(length));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        length -= written;
    }
    return true;
}

// Reads exactly length bytes unless the file ends first; the count read, or -1.
qint64 readFull(int fd, char* data, qint64 length)
{
    qint64 total = 0;
    while (total < length) {
        const ssize_t got = ::read(fd, data + total, size_t(length - total));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (got == 0)
            break;
        total += got;
    }
    return total;
}

// The new name is on the disk only once its folder is synced.
bool syncFolder(const QString& folder)
{
    Descriptor dir(::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0)
        return false;
    // Some file systems cannot sync a folder; they keep names safe by other means.
    return ::fsync(dir.get()) == 0 || errno == EINVAL || errno == ENOTSUP;
}

#endif

} // namespace

QString FileCopy::failureText(const QString& description)
{
    return QStringLiteral("اشکال در ايجاد نسخه پشتيباني") + QStringLiteral("\r\n") + description;
}

bool FileCopy::sameFile(const QString& first, const QString& second)
{
    const QFileInfo a(first);
    const QFileInfo b(second);
    if (!a.exists() || !b.exists())
        return false;
    if (a.canonicalFilePath() == b.canonicalFilePath())
        return true;
#ifdef Q_OS_UNIX
    struct stat sa
    {};
    struct stat sb
    {};
    if (::stat(native(first).constData(), &sa) == 0 && ::stat(native(second).constData(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
#endif
    return false;
}

int FileCopy::removeLeftovers(const QString& folder, const QStringList& destinationPatterns)
{
    // A copy's "NAME.part-XXXXXX"; a backup taken from the server, written as "NAME.part" with
    // the database engine's "NAME.part-journal" beside it while it is made.
    static const QRegularExpression leftover(QStringLiteral("^(.+)\\.part(-[A-Za-z0-9]{6}|-journal)?$"));
    QList<QRegularExpression> destinations;
    for (const QString& pattern : destinationPatterns)
        destinations.append(QRegularExpression::fromWildcard(pattern, Qt::CaseSensitive));
    int removed = 0;
    const QDir dir(folder);
    const QStringList names =
        dir.entryList({QStringLiteral("*.part*")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        const QRegularExpressionMatch match = leftover.match(name);
        if (!match.hasMatch())
            continue;
        const QString destination = match.captured(1);
        if (std::none_of(destinations.cbegin(), destinations.cend(),
                         [&](const QRegularExpression& ours) { return ours.match(destination).hasMatch(); }))
            continue;
        const QString path = dir.filePath(name);
        // A journal belongs to the file it is beside: that file's writer holds the lock.
        const QString lockPath = match.captured(2) == QStringLiteral("-journal")
                                     ? dir.filePath(destination + QStringLiteral(".part"))
                                     : path;
#ifdef Q_OS_UNIX
        const Descriptor held(::open(native(lockPath).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
        const bool free = held.get() >= 0 ? ::flock(held.get(), LOCK_EX | LOCK_NB) == 0 : errno == ENOENT;
        // A copy still writing it holds its lock; the file is unlinked while we hold the lock instead.
        if (free && ::unlink(native(path).constData()) == 0)
            ++removed;
#else
        // A file that is being written cannot be removed here.
        Q_UNUSED(lockPath)
        if (QFile::remove(path))
            ++removed;
#endif
    }
    return removed;
}

#ifdef Q_OS_UNIX

bool FileCopy::copyFile(const QString& source, const QString& destination, QString* error,
                        const Verifier& verify)
{
    Descriptor in(::open(native(source).constData(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0)
        return failErrno(error);
    struct stat sourceStat
    {};
    if (::fstat(in.get(), &sourceStat) != 0)
        return failErrno(error);
    if (S_ISDIR(sourceStat.st_mode))
        return fail(error, describeErrno(EISDIR));
    if (sameFile(source, destination))
        return fail(error, sameFileDescription());
    const QFileInfo target(destination);
    if (target.isDir())
        return fail(error, describeErrno(EISDIR));

    const QString folder = target.absolutePath();
    QByteArray temporary = native(target.absoluteFilePath() + QStringLiteral(".part-XXXXXX"));
    Descriptor out(::mkostemp(temporary.data(), O_CLOEXEC));
    if (out.get() < 0)
        return failErrno(error);
    // From here on, any way out but the rename removes the temporary file.
    struct Remover
    {
        const QByteArray& path;
        bool armed = true;
        ~Remover()
        {
            if (armed)
                ::unlink(path.constData());
        }
    } remover{temporary};
    // Locked until the copy has its name (through a handle of its own, as the writing one closes
    // before the check): a temporary file that nobody holds so is a leftover of a killed copy.
    const Descriptor held(::dup(out.get()));
    ::flock(held.get(), LOCK_EX | LOCK_NB);

    // A database and its backups hold patients: readable and writable by their user alone,
    // whatever the old file allowed and whatever the session's mask.
    ::fchmod(out.get(), S_IRUSR | S_IWUSR);

    const qint64 length = sourceStat.st_size;
    EventPump events;
    qint64 position = 0;
#ifdef Q_OS_LINUX
    // The kernel copies between the two files without the bytes passing through the program;
    // where it cannot (older kernels, some network folders), the buffer below does the work.
    const qint64 kernelChunk = blockSize * blocksPerBuffer;
    while (position < length) {
        events.between();
        const qint64 chunk = std::min(kernelChunk, length - position);
        const ssize_t copied = ::copy_file_range(in.get(), nullptr, out.get(), nullptr, size_t(chunk), 0);
        if (copied < 0) {
            if (errno == EINTR)
                continue;
            if (position == 0 && (errno == ENOSYS || errno == EXDEV || errno == EINVAL ||
                                  errno == EOPNOTSUPP || errno == EBADF || errno == EPERM))
                break; // not possible between these two files: copied by hand below
            return failErrno(error);
        }
        if (copied == 0)
            return fail(error, shortSourceDescription());
        position += copied;
    }
#endif
    std::vector<char> buffer(position < length ? size_t(blockSize * blocksPerBuffer) : 0);
    while (position < length) {
        events.between();
        const qint64 chunk = std::min<qint64>(qint64(buffer.size()), length - position);
        const qint64 got = readFull(in.get(), buffer.data(), chunk);
        if (got < 0)
            return failErrno(error);
        if (got != chunk)
            return fail(error, shortSourceDescription());
        // The window gets its turn between the blocks of the buffer as well.
        for (qint64 offset = 0; offset < chunk; offset += blockSize) {
            if (offset > 0)
                events.between();
            const qint64 block = std::min(blockSize, chunk - offset);
            if (!writeAll(out.get(), buffer.data() + offset, block))
                return failErrno(error);
        }
        position += chunk;
    }
    in.reset();
    if (::fsync(out.get()) != 0 || !out.close())
        return failErrno(error);
    if (verify) {
        QString why;
        if (!verify(QFile::decodeName(temporary), &why))
            return fail(error, why);
    }
    if (::rename(temporary.constData(), native(destination).constData()) != 0)
        return failErrno(error);
    remover.armed = false;
    if (!syncFolder(folder))
        return failErrno(error);
    return true;
}

#else

bool FileCopy::copyFile(const QString& source, const QString& destination, QString* error,
                        const Verifier& verify)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return fail(error, in.errorString());
    if (sameFile(source, destination))
        return fail(error, sameFileDescription());
    // Here the copy cannot be checked before it takes the destination's place; the source is.
    if (verify) {
        QString why;
        if (!verify(source, &why))
            return fail(error, why);
    }
    QSaveFile out(destination);
    if (!out.open(QIODevice::WriteOnly))
        return fail(error, out.errorString());
    const qint64 length = in.size();
    QByteArray buffer(blockSize, Qt::Uninitialized);
    EventPump events;
    for (qint64 position = 0; position < length; position += blockSize) {
        events.between();
        const qint64 block = std::min(blockSize, length - position);
        if (in.read(buffer.data(), block) != block) {
            out.cancelWriting();
            return fail(error, shortSourceDescription());
        }
        if (out.write(buffer.constData(), block) != block) {
            out.cancelWriting();
            return fail(error, out.errorString());
        }
    }
    if (!commitPrivately(out))
        return fail(error, out.errorString());
    return true;
}

#endif

int FileCopy::copy(const QString& source, const QString& destination, QWidget* owner, const Verifier& verify)
{
    QString why;
    if (copyFile(source, destination, &why, verify))
        return 1;
    Dialogs::error(owner, failureText(why), programTitle());
    return 0;
}

} // namespace Zavo
