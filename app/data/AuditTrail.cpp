/*
 * Appends entries to a trail table in which an entry stores the hash of the one before it, walks
 * that chain to find where it breaks, and reads entries back by filter. An append takes the
 * store's lock, reads the newest entry, and queues an INSERT that carries the next Seq and a
 * SHA-256 over the previous hash and the content. Personal values are encrypted under a key per
 * subject held in a second table, so deleting the key makes them unreadable while the hashes still
 * match. The entry and the change it describes go into one transaction, which is why most writers
 * here begin a Transaction before they call append(). During a batch, KeptStatements carries the
 * newest entry and the last key between calls in place of new reads. The column order is shared by
 * the SELECT, the INSERT, the hash and the check, so it has to change in all of them together.
 */
#include "AuditTrail.h"

#include "Clock.h"
#include "DataFiles.h"
#include "DataStore.h"
#include "DatabaseMessage.h"
#include "PersianDate.h"
#include "Schema.h"
#include "TypedText.h"
#include "Version.h"

#include <QJsonDocument>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>
#include <QtEndian>

#include <cstring>
#include <optional>

#include <openssl/evp.h>
#include <sodium.h>

#ifdef Q_OS_UNIX
#include <pwd.h>
#include <unistd.h>
#endif

namespace Zavo {

namespace {

// The columns in the order of the hash, after PrevHash.
const char* const contentColumns[] = {"AtUtc",      "PDate",   "PTime",  "OsUser", "Computer", "DbRole",
                                      "ClientAddr", "Version", "Action", "Code",   "Details"};

// The order here is what entryOf(), entryCells(), the INSERT in entryStatements() and the cell
// indexes in ChainWalk::step() count on: Seq at 0, content at 1 to 11, PrevHash at 12, Hash at 13.
QString columnList()
{
    QStringList columns{QStringLiteral("\"Seq\"")};
    for (const char* column : contentColumns)
        columns.append(quoted(QString::fromLatin1(column)));
    columns << QStringLiteral("\"PrevHash\"") << QStringLiteral("\"Hash\"");
    return columns.join(QStringLiteral(", "));
}

// Seq, the 11 content columns, PrevHash and Hash: 1 + 11 + 2 = 14. A new content column raises
// this and hashedFields by one.
constexpr int columnCount = 14;

// Both arrays are indexed by column, so numbers[0] is Seq and texts[0] is not read. Column 1 lands
// in fields[0] (atUtc) and column 13 in fields[12] (hash).
AuditTrail::Entry entryOf(const QString* texts, const qint64* numbers)
{
    AuditTrail::Entry entry;
    entry.seq = numbers[0];
    QString* fields[] = {&entry.atUtc,   &entry.pDate,      &entry.pTime,   &entry.osUser, &entry.computer,
                         &entry.dbRole,  &entry.clientAddr, &entry.version, &entry.action, &entry.code,
                         &entry.details, &entry.prevHash,   &entry.hash};
    for (int column = 1; column < columnCount; ++column)
        *fields[column - 1] = texts[column];
    return entry;
}

// The cell types for readRows(), one for each column of columnList(): a number for Seq, then 13
// texts.
QList<DataStore::Cell> entryCells()
{
    QList<DataStore::Cell> cells{DataStore::Cell::Number};
    for (int column = 1; column < columnCount; ++column)
        cells.append(DataStore::Cell::Text);
    return cells;
}

// The account the program runs under: from the system's user database where there is one (the
// environment can be set to anything, and is often empty under a service or a session manager).
QString osUser()
{
#ifdef Q_OS_UNIX
    // Looked up once for the account: the system's database is read anew by every lookup.
    thread_local uid_t knownUid = uid_t(-1);
    thread_local QString knownName;
    // The effective user, so a program started under another account's rights is recorded as that
    // account.
    const uid_t uid = geteuid();
    if (uid == knownUid && !knownName.isEmpty())
        return knownName;
    // A failed lookup leaves the cache as it was, so the next call asks again and this one goes on
    // to the environment.
    if (const passwd* account = getpwuid(uid); account && account->pw_name && *account->pw_name) {
        knownUid = uid;
        knownName = QString::fromLocal8Bit(account->pw_name);
        return knownName;
    }
#endif
    // Reached without a user database or when it has no name for the account. The first variable
    // that is not empty wins; with none set the entry carries an empty user.
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = qEnvironmentVariable("USERNAME");
    if (user.isEmpty())
        user = qEnvironmentVariable("LOGNAME");
    return user;
}

// Has to succeed before the random and secretbox calls below are used. sodium_init() gives 0 the
// first time, 1 when already initialised and -1 on failure; the static keeps the first answer, so
// a failure lasts until the program ends.
bool ensureSodium()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// A missing right to write gets its own sentence, naming the role when it is known, since the
// clinic can put that right on the server. Other errors go through DatabaseMessage. U+2066 and
// U+2069 isolate the Latin text left to right, so that it keeps its order inside the Persian
// sentence.
QString sqlFailure(const QSqlError& error, const QString& role)
{
    if (DatabaseMessage::reasonOf(error) == DatabaseMessage::Reason::NotAllowed) {
        const QString who =
            role.isEmpty() ? QString() : QStringLiteral(" «%1»").arg(QChar(0x2066) + role + QChar(0x2069));
        return QStringLiteral("کاربر%1 روی کارگزار پایگاه داده اجازه نوشتن در دفتر ثبت تغییرات را ندارد، "
                              "پس این تغییر ذخیره نشد و چیزی تغییر نکرد. از مسئول فناوری اطلاعات کلینیک "
                              "بخواهید به این کاربر اجازه افزودن (INSERT) به جدول AuditTrail را بدهد.")
                   .arg(who) +
               u'\n' + QChar(0x2066) + error.databaseText().trimmed() + QChar(0x2069);
    }
    return QStringLiteral("این تغییر در دفتر ثبت تغییرات نوشته نشد، پس ذخیره هم نشد.\n") +
           DatabaseMessage::describe(error);
}

// The subject's key; empty when it has none.
bool keyOf(const QSqlDatabase& db, const DataStore& store, const QString& code, QByteArray* key,
           QSqlError* error)
{
    QSqlQuery select(db);
    select.setForwardOnly(true);
    if (!select.prepare(QStringLiteral("SELECT \"Key\" FROM ") +
                        quoted(store.tableName(DataFile::Main, AuditTrail::keysTableName())) +
                        QStringLiteral(" WHERE \"Code\" = ?")) ||
        (select.addBindValue(code), !select.exec())) {
        *error = select.lastError();
        return false;
    }
    *key = select.next() ? select.value(0).toByteArray() : QByteArray();
    // True with an empty key means the subject has no row; false means the query failed, and then
    // *key is left untouched.
    return true;
}

// Encrypts the values as compact JSON and returns base64 of nonce, authentication tag and
// ciphertext in that order, the layout unseal() expects. With a nonce of 24 and a tag of 16 bytes,
// 10 bytes of JSON make a box of 50 bytes and 68 characters of text. The key must be
// crypto_secretbox_KEYBYTES long, and sodium must be initialised.
QString seal(const QByteArray& key, const QJsonObject& values)
{
    const QByteArray plain = QJsonDocument(values).toJson(QJsonDocument::Compact);
    QByteArray box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(box.data());
    // One key seals many entries of a subject, so each box needs its own nonce: two boxes under
    // the same key and nonce would reveal how their contents differ. The nonce is no secret and
    // travels in front of the box.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(plain.constData()), quint64(plain.size()),
                          nonce, reinterpret_cast<const unsigned char*>(key.constData()));
    return QString::fromLatin1(box.toBase64());
}

// The reverse of seal(). *ok turns true once the tag has been verified, so an empty object with
// *ok false means the box could not be opened, not that it held nothing.
QJsonObject unseal(const QByteArray& key, const QString& sealed, bool* ok)
{
    const QByteArray box = QByteArray::fromBase64(sealed.toLatin1());
    *ok = false;
    // The length check keeps the size of the plain buffer below from going negative, and the key
    // check keeps the cipher from reading past a short key. A box of exactly 40 bytes passes and
    // holds an empty text.
    if (key.size() != crypto_secretbox_KEYBYTES ||
        box.size() < int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES))
        return {};
    const auto* nonce = reinterpret_cast<const unsigned char*>(box.constData());
    QByteArray plain(box.size() - int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES), '\0');
    // Checks the tag before it decrypts. A different key, or one changed byte in the box, makes it
    // return nonzero.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                   nonce + crypto_secretbox_NONCEBYTES,
                                   quint64(box.size()) - crypto_secretbox_NONCEBYTES, nonce,
                                   reinterpret_cast<const unsigned char*>(key.constData())) != 0)
        return {};
    *ok = true;
    return QJsonDocument::fromJson(plain).object();
}

