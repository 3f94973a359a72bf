#pragma once

#include "DataStore.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace Zavo {

// The key that backups are sealed to, made from the clinic's recovery passphrase: Argon2id turns
// the passphrase and a random salt into the seed of an X25519 key pair. Only the public half is
// kept (in zavo.ini, backup/recoveryKey) with the salt and the derivation's costs, so a backup can
// be sealed without the passphrase and the passphrase alone opens it on any computer.
struct RecoveryKey
{
    quint32 opsLimit = 0;
    quint32 memLimitKiB = 0;
    QByteArray salt;      // 16 bytes
    QByteArray publicKey; // 32 bytes

    bool isValid() const { return salt.size() == 16 && publicKey.size() == 32; }
    // 16 bytes that name the key (a hash of the public key).
    QByteArray fingerprint() const;
    // "zavo-recovery-1:<ops>:<KiB>:<salt hex>:<key hex>", as zavo.ini keeps it.
    QString text() const;
    static RecoveryKey fromText(const QString& text);
};

// A sealed backup: the database file encrypted for the clinic's recovery key alone. Its header
// (the format's version, the key's fingerprint, the derivation's salt and costs, the file's own
// random key sealed to the recovery key with crypto_box_seal) is followed by the data in
// crypto_secretstream chunks of 1 MiB, each bound to the header; the last carries the final tag.
// A chunk changed, swapped, left out or added, and a file cut short, never open.
class SealedBackup
{
public:
    // The name ending of sealed backups (the plain copy keeps BackupName::extension()).
    static QString extension();
    // The derivation's costs for a new key: a second or less and a few hundred MB at most.
    static quint32 defaultOpsLimit();
    static quint32 defaultMemLimitKiB();

    // A new key from a passphrase, with a fresh salt, at the default costs or the ones given (the
    // costs travel with the key and every backup sealed to it).
    static bool derive(const QString& passphrase, RecoveryKey* key, QString* why, quint32 opsLimit = 0,
                       quint32 memLimitKiB = 0);
    // The key configured on this computer (invalid when none is).
    static RecoveryKey configured();
    // Sets the recovery passphrase: its public key goes into the user's zavo.ini. False with *why.
    static bool setPassphrase(const QString& passphrase, QString* why);

    // Seals the bytes of a database file to fd (a new file that the caller syncs and names).
    static bool sealTo(const uchar* data, qint64 size, const RecoveryKey& key, int fd, QString* why);
    // Writes a sealed backup of the database file at source to destination: written beside it,
    // synced and only then put in its place, so an older file of that name stays whole until the
    // new one is complete. check (when given) is run on the file's bytes first and may refuse.
    using Check = std::function<bool(const uchar* data, qint64 size, QString* why)>;
    static bool seal(const QString& source, const QString& destination, const RecoveryKey& key,
                     const Check& check, QString* why);

    // A sealed backup of the data, from one consistent state of the store, written to destination
    // only when the data passes the backup's soundness check (FileSoundness). False with *failure.
    static bool make(DataStore& store, const QString& destination, const RecoveryKey& key,
                     StoreFailure* failure);
    // The private folder in the data folder where data in the clear lies while it is sealed or
    // opened (a server's snapshot, a restore's opened file); what a killed run left there goes
    // with removeScratchLeftovers at the start.
    static QString scratchPattern();
    static int removeScratchLeftovers();

    // Writes a new file in destination's place through write(fd): beside it, synced, and only then
    // renamed over it (0600, locked while written, named as the start's clean-up knows).
    static bool writeBeside(const QString& destination,
                            const std::function<bool(int fd, QString* why)>& write, QString* why);
    // A copy of a finished file the same way (a second folder's copy of a sealed backup).
    static bool copy(const QString& source, const QString& destination, QString* why);
    // Whether a sealed backup is whole as far as can be told without the passphrase: its header
    // is ours and its length is that of all its chunks.
    static bool looksWhole(const QString& path);

    enum class Refusal
    {
        None,
        NotSealed,       // not a sealed backup of ours, or of a later format
        WrongPassphrase, // the passphrase gives another key, and the file is sealed for this computer's key
        OtherKey,   // sealed for a key other than this computer's: another clinic's, or an earlier passphrase
        Damaged,    // changed, swapped, missing or extra chunks; a damaged header
        Truncated,  // the file ends before its last chunk
        Unreadable, // the file or the target could not be read or written
    };
    // Whether path begins as a sealed backup of ours (the header alone).
    static bool looksSealed(const QString& path);
    // Opens the sealed backup at source with the passphrase into the new file plain (0600).
    // Nothing is written unless every chunk is whole; on refusal plain does not exist.
    static Refusal unseal(const QString& source, const QString& passphrase, const QString& plain,
                          QString* why);
    // The Persian sentence for a refusal; it ends by saying that nothing was changed.
    static QString refusalText(Refusal refusal);
};

} // namespace Zavo
