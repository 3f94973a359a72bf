/*
 * Reads Jet 4 databases through libmdb and turns wrong formats, damage and missing tables or
 * columns into one Persian sentence in m_failure. open checks the file before the library sees it,
 * then loads the catalogue into a Handle, which also owns the table definitions read later. fields
 * loads a definition on first use, and the other methods reach their tables through it. Library
 * calls that read the file run inside guarded, where any printed warning counts as failure. refuse
 * keeps the first failure, after which isOpen stays false until the next open.
 */
#include "JetReader.h"

#include "Bidi.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QScopeGuard>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include <mdbtools.h>

namespace Zavo {

namespace {

// The page size of Jet 4; open uses it to tell whether a file is made of whole pages.
constexpr qint64 kPageSize = 4096;

// libmdb prints its warnings with fprintf(stderr, ...) and offers no hook for them. While it
// works for a reader, stderr is pointed at a stream in memory that gathers what it prints; the
// program's own stderr is put back after every call. One reader at a time swaps it.
class WarningTrap
{
public:
    // This can leave m_stream null. run then returns a text without making the call, so the read
    // is refused instead of going on with its warnings unheard.
    WarningTrap() { m_stream = open_memstream(&m_buffer, &m_size); }
    ~WarningTrap()
    {
        // fclose still writes to the buffer, so it has to come before free; open_memstream leaves
        // freeing the buffer to its user.
        if (m_stream)
            std::fclose(m_stream);
        std::free(m_buffer);
    }
    // A copy would close the same stream and free the same buffer twice.
    WarningTrap(const WarningTrap&) = delete;
    WarningTrap& operator=(const WarningTrap&) = delete;

