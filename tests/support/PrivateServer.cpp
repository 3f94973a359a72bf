/*
 * Runs a throwaway PostgreSQL server by calling initdb and pg_ctl as child processes. Both
 * constructors go through the same setup, which prepares the folder, creates the data, installs
 * the TLS files if given and starts the server; a step that fails ends it with the server not
 * ready. The data, socket, log and key copies share one temporary folder, which must outlast the
 * running server.
 */
#include "PrivateServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QSettings>
#include <QTcpServer>

namespace Zavo {

namespace {

// A port nobody listens on at 127.0.0.1 just now.
int freePort()
{
    QTcpServer probe;
    // The probe closes on return, which frees the port for the server to bind. 0 means that no
    // port could be had, and setUp() then gives up.
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

bool openssl(const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), arguments);
    // A program that fails to start, runs over 60 seconds, crashes or exits with another code than
    // 0 counts as failure; the merged channels put its error text into the warning.
    const bool ok = process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
                    process.exitCode() == 0;
    if (!ok)
        qWarning("openssl %s: %s", qPrintable(arguments.join(u' ')), process.readAll().constData());
    return ok;
}

// A certificate authority in folder: <name>.crt and <name>.key.
bool makeAuthorityIn(const QDir& folder, const QString& name)
{
    // With -nodes the key is written without a passphrase, so the signing step can use it
    // unattended.
    return openssl(
        {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
         QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
         QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=") + name,
         QStringLiteral("-keyout"), folder.filePath(name + QStringLiteral(".key")), QStringLiteral("-out"),
         folder.filePath(name + QStringLiteral(".crt"))});
}

// The server's certificate for the name "localhost", signed by the authority.
bool makeServerCertificateIn(const QDir& folder, const QString& authority)
{
    // The host name goes in through an extension file because "openssl x509 -req" does not by
    // default carry extensions over from the request.
    QFile extensions(folder.filePath(QStringLiteral("server.ext")));
    if (!extensions.open(QIODevice::WriteOnly))
        return false;
    extensions.write("subjectAltName=DNS:localhost\n");
    // Closing writes the buffered line to disk before openssl reads the file.
    extensions.close();
    // The first command makes the key and the signing request, the second signs that request with
    // the authority's key, so the authority's two files must already be in the folder.
    return openssl({QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-newkey"),
                    QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                    QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                    QStringLiteral("-subj"), QStringLiteral("/CN=localhost"), QStringLiteral("-keyout"),
                    folder.filePath(QStringLiteral("server.key")), QStringLiteral("-out"),
                    folder.filePath(QStringLiteral("server.csr"))}) &&
           openssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                    folder.filePath(QStringLiteral("server.csr")), QStringLiteral("-CA"),
                    folder.filePath(authority + QStringLiteral(".crt")), QStringLiteral("-CAkey"),
                    folder.filePath(authority + QStringLiteral(".key")), QStringLiteral("-CAcreateserial"),
                    QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"),
                    extensions.fileName(), QStringLiteral("-out"),
                    folder.filePath(QStringLiteral("server.crt"))});
}

} // namespace

bool PrivateServer::makeAuthority(const QString& folder, const QString& name)
{
    return makeAuthorityIn(QDir(folder), name);
}

bool PrivateServer::makeServerCertificate(const QString& folder, const QString& authority)
{
    return makeServerCertificateIn(QDir(folder), authority);
}

PrivateServer::PrivateServer()
{
    // The default port is enough here: without TCP the number only names the socket file inside
    // this server's own folder, so several such servers can use it at once.
    setUp();
}

PrivateServer::PrivateServer(const Tls& tls)
    : m_tls(tls)
{
    // A TCP port is shared by the whole machine, so a free one must be chosen before setUp() uses
    // it.
    m_port = freePort();
    setUp();
}

PrivateServer::~PrivateServer()
{
    // Runs before the members are destroyed, so the server is stopped before m_dir removes its
    // files.
    stop();
}

