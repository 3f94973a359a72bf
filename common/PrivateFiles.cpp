#include "PrivateFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <mutex>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace Zavo {

namespace {

unsigned sessionMask = 022;

#ifdef Q_OS_UNIX
// Takes group and other rights off one path of ours; false when it keeps some (owned by another user).
bool tighten(const QString& path, bool folder)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info
    {};
    if (::lstat(name.constData(), &info) != 0 || S_ISLNK(info.st_mode))
        return true; // gone meanwhile, or a link: what it points to is not ours to change
    if ((info.st_mode & 077) == 0)
        return true;
    if (info.st_uid != ::geteuid())
        return false;
    const mode_t wanted = folder ? (info.st_mode & 07700) | 0700 : info.st_mode & 07700;
    return ::chmod(name.constData(), wanted) == 0;
}
#endif

} // namespace

void keepNewFilesPrivate()
{
#ifdef Q_OS_UNIX
    static std::once_flag once;
    std::call_once(once, [] { sessionMask = ::umask(077); });
#endif
}

unsigned userFileMask()
{
    return sessionMask;
}

SessionMaskForChildren::SessionMaskForChildren()
#ifdef Q_OS_UNIX
    : m_own(::umask(sessionMask))
#else
    : m_own(0)
#endif
{
}

SessionMaskForChildren::~SessionMaskForChildren()
{
#ifdef Q_OS_UNIX
    ::umask(m_own);
#endif
}

bool commitPrivately(QSaveFile& file)
{
    // The rights go onto the file being written, before it takes the old one's place.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return file.commit();
}

QStringList tightenDataFolder(const QString& folder)
{
    QStringList open;
#ifdef Q_OS_UNIX
    const QFileInfo top(folder);
    if (!top.isDir())
        return open;
    if (!tighten(folder, true))
        open.append(folder);
    // The data files lie in the folder itself and in the folders of ours below it; a program
    // folder that is also the data folder keeps its programs and skins as they are.
    const QDir dir(folder);
    QStringList folders;
    for (const QString& name :
         dir.entryList({QStringLiteral("DBZavo"), QStringLiteral("Back"), QStringLiteral("zavo-setup-*")},
                       QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
        folders.append(dir.filePath(name));
    static const QStringList dataFiles = {
        QStringLiteral("*.mdb"),         QStringLiteral("*.mdb-journal"), QStringLiteral("*.skn"),
        QStringLiteral("*.skn-journal"), QStringLiteral("*.ini"),         QStringLiteral("*.inuse"),
        QStringLiteral("*.lock"),        QStringLiteral("*.mdbB"),        QStringLiteral("*.mdbS"),
        QStringLiteral("*.part*"),       QStringLiteral("*.new"),
    };
    for (const QString& name : dir.entryList(dataFiles, QDir::Files | QDir::Hidden | QDir::System)) {
        // The skin files beside the programs are program files, not data.
        if (name.endsWith(QStringLiteral(".skn")) && name != QStringLiteral("DABSH.skn"))
            continue;
        const QString path = dir.filePath(name);
        if (!tighten(path, false))
            open.append(path);
    }
    for (const QString& sub : std::as_const(folders)) {
        if (!tighten(sub, true))
            open.append(sub);
        QDirIterator inside(sub, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                            QDirIterator::Subdirectories);
        while (inside.hasNext()) {
            const QString path = inside.next();
            if (!tighten(path, inside.fileInfo().isDir()))
                open.append(path);
        }
    }
#else
    Q_UNUSED(folder)
#endif
    return open;
}

QString openToOthersWarning(const QStringList& paths)
{
    QStringList shown;
    constexpr int named = 5;
    for (const QString& path : paths.mid(0, named))
        shown.append(QChar(0x2066) + QDir::toNativeSeparators(path) + QChar(0x2069));
    if (paths.size() > named)
        shown.append(QStringLiteral("و %1 مورد دیگر").arg(paths.size() - named));
    return QStringLiteral(
               "این پرونده‌ها و پوشه‌های اطلاعات بیماران را کاربران دیگر این رایانه هم می‌توانند "
               "بخوانند، چون مالک آنها کاربر دیگری است و این برنامه نمی‌تواند آنها را خصوصی کند:\n") +
           shown.join(u'\n') +
           QStringLiteral("\nاز مسئول رایانه بخواهید مالک آنها را کاربر شما کند یا دسترسی دیگران را بردارد "
                          "(chmod go-rwx).");
}

} // namespace Zavo