    // Runs call with the library's warnings gathered; what it printed (empty when nothing).
    template <typename Call> QString run(Call&& call)
    {
        if (!m_stream)
            return QStringLiteral("no stream for the library's warnings");
        // stderr belongs to the whole process, so the lock must be shared by all readers. A static
        // in a template exists once for each Call type; that is enough while guarded is the only
        // place that calls run. The mutex is not recursive, so call must never lead back into
        // guarded.
        static std::mutex swapping;
        const std::lock_guard lock(swapping);
        std::fflush(stderr);
        FILE* const saved = stderr;
        stderr = m_stream;
        call();
        // m_buffer and m_size are brought up to date by the flush, so they must not be read before
        // it.
        std::fflush(m_stream);
        stderr = saved;
        if (m_size == 0)
            return {};
        const QString text = QString::fromUtf8(m_buffer, qsizetype(m_size)).trimmed();
        // The next call's text then starts at the head of the buffer and not behind the old one.
        std::rewind(m_stream);
        m_size = 0;
        // Output of nothing but white space still counts as a warning; the question mark keeps it
        // from looking like silence.
        return text.isEmpty() ? QStringLiteral("?") : text;
    }

private:
    FILE* m_stream = nullptr;
    char* m_buffer = nullptr;
    size_t m_size = 0;
};

QString joined(const QStringList& names)
{
    return names.join(QStringLiteral("، "));
}

// Only these types go through numberText. Text columns stay out, so a code typed as 007 keeps its
// zeros.
bool isNumberColumn(int type)
{
    switch (type) {
    case MDB_BYTE:
    case MDB_INT:
    case MDB_LONGINT:
    case MDB_MONEY:
    case MDB_FLOAT:
    case MDB_DOUBLE:
    case MDB_NUMERIC:
        return true;
    default:
        return false;
    }
}

// A number column's value as a clinic typed it: a whole number without its fraction.
QString numberText(const QString& text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    // 25.0000 becomes 25, while 2.5 and an empty text come back unchanged. Below 1e15 a double
    // holds every whole number exactly, so the cast to qint64 loses nothing.
    if (ok && std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(qint64(value));
    return text;
}

// The library's array holds untyped pointers and checks no bounds: i must be below num_cols.
MdbColumn* columnAt(MdbTableDef* table, unsigned int i)
{
    return static_cast<MdbColumn*>(g_ptr_array_index(table->columns, i));
}

// The column of a table that a name asks for, without regard to case; -1 when there is none.
int columnNamed(MdbTableDef* table, const QString& name)
{
    for (unsigned int i = 0; i < table->num_cols; ++i) {
        if (QString::fromUtf8(columnAt(table, i)->name).compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

// The name is compared exactly, so it has to be in the catalogue's own spelling, as tableNamed
// gives it. The caller owns the result; null means there is no such table or that it could not be
// read, and a half-read definition is already freed.
MdbTableDef* readTable(MdbHandle* mdb, const QString& name)
{
    for (unsigned int i = 0; i < mdb->num_catalog; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        if (entry->object_type == MDB_TABLE && QString::fromUtf8(entry->object_name) == name) {
            MdbTableDef* table = mdb_read_table(entry);
            if (table && !mdb_read_columns(table)) {
                mdb_free_tabledef(table);
                return nullptr;
            }
            return table;
        }
    }
    return nullptr;
}

} // namespace

struct JetReader::Handle
{
    MdbHandle* mdb = nullptr;
    WarningTrap trap;
    // Tables read so far, by their names in lower case.
    QHash<QString, MdbTableDef*> tables;

    ~Handle()
    {
        // The definitions refer to catalogue entries that belong to the database handle, so they
        // are freed before mdb_close. mdb is still null here when mdb_open failed.
        for (MdbTableDef* table : std::as_const(tables))
            mdb_free_tabledef(table);
        if (mdb)
            mdb_close(mdb);
    }
};

JetReader::JetReader() = default;

JetReader::~JetReader()
{
    close();
}

QString JetReader::shownName() const
{
    return isolatedLtr(QDir::toNativeSeparators(m_path));
}

// Judges by the first bytes alone, without the library. A file that cannot be opened is NotJet
// too, which is why open tests for readability beforehand and gives that case its own message.
JetReader::Kind JetReader::kindOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Kind::NotJet;
    const QByteArray head = file.read(0x20);
    // The version byte sits at 0x14, so at least 0x15 bytes are needed. The 15 characters of the
    // mark fill offsets 4 to 18 and end before it.
    if (head.size() < 0x15 || head.at(0) != 0 || head.at(1) != 1)
        return Kind::NotJet;
    const QByteArray mark = head.mid(4, 15);
    if (mark == "Standard ACE DB")
        return Kind::Newer;
    if (mark != "Standard Jet DB")
        return Kind::NotJet;
    switch (head.at(0x14)) {
    case 0:
        return Kind::Jet3;
    case 1:
        return Kind::Jet4;
    default:
        return Kind::Newer;
    }
}

// Returns the lock file's path as it is spelt on disk, or an empty string. completeBaseName drops
// only the last suffix: for a.b.mdb the search is for a.b.ldb and a.b.laccdb.
QString JetReader::lockFileOf(const QString& path)
{
    const QFileInfo info(path);
    const QString base = info.completeBaseName();
    // A folder copied from Windows may spell the lock file's name in any case.
    const QStringList entries = info.dir().entryList(QDir::Files | QDir::Hidden);
    for (const QString& entry : entries) {
        for (const char* extension : {".ldb", ".laccdb"}) {
            if (entry.compare(base + QLatin1String(extension), Qt::CaseInsensitive) == 0)
                return info.dir().filePath(entry);
        }
    }
    return {};
}

// The first sentence stays because it is nearest to the cause. Callers may therefore refuse in
// general terms after guarded has failed without losing its more exact message.
bool JetReader::refuse(const QString& what)
{
    if (m_failure.isEmpty())
        m_failure = what;
    return false;
}

bool JetReader::open(const QString& path)
{
    close();
    m_path = path;
    // close does not touch the failure. Left in place, the last file's sentence would keep isOpen
    // false and hide any new one.
    m_failure.clear();
    const QFileInfo info(path);
    QFile file(path);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly))
        return refuse(
            QStringLiteral("فایل «%1» خوانده نشد: %2")
                .arg(shownName(), info.exists() ? file.errorString() : QStringLiteral("چنین فایلی نیست")));
    // Opened only to prove that the file can be read and to get the system's error text; kindOf
    // opens the path again for itself.
    file.close();
    switch (kindOf(path)) {
    case Kind::NotJet:
        return refuse(
            QStringLiteral("فایل «%1» پایگاه داده‌ی Access نیست.").arg(shownName()));
    case Kind::Jet3:
        return refuse(
            QStringLiteral(
                "فایل «%1» از Access 97 (Jet 3) است؛ این برنامه فایل‌های Access 2000 تا "
                "2003 (Jet 4) را می‌خواند. آن را در Access به قالب Access 2000 "
                "ذخیره کنید و دوباره امتحان کنید.")
                .arg(shownName()));
    case Kind::Newer:
        return refuse(
            QStringLiteral(
                "فایل «%1» از نسخه‌ای تازه‌تر از Access (accdb) است؛ این برنامه "
                "فایل‌های Access 2000 تا 2003 (Jet 4) را می‌خواند. آن را در Access "
                "به قالب Access 2000 ذخیره کنید و دوباره امتحان کنید.")
                .arg(shownName()));
    case Kind::Jet4:
        break;
    }
    const QString lock = lockFileOf(path);
    if (!lock.isEmpty())
        return refuse(
            QStringLiteral(
                "فایل «%1» هنوز در برنامه‌ی دیگری باز است: فایل قفل «%2» کنار آن "
                "است. آن برنامه را ببندید و دوباره امتحان کنید؛ اگر هیچ برنامه‌ای "
                "آن را باز ندارد، فایل قفل را پاک کنید.")
                .arg(shownName(), isolatedLtr(QFileInfo(lock).fileName())));
    // 8192 bytes pass, 4096 and 10000 do not. A file cut off exactly between two pages gets
    // through here and is left for guarded to notice when the library reads past the end.
    if (info.size() < 2 * kPageSize || info.size() % kPageSize != 0)
        return refuse(
            QStringLiteral(
                "فایل «%1» ناقص است: اندازه‌اش با صفحه‌های یک پایگاه داده‌ی Access "
                "جور نیست (شاید رونوشت آن نیمه‌کاره مانده است).")
                .arg(shownName()));

    m_handle = std::make_unique<Handle>();
    // Kept in a variable so that the pointer given to mdb_open stays valid for the whole call.
    const QByteArray name = QFile::encodeName(path);
    const bool opened = guarded(QStringLiteral("فهرست جدول‌ها"), [&] {
        // Stored in the Handle at once, so that a catalogue that cannot be read still has its
        // database closed when the Handle goes.
        m_handle->mdb = mdb_open(name.constData(), MDB_NOFLAGS);
        if (!m_handle->mdb)
            return false;
        // Makes yes/no columns come out as 1 and 0 instead of words.
        mdb_set_boolean_fmt_numbers(m_handle->mdb);
        return mdb_read_catalog(m_handle->mdb, MDB_TABLE) != nullptr;
    });
    if (!opened) {
        // Has an effect only when the library failed without a warning; otherwise guarded has
        // already set the failure and refuse keeps it.
        refuse(QStringLiteral(
                   "فایل «%1» پایگاه داده‌ی Access خواندنی‌ای نیست.")
                   .arg(shownName()));
        m_handle.reset();
        return false;
    }
    return true;
}

void JetReader::close()
{
    m_handle.reset();
}

bool JetReader::isOpen() const
{
    return m_handle && m_handle->mdb && m_failure.isEmpty();
}

// A warning turns even a successful call into a refusal. A call that fails silently gives false
// with m_failure untouched, so the caller has to refuse for itself. what names the thing being
// read in the message, and m_handle must exist.
bool JetReader::guarded(const QString& what, const std::function<bool()>& call)
{
    bool done = false;
    const QString warning = m_handle->trap.run([&] { done = call(); });
    if (warning.isEmpty())
        return done;
    // The library reads past the end of a file that lost its last pages.
    if (warning.contains(QLatin1String("beyond EOF")) ||
        warning.contains(QLatin1String("Unable to read page")))
        return refuse(
            QStringLiteral(
                "فایل «%1» ناقص است: صفحه‌هایی که %2 در آن‌هاست در فایل نیست (شاید "
                "رونوشت آن نیمه‌کاره مانده است).")
                .arg(shownName(), what));
    return refuse(
        QStringLiteral(
            "فایل «%1» خراب است: در خواندن %2 کتابخانه‌ی خواندن Access هشدار داد: «%3».")
            .arg(shownName(), what, isolatedLtr(warning.section(u'\n', 0, 0))));
}

bool JetReader::tableRefused(const QString& table, const QString& what)
{
    return refuse(
        QStringLiteral("فایل «%1» خراب است: جدول %2 %3").arg(shownName(), isolatedLtr(table), what));
}

// Also empty after any failure, since isOpen is then false. A table that seems to be missing may
// therefore only be unreachable, and m_failure tells the two apart.
QStringList JetReader::tables() const
{
    QStringList names;
    if (!isOpen())
        return names;
    MdbHandle* mdb = m_handle->mdb;
    for (unsigned int i = 0; i < mdb->num_catalog; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        if (entry->object_type == MDB_TABLE && !mdb_is_system_table(entry))
            names.append(QString::fromUtf8(entry->object_name));
    }
    return names;
}

QString JetReader::tableNamed(const QString& table) const
{
    const QStringList names = tables();
    for (const QString& name : names) {
        if (name.compare(table, Qt::CaseInsensitive) == 0)
            return name;
    }
    return {};
}

// Besides listing the columns, this puts the table's definition into the Handle, and declaredRows
// and tableFor count on finding it there. An empty list means no such table when m_failure is
// empty, and a failure otherwise.
QStringList JetReader::fields(const QString& table)
{
    QStringList names;
    if (!isOpen())
        return names;
    const QString name = tableNamed(table);
    if (name.isEmpty())
        return names;
    // Lower case lets every spelling of a name share one definition, so a table is not read twice.
    const QString key = name.toLower();
    MdbTableDef* def = m_handle->tables.value(key);
    if (!def) {
        if (!guarded(QStringLiteral("جدول %1").arg(isolatedLtr(name)), [&] {
                def = readTable(m_handle->mdb, name);
                return def != nullptr;
            })) {
            // A warning can make guarded fail although the definition was read. It is not in the
            // Handle's list yet, so nothing else would free it.
            if (def)
                mdb_free_tabledef(def);
            tableRefused(name, QStringLiteral("خوانده نشد."));
            return names;
        }
        m_handle->tables.insert(key, def);
    }
    for (unsigned int i = 0; i < def->num_cols; ++i)
        names.append(QString::fromUtf8(columnAt(def, i)->name));
    return names;
}

// Gathers everything that is missing before it refuses, so that one message names all the tables
// and columns.
bool JetReader::require(const QList<Required>& required)
{
    if (!isOpen())
        return false;
    QStringList missingTables;
    QStringList missingFields;
    for (const Required& want : required) {
        if (tableNamed(want.table).isEmpty()) {
            missingTables.append(isolatedLtr(want.table));
            continue;
        }
        const QStringList have = fields(want.table);
        // A damaged table also gives an empty list; without this test all its columns would be
        // reported as missing.
        if (!m_failure.isEmpty())
            return false;
        QStringList lacking;
        for (const QString& field : want.fields) {
            if (!have.contains(field, Qt::CaseInsensitive))
                lacking.append(isolatedLtr(field));
        }
        if (!lacking.isEmpty())
            missingFields.append(
                QStringLiteral("جدول %1 ستون %2 را ندارد").arg(isolatedLtr(want.table), joined(lacking)));
    }
    if (missingTables.isEmpty() && missingFields.isEmpty())
        return true;
    QStringList parts;
    if (!missingTables.isEmpty())
        parts.append((missingTables.size() == 1 ? QStringLiteral("جدول %1 را ندارد")
                                                : QStringLiteral("جدول‌های %1 را ندارد"))
                         .arg(joined(missingTables)));
    parts.append(missingFields);
    return refuse(
        QStringLiteral("فایل «%1» پایگاه داده‌ی این برنامه نیست: %2.")
            .arg(shownName(), parts.join(QStringLiteral("؛ "))));
}

// -1 when the table is missing or cannot be read; a missing table alone sets no failure here. The
// figure is the one the table states about itself, which readRows holds against the rows it really
// gets.
qint64 JetReader::declaredRows(const QString& table)
{
    if (fields(table).isEmpty())
        return -1;
    return m_handle->tables.value(tableNamed(table).toLower())->num_rows;
}

// The definition stays the Handle's and is valid until close. Null always comes with a sentence in
// m_failure, unless no file was open to begin with.
MdbTableDef* JetReader::tableFor(const QString& table)
{
    if (!isOpen())
        return nullptr;
    if (fields(table).isEmpty()) {
        if (m_failure.isEmpty())
            refuse(
                QStringLiteral(
                    "فایل «%1» پایگاه داده‌ی این برنامه نیست: جدول %2 را ندارد.")
                    .arg(shownName(), isolatedLtr(table)));
        return nullptr;
    }
    return m_handle->tables.value(tableNamed(table).toLower());
}

// Binds a buffer to each asked column and lets the library refill it row by row; row gets the
// values in the order of wanted. When row returns false the reading ends as a success, without the
// check of the row count.
bool JetReader::readRows(const QString& table, const QStringList& wanted, const RowFunction& row)
{
    MdbTableDef* def = tableFor(table);
    if (!def)
        return false;
    const QString name = QString::fromUtf8(def->name);
    QList<int> columns;
    for (const QString& field : wanted) {
        const int column = columnNamed(def, field);
        if (column < 0)
            return refuse(
                QStringLiteral(
                    "فایل «%1» پایگاه داده‌ی این برنامه نیست: جدول %2 ستون %3 را ندارد.")
                    .arg(shownName(), isolatedLtr(name), isolatedLtr(field)));
        columns.append(column);
    }

    MdbHandle* mdb = m_handle->mdb;
    const qsizetype bindSize = qsizetype(mdb->bind_size);
    // One place a column: two asked fields may be the same column.
    QHash<int, int> slotOf;
    // Fields that resolve to columns 4, 7, 4 get slots 0 and 1, and the third value is read from
    // slot 0 again. Binding column 4 twice would move its pointer to the second buffer and leave
    // the first one empty.
    for (int column : std::as_const(columns)) {
        if (!slotOf.contains(column))
            slotOf.insert(column, int(slotOf.size()));
    }
    // The library keeps raw pointers into both vectors, so neither may be resized after binding.
    // The byte arrays start out sharing one block; the non-const data() below gives each its own.
    std::vector<QByteArray> buffers(size_t(slotOf.size()), QByteArray(bindSize + 1, '\0'));
    std::vector<int> lengths(size_t(slotOf.size()), 0);
    // The definition outlives this function but the buffers do not. Clearing the pointers on every
    // way out keeps a later fetch from writing into freed memory.
    auto unbind = qScopeGuard([&] {
        for (auto it = slotOf.cbegin(); it != slotOf.cend(); ++it) {
            columnAt(def, unsigned(it.key()))->bind_ptr = nullptr;
            columnAt(def, unsigned(it.key()))->len_ptr = nullptr;
        }
    });
    const QString what = QStringLiteral("جدول %1").arg(isolatedLtr(name));
    if (!guarded(what, [&] {
            // An earlier read may have left the table in the middle. Column indexes here start at
            // 0 while mdb_bind_column counts from 1, hence the + 1 below.
            mdb_rewind_table(def);
            for (auto it = slotOf.cbegin(); it != slotOf.cend(); ++it) {
                if (mdb_bind_column(def, it.key() + 1, buffers[size_t(it.value())].data(),
                                    &lengths[size_t(it.value())]) < 0)
                    return false;
            }
            return true;
        }))
        return refuse(QStringLiteral("فایل «%1» خراب است: %2 خوانده نشد.").arg(shownName(), what));

    const qint64 declared = def->num_rows;
    qint64 read = 0;
    QStringList values;
    values.reserve(columns.size());
    for (;;) {
        bool fetched = false;
        // The end of the table is no failure, so the call always reports success and fetched says
        // whether a row came; only a warning ends the method here.
        if (!guarded(what, [&] {
                fetched = mdb_fetch_row(def) != 0;
                return true;
            }))
            return false;
        if (!fetched)
            break;
        ++read;
        // With 10 rows declared, the 11th stops the loop before it reaches row, so a damaged table
        // cannot run on without end. read is then 11 and fails the comparison below.
        if (read > declared)
            break;
        values.clear();
        for (int index : std::as_const(columns)) {
            const MdbColumn* column = columnAt(def, unsigned(index));
            if (column->col_type == MDB_OLE || column->col_type == MDB_BINARY) {
                // The empty string holds the column's place, so the values stay in step with
                // wanted.
                values.append(QString()); // long binary fields are read by readFirstBytes
                continue;
            }
            const size_t slot = size_t(slotOf.value(index));
            QString text = QString::fromUtf8(buffers[slot].constData(), qMax(0, lengths[slot]));
            if (isNumberColumn(column->col_type))
                text = numberText(text);
            values.append(text);
        }
        if (!row(values))
            return true;
    }
    // Too few rows or too many both mean damage. Rows already handed to row are not taken back, so
    // the caller must drop them when this returns false.
    if (read != declared)
        return tableRefused(name, QStringLiteral("باید %1 سطر داشته باشد، اما %2 سطر از آن خوانده شد.")
                                      .arg(declared)
                                      .arg(read > declared ? QStringLiteral("بیش از %1").arg(declared)
                                                           : QString::number(read)));
    return true;
}

// Looks at the table's first row only. True with empty bytes means there is no row or nothing in
// the field; false means a failure.
bool JetReader::readFirstBytes(const QString& table, const QString& field, QByteArray* bytes)
{
    bytes->clear();
    MdbTableDef* def = tableFor(table);
    if (!def)
        return false;
    const QString name = QString::fromUtf8(def->name);
    const int index = columnNamed(def, field);
    if (index < 0)
        return refuse(
            QStringLiteral(
                "فایل «%1» پایگاه داده‌ی این برنامه نیست: جدول %2 ستون %3 را ندارد.")
                .arg(shownName(), isolatedLtr(name), isolatedLtr(field)));
    MdbHandle* mdb = m_handle->mdb;
    MdbColumn* column = columnAt(def, unsigned(index));
    QByteArray bound(qsizetype(mdb->bind_size) + 1, '\0');
    int length = 0;
    const QString what = QStringLiteral("جدول %1").arg(isolatedLtr(name));
    const bool done = guarded(what, [&] {
        mdb_rewind_table(def);
        if (mdb_bind_column(def, index + 1, bound.data(), &length) < 0)
            return false;
        if (mdb_fetch_row(def) == 0 || length == 0)
            return true;
        // The row carries an OLE value only by reference, so the library has to collect the whole
        // of it. It returns memory that is ours to free, which is done after the copy.
        if (column->col_type == MDB_OLE) {
            size_t size = 0;
            void* data = mdb_ole_read_full(mdb, column, &size);
            if (!data)
                return false;
            *bytes = QByteArray(static_cast<const char*>(data), qsizetype(size));
            std::free(data);
        } else {
            *bytes = QByteArray(bound.constData(), length);
        }
        return true;
    });
    // bound and length end with this function while the column stays in the Handle, so the
    // pointers are cleared before either return below.
    column->bind_ptr = nullptr;
    column->len_ptr = nullptr;
    if (!done)
        return refuse(QStringLiteral("فایل «%1» خراب است: %2 خوانده نشد.").arg(shownName(), what));
    return true;
}

} // namespace Zavo
