#include "SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

namespace Zavo {

namespace {

// A bound for reaching a running copy; a copy that is alive answers at once.
constexpr int answerTimeoutMs = 5000;

QString canonicalFolder(const QString& folder)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return canonical.isEmpty() ? QDir(folder).absolutePath() : canonical;
}

} // namespace

SingleInstance::SingleInstance(const QString& dataFolder, QObject* parent)
    : QObject(parent), m_folder(canonicalFolder(dataFolder))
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
        QCryptographicHash::hash(canonicalFolder(dataFolder).toUtf8(), QCryptographicHash::Sha256).toHex().left(24);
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
    m_lock.reset();
    QLocalSocket socket;
    socket.connectToServer(serverName(m_folder));
    // The connection itself is the request to come to the front.
    if (!socket.waitForConnected(answerTimeoutMs))
        return Claim::Unreachable;
    socket.disconnectFromServer();
    return Claim::Signalled;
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
