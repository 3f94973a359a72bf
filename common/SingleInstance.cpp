#include "SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace Zavo {

namespace {

// A bound for reaching a running copy; a copy that is alive answers at once.
constexpr int answerTimeoutMs = 5000;

QString canonicalFolder(const QString& folder)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return canonical.isEmpty() ? QDir(folder).absolutePath() : canonical;
}

enum class Leftover
{
    Removed,
    Held,
    // Nobody holds it, but the folder does not let it go (a read-only folder).
    Kept,
};

// A running copy holds an open, locked handle on its lock file for as long as it runs. A lock file
// that nobody holds so is left over (a power cut while it was written, a copy that was killed, a
// data folder carried from another computer), whatever it says inside, and is taken away.
Leftover removeUnheldLock(const QString& path, [[maybe_unused]] QLockFile& lock)
{
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        return QDir().rmdir(path) ? Leftover::Removed : Leftover::Held;
#ifdef Q_OS_UNIX
    const QByteArray name = QFile::encodeName(path);
    int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 && errno == EACCES) {
        // An unreadable lock of our own user's: make it readable to look at its holder.
        ::chmod(name.constData(), S_IRUSR | S_IWUSR);
        fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    }
    if (fd < 0)
        return errno == ENOENT ? Leftover::Removed : Leftover::Held;
    // The lock is taken before the file is unlinked, so a copy that holds it keeps its file.
    Leftover result = Leftover::Held;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        result = ::unlink(name.constData()) == 0 ? Leftover::Removed : Leftover::Kept;
    ::close(fd);
    return result;
#else
    return lock.removeStaleLockFile() ? Leftover::Removed : Leftover::Held;
#endif
}

} // namespace

SingleInstance::SingleInstance(const QString& dataFolder, QObject* parent)
    : QObject(parent),
      m_folder(canonicalFolder(dataFolder))
{
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::lockFileName()
{
    return QStringLiteral("Zavo.lock");
}

QString SingleInstance::serverName(const QString& dataFolder)
{
    // The folder's path may be longer than a local socket's name allows; its digest is not.
    const QByteArray digest =
        QCryptographicHash::hash(canonicalFolder(dataFolder).toUtf8(), QCryptographicHash::Sha256)
            .toHex()
            .left(24);
    return QStringLiteral("zavo-") + QString::fromLatin1(digest);
}

SingleInstance::Claim SingleInstance::claim()
{
    QDir().mkpath(m_folder);
    m_lock = std::make_unique<QLockFile>(QDir(m_folder).filePath(lockFileName()));
    // Only a dead owner makes a lock stale, never its age: a clinic may keep the program open for days.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0)) {
        listen();
        return Claim::First;
    }
    if (m_lock->error() != QLockFile::LockFailedError) {
        // A folder that cannot be written holds no lock; opening the data files reports that folder.
        m_lock.reset();
        return Claim::First;
    }
    {
        QLocalSocket socket;
        socket.connectToServer(serverName(m_folder));
        // The connection itself is the request to come to the front.
        if (socket.waitForConnected(answerTimeoutMs)) {
            socket.disconnectFromServer();
            m_lock.reset();
            return Claim::Signalled;
        }
    }
    // Nobody answers: the folder is ours unless a copy that is still starting holds the lock file.
    const QString path = QDir(m_folder).filePath(lockFileName());
    const Leftover leftover = removeUnheldLock(path, *m_lock);
    if (leftover == Leftover::Removed && m_lock->tryLock(0)) {
        listen();
        return Claim::First;
    }
    if (leftover == Leftover::Kept) {
        // No copy runs on the folder, which cannot be written: as with no lock at all, opening
        // the data files says so; the socket keeps a second copy on this computer away.
        m_lock.reset();
        listen();
        return Claim::First;
    }
    if (QFileInfo(path).isDir()) {
        // A folder of that name with something in it is not ours to empty; the socket alone keeps a
        // second copy on this computer away.
        m_lock.reset();
        listen();
        return Claim::First;
    }
    m_lock.reset();
    return Claim::Unreachable;
}

void SingleInstance::listen()
{
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = serverName(m_folder);
    // We hold the lock, so a socket of that name was left by a copy that ended without cleaning up.
    if (!m_server->listen(name)) {
        QLocalServer::removeServer(name);
        m_server->listen(name);
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            socket->deleteLater();
            emit activationRequested();
        }
    });
}

} // namespace Zavo
