#pragma once

#include <QString>

namespace Zavo {

// A folder made fresh for one download, which only the current user can enter or write (mode
// 0700): the installer is checked and started from here, so nobody else can change it in
// between. The folder and what it holds are removed when the object goes, unless keep() was
// called (the started installer still needs its file).
class PrivateFolder
{
public:
    // Makes "<parent>/zavo-setup-XXXXXX"; isValid() says whether that worked.
    explicit PrivateFolder(const QString& parent);
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    bool isValid() const { return !m_path.isEmpty(); }
    QString path() const { return m_path; }
    QString filePath(const QString& name) const { return m_path + u'/' + name; }
    void keep() { m_keep = true; }

    // The folder is still ours alone, and name in it is a plain file of ours (not a link).
    bool holdsPrivateFile(const QString& name) const;
    // Removes the folder and its content now.
    void remove();

private:
    QString m_path;
    bool m_keep = false;
};

} // namespace Zavo