// Builds the condition text and appends its values in the same order, as the placeholders are
// bound by position. A code and a first date give "Code" = ? AND "PDate" >= ?, with two values. An
// empty filter gives an empty text, and the callers then leave out WHERE.
QString whereOf(const AuditTrail::Filter& filter, QVariantList* values)
{
    QStringList conditions;
    if (!filter.code.isEmpty()) {
        conditions.append(QStringLiteral("\"Code\" = ?"));
        // No code holds a direction mark or another invisible mark: one pasted with the code
        // is not part of it. A NUL or half a character matches nothing.
        QString code = filter.code;
        code.removeIf([](QChar ch) { return TypedText::isInvisibleFormat(ch.unicode()); });
        values->append(TypedText::searchValue(code));
    }
    if (!filter.action.isEmpty()) {
        conditions.append(QStringLiteral("\"Action\" = ?"));
        values->append(filter.action);
    }
    // Persian dates of one layout ("1405/01/05") sort as their texts do.
    if (!filter.fromDate.isEmpty()) {
        // Both ends of the date range are inclusive, so the same day as first and last date
        // selects that day.
        conditions.append(QStringLiteral("\"PDate\" >= ?"));
        values->append(filter.fromDate);
    }
    if (!filter.toDate.isEmpty()) {
        conditions.append(QStringLiteral("\"PDate\" <= ?"));
        values->append(filter.toDate);
    }
    return conditions.join(QStringLiteral(" AND "));
}

// The fields an entry's hash is taken over, PrevHash first, and the hash's length in hex digits.
constexpr int hashedFields = 12;
// Two hex digits for each of the 32 digest bytes: 64 characters, without a terminating NUL.
constexpr int hexHashSize = 2 * crypto_hash_sha256_BYTES;

// SHA-256 through OpenSSL's libcrypto, which uses the processor's SHA instructions where it has
// them: about four times the speed of libsodium's portable code on the check of a long chain. The
// digest and a context are fetched once a thread; libsodium hashes when they cannot be had.
class Sha256
{
public:
    Sha256()
    {
        // When the fetch fails the context stays null, and hash() then goes to libsodium.
        m_digest = EVP_MD_fetch(nullptr, "SHA256", nullptr);
        m_context = m_digest ? EVP_MD_CTX_new() : nullptr;
    }
    ~Sha256()
    {
        // Both free functions accept null, so a constructor that got only part of the way needs no
        // special case.
        EVP_MD_CTX_free(m_context);
        EVP_MD_free(m_digest);
    }
    // The object owns its two OpenSSL pointers; a copy would free them a second time.
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    // If any OpenSSL step fails, the whole message is hashed again by libsodium. Both compute the
    // same SHA-256, so entries written by one way verify by the other.
    void hash(QByteArrayView message, unsigned char (&digest)[crypto_hash_sha256_BYTES])
    {
        unsigned int length = 0;
        if (m_context && EVP_DigestInit_ex2(m_context, m_digest, nullptr) == 1 &&
            EVP_DigestUpdate(m_context, message.constData(), size_t(message.size())) == 1 &&
            EVP_DigestFinal_ex(m_context, digest, &length) == 1 && length == crypto_hash_sha256_BYTES)
            return;
        crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(message.constData()),
                           quint64(message.size()));
    }

