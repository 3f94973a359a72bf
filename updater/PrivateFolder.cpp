/*
 * Makes a folder under an unused name for one download, tests on request that a file in it is
 * still the user's own, and deletes the folder with its content unless told to keep it. An empty
 * m_path stands for both a failed creation and a removed folder, and the other methods rely on
 * that.
 */
#include "PrivateFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#endif

namespace Zavo {

namespace {

#ifdef Q_OS_UNIX
// Owned by us and not open to group or others.
bool ours(const struct stat& info)
{
    return info.st_uid == geteuid() && (info.st_mode & 077) == 0;
}
#endif

} // namespace

PrivateFolder::PrivateFolder(const QString& parent)
{
#ifdef Q_OS_UNIX
    // mkdtemp makes a new folder of a name nobody has taken, with mode 0700.
    QByteArray name = QFile::encodeName(parent + QStringLiteral("/zavo-setup-XXXXXX"));
    // mkdtemp writes the chosen name over the X characters, so the buffer must be writable.
    if (!mkdtemp(name.data()))
        return;
    struct stat info
    {};
    if (lstat(name.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || !ours(info)) {
        rmdir(name.constData());
        return;
    }
    m_path = QFile::decodeName(name);
#else
    QTemporaryDir folder(parent + QStringLiteral("/zavo-setup-XXXXXX"));
    if (!folder.isValid())
        return;
    // The QTemporaryDir ends with this constructor and would otherwise take the folder with it.
    folder.setAutoRemove(false);
    m_path = folder.path();
#endif
}

PrivateFolder::~PrivateFolder()
{
    if (!m_keep)
        remove();
}

void PrivateFolder::remove()
{
    if (m_path.isEmpty())
        return;
    QDir(m_path).removeRecursively();
    m_path.clear();
}

bool PrivateFolder::holdsPrivateFile(const QString& name) const
{
    if (m_path.isEmpty() || name.isEmpty() || name.contains(u'/'))
        return false;
#ifdef Q_OS_UNIX
    struct stat folder
    {};
    struct stat file
    {};
    // lstat looks at a link itself instead of its target, and a link count of 1 rules out a second
    // name for the file elsewhere.
    return lstat(QFile::encodeName(m_path).constData(), &folder) == 0 && S_ISDIR(folder.st_mode) &&
           ours(folder) && lstat(QFile::encodeName(filePath(name)).constData(), &file) == 0 &&
           S_ISREG(file.st_mode) && file.st_uid == geteuid() && file.st_nlink == 1;
#else
    const QFileInfo info(filePath(name));
    return info.isFile() && !info.isSymLink();
#endif
}

} // namespace Zavo
