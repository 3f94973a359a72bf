/*
 * Writes database backups that are encrypted to a public key and opens them again with the
 * passphrase that key came from. Making a backup needs only the public half, kept in the settings;
 * the secret half is derived again from the passphrase when a backup is opened. make() has the
 * store hand over its data, seal() checks and maps it, writeBeside() puts the result in place and
 * sealTo() produces the bytes; unseal() goes the other way. sealTo(), looksWhole() and unseal()
 * share one fixed header layout, so a change of field, size or order has to be made in all three.
 */
#include "SealedBackup.h"

#include "DataFiles.h"
#include "FileSoundness.h"
#include "FileStore.h"
#include "PrivateFiles.h"
#include "ProgramFolder.h"
#include "Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>

#include <sodium.h>

#include <cstring>
#include <vector>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace Zavo {

namespace {

// Eight characters without a closing NUL, so it is compared by its size and never as a C string.
constexpr char magic[8] = {'Z', 'A', 'V', 'O', 'S', 'E', 'A', 'L'};
constexpr uchar formatVersion = 1;
// 1 MiB of plain data per chunk. The value is written into the header, and the readers refuse a
// file that names another one, so changing it shuts out the backups already made.
constexpr qint64 chunkSize = 1 << 20;
constexpr int fingerprintBytes = 16;
// 48 bytes of sealed box overhead and the 32-byte file key make 80. The whole header is then 166
// bytes: version at 8, algorithm at 9, ops at 10, KiB at 14, salt at 18, fingerprint at 34, chunk
// size at 50, length at 54, sealed key at 62 and stream header at 142.
constexpr int sealedKeyBytes = crypto_box_SEALBYTES + crypto_secretstream_xchacha20poly1305_KEYBYTES;
// magic, version, algorithm, ops, KiB, salt, fingerprint, chunk size, length, sealed key, stream header
constexpr int headerBytes = 8 + 1 + 1 + 4 + 4 + 16 + fingerprintBytes + 4 + 8 + sealedKeyBytes +
                            crypto_secretstream_xchacha20poly1305_HEADERBYTES;
// Ceilings for costs read from a text or a file header: 512 MiB and 64 passes. They bound the
// memory and time that a garbled number can ask of the derivation.
constexpr quint32 mostMemLimitKiB = 512 * 1024;
constexpr quint32 mostOpsLimit = 64;

// Fills from the last byte to the first, so the file is the same whatever the machine's byte
// order: 0x0102 in 4 bytes becomes 00 00 01 02. Bits that don't fit into the given bytes are
// dropped.
void putBe(uchar* at, quint64 value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i) {
        at[i] = uchar(value & 0xff);
        value >>= 8;
    }
}

quint64 getBe(const uchar* at, int bytes)
{
    quint64 value = 0;
    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | at[i];
    return value;
}

bool ready()
{
    // sodium_init() gives 0 the first time, 1 when it has already run and -1 on failure, so this
    // may be called before every use.
    return sodium_init() >= 0;
}

// The key pair of a passphrase under a key's salt and costs; the secret half only when asked.
bool keyPair(const QString& passphrase, const RecoveryKey& costs, uchar* publicKey, uchar* secretKey)
{
    // crypto_pwhash() takes the salt without a length and reads 16 bytes, so a shorter one has to
    // be turned away first.
    if (!ready() || costs.salt.size() != crypto_pwhash_SALTBYTES)
        return false;
    const QByteArray words = passphrase.toUtf8();
    uchar seed[crypto_box_SEEDBYTES];
    // The same passphrase, salt and costs give the same seed and so the same key pair, which is
    // how unseal() gets the secret key back. The memory cost is kept in KiB and libsodium wants
    // bytes, hence the factor 1024.
    const bool derived = crypto_pwhash(seed, sizeof seed, words.constData(), quint64(words.size()),
                                       reinterpret_cast<const uchar*>(costs.salt.constData()), costs.opsLimit,
                                       size_t(costs.memLimitKiB) * 1024, crypto_pwhash_ALG_ARGON2ID13) == 0;
    uchar secret[crypto_box_SECRETKEYBYTES];
    const bool made = derived && crypto_box_seed_keypair(publicKey, secret, seed) == 0;
    if (made && secretKey)
        std::memcpy(secretKey, secret, sizeof secret);
    // Both are wiped on the failure path as well, so the only copy of the secret key that outlives
    // the call is the one the caller asked for.
    sodium_memzero(seed, sizeof seed);
    sodium_memzero(secret, sizeof secret);
    return made;
}

