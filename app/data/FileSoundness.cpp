/*
 * Walks the page structure of an SQLite file held in memory and accounts for its pages one by one.
 * run checks the header, collects the root pages from the schema, walks the trees with their
 * overflow chains, then the free list, and last looks for pages nobody reached. The steps share
 * one mark per page, so their order matters: the last sweep means something only after the others
 * have claimed their pages. The first fault ends the walk and its text travels back through why.
 */
#include "FileSoundness.h"

#include <QFile>

#include <cstring>
#include <vector>

namespace Zavo {

namespace {

// SQLite stores numbers with the high byte first; putting them together byte by byte works on any
// processor and at any alignment. The cast before the shift keeps the top byte out of the sign bit
// of an int.
quint32 be32(const uchar* p)
{
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

// Returns 32 bits so that sums of offsets, such as a block's start plus its length, do not wrap at
// 65536.
quint32 be16(const uchar* p)
{
    return (quint32(p[0]) << 8) | quint32(p[1]);
}

// SQLite's variable-length integer; 0 bytes read when it runs past end.
int varint(const uchar* p, const uchar* end, quint64* value)
{
    // Each of the first eight bytes gives seven bits, its top bit saying that more follow; a ninth
    // gives all eight, which makes 64. The bytes 0x81 0x00 read as 128, two bytes long.
    quint64 v = 0;
    for (int i = 0; i < 9; ++i) {
        if (p + i >= end)
            return 0;
        if (i == 8) {
            *value = (v << 8) | p[i];
            return 9;
        }
        v = (v << 7) | (p[i] & 0x7f);
        if ((p[i] & 0x80) == 0) {
            *value = v;
            return i + 1;
        }
    }
    return 0;
}

enum class Tree
{
    Table,
    Index
};

// The bytes are borrowed and must outlive the walk. m_pageSize, m_usable, m_pages and m_seen are
// set by run and the other methods rely on them.
class Walk
{
public:
    Walk(const uchar* data, qint64 size)
        : m_data(data),
          m_size(size)
    {
    }

    bool run(QString* why);

private:
    bool fail(const QString& what)
    {
        // The first fault is kept: it is the one nearest the damage.
        if (m_why.isEmpty())
            m_why = what;
        return false;
    }
    // Page numbers start at 1, so page 1 lies at offset 0. The number must have been checked
    // against m_pages before; the 64-bit product keeps offsets beyond 4 GiB right.
    const uchar* page(quint32 number) const { return m_data + qint64(number - 1) * m_pageSize; }
    bool claim(quint32 number, const char* what);
    bool tree(quint32 number, Tree kind, int depth, bool* haveRowid, qint64* lastRowid);
    bool overflow(quint32 first, quint64 bytes);
    bool freeList(quint32 trunk, quint32 count);
    bool schemaRoots(std::vector<std::pair<quint32, bool>>* roots);
    bool schemaLeaf(const uchar* cell, const uchar* end, std::vector<std::pair<quint32, bool>>* roots);
    // How much of a payload lies in its cell.
    quint64 localSize(quint64 payload, Tree kind, bool leaf) const;

    const uchar* m_data;
    qint64 m_size;
    quint32 m_pageSize = 0;
    quint32 m_usable = 0;
    quint32 m_pages = 0;
    std::vector<uchar> m_seen;
    QString m_why;
};

// Gives a page its one owner. A second claim fails, which catches pages shared by two structures
// and also ends any loop in a tree, an overflow chain or the free list.
bool Walk::claim(quint32 number, const char* what)
{
    if (number < 1 || number > m_pages)
        return fail(QStringLiteral("%1 page %2 lies past the end (%3 pages)")
                        .arg(QLatin1String(what))
                        .arg(number)
                        .arg(m_pages));
    if (m_seen[number])
        return fail(QStringLiteral("page %1 is reached twice").arg(number));
    m_seen[number] = 1;
    return true;
}

// With 4096 usable bytes a table leaf keeps up to 4061 bytes in the cell. A payload of 5000 is
// split: least is 489, k is 489 + 4511 % 4092 = 908, so 908 bytes stay and 4092 fill exactly one
// overflow page. If k exceeds most, only least stays.
quint64 Walk::localSize(quint64 payload, Tree kind, bool leaf) const
{
    const quint64 u = m_usable;
    const quint64 most = kind == Tree::Table && leaf ? u - 35 : ((u - 12) * 64 / 255) - 23;
    if (payload <= most)
        return payload;
    const quint64 least = ((u - 12) * 32 / 255) - 23;
    const quint64 k = least + ((payload - least) % (u - 4));
    return k <= most ? k : least;
}

bool Walk::overflow(quint32 first, quint64 bytes)
{
    quint32 number = first;
    while (bytes > 0) {
        // A chain that ends too early gives the number 0 here, which claim refuses.
        if (!claim(number, "overflow"))
            return false;
        // The first four bytes of an overflow page name the next one; the rest carries the record.
        const quint64 here = std::min<quint64>(bytes, m_usable - 4);
        bytes -= here;
        number = be32(page(number));
        if (bytes == 0 && number != 0)
            return fail(QStringLiteral("an overflow chain runs on past its record"));
    }
    return true;
}

bool Walk::tree(quint32 number, Tree kind, int depth, bool* haveRowid, qint64* lastRowid)
{
    // claim already stops loops; this bounds the recursion for a long chain of distinct pages.
    if (depth > 40)
        return fail(QStringLiteral("a tree is deeper than any file holds"));
    if (!claim(number, "tree"))
        return false;
    const uchar* p = page(number);
    // Page 1 begins with the 100-byte file header, so its tree header comes after it. Cell offsets
    // still count from the start of the page.
    const quint32 top = number == 1 ? 100 : 0;
    const uchar type = p[top];
    // 13 and 5 are a table's leaf and inner pages, 10 and 2 an index's. Any other value would pass
    // for Index in found, hence the separate test of type.
    const bool leaf = type == 10 || type == 13;
    const Tree found = type == 5 || type == 13 ? Tree::Table : Tree::Index;
    if ((type != 2 && type != 5 && type != 10 && type != 13) || found != kind)
        return fail(QStringLiteral("page %1 is not a tree page of its kind (type %2)").arg(number).arg(type));
    const quint32 header = leaf ? 8 : 12;
    const quint32 cells = be16(p + top + 3);
    // Two bytes cannot hold 65536, so the format writes it as 0.
    quint32 content = be16(p + top + 5);
    if (content == 0)
        content = 65536;
    const quint32 pointersEnd = top + header + 2 * cells;
    if (pointersEnd > content || content > m_usable)
        return fail(QStringLiteral("page %1: its cells overrun the page").arg(number));
    // Free blocks lie in the content area, in order, each inside the page.
    quint32 freeBlock = be16(p + top + 1);
    for (int guard = 0; freeBlock != 0; ++guard) {
        if (freeBlock < content || freeBlock + 4 > m_usable || guard > int(m_usable / 4))
            return fail(QStringLiteral("page %1: a free block lies outside the page").arg(number));
        // Each block must lie higher than the one before, so the chain cannot turn back on itself.
        const quint32 next = be16(p + freeBlock);
        if (freeBlock + be16(p + freeBlock + 2) > m_usable || (next != 0 && next <= freeBlock))
            return fail(QStringLiteral("page %1: its free blocks overlap").arg(number));
        freeBlock = next;
    }
    const uchar* end = p + m_usable;
    for (quint32 i = 0; i < cells; ++i) {
        const quint32 at = be16(p + top + header + 2 * i);
        if (at < content || at >= m_usable)
            return fail(QStringLiteral("page %1: cell %2 lies outside the cell area").arg(number).arg(i));
        const uchar* cell = p + at;
        const uchar* cursor = cell;
        quint32 child = 0;
        if (!leaf) {
            if (cursor + 4 > end)
                return fail(QStringLiteral("page %1: cell %2 is cut off").arg(number).arg(i));
            child = be32(cursor);
            cursor += 4;
            // The left subtree is walked before this cell's key is read, so lastRowid then holds
            // that subtree's last row. After rows 1 to 5 a key of 5 passes and a key of 4 fails.
            if (!tree(child, kind, depth + 1, haveRowid, lastRowid))
                return false;
        }
        quint64 payload = 0;
        // An inner table cell holds just a child and a key; the other kinds carry a payload.
        if (kind == Tree::Index || leaf) {
            const int n = varint(cursor, end, &payload);
            if (n == 0)
                return fail(QStringLiteral("page %1: cell %2 is cut off").arg(number).arg(i));
            cursor += n;
        }
        if (kind == Tree::Table) {
            quint64 rowid = 0;
            const int n = varint(cursor, end, &rowid);
            if (n == 0)
                return fail(QStringLiteral("page %1: cell %2 is cut off").arg(number).arg(i));
            cursor += n;
            const qint64 key = qint64(rowid);
            // Leaves hold the rows in increasing order; a parent's key bounds its left subtree.
            if (*haveRowid && (leaf ? key <= *lastRowid : key < *lastRowid))
                return fail(QStringLiteral("page %1: row numbers out of order").arg(number));
            *haveRowid = true;
            *lastRowid = key;
            if (!leaf)
                continue;
        }
        const quint64 local = localSize(payload, kind, leaf);
        // A split payload needs four more bytes in the cell for its first overflow page, which the
        // next step reads.
        if (local > quint64(end - cursor) || (local < payload && local + 4 > quint64(end - cursor)))
            return fail(QStringLiteral("page %1: cell %2 runs past the page").arg(number).arg(i));
        if (local < payload && !overflow(be32(cursor + local), payload - local))
            return false;
    }
    // The rightmost child is named in the page header, not in a cell. It is walked last because it
    // holds the highest keys.
    if (!leaf && !tree(be32(p + top + 8), kind, depth + 1, haveRowid, lastRowid))
        return false;
    return true;
}

// A trunk page holds the next trunk, a count and that many page numbers. The listed pages are
// claimed but their content is not read, as it has no meaning.
bool Walk::freeList(quint32 trunk, quint32 count)
{
    quint32 counted = 0;
    while (trunk != 0) {
        if (!claim(trunk, "free-list"))
            return false;
        const uchar* p = page(trunk);
        const quint32 leaves = be32(p + 4);
        if (leaves > m_usable / 4 - 2)
            return fail(QStringLiteral("free-list page %1 lists more pages than it holds").arg(trunk));
        for (quint32 i = 0; i < leaves; ++i) {
            if (!claim(be32(p + 8 + 4 * i), "free"))
                return false;
        }
        // The trunk counts as free too: one with three entries adds 4.
        counted += 1 + leaves;
        trunk = be32(p);
    }
    if (counted != count)
        return fail(
            QStringLiteral("the free-page list holds %1 pages, the header says %2").arg(counted).arg(count));
    return true;
}

bool Walk::schemaLeaf(const uchar* cell, const uchar* end, std::vector<std::pair<quint32, bool>>* roots)
{
    // A row of sqlite_schema: type, name, tbl_name, rootpage, sql. The first four lie at the
    // record's start, within the cell whatever the length of the statement after them.
    quint64 payload = 0;
    quint64 rowid = 0;
    int n = varint(cell, end, &payload);
    if (n == 0)
        return fail(QStringLiteral("the schema is damaged"));
    cell += n;
    n = varint(cell, end, &rowid);
    if (n == 0)
        return fail(QStringLiteral("the schema is damaged"));
    cell += n;
    const uchar* record = cell;
    // The record header starts with its own length, that number included; the column types follow,
    // and the values begin right after the header.
    quint64 headerSize = 0;
    n = varint(record, end, &headerSize);
    if (n == 0 || headerSize > quint64(end - record))
        return fail(QStringLiteral("the schema is damaged"));
    const uchar* types = record + n;
    const uchar* body = record + headerSize;
    quint64 serial[4] = {};
    for (quint64& t : serial) {
        n = varint(types, record + headerSize, &t);
        if (n == 0)
            return fail(QStringLiteral("the schema is damaged"));
        types += n;
    }
    // Below 10 the type gives the length by table; above, odd types are text and even ones blobs.
    // Type 23 is text of (23 - 13) / 2 = 5 bytes, as in "table" or "index".
    const auto length = [](quint64 t) -> quint64 {
        static const quint64 sizes[] = {0, 1, 2, 3, 4, 6, 8, 8, 0, 0};
        return t < 10 ? sizes[t] : (t - (t % 2 == 0 ? 12 : 13)) / 2;
    };
    const uchar* value = body;
    if (serial[0] < 13 || serial[0] % 2 == 0 || value + length(serial[0]) > end)
        return fail(QStringLiteral("the schema is damaged"));
    const QByteArray type(reinterpret_cast<const char*>(value), qsizetype(length(serial[0])));
    value += length(serial[0]) + length(serial[1]) + length(serial[2]);
    // No root (a view, a trigger): no value or the number 0.
    if (serial[3] == 0 || serial[3] == 8)
        return true;
    if (serial[3] > 6 || value + length(serial[3]) > end)
        return fail(QStringLiteral("the schema is damaged"));
    quint64 root = 0;
    for (quint64 i = 0; i < length(serial[3]); ++i)
        root = (root << 8) | value[i];
    if (root != 0)
        roots->emplace_back(quint32(root), type == "index");
    return true;
}

bool Walk::schemaRoots(std::vector<std::pair<quint32, bool>>* roots)
{
    // The schema's own tree is read for its rows' root pages before the trees are walked.
    std::vector<quint32> pending{1};
    // Has marks of its own rather than using claim: run walks the same pages again through tree,
    // which would then report them as reached twice.
    std::vector<uchar> visited(size_t(m_pages) + 1, 0);
    while (!pending.empty()) {
        const quint32 number = pending.back();
        pending.pop_back();
        if (number < 1 || number > m_pages || visited[number])
            return fail(QStringLiteral("the schema's pages are damaged"));
        visited[number] = 1;
        const uchar* p = page(number);
        const quint32 top = number == 1 ? 100 : 0;
        const uchar type = p[top];
        if (type != 5 && type != 13)
            return fail(QStringLiteral("the schema's page %1 is not a table page").arg(number));
        const bool leaf = type == 13;
        const quint32 header = leaf ? 8 : 12;
        const quint32 cells = be16(p + top + 3);
        if (top + header + 2 * cells > m_usable)
            return fail(QStringLiteral("the schema's page %1 is damaged").arg(number));
        for (quint32 i = 0; i < cells; ++i) {
            const quint32 at = be16(p + top + header + 2 * i);
            if (at >= m_usable)
                return fail(QStringLiteral("the schema's page %1 is damaged").arg(number));
            if (leaf) {
                if (!schemaLeaf(p + at, p + m_usable, roots))
                    return false;
            } else if (at + 4 <= m_usable) {
                // A cell too near the page's end is passed over here; the later walk through tree
                // refuses it.
                pending.push_back(be32(p + at));
            }
        }
        if (!leaf)
            pending.push_back(be32(p + top + 8));
    }
    return true;
}

bool Walk::run(QString* why)
{
    if (m_size < 512 || std::memcmp(m_data, "SQLite format 3\0", 16) != 0) {
        fail(QStringLiteral("not a database file"));
        *why = m_why;
        return false;
    }
    m_pageSize = be16(m_data + 16);
    // As 65536 does not fit in two bytes, the header stores 1 for it.
    if (m_pageSize == 1)
        m_pageSize = 65536;
    const quint32 reserved = m_data[20];
    // The page size is tested before the subtraction, so taking away at most 255 reserved bytes
    // cannot wrap. A power of two shares no bit with the number below it: 4096 & 4095 is 0.
    if (m_pageSize < 512 || m_pageSize > 65536 || (m_pageSize & (m_pageSize - 1)) != 0 || m_data[21] != 64 ||
        m_data[22] != 32 || m_data[23] != 32 || m_pageSize - reserved < 480) {
        *why = QStringLiteral("the file's header is damaged");
        return false;
    }
    m_usable = m_pageSize - reserved;
    if (m_size % m_pageSize != 0) {
        *why =
            QStringLiteral("the file ends inside a page (%1 bytes, pages of %2)").arg(m_size).arg(m_pageSize);
        return false;
    }
    m_pages = quint32(m_size / m_pageSize);
    // The header's page count holds while the change counter matches the version it was written by.
    if (be32(m_data + 24) == be32(m_data + 92) && be32(m_data + 28) != m_pages) {
        *why = QStringLiteral("the header counts %1 pages, the file holds %2")
                   .arg(be32(m_data + 28))
                   .arg(m_pages);
        return false;
    }
    // One entry more than there are pages, so that a page number is its own index.
    m_seen.assign(size_t(m_pages) + 1, 0);
    // The page that holds the locking bytes at 1 GiB is never used.
    const quint32 lockPage = quint32(0x40000000LL / m_pageSize) + 1;
    if (lockPage <= m_pages)
        m_seen[lockPage] = 1;
    // Pointer-map pages of a file that frees its pages by itself.
    if (be32(m_data + 52) != 0) {
        // A map entry takes five bytes and describes one page. With 4096 usable bytes a map page
        // covers 819 pages, so the maps start at 2, 822 and 1642.
        const quint32 step = m_usable / 5 + 1;
        for (quint32 number = 2; number <= m_pages; number += step) {
            if (number == lockPage)
                ++number;
            if (number <= m_pages)
                m_seen[number] = 1;
        }
    }
    std::vector<std::pair<quint32, bool>> roots;
    bool ok = schemaRoots(&roots);
    bool haveRowid = false;
    qint64 lastRowid = 0;
    // The schema's own tree has no row in the schema, so it is walked separately from the
    // collected roots.
    ok = ok && tree(1, Tree::Table, 0, &haveRowid, &lastRowid);
    for (const auto& [root, isIndex] : roots) {
        if (!ok)
            break;
        // Row numbers start afresh in each tree; the last one of the previous table must not be
        // compared.
        haveRowid = false;
        // A table without row numbers is an index tree under a table's name.
        const bool indexTree = isIndex || (root <= m_pages && (page(root)[0] == 2 || page(root)[0] == 10));
        ok = tree(root, indexTree ? Tree::Index : Tree::Table, 0, &haveRowid, &lastRowid);
    }
    ok = ok && freeList(be32(m_data + 32), be32(m_data + 36));
    // A page without a mark by now was claimed by no tree, chain or list.
    for (quint32 number = 1; ok && number <= m_pages; ++number) {
        if (!m_seen[number])
            ok = fail(QStringLiteral("page %1 belongs to nothing").arg(number));
    }
    if (!ok)
        *why = m_why;
    return ok;
}

} // namespace

bool FileSoundness::checkBytes(const uchar* data, qint64 size, QString* why)
{
    // run writes its reason without testing the pointer, so it gets a local one; the caller may
    // pass null, and its text is left alone when the file passes.
    QString reason;
    const bool sound = Walk(data, size).run(&reason);
    if (!sound && why)
        *why = reason;
    return sound;
}

bool FileSoundness::checkFile(const QString& path, QString* why)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (why)
            *why = file.errorString();
        return false;
    }
    const qint64 size = file.size();
    // An empty file cannot be mapped. The size of 0 is refused before any byte is read.
    if (size <= 0)
        return checkBytes(reinterpret_cast<const uchar*>(""), 0, why);
    const uchar* data = file.map(0, size);
    if (!data) {
        // Where mapping fails, the whole file is read into memory instead.
        const QByteArray bytes = file.readAll();
        return checkBytes(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size(), why);
    }
    const bool sound = checkBytes(data, size, why);
    // The mapping must last until the check returns, since the walk reads straight from it.
    file.unmap(const_cast<uchar*>(data));
    return sound;
}

} // namespace Zavo