void PrivateServer::setUp()
{
    const QString pgctl = TempProgramFolder::serverValue("ZAVO_TEST_PGCTL");
    if (pgctl.isEmpty() || m_port == 0)
        return;
    // initdb and pg_ctl are both taken from this folder: "/opt/pg/bin/pg_ctl" gives "/opt/pg/bin".
    // While it is empty, stop() does nothing.
    m_bin = QFileInfo(pgctl).absolutePath();
    m_owner = TempProgramFolder::serverValue("ZAVO_TEST_PGCTL_AS");
    // QTemporaryDir makes its folder for its owner alone; these bits let other users reach the
    // socket inside.
    QFile::setPermissions(m_dir.path(), QFile::permissions(m_dir.path()) | QFile::ExeGroup | QFile::ExeOther |
                                            QFile::ReadGroup | QFile::ReadOther);
    // The owner must change before initdb, which runs as that user and creates the data folder in
    // here.
    if (!m_owner.isEmpty() && QProcess::execute(QStringLiteral("chown"), {m_owner, m_dir.path()}) != 0)
        return;
    // The superuser is named zavo, the role that configure() enters, and trust on the socket means
    // that no password is asked.
    if (!run(QStringLiteral("initdb"),
             {QStringLiteral("-D"), data(), QStringLiteral("-U"), QStringLiteral("zavo"),
              QStringLiteral("--auth-local=trust"), QStringLiteral("-E"), QStringLiteral("UTF8")}))
        return;
    if (!m_tls.certificate.isEmpty()) {
        // The server reads its key only when the key is its own and no one else may read it.
        const QString certificate = m_dir.filePath(QStringLiteral("server.crt"));
        const QString key = m_dir.filePath(QStringLiteral("server.key"));
        QFile hba(data() + QStringLiteral("/pg_hba.conf"));
        if (!QFile::copy(m_tls.certificate, certificate) || !QFile::copy(m_tls.key, key) ||
            !QFile::setPermissions(key, QFile::ReadOwner | QFile::WriteOwner) ||
            !hba.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return;
        // Replaces the rules initdb wrote. An unencrypted TCP connection, or one of another role,
        // matches neither line and is refused.
        hba.write("local all all trust\nhostssl all zavo,zavo_ws 127.0.0.1/32 trust\n");
        hba.close();
        // The copies belong to the user running the test, so without this the server's user could
        // not read the key with its owner-only permissions.
        if (!m_owner.isEmpty() &&
            QProcess::execute(QStringLiteral("chown"), {m_owner, certificate, key, hba.fileName()}) != 0)
            return;
    }
    // Only this first start sets m_ready; later calls of start() and stop() leave it as it is.
    m_ready = start();
}

QString PrivateServer::log() const
{
    QFile file(m_dir.filePath(QStringLiteral("log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool PrivateServer::start()
{
    // pg_ctl hands this string on through a shell, hence the quotes around paths. With fsync off,
    // writes survive a killed server process but not a crash of the machine.
    QString options =
        QStringLiteral("-c unix_socket_directories='%1' -p %2 -c fsync=off").arg(m_dir.path()).arg(m_port);
    if (m_tls.certificate.isEmpty())
        options += QStringLiteral(" -c listen_addresses=''");
    else
        options += QStringLiteral(
                       " -c listen_addresses='127.0.0.1' -c ssl=on -c ssl_cert_file='%1' -c ssl_key_file='%2'"
                       " -c log_connections=on")
                       .arg(m_dir.filePath(QStringLiteral("server.crt")),
                            m_dir.filePath(QStringLiteral("server.key")));
    // With -w the call returns once the server accepts connections or the wait fails.
    return run(QStringLiteral("pg_ctl"), {QStringLiteral("-D"), data(), QStringLiteral("-w"),
                                          QStringLiteral("-l"), m_dir.filePath(QStringLiteral("log")),
                                          QStringLiteral("-o"), options, QStringLiteral("start")});
}

bool PrivateServer::stop()
{
    if (m_bin.isEmpty())
        return false;
    // Immediate mode skips the closing checkpoint, so the next start() on the same data first
    // recovers from the write-ahead log.
    return run(QStringLiteral("pg_ctl"),
               {QStringLiteral("-D"), data(), QStringLiteral("-m"), QStringLiteral("immediate"),
                QStringLiteral("-w"), QStringLiteral("stop")});
}

void PrivateServer::configure(const TempProgramFolder& folder) const
{
    QSettings ini(folder.filePath(QStringLiteral("zavo.ini")), QSettings::IniFormat);
    ini.setValue(QStringLiteral("database/store"), QStringLiteral("server"));
    // A host that is an absolute folder path makes libpq connect through the socket there, and the
    // port picks the socket file.
    ini.setValue(QStringLiteral("database/host"), socketFolder());
    ini.setValue(QStringLiteral("database/port"), port());
    ini.setValue(QStringLiteral("database/dbname"), QStringLiteral("postgres"));
    ini.setValue(QStringLiteral("database/user"), QStringLiteral("zavo"));
}

bool PrivateServer::run(const QString& tool, const QStringList& arguments) const
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    const QString program = m_bin + u'/' + tool;
    if (m_owner.isEmpty())
        process.start(program, arguments);
    else
        process.start(QStringLiteral("runuser"),
                      QStringList{QStringLiteral("-u"), m_owner, QStringLiteral("--"), program} + arguments);
    const bool ok = process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit &&
                    process.exitCode() == 0;
    if (!ok)
        qWarning("%s: %s", qPrintable(tool), process.readAll().constData());
    return ok;
}

} // namespace Zavo