private:
    EVP_MD* m_digest = nullptr;
    EVP_MD_CTX* m_context = nullptr;
};

// The hash of an entry from the UTF-8 bytes of its fields in the order of the hash (see the
// header), as lowercase hex into hex[hexHashSize].
void hashInto(const QByteArrayView (&fields)[hashedFields], char* hex)
{
    // One buffer for the whole message, kept between calls and filled by hand: the check hashes
    // a million entries.
    static constexpr char tag[] = "ZavoAudit1";
    // sizeof counts the closing NUL of the literal, which is not hashed: 11 - 1 = 10 bytes.
    constexpr qsizetype tagSize = sizeof(tag) - 1;
    // The tag, a length of 4 bytes before each field, and the fields: with 12 fields that is 10 +
    // 48 = 58 bytes plus the text itself.
    qsizetype size = tagSize;
    for (const QByteArrayView field : fields)
        size += 4 + field.size();
    thread_local QByteArray message;
    thread_local Sha256 sha256;
    // The buffer grows but does not shrink, so it may end in bytes of a longer earlier entry. For
    // that reason the hash below is taken over size bytes, not over message.size().
    if (message.size() < size)
        message.resize(size);
    char* out = message.data();
    std::memcpy(out, tag, tagSize);
    out += tagSize;
    for (const QByteArrayView field : fields) {
        // The length in front makes the borders between fields part of the hash. Without it "ab"
        // followed by "c" would hash like "a" followed by "bc", and text could move from one
        // column to the next unnoticed. The byte order is fixed so that every machine gets the
        // same hash.
        qToBigEndian(quint32(field.size()), out);
        out += 4;
        // An empty view may hold a null pointer, which memcpy must not be given even for zero
        // bytes.
        if (!field.isEmpty())
            std::memcpy(out, field.data(), size_t(field.size()));
        out += field.size();
    }
    unsigned char digest[crypto_hash_sha256_BYTES];
    sha256.hash(QByteArrayView(message.constData(), size), digest);
    // Lowercase matters, because the check compares the hex text byte by byte: 0x3f must come out
    // as "3f", not "3F".
    static const char digits[] = "0123456789abcdef";
    for (unsigned char byte : digest) {
        *hex++ = digits[byte >> 4];
        *hex++ = digits[byte & 0xf];
    }
}

} // namespace

// Built once, with the content columns taken from contentColumns, so that the table and
// columnList() cannot drift apart.
const TableSchema& AuditTrail::schema()
{
    static const TableSchema table = [] {
        // Seq is the key the chain is walked by: in the files, the row number itself.
        TableSchema trail{
            tableName(),
            {{QStringLiteral("Seq"), QStringLiteral("INTEGER"), QStringLiteral("NOT NULL PRIMARY KEY")}},
            false};
        for (const char* column : contentColumns)
            trail.columns.append(
                {QString::fromLatin1(column), QStringLiteral("TEXT"), QStringLiteral("NOT NULL")});
        trail.columns.append(
            {QStringLiteral("PrevHash"), QStringLiteral("TEXT"), QStringLiteral("NOT NULL")});
        trail.columns.append({QStringLiteral("Hash"), QStringLiteral("TEXT"), QStringLiteral("NOT NULL")});
        return trail;
    }();
    return table;
}

// UNIQUE allows a subject one key: a second INSERT for the same code fails instead of leaving
// entries sealed under two keys.
const TableSchema& AuditTrail::keysSchema()
{
    static const TableSchema table{
        keysTableName(),
        {{QStringLiteral("Code"), QStringLiteral("TEXT"), QStringLiteral("NOT NULL UNIQUE")},
         {QStringLiteral("Key"), QStringLiteral("BLOB"), QStringLiteral("NOT NULL")}},
        false};
    return table;
}

// What the entry with Seq 1 names as its predecessor: 64 zeros, as long as a real hash.
// entryStatements() writes it and ChainWalk starts from it, so changing it would break the first
// link of existing trails.
QString AuditTrail::firstPrevHash()
{
    return QString(64, u'0');
}

// Used when an entry is written; ChainWalk::step() does the same over raw cells. The order,
// PrevHash and then contentColumns, must be equal in both. Seq is not among the hashed fields: the
// walk checks it by requiring consecutive numbers.
QString AuditTrail::hashOf(const Entry& entry)
{
    // The views below point into these arrays, so the arrays have to live until hashInto()
    // returns.
    const QByteArray fields[] = {entry.prevHash.toUtf8(), entry.atUtc.toUtf8(),      entry.pDate.toUtf8(),
                                 entry.pTime.toUtf8(),    entry.osUser.toUtf8(),     entry.computer.toUtf8(),
                                 entry.dbRole.toUtf8(),   entry.clientAddr.toUtf8(), entry.version.toUtf8(),
                                 entry.action.toUtf8(),   entry.code.toUtf8(),       entry.details.toUtf8()};
    QByteArrayView views[hashedFields];
    for (int field = 0; field < hashedFields; ++field)
        views[field] = fields[field];
    char hex[hexHashSize];
    hashInto(views, hex);
    return QString::fromLatin1(hex, hexHashSize);
}

