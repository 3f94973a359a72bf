#pragma once

#include "TempProgramFolder.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace Zavo {

// A PostgreSQL server of the test's own, in a temporary folder owned by the unprivileged user
// that scripts/with-postgres uses when run as root, for tests that stop the server or set it up
// differently from the shared test server. Needs the variables that scripts/with-postgres sets.
class PrivateServer
{
public:
    // With a certificate and its key, the server also listens on 127.0.0.1 and takes only
    // encrypted connections there (hostssl), of the roles zavo and zavo_ws alone, logging each
    // connection.
    struct Tls
    {
        QString certificate;
        QString key;
    };
    PrivateServer();
    explicit PrivateServer(const Tls& tls);
    // Makes a certificate authority in folder (<name>.crt, <name>.key) with openssl.
    static bool makeAuthority(const QString& folder, const QString& name);
    // Makes the server's certificate for the name "localhost" (server.crt, server.key in folder),
    // signed by the authority of that name in folder.
    static bool makeServerCertificate(const QString& folder, const QString& authority);
    ~PrivateServer();
    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;

    bool ready() const { return m_ready; }
    QString socketFolder() const { return m_dir.path(); }
    int port() const { return m_port; }
    // The server's log so far.
    QString log() const;

    bool start();
    // As a power cut or a crash of the server would: no shutdown, connections just end.
    bool stop();

    // Points the folder's zavo.ini at this server (its socket).
    void configure(const TempProgramFolder& folder) const;

private:
    void setUp();
    QString data() const { return m_dir.filePath(QStringLiteral("data")); }
    bool run(const QString& tool, const QStringList& arguments) const;

    QTemporaryDir m_dir;
    QString m_bin;
    QString m_owner;
    Tls m_tls;
    int m_port = 54331;
    bool m_ready = false;
};

} // namespace Zavo
