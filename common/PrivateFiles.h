#pragma once

#include <QString>
#include <QStringList>

class QSaveFile;

namespace Zavo {

// The data folder and every file the programs write are their user's alone: folders 0700, files
// 0600, whatever mask the session gives (a new user's umask 022 would let every other user of the
// computer read the patients). On Windows the user's own profile already keeps others out and
// nothing is changed here.

// From now on, what this process creates is its user's alone (umask 077). Programs started from
// here get the session's own mask back (see userFileMask). Called once by every program before
// it writes anything; later calls do nothing.
void keepNewFilesPrivate();
// The mask the session gave this process before keepNewFilesPrivate (022 in most sessions).
unsigned userFileMask();
// While it lives, new processes start with the session's own mask (a calculator, an installer
// must not make their own files private to one user); this process's files wait for its end.
class SessionMaskForChildren
{
public:
    SessionMaskForChildren();
    ~SessionMaskForChildren();
    SessionMaskForChildren(const SessionMaskForChildren&) = delete;
    SessionMaskForChildren& operator=(const SessionMaskForChildren&) = delete;

private:
    unsigned m_own;
};

// Commits a file written through QSaveFile as its user's alone (0600), also where it replaces an
// older file that others could read (QSaveFile would keep that file's rights).
bool commitPrivately(QSaveFile& file);

// Makes an existing data folder of an earlier version private: the folder, its subfolders of
// ours (DBZavo, Back, the updater's folders) and the files in them lose every right of the group
// and of others. Returns the ones that stay readable by others because they cannot be changed
// (another user owns them); empty when all is private.
QStringList tightenDataFolder(const QString& folder);

// The Persian warning naming what stays open to other users.
QString openToOthersWarning(const QStringList& paths);

} // namespace Zavo