// Creates what is absent and leaves existing tables alone. A new trail gets its table, its
// indexes, the store's protection and a first "start" entry, in that order; the first failure
// stops the rest and is what *why reports.
bool AuditTrail::ensureTable(const QSqlDatabase& db, const DataStore& store, QString* why)
{
    bool hasTrail = false;
    bool hasKeys = false;
    QString problem;
    if (!store.holds(db, store.tableName(DataFile::Main, tableName()), &hasTrail, &problem) ||
        !store.holds(db, store.tableName(DataFile::Main, keysTableName()), &hasKeys, &problem)) {
        if (why)
            *why = problem;
        return false;
    }
    if (hasTrail && hasKeys)
        return true;
    QSqlQuery query(db);
    const QString trail = quoted(store.tableName(DataFile::Main, tableName()));
    const QStringList indexes{
        QStringLiteral("CREATE INDEX IF NOT EXISTS \"AuditTrail_Code\" ON ") + trail +
            QStringLiteral(" (\"Code\", \"Seq\")"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS \"AuditTrail_Action\" ON ") + trail +
            QStringLiteral(" (\"Action\", \"Seq\")"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS \"AuditTrail_PDate\" ON ") + trail +
            QStringLiteral(" (\"PDate\")"),
    };
    bool ok = store.createTable(db, DataFile::Main, keysSchema(), &problem);
    // With the trail already there and only the keys table absent, this block is skipped, so a
    // running chain does not get another "start" entry.
    if (ok && !hasTrail) {
        ok = store.createTable(db, DataFile::Main, schema(), &problem);
        for (const QString& index : indexes) {
            if (ok && !query.exec(index)) {
                problem = query.lastError().text();
                ok = false;
            }
        }
        ok = ok && store.protectAuditTrail(db, &problem);
        // What the data held when the trail began: changes before it were not recorded.
        qint64 subjects = 0;
        // A count that cannot be read is recorded as 0 and does not stop the trail from being
        // created.
        if (ok && query.exec(QStringLiteral("SELECT COUNT(*) FROM \"IDE\"")) && query.next())
            subjects = query.value(0).toLongLong();
        // Releases the finished read before append() runs its own statements on the same
        // connection.
        query.finish();
        ok = ok && append(db, store, QStringLiteral("start"), QString(),
                          QJsonObject{{QStringLiteral("subjects"), subjects}}, {}, &problem);
    }
    if (!ok && why)
        *why = problem;
    return ok;
}

bool AuditTrail::append(const QString& action, const QString& code, const QJsonObject& details,
                        const QJsonObject& personal, QString* why)
{
    return append(DataFiles::database(DataFile::Main), DataStore::current(), action, code, details, personal,
                  why);
}