QByteArray fingerprintOf(const uchar* publicKey)
{
    QByteArray print(fingerprintBytes, Qt::Uninitialized);
    // A keyed hash of the public key; 17 is the length of the label without its closing NUL.
    // Another label or length would give other fingerprints, and unseal() would then take every
    // existing backup for one made under a different key.
    crypto_generichash(reinterpret_cast<uchar*>(print.data()), fingerprintBytes, publicKey,
                       crypto_box_PUBLICKEYBYTES, reinterpret_cast<const uchar*>("zavo-recovery-key"), 17);
    return print;
}

bool fail(QString* why, const QString& text)
{
    if (why)
        *why = text;
    return false;
}

// Lets the window draw between chunks of a long seal.
void letWindowBreathe()
{
    // Events handled here can run other code of the program in the middle of a seal or an unseal.
    // Without an application object nothing happens.
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

} // namespace

QByteArray RecoveryKey::fingerprint() const
{
    if (!isValid() || !ready())
        return {};
    return fingerprintOf(reinterpret_cast<const uchar*>(publicKey.constData()));
}

// Five fields parted by colons, read back by fromText(). With the default costs it starts
// "zavo-recovery-1:3:262144:", followed by 32 hex digits of salt and 64 of public key. Nothing
// secret is in it.
QString RecoveryKey::text() const
{
    return QStringLiteral("zavo-recovery-1:%1:%2:%3:%4")
        .arg(opsLimit)
        .arg(memLimitKiB)
        .arg(QString::fromLatin1(salt.toHex()), QString::fromLatin1(publicKey.toHex()));
}

// The fields are set only after every check has passed, so a text that doesn't fit gives the empty
// key and never a half-filled one.
RecoveryKey RecoveryKey::fromText(const QString& text)
{
    const QStringList parts = text.trimmed().split(u':');
    RecoveryKey key;
    if (parts.size() != 5 || parts.at(0) != QStringLiteral("zavo-recovery-1"))
        return key;
    bool opsRead = false;
    bool memRead = false;
    const quint32 ops = parts.at(1).toUInt(&opsRead);
    const quint32 mem = parts.at(2).toUInt(&memRead);
    // fromHex() skips characters that are no hex digits instead of failing, so a damaged text
    // shows in the sizes checked below.
    const QByteArray salt = QByteArray::fromHex(parts.at(3).toLatin1());
    const QByteArray publicKey = QByteArray::fromHex(parts.at(4).toLatin1());
    if (!opsRead || !memRead || ops < crypto_pwhash_OPSLIMIT_MIN || ops > mostOpsLimit || mem < 8 ||
        mem > mostMemLimitKiB || salt.size() != 16 || publicKey.size() != 32)
        return key;
    key.opsLimit = ops;
    key.memLimitKiB = mem;
    key.salt = salt;
    key.publicKey = publicKey;
    return key;
}

QString SealedBackup::extension()
{
    return QStringLiteral(".mdbS");
}

quint32 SealedBackup::defaultOpsLimit()
{
    return 3;
}

// Counted in KiB: 262144, which is 256 MiB and half of what fromText() and unseal() accept.
quint32 SealedBackup::defaultMemLimitKiB()
{
    return 256 * 1024;
}

bool SealedBackup::derive(const QString& passphrase, RecoveryKey* key, QString* why, quint32 opsLimit,
                          quint32 memLimitKiB)
{
    if (!ready())
        return fail(why, QStringLiteral("libsodium could not start"));
    RecoveryKey made;
    // A cost of 0 stands for the default.
    made.opsLimit = opsLimit ? opsLimit : defaultOpsLimit();
    made.memLimitKiB = memLimitKiB ? memLimitKiB : defaultMemLimitKiB();
    made.salt = QByteArray(crypto_pwhash_SALTBYTES, Qt::Uninitialized);
    // A new salt each time, so setting the same passphrase again gives another key and
    // fingerprint. Older backups still open with that passphrase, because each carries its own
    // salt and costs in its header.
    randombytes_buf(made.salt.data(), size_t(made.salt.size()));
    made.publicKey = QByteArray(crypto_box_PUBLICKEYBYTES, Qt::Uninitialized);
    // No secret half is asked for: sealing never needs it. *key is assigned only after this has
    // worked.
    if (!keyPair(passphrase, made, reinterpret_cast<uchar*>(made.publicKey.data()), nullptr))
        return fail(why, QStringLiteral("the key could not be derived (too little memory?)"));
    *key = made;
    return true;
}

