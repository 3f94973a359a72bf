#pragma once

#include <QString>
#include <QtGlobal>

namespace Zavo {

// The check a database file passes before a backup of it may take an older backup's place: the
// file read once, as SQLite lays it out, without reading a record's values. It costs a fraction
// of copying the file, where SQLite's own integrity check reads and compares every record and
// index entry and costs many copies.
//
// It refuses a file whose length is not a whole number of pages or differs from the page count
// its header gives (a file cut short or grown by a torn write); a page of a tree that is not a
// tree page of the right kind (a page overwritten, zeroed or torn), whose cells lie outside the
// page or over one another's header, whose child or overflow pages lie past the end or are
// reached twice; a table's row numbers out of order (a leaf page whose cells were written only
// in part reads as rows numbered alike); a free-page list that does not add up; and any page
// that belongs to nothing. What it cannot see are changed bytes inside a record's values and an
// index that no longer matches its table: those are found by the full check (isOurs with
// DataFiles::Check::Full), which a restore still runs.
class FileSoundness
{
public:
    // The file's bytes, whole. False with *why (English, for the end of a message) when damaged.
    static bool checkBytes(const uchar* data, qint64 size, QString* why);
    // The file at path, mapped into memory for the check.
    static bool checkFile(const QString& path, QString* why);
};

} // namespace Zavo