namespace {

// An entry's statements (the subject's new key, the entry) added to *writes; the reads it needs
// (the lock and the newest entry, the subject's key) are run here unless kept or told. *role: the
// server's role the entry names; lock: the store's statement that makes writers of the trail wait.
bool entryStatements(const QSqlDatabase& db, const DataStore& store, const QString& lock,
                     const QString& action, const QString& code, const QJsonObject& details,
                     const QJsonObject& personal, bool newKey, const QDateTime& now,
                     QList<DataStore::Batched>* writes, QString* role, QSqlError* error)
{
    AuditTrail::Entry entry;
    // Sodium is needed for sealing alone, so entries without personal values are written even if
    // it cannot start.
    if (!personal.isEmpty() && !ensureSodium()) {
        *error = QSqlError(QStringLiteral("libsodium"), QString(), QSqlError::UnknownError);
        return false;
    }
    const QString trail = quoted(store.tableName(DataFile::Main, AuditTrail::tableName()));
    const QString keys = quoted(store.tableName(DataFile::Main, AuditTrail::keysTableName()));
    // Inside a batch's transaction, which holds the lock from its first entry on, the newest entry
    // is the one the batch wrote last, and the key the one it used last for the same subject.
    KeptStatements* kept =
        db.connectionName() == DataFiles::connectionName(DataFile::Main) ? KeptStatements::active() : nullptr;
    // With the tail kept, neither the lock nor the newest entry is asked for again. The kept tail
    // may be an entry that is still queued and not yet in the table, which a SELECT would miss.
    const bool tailKnown = kept && kept->tail;
    const bool keyKnown = kept && !personal.isEmpty() && !kept->key.isEmpty() && kept->keyCode == code;
    // newKey is the caller's word that the subject has no key yet: the lookup is skipped and a key
    // is made below.
    const bool keyRead = !personal.isEmpty() && !keyKnown && !newKey;
    // One writer at a time from the lock to the commit, so that no two entries follow the same
    // one; what the entry follows is read once the lock is held, in the same round trip.
    QList<DataStore::Batched> reads;
    // The lock must come before the SELECT in the batch. Read the other way round, two writers
    // could see the same newest entry and both follow it.
    if (!tailKnown) {
        if (!lock.isEmpty())
            reads.append({lock, {}});
        reads.append({QStringLiteral("SELECT \"Seq\", \"Hash\" FROM ") + trail +
                          QStringLiteral(" ORDER BY \"Seq\" DESC LIMIT 1"),
                      {}});
    }
    if (keyRead)
        reads.append(
            {QStringLiteral("SELECT \"Key\" FROM ") + keys + QStringLiteral(" WHERE \"Code\" = ?"), {code}});
    if (!reads.isEmpty() && !store.runBatch(db, &reads, error))
        return false;
    if (tailKnown) {
        // The role and address came with the lock statement of the batch's first entry and are
        // handed on, as that statement is not run again.
        entry.dbRole = kept->tail->dbRole;
        entry.clientAddr = kept->tail->clientAddr;
        entry.seq = kept->tail->seq + 1;
        entry.prevHash = kept->tail->hash;
    } else {
        // The first row of the lock statement carries the role and the client address. A store
        // without a lock statement leaves both empty.
        if (!lock.isEmpty() && reads.first().firstRow.size() >= 2) {
            entry.dbRole = reads.first().firstRow.at(0).toString();
            entry.clientAddr = reads.first().firstRow.at(1).toString();
        }
        // The newest entry is the second read when a lock statement went first, otherwise the
        // first.
        const QVariantList& last = reads.at(lock.isEmpty() ? 0 : 1).firstRow;
        // After an entry with Seq 41 this one gets 42 and that entry's hash. An empty table gives
        // Seq 1 and the 64 zeros.
        entry.seq = last.size() >= 2 ? last.at(0).toLongLong() + 1 : 1;
        entry.prevHash = last.size() >= 2 ? last.at(1).toString() : AuditTrail::firstPrevHash();
    }
    *role = entry.dbRole;

    QJsonObject written = details;
    if (!personal.isEmpty()) {
        // The key query was appended last, hence reads.last(). A subject without a row gives an
        // empty value, which leads to a new key below.
        QByteArray key = keyKnown  ? kept->key
                         : keyRead ? reads.last().firstRow.value(0).toByteArray()
                                   : QByteArray();
        // The new key's INSERT is queued ahead of the entry and runs with it, so a sealed entry
        // does not get stored without the key that opens it.
        if (key.isEmpty()) {
            key = QByteArray(crypto_secretbox_KEYBYTES, '\0');
            randombytes_buf(key.data(), size_t(key.size()));
            writes->append(
                {QStringLiteral("INSERT INTO ") + keys + QStringLiteral(" (\"Code\", \"Key\") VALUES (?, ?)"),
                 {code, key}});
        }
        // The hash is taken over the sealed text, not over the values inside. The chain can
        // therefore be checked without any key, and still holds after forgetSubject().
        written.insert(QStringLiteral("sealed"), seal(key, personal));
        if (kept) {
            kept->keyCode = code;
            kept->key = key;
        }
    }
    // AtUtc is in UTC, while PDate and PTime keep the time zone of the given moment; near midnight
    // the two can name different days.
    entry.atUtc = now.toUTC().toString(Qt::ISODateWithMs);
    entry.pDate = PersianDate::text(now.date(), 0);
    entry.pTime = now.time().toString(QStringLiteral("HH:mm:ss"));
    entry.osUser = osUser();
    entry.computer = QSysInfo::machineHostName();
    entry.version = fullVersion();
    entry.action = action;
    entry.code = code;
    entry.details = QString::fromUtf8(QJsonDocument(written).toJson(QJsonDocument::Compact));
    // Has to come after every other field is filled in, since a later change to one of them would
    // make the check report this entry as altered.
    entry.hash = AuditTrail::hashOf(entry);
    // Bound by position, so the order must be that of columnList(): Seq here, then the 13 texts.
    QVariantList values{entry.seq};
    // No value is written as the empty text: the hash reads both alike, the columns take no NULL.
    for (const QString* text : {&entry.atUtc, &entry.pDate, &entry.pTime, &entry.osUser, &entry.computer,
                                &entry.dbRole, &entry.clientAddr, &entry.version, &entry.action, &entry.code,
                                &entry.details, &entry.prevHash, &entry.hash})
        values.append(text->isNull() ? QStringLiteral("") : *text);
    writes->append({QStringLiteral("INSERT INTO ") + trail + QStringLiteral(" (") + columnList() +
                        QStringLiteral(") VALUES (") +
                        QStringList(columnCount, QStringLiteral("?")).join(QStringLiteral(", ")) + u')',
                    values});
    // The entry is the newest from now on; runWrites() forgets it when its statements fail.
    if (kept)
        kept->tail = KeptStatements::Tail{entry.seq, entry.hash, entry.dbRole, entry.clientAddr};
    return true;
}

// Runs the queued statements as one batch. role is used for the message alone.
bool runWrites(const QSqlDatabase& db, const DataStore& store, QList<DataStore::Batched>* writes,
               const QString& role, QString* why)
{
    QSqlError error;
    if (store.runBatch(db, writes, &error))
        return true;
    // The kept tail and key may belong to statements that were not stored. Were they kept, the
    // next entry would follow one that does not exist, or seal under a key that is in no table;
    // cleared, they are read afresh.
    if (KeptStatements* kept = db.connectionName() == DataFiles::connectionName(DataFile::Main)
                                   ? KeptStatements::active()
                                   : nullptr) {
        kept->tail.reset();
        kept->keyCode.clear();
        kept->key.clear();
    }
    if (why)
        *why = sqlFailure(error, role);
    return false;
}

} // namespace

// Writes one entry at once, at the current time. It opens no transaction itself: the caller's
// keeps the lock until the commit and ties the entry to its change.
bool AuditTrail::append(const QSqlDatabase& db, const DataStore& store, const QString& action,
                        const QString& code, const QJsonObject& details, const QJsonObject& personal,
                        QString* why)
{
    QList<DataStore::Batched> writes;
    QString role;
    QSqlError error;
    // The false is newKey: nothing is known about the subject here, so its key is looked up unless
    // the batch has kept it.
    if (!entryStatements(db, store, store.auditLockStatement(), action, code, details, personal, false,
                         Clock::now(), &writes, &role, &error)) {
        if (why)
            *why = sqlFailure(error, role);
        return false;
    }
    return runWrites(db, store, &writes, role, why);
}