RecoveryKey SealedBackup::configured()
{
    // A setting that is empty or unreadable gives a key that is not valid, which make() refuses.
    return RecoveryKey::fromText(Settings::value(Settings::BackupRecoveryKey));
}

bool SealedBackup::setPassphrase(const QString& passphrase, QString* why)
{
    RecoveryKey key;
    // Stored only once the derivation has succeeded; if that fails, the key configured before
    // stays.
    return derive(passphrase, &key, why) && Settings::store(Settings::BackupRecoveryKey, key.text(), why);
}

bool SealedBackup::sealTo(const uchar* data, qint64 size, const RecoveryKey& key, int fd, QString* why)
{
    if (!ready() || !key.isValid())
        return fail(why, QStringLiteral("no recovery key"));
    // The data is encrypted with a random key made for this one file, and only that short key is
    // sealed to the recovery key. Two backups of the same data therefore differ.
    uchar fileKey[crypto_secretstream_xchacha20poly1305_KEYBYTES];
    crypto_secretstream_xchacha20poly1305_keygen(fileKey);
    uchar header[headerBytes];
    uchar* at = header;
    std::memcpy(at, magic, sizeof magic);
    at += sizeof magic;
    *at++ = formatVersion;
    *at++ = uchar(crypto_pwhash_ALG_ARGON2ID13);
    putBe(at, key.opsLimit, 4);
    at += 4;
    putBe(at, key.memLimitKiB, 4);
    at += 4;
    std::memcpy(at, key.salt.constData(), 16);
    at += 16;
    std::memcpy(at, key.fingerprint().constData(), fingerprintBytes);
    at += fingerprintBytes;
    putBe(at, quint64(chunkSize), 4);
    at += 4;
    putBe(at, quint64(size), 8);
    at += 8;
    // The sealed box can be opened only with the secret half of the recovery key, which this
    // function never has.
    crypto_box_seal(at, fileKey, sizeof fileKey, reinterpret_cast<const uchar*>(key.publicKey.constData()));
    at += sealedKeyBytes;
    crypto_secretstream_xchacha20poly1305_state state;
    // Writes the stream header into the last 24 bytes of the header, which is complete only now.
    // That has to come before the first chunk, since every chunk is bound to the whole header.
    crypto_secretstream_xchacha20poly1305_init_push(&state, at, fileKey);
    sodium_memzero(fileKey, sizeof fileKey);

    QFile out;
    // The descriptor belongs to writeBeside(), which still has to sync and close it, so this QFile
    // must leave it open.
    if (!out.open(fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
        return fail(why, out.errorString());
    if (out.write(reinterpret_cast<const char*>(header), headerBytes) != headerBytes)
        return fail(why, out.errorString());
    std::vector<uchar> sealed(size_t(chunkSize + crypto_secretstream_xchacha20poly1305_ABYTES));
    qint64 position = 0;
    // The body runs at least once, so empty data still gets one chunk with the final tag. 2.5 MiB
    // give chunks of 1, 1 and 0.5 MiB, each 17 bytes longer when sealed: 166 + 2621440 + 51 =
    // 2621657 bytes in the file.
    do {
        const qint64 length = std::min(chunkSize, size - position);
        // True also when the data ends exactly on a chunk boundary: 2 MiB give two chunks, the
        // second one final, and no empty third.
        const bool last = position + length >= size;
        unsigned long long sealedLength = 0;
        // The header goes in as additional data: it is not encrypted here, but a header changed
        // later makes opening the first chunk fail.
        crypto_secretstream_xchacha20poly1305_push(
            &state, sealed.data(), &sealedLength, data + position, quint64(length), header, headerBytes,
            last ? crypto_secretstream_xchacha20poly1305_TAG_FINAL : 0);
        if (out.write(reinterpret_cast<const char*>(sealed.data()), qint64(sealedLength)) !=
            qint64(sealedLength))
            return fail(why, out.errorString());
        position += length;
        letWindowBreathe();
    } while (position < size);
    // Hands over what QFile still buffers; the fsync() in writeBeside() covers only what has
    // reached the system.
    if (!out.flush())
        return fail(why, out.errorString());
    return true;
}

#ifdef Q_OS_UNIX

bool SealedBackup::writeBeside(const QString& destination, const std::function<bool(int, QString*)>& write,
                               QString* why)
{
    // Beside the destination under a name the start's clean-up knows, locked while written.
    QByteArray temporary =
        QFile::encodeName(QFileInfo(destination).absoluteFilePath() + QStringLiteral(".part-XXXXXX"));
    // Replaces the X's with a unique ending and creates the file. Being in the destination's
    // folder keeps it on the same file system, which rename() needs.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return fail(why, QString::fromLocal8Bit(std::strerror(errno)));
    ::flock(fd, LOCK_EX | LOCK_NB);
    ::fchmod(fd, S_IRUSR | S_IWUSR);
    bool ok = write(fd, why);
    // Synced before the rename, so that after a power cut the final name does not stand for
    // contents that never reached the disk.
    if (ok && ::fsync(fd) != 0)
        ok = fail(why, QString::fromLocal8Bit(std::strerror(errno)));
    // Closed whether or not the writing worked. A failure to close is reported only when nothing
    // failed before, so the first reason is kept.
    if (::close(fd) != 0 && ok)
        ok = fail(why, QString::fromLocal8Bit(std::strerror(errno)));
    // Takes the place of an existing destination in one step: until then an older backup under
    // that name is untouched, and a failure leaves it as it was.
    if (ok && ::rename(temporary.constData(), QFile::encodeName(destination).constData()) != 0)
        ok = fail(why, QString::fromLocal8Bit(std::strerror(errno)));
    if (!ok) {
        ::unlink(temporary.constData());
        return false;
    }
    // The new name is an entry in the folder, so the folder is synced as well. By now the backup
    // is in place, so a folder that cannot be opened does not turn the result into a failure.
    const int folder = ::open(QFile::encodeName(QFileInfo(destination).absolutePath()).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

#else

bool SealedBackup::writeBeside(const QString& destination, const std::function<bool(int, QString*)>& write,
                               QString* why)
{
    // QSaveFile writes to a temporary file and replaces the destination only on commit; when it is
    // destroyed without one, the destination stays as it was.
    QSaveFile out(destination);
    if (!out.open(QIODevice::WriteOnly) || !write(out.handle(), why))
        return fail(why, out.errorString());
    return commitPrivately(out) || fail(why, out.errorString());
}

#endif

bool SealedBackup::seal(const QString& source, const QString& destination, const RecoveryKey& key,
                        const Check& check, QString* why)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return fail(why, in.errorString());
    const qint64 size = in.size();
    QByteArray bytes;
    // Mapping spares a copy of the whole file in memory. Empty files and those the system won't
    // map are read into bytes, which is declared outside the branch because data points into it
    // until the end.
    const uchar* data = size > 0 ? in.map(0, size) : nullptr;
    if (!data) {
        bytes = in.readAll();
        data = reinterpret_cast<const uchar*>(bytes.constData());
    }
    // The check sees the very bytes that are sealed afterwards, and it runs before anything is
    // written, so data it rejects leaves an earlier backup in place.
    if (check && !check(data, size, why))
        return false;
    return writeBeside(
        destination, [&](int fd, QString* problem) { return sealTo(data, size, key, fd, problem); }, why);
}

// Copies the bytes as they are, without a key, but with the same care for the destination as a new
// backup.
bool SealedBackup::copy(const QString& source, const QString& destination, QString* why)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return fail(why, in.errorString());
    return writeBeside(
        destination,
        [&in](int fd, QString* problem) {
            QFile out;
            if (!out.open(fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
                return fail(problem, out.errorString());
            QByteArray buffer;
            // An empty read means either the end of the file or an error, so in.error() is asked
            // after the loop; otherwise a copy cut short by a read error would pass for a whole
            // one.
            while (!(buffer = in.read(chunkSize)).isEmpty()) {
                if (out.write(buffer) != buffer.size())
                    return fail(problem, out.errorString());
            }
            return in.error() == QFileDevice::NoError ? out.flush() || fail(problem, out.errorString())
                                                      : fail(problem, in.errorString());
        },
        why);
}

// True says that the file has the size its header promises, not that its contents are unchanged;
// only unseal() can tell that.
bool SealedBackup::looksWhole(const QString& path)
{
    // Without the passphrase the chunks cannot be opened; their number and sizes can be checked.
    QFile file(path);
    uchar header[headerBytes];
    if (!file.open(QIODevice::ReadOnly) ||
        file.read(reinterpret_cast<char*>(header), headerBytes) != headerBytes ||
        std::memcmp(header, magic, sizeof magic) != 0 || header[8] != formatVersion ||
        qint64(getBe(header + 50, 4)) != chunkSize)
        return false;
    const qint64 length = qint64(getBe(header + 54, 8));
    // Rounds up and counts at least one chunk: a length of 0 gives 1 and a file of 166 + 0 + 17 =
    // 183 bytes, while 1048577 gives 2.
    const qint64 chunks = std::max<qint64>(1, (length + chunkSize - 1) / chunkSize);
    return length >= 0 &&
           file.size() == headerBytes + length + chunks * crypto_secretstream_xchacha20poly1305_ABYTES;
}

QString SealedBackup::scratchPattern()
{
    return QStringLiteral(".zavo-scratch-XXXXXX");
}

// Clears the folders that a make() cut short could not remove itself. It goes by the name alone,
// so it must not run while a backup is being made. The name filter has to keep matching
// scratchPattern(), and QDir::Hidden is needed because the name starts with a dot. A folder that
// cannot be removed completely is not counted.
int SealedBackup::removeScratchLeftovers()
{
    int removed = 0;
    QDir folder(dataFolder());
    for (const QString& name : folder.entryList({QStringLiteral(".zavo-scratch-*")},
                                                QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (QDir(folder.filePath(name)).removeRecursively())
            ++removed;
    }
    return removed;
}

bool SealedBackup::make(DataStore& store, const QString& destination, const RecoveryKey& key,
                        StoreFailure* failure)
{
    if (!key.isValid()) {
        *failure = {
            DatabaseMessage::Reason::Other,
            QStringLiteral(
                "رمز بازیابی نسخه‌های پشتیبان هنوز تعیین نشده است؛ آن را در «تنظيمات» تعیین کنید.")};
        return false;
    }
    // The folder and any plain snapshot in it are removed when this object goes out of scope, on
    // every way out of the function.
    const QTemporaryDir scratch(QDir(dataFolder()).filePath(scratchPattern()));
    if (!scratch.isValid()) {
        *failure = {DatabaseMessage::Reason::Other, scratch.errorString()};
        return false;
    }
    // The damage text is set between U+2066 and U+2069, a left-to-right isolate, so that it does
    // not disturb the order of the Persian sentence around it.
    const Check sound = [](const uchar* data, qint64 size, QString* why) {
        QString damage;
        if (FileSoundness::checkBytes(data, size, &damage))
            return true;
        *why = FileStore::damagedSentence() + QChar(0x2066) + damage + QChar(0x2069);
        return false;
    };
    // The files are sealed straight from the database under its read lock; a server writes its
    // snapshot into the private folder first, which is sealed from there and then removed.
    bool sealedByStore = false;
    QString why;
    // Handed to the store as its copier, but it seals straight to destination and ignores the
    // target it is given, so no plain copy is written on this path. sealedByStore is set before
    // sealing: it records that the sealer was called, not that it succeeded.
    const DataStore::Copier sealer = [&](const QString& from, const QString&,
                                         const std::function<bool(const QString&, QString*)>&) {
        sealedByStore = true;
        return seal(from, destination, key, sound, &why) ? 1 : 0;
    };
    const QString plain = scratch.filePath(QStringLiteral("snapshot.mdbB"));
    if (!store.backup(plain, sealer, failure)) {
        // A failure inside the sealer leaves its reason in why; it is used when the store has no
        // message of its own.
        if (failure->message.isEmpty())
            failure->message = why;
        return false;
    }
    // The store never called the sealer, so its snapshot lies in the scratch folder and is sealed
    // from there.
    if (!sealedByStore && !seal(plain, destination, key, sound, &why)) {
        *failure = {DatabaseMessage::Reason::Other, why};
        return false;
    }
    return true;
}

bool SealedBackup::looksSealed(const QString& path)
{
    QFile file(path);
    // Looks at the first eight bytes only. A shorter file yields fewer bytes, and the comparison
    // fails.
    return file.open(QIODevice::ReadOnly) && file.read(sizeof magic) == QByteArray(magic, sizeof magic);
}

// Checks what costs little before what costs much: header, costs, passphrase, file key, then the
// chunks. plain is created only once the passphrase has proved right, and every refusal after that
// removes it again.
SealedBackup::Refusal SealedBackup::unseal(const QString& source, const QString& passphrase,
                                           const QString& plain, QString* why)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        fail(why, in.errorString());
        return Refusal::Unreadable;
    }
    uchar header[headerBytes];
    const qint64 got = in.read(reinterpret_cast<char*>(header), headerBytes);
    // The order of these two checks tells the cases apart: under 8 bytes or another start is no
    // sealed backup, while the right start with fewer than 166 bytes is one that was cut off.
    if (got < qint64(sizeof magic) || std::memcmp(header, magic, sizeof magic) != 0)
        return Refusal::NotSealed;
    if (got < headerBytes)
        return Refusal::Truncated;
    if (header[8] != formatVersion || header[9] != crypto_pwhash_ALG_ARGON2ID13)
        return Refusal::NotSealed;
    RecoveryKey costs;
    // Salt and costs come from the file and not from the configured key, so a backup still opens
    // after the recovery key has been changed.
    costs.opsLimit = quint32(getBe(header + 10, 4));
    costs.memLimitKiB = quint32(getBe(header + 14, 4));
    costs.salt = QByteArray(reinterpret_cast<const char*>(header + 18), 16);
    const QByteArray print(reinterpret_cast<const char*>(header + 34), fingerprintBytes);
    const qint64 chunk = qint64(getBe(header + 50, 4));
    const qint64 length = qint64(getBe(header + 54, 8));
    const uchar* sealedKey = header + 62;
    const uchar* streamHeader = sealedKey + sealedKeyBytes;
    // Costs no key of ours was made with would only make a damaged header slow to refuse.
    if (costs.opsLimit < crypto_pwhash_OPSLIMIT_MIN || costs.opsLimit > mostOpsLimit ||
        costs.memLimitKiB < 8 || costs.memLimitKiB > mostMemLimitKiB || chunk != chunkSize || length < 0)
        return Refusal::Damaged;
    uchar publicKey[crypto_box_PUBLICKEYBYTES];
    uchar secretKey[crypto_box_SECRETKEYBYTES];
    if (!keyPair(passphrase, costs, publicKey, secretKey)) {
        fail(why, QStringLiteral("the key could not be derived"));
        return Refusal::Unreadable;
    }
    const auto wipe = [&] { sodium_memzero(secretKey, sizeof secretKey); };
    // Tells a wrong passphrase from a damaged file before any decryption is tried.
    if (fingerprintOf(publicKey) != print) {
        wipe();
        const RecoveryKey here = configured();
        // If the key configured here is valid and is not the one the file was sealed for, the user
        // is told of another key; otherwise the passphrase itself must be wrong.
        return here.isValid() && here.fingerprint() != print ? Refusal::OtherKey : Refusal::WrongPassphrase;
    }
    uchar fileKey[crypto_secretstream_xchacha20poly1305_KEYBYTES];
    const bool opened = crypto_box_seal_open(fileKey, sealedKey, sealedKeyBytes, publicKey, secretKey) == 0;
    // The secret key has done its work once the file key is open, so it is wiped before the long
    // loop.
    wipe();
    crypto_secretstream_xchacha20poly1305_state state;
    const bool started =
        opened && crypto_secretstream_xchacha20poly1305_init_pull(&state, streamHeader, fileKey) == 0;
    sodium_memzero(fileKey, sizeof fileKey);
    if (!started)
        return Refusal::Damaged;

    QFile out(plain);
    // NewOnly fails if the file already exists, so refuse() can only ever delete a file created
    // here.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        fail(why, out.errorString());
        return Refusal::Unreadable;
    }
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Every failure from here on has to return through this; a plain return would leave part of
    // the decrypted data on the disk.
    const auto refuse = [&](Refusal refusal) {
        out.close();
        out.remove();
        return refusal;
    };
    const qint64 chunks = std::max<qint64>(1, (length + chunk - 1) / chunk);
    std::vector<uchar> sealed(size_t(chunk + crypto_secretstream_xchacha20poly1305_ABYTES));
    std::vector<uchar> clear(static_cast<size_t>(chunk));
    for (qint64 i = 0; i < chunks; ++i) {
        // The last chunk holds the rest: for 2.5 MiB, chunks is 3 and the last has 2621440 - 2 *
        // 1048576 = 524288 bytes. For length 0 the single chunk holds 0.
        const qint64 plainLength = i < chunks - 1 ? chunk : length - (chunks - 1) * chunk;
        const qint64 sealedLength = plainLength + crypto_secretstream_xchacha20poly1305_ABYTES;
        const qint64 read = in.read(reinterpret_cast<char*>(sealed.data()), sealedLength);
        if (read < 0) {
            fail(why, in.errorString());
            return refuse(Refusal::Unreadable);
        }
        if (read < sealedLength)
            return refuse(Refusal::Truncated);
        unsigned long long openedLength = 0;
        uchar tag = 0;
        // Each chunk is verified against the header and the state left by the chunks before it, so
        // one that is changed, swapped or dropped fails here. Nothing is written before its chunk
        // has passed.
        if (crypto_secretstream_xchacha20poly1305_pull(&state, clear.data(), &openedLength, &tag,
                                                       sealed.data(), quint64(sealedLength), header,
                                                       headerBytes) != 0 ||
            qint64(openedLength) != plainLength)
            return refuse(Refusal::Damaged);
        const bool last = i == chunks - 1;
        // The final tag has to sit on the last chunk and on no other, so the number of chunks read
        // must agree with where the sealing really ended.
        if (last != (tag == crypto_secretstream_xchacha20poly1305_TAG_FINAL))
            return refuse(Refusal::Damaged);
        if (out.write(reinterpret_cast<const char*>(clear.data()), plainLength) != plainLength) {
            fail(why, out.errorString());
            return refuse(Refusal::Unreadable);
        }
        letWindowBreathe();
    }
    char extra = 0;
    // The file must end with the last chunk: a single byte more is refused.
    if (in.read(&extra, 1) != 0)
        return refuse(Refusal::Damaged);
    if (!out.flush()) {
        fail(why, out.errorString());
        return refuse(Refusal::Unreadable);
    }
    // The buffer still holds the end of the decrypted data, so it is wiped before its memory is
    // given back.
    sodium_memzero(clear.data(), clear.size());
    return Refusal::None;
}

QString SealedBackup::refusalText(Refusal refusal)
{
    // Added to every refusal: it tells the user that the program's data was left untouched.
    const QString unchanged = QStringLiteral(" اطلاعات برنامه دست نخورده ماند.");
    switch (refusal) {
    case Refusal::None:
        return {};
    case Refusal::NotSealed:
        return QStringLiteral(
                   "پرونده انتخاب‌شده نسخه پشتیبان رمزدار این برنامه نیست (یا از نسخه تازه‌تری از برنامه است).") +
               unchanged;
    case Refusal::WrongPassphrase:
        return QStringLiteral(
                   "رمز بازیابی واردشده این نسخه پشتیبان را باز نمی‌کند. رمز را با دقت دوباره وارد کنید.") +
               unchanged;
    case Refusal::OtherKey:
        return QStringLiteral(
                   "این نسخه پشتیبان با رمز بازیابی دیگری رمزدار شده است: رمز کلینیک دیگری یا رمزی که این "
                   "کلینیک پیش از این داشت. فقط همان رمز آن را باز می‌کند.") +
               unchanged;
    case Refusal::Damaged:
        return QStringLiteral(
                   "نسخه پشتیبان رمزدار آسیب دیده یا دستکاری شده است (بخشی از آن تغییر کرده، جابه‌جا شده، "
                   "افتاده یا اضافه شده است) و بازیابی نمی‌شود. نسخه پشتیبان دیگری را انتخاب کنید.") +
               unchanged;
    case Refusal::Truncated:
        return QStringLiteral(
                   "نسخه پشتیبان رمزدار ناقص است: پرونده پیش از پایانش بریده شده است (شاید کپی آن کامل "
                   "نشده است). نسخه پشتیبان دیگری را انتخاب کنید.") +
               unchanged;
    case Refusal::Unreadable:
        return QStringLiteral("نسخه پشتیبان رمزدار خوانده نشد.") + unchanged;
    }
    // Reached only by a value outside the enumeration. The switch has no default, so a compiler
    // can warn when a new refusal gets no sentence.
    return {};
}

} // namespace Zavo
