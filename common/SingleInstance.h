#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLockFile;

namespace Zavo {

// One copy of the clinic program per data folder on this machine, so that two copies never write
// the same files. The first start claims the folder with a lock file in it and listens; a later
// start on the same folder asks the first to come to the front and ends.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    enum class Claim
    {
        First,       // this copy runs; the folder is ours until this object goes
        Signalled,   // another copy runs and has been asked to come to the front
        Unreachable, // another copy holds the folder but did not answer
    };

    explicit SingleInstance(const QString& dataFolder, QObject* parent = nullptr);
    ~SingleInstance() override;

    Claim claim();
    // The name a later start uses to reach the first; one per data folder and user.
    static QString serverName(const QString& dataFolder);
    static QString lockFileName();

signals:
    void activationRequested();

private:
    void listen();

    QString m_folder;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
};

} // namespace Zavo