// Queues an entry without writing it; runEntries() or the caller's own batch sends the statements.
// They must run in the order they were queued, as each entry carries the hash of the one before.
bool AuditTrail::appendTo(QList<DataStore::Batched>* writes, const QString& action, const QString& code,
                          const QJsonObject& details, const QJsonObject& personal, bool newKey,
                          const QDateTime& at, QString* why)
{
    const QSqlDatabase db = DataFiles::database(DataFile::Main);
    QString role;
    QSqlError error;
    // Without an active batch there is no kept tail, so two queued entries would both read the
    // same newest row and take the same Seq.
    if (!KeptStatements::active()) {
        if (why)
            *why =
                sqlFailure(QSqlError(QStringLiteral("no batch"), QString(), QSqlError::UnknownError), role);
        return false;
    }
    const DataStore& store = DataStore::current();
    if (entryStatements(db, store, store.auditLockStatement(), action, code, details, personal, newKey, at,
                        writes, &role, &error))
        return true;
    if (why)
        *why = sqlFailure(error, role);
    return false;
}

// The role is copied out of the kept tail before the call, because runWrites() clears that tail on
// failure and still needs the role for its message.
bool AuditTrail::runEntries(QList<DataStore::Batched>* writes, QString* why)
{
    const KeptStatements* kept = KeptStatements::active();
    return runWrites(DataFiles::database(DataFile::Main), DataStore::current(), writes,
                     kept && kept->tail ? kept->tail->dbRole : QString(), why);
}

// Erases a subject's sealed values in all entries at once by destroying the key; the entries and
// their hashes stay as they are. A code without a key row succeeds too, as both statements then
// match no row.
bool AuditTrail::forgetSubject(const QString& code, QString* why)
{
    // The key is overwritten with random bytes before its row goes, so that the row's place in the
    // file holds no key that opens the subject's sealed values.
    QByteArray noise(crypto_secretbox_KEYBYTES, '\0');
    if (ensureSodium())
        randombytes_buf(noise.data(), size_t(noise.size()));
    const QString keys = DataFiles::table(DataFile::Main, keysTableName());
    QSqlQuery query(DataFiles::database(DataFile::Main));
    // Each part runs only if the one before succeeded, so the row is not deleted unless its key
    // was overwritten first.
    if (query.prepare(QStringLiteral("UPDATE ") + keys +
                      QStringLiteral(" SET \"Key\" = ? WHERE \"Code\" = ?")) &&
        (query.addBindValue(noise), query.addBindValue(code), query.exec()) &&
        query.prepare(QStringLiteral("DELETE FROM ") + keys + QStringLiteral(" WHERE \"Code\" = ?")) &&
        (query.addBindValue(code), query.exec()))
        return true;
    if (why)
        *why = DatabaseMessage::describe(query.lastError());
    return false;
}

// For events that change no data of their own: the entry gets its own transaction and no personal
// values.
bool AuditTrail::record(const QString& action, const QString& code, const QJsonObject& details, QString* why)
{
    Transaction transaction(DataFile::Main);
    QString failure;
    if (transaction.begun() && append(action, code, details, {}, &failure) && transaction.commit())
        return true;
    // Only append() fills failure. If it is empty, the transaction did not begin or did not
    // commit, and its own error is the reason.
    if (why)
        *why = failure.isEmpty() ? DatabaseMessage::describe(transaction.lastError()) : failure;
    return false;
}

QJsonObject AuditTrail::DataState::toJson() const
{
    return {{QStringLiteral("subjects"), subjects},
            {QStringLiteral("lastSeq"), lastSeq},
            {QStringLiteral("lastHash"), lastHash}};
}

bool AuditTrail::stateOfData(DataState* state, QString* why)
{
    QSqlQuery query(DataFiles::database(DataFile::Main));
    if (!query.exec(QStringLiteral("SELECT COUNT(*) FROM \"IDE\"")) || !query.next()) {
        if (why)
            *why = DatabaseMessage::describe(query.lastError());
        return false;
    }
    state->subjects = query.value(0).toLongLong();
    query.finish();
    QList<Entry> newest;
    // No filter, no upper bound and a limit of one: the newest entry. A trail without entries
    // gives lastSeq 0 and an empty hash.
    if (!page({}, 0, 1, &newest, why))
        return false;
    state->lastSeq = newest.isEmpty() ? 0 : newest.first().seq;
    state->lastHash = newest.isEmpty() ? QString() : newest.first().hash;
    return true;
}

// Adds a "restore" entry to the data just put in place. The caller has to take before from the old
// data, as it can no longer be read here.
bool AuditTrail::recordRestore(const QString& source, const DataState& before, QString* why)
{
    // The files store let go of the data to replace it: it is opened for the entry and let go of again.
    const bool wasOpen = DataFiles::isOpen(DataFile::Main);
    if (!wasOpen && !DataFiles::open(DataFile::Main, why))
        return false;
    // Declared ahead of the transaction and so destroyed after it: the file is closed once the
    // transaction has ended, on every return path.
    const auto release = qScopeGuard([wasOpen] {
        if (!wasOpen)
            DataFiles::close(DataFile::Main);
    });
    Transaction transaction(DataFile::Main);
    DataState after;
    QString failure;
    // The state is taken before the entry is appended, so lastSeq and lastHash under "after"
    // describe the restored trail without the "restore" entry itself.
    if (transaction.begun() && stateOfData(&after, &failure) &&
        append(QStringLiteral("restore"), QString(),
               {{QStringLiteral("file"), source},
                {QStringLiteral("before"), before.toJson()},
                {QStringLiteral("after"), after.toJson()}},
               {}, &failure) &&
        transaction.commit())
        return true;
    if (why)
        *why = failure.isEmpty() ? DatabaseMessage::describe(transaction.lastError()) : failure;
    return false;
}

// Saves a view's pending changes together with the entry that describes them. Values decides how
// much the entry tells: Plain puts the values readable into the details, Sealed encrypts them
// under the subject's key, and anything else leaves just the field names.
bool AuditTrail::saveWithEntry(View& view, const QString& action, const QString& code, QJsonObject details,
                               Values values, QString* why)
{
    QString failure;
    // A change to another file (the logo, its flag) is written through the main connection, in
    // the transaction that adds its entry: both are kept, or neither.
    const bool elsewhere = view.file() != DataFile::Main;
    // Let go of after the transaction below has ended.
    std::optional<JoinedFile> joined;
    if (elsewhere) {
        // Makes the other file's table reachable from the main connection; saveThrough() then
        // writes to it under the name sqlTable() gives.
        joined.emplace(view.file(), view.table());
        if (!joined->joined()) {
            if (why)
                *why = DatabaseMessage::describe(QSqlError(joined->failure(), {}));
            return false;
        }
    }
    const QString table = elsewhere ? joined->sqlTable() : QString();
    Transaction transaction(DataFile::Main);
    bool saved = transaction.begun();
    if (saved) {
        // Taken before the save, because the entry describes these changes and is written first.
        const QList<View::Change> changes = view.pendingChanges();
        details.insert(QStringLiteral("fields"), fieldsOf(changes));
        if (values == Values::Plain)
            details.insert(QStringLiteral("values"), valuesOf(changes));
        // Without changes no entry is written, but the save and the commit still run. A failing
        // step skips those after it, so nothing is committed unless the entry and the data were
        // both written.
        saved = (changes.isEmpty() ||
                 append(action, code, details, values == Values::Sealed ? valuesOf(changes) : QJsonObject(),
                        &failure)) &&
                (elsewhere ? view.saveThrough(table) : view.save()) && transaction.commit();
    }
    // failure holds text only when append() failed; otherwise the reason is asked of the
    // transaction and the view.
    if (!saved && why)
        *why = failure.isEmpty() ? failureOf(transaction, {&view}) : failure;
    return saved;
}

QJsonArray AuditTrail::fieldsOf(const QList<View::Change>& changes)
{
    QJsonArray fields;
    for (const View::Change& change : changes)
        fields.append(change.field);
    return fields;
}

// Gives one object per field, such as {"Age": {"new": 42, "old": 41}}, with "old" present only on
// request. A field listed twice keeps its last change.
QJsonObject AuditTrail::valuesOf(const QList<View::Change>& changes, bool withOld)
{
    QJsonObject values;
    for (const View::Change& change : changes) {
        QJsonObject value{{QStringLiteral("new"), QJsonValue::fromVariant(change.after)}};
        if (withOld)
            value.insert(QStringLiteral("old"), QJsonValue::fromVariant(change.before));
        values.insert(change.field, value);
    }
    return values;
}

// Opens what entryStatements() stored under "sealed". An entry without it returns an empty object
// with *erased false. *erased turns true whenever a sealed text is there but does not open: the
// key is gone, could not be read, or does not fit.
QJsonObject AuditTrail::personalOf(const Entry& entry, bool* erased)
{
    if (erased)
        *erased = false;
    const QJsonValue sealed =
        QJsonDocument::fromJson(entry.details.toUtf8()).object().value(QStringLiteral("sealed"));
    if (!sealed.isString())
        return {};
    QByteArray key;
    QSqlError error;
    bool opened = false;
    QJsonObject values;
    if (ensureSodium() &&
        keyOf(DataFiles::database(DataFile::Main), DataStore::current(), entry.code, &key, &error) &&
        !key.isEmpty())
        values = unseal(key, sealed.toString(), &opened);
    if (!opened && erased)
        *erased = true;
    return values;
}

AuditTrail::CheckResult AuditTrail::check()
{
    return check(DataFiles::database(DataFile::Main), DataStore::current());
}

AuditTrail::CheckResult AuditTrail::check(const QSqlDatabase& db, const DataStore& store)
{
    // A page at a time by key: neither store keeps more than one page in memory.
    constexpr int pageSize = 20000;
    ChainWalk walk(db, store);
    while (!walk.step(pageSize)) {
    }
    return walk.result();
}

AuditTrail::ChainWalk::ChainWalk()
    : m_prevHash(firstPrevHash().toLatin1())
{
    m_result.state = Break::None;
}

// Keeps a pointer to the store, so the store must outlive the walk. A walk made without one asks
// for the main connection and the current store at each step.
AuditTrail::ChainWalk::ChainWalk(const QSqlDatabase& db, const DataStore& store)
    : ChainWalk()
{
    m_db = db;
    m_store = &store;
}

// Checks the next entries, at most the given number, and returns true once the walk is over, by a
// break, an error or the end. A caller can thus spread a long check over many calls; what carries
// over is the last Seq and its hash.
bool AuditTrail::ChainWalk::step(int entries)
{
    if (m_done)
        return true;
    const QSqlDatabase db = m_store ? m_db : DataFiles::database(DataFile::Main);
    const DataStore& store = m_store ? *m_store : DataStore::current();
    // At least one: with a limit of 0 the test for a short page at the end would stay false, and
    // the loop in check() would not finish.
    const int limit = qMax(1, entries);
    // Continues after the last checked Seq rather than by an offset, so a later page costs no more
    // than the first.
    const QString sql = QStringLiteral("SELECT ") + columnList() + QStringLiteral(" FROM ") +
                        quoted(store.tableName(DataFile::Main, tableName())) +
                        QStringLiteral(" WHERE \"Seq\" > ? ORDER BY \"Seq\" LIMIT %1").arg(limit);
    int read = 0;
    QSqlError error;
    const bool ok = store.readByteRows(
        db, sql, {m_lastSeq}, columnCount,
        [&](const QByteArrayView* cells) {
            // The cells in the order of columnList(): Seq, the content, PrevHash, Hash.
            ++read;
            ++m_result.entries;
            const qint64 seq = cells[0].toLongLong();
            const QByteArrayView prevHash = cells[columnCount - 2];
            const QByteArrayView hash = cells[columnCount - 1];
            // The same order as in hashOf(): PrevHash, then the 11 content cells. The bytes go in
            // as the store delivers them, without a detour through QString.
            const QByteArrayView hashed[hashedFields] = {prevHash, cells[1], cells[2],  cells[3],
                                                         cells[4], cells[5], cells[6],  cells[7],
                                                         cells[8], cells[9], cells[10], cells[11]};
            char content[hexHashSize];
            // The cheap tests come first and the hash last. After Seq 5 a row with Seq 7 is
            // Missing; a row 6 that names another hash than that of 5 is Link; a row 6 that links
            // correctly but whose fields no longer give its stored hash is Content.
            if (seq != m_lastSeq + 1) {
                m_result.state = Break::Missing;
            } else if (prevHash != QByteArrayView(m_prevHash)) {
                m_result.state = Break::Link;
            } else {
                hashInto(hashed, content);
                if (hash != QByteArrayView(content, hexHashSize))
                    m_result.state = Break::Content;
            }
            if (m_result.state != Break::None) {
                // The walk stops at the first break and reports the entry where it showed. For a
                // gap that is the entry after the hole: 7 when 6 is gone.
                m_result.seq = seq;
                return false;
            }
            m_lastSeq = seq;
            // Copied into a buffer of the walk's own, as the next row, perhaps in a later step, is
            // compared with it.
            m_prevHash.resize(hash.size());
            if (!hash.isEmpty())
                std::memcpy(m_prevHash.data(), hash.data(), size_t(hash.size()));
            return true;
        },
        &error);
    if (!ok) {
        m_result.state = Break::Unreadable;
        m_result.error = error.text();
    }
    // Fewer rows than asked for means the end was reached. A trail of exactly 40000 entries read
    // 20000 at a time takes a third step, which reads none and ends the walk.
    m_done = !ok || m_result.state != Break::None || read < limit;
    return m_done;
}

// One sentence for the user per state, with the number of the entry where the break showed.
// Unreadable leaves the switch for the last sentence, which adds the database's own error,
// isolated left to right.
QString AuditTrail::stateSentence(const CheckResult& result)
{
    const QString seq = QString::number(result.seq);
    switch (result.state) {
    case Break::None:
        return QStringLiteral("زنجیره سالم است");
    case Break::Content:
        return QStringLiteral(
                   "رویداد شماره %1 پس از ثبت تغییر داده شده است: محتوای آن با اثر ثبت‌شده‌اش نمی‌خواند.")
            .arg(seq);
    case Break::Link:
        return QStringLiteral(
                   "زنجیره در رویداد شماره %1 گسسته است: رویداد پیش از آن تغییر داده شده یا رویدادی میان آنها افزوده شده است.")
            .arg(seq);
    case Break::Missing:
        return QStringLiteral(
                   "زنجیره در رویداد شماره %1 گسسته است: رویداد یا رویدادهایی پیش از آن پاک شده است.")
            .arg(seq);
    case Break::Unreadable:
        break;
    }
    return QStringLiteral("دفتر ثبت تغییرات خوانده نشد.") + u'\n' + QChar(0x2066) + result.error +
           QChar(0x2069);
}

// Reads newest first. Zero or less for beforeSeq starts at the newest entry; for the next page the
// caller passes the smallest Seq it has. If a page of 50 ran from 100 to 51, passing 51 gives 50
// to 1 in an unbroken trail.
bool AuditTrail::page(const Filter& filter, qint64 beforeSeq, int limit, QList<Entry>* entries, QString* why)
{
    QVariantList values;
    QString where = whereOf(filter, &values);
    if (beforeSeq > 0) {
        where +=
            QString(where.isEmpty() ? QString() : QStringLiteral(" AND ")) + QStringLiteral("\"Seq\" < ?");
        // Appended after the filter's values because its placeholder is the last in the condition.
        values.append(beforeSeq);
    }
    const DataStore& store = DataStore::current();
    const QString sql = QStringLiteral("SELECT ") + columnList() + QStringLiteral(" FROM ") +
                        DataFiles::table(DataFile::Main, tableName()) +
                        (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where) +
                        QStringLiteral(" ORDER BY \"Seq\" DESC LIMIT %1").arg(qMax(0, limit));
    // Emptied before the read, so after a failure the list may hold the rows that arrived before
    // the error.
    entries->clear();
    QSqlError error;
    const bool ok = store.readRows(
        DataFiles::database(DataFile::Main), sql, values, entryCells(),
        [entries](const qint64* numbers, const QString* texts) {
            // readRows() hands over the numbers first, while entryOf() takes the texts first.
            entries->append(entryOf(texts, numbers));
            return true;
        },
        &error);
    if (!ok && why)
        *why = DatabaseMessage::describe(error);
    return ok;
}

// Counts with the same conditions as page(), leaving out its upper bound, so the total does not
// change while the user pages. *count is left untouched on failure.
bool AuditTrail::count(const Filter& filter, qint64* count, QString* why)
{
    QVariantList values;
    const QString where = whereOf(filter, &values);
    QSqlQuery query(DataFiles::database(DataFile::Main));
    bool ok = query.prepare(QStringLiteral("SELECT COUNT(*) FROM ") +
                            DataFiles::table(DataFile::Main, tableName()) +
                            (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where));
    for (const QVariant& value : std::as_const(values))
        query.addBindValue(value);
    ok = ok && query.exec() && query.next();
    if (ok)
        *count = query.value(0).toLongLong();
    else if (why)
        *why = DatabaseMessage::describe(query.lastError());
    return ok;
}

} // namespace Zavo
