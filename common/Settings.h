#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace Zavo {

// The settings that are not clinic data: the maker's addresses, the update server, the updater's
// public key, the contact texts, the calculator program and where the data is stored. They come
// in layers, key by key: the built-in default, then the machine-wide zavo.ini (see
// machineSettingsFolder), then the data folder's zavo.ini; the last file that sets a key wins.
// Every setting is read here.
class Settings
{
public:
    enum Key : int
    {
        WebSite,         // the maker's web site, e.g. http://www.example.com
        ShopSite,        // the maker's shop site
        ChannelAddress,  // the messaging channel's secure web link
        ChannelHandle,   // the channel's handle as printed in the channel note
        UpdateServer,    // host of the update server (plain HTTP)
        UpdatePublicKey, // publisher's Ed25519 public key (hex) for releases; none built in
        ContactSite,     // contact texts of the updater window
        ContactMail,
        CreditLine,      // author's credit and telephone on the result sheet
        Calculator,      // the platform's calculator program
        AboutName,       // the about window: the program's full name
        AboutProgrammer, // the about window: programmer's name and post
        AboutPhone,      // the about window: telephone number
        AboutSource,     // the about window: authors and title of the questionnaire's book
        AboutCredit,     // the about window: the spread-out credit line that closes up
        // The backups' keys, kept together here.
        BackupRecoveryKey, // the public key backups are sealed to, with its derivation (never the passphrase)
        BackupKeep,        // how many daily backups are kept in each folder
        BackupCopyTo,      // a second folder for the daily backups (a USB stick, a network share)
        BackupDailyAt, // HH:MM: the daily backup at that time while the program runs; else at the first exit of the day
        BackupWorkstation, // on the server: the computer name of the one workstation that makes the daily backup
    };

    static QString value(Key key);
    static QString defaultValue(Key key);
    // The data folder's zavo.ini (the user's own, read last).
    static QString fileName();
    // The machine-wide zavo.ini, read first.
    static QString machineFileName();
    // The files read, in the order read (one file once, when both names are the same file).
    static QStringList files();

    // A key ("database/port") as the layers give it: its value, trimmed, and the file that set it;
    // both empty when no file sets it.
    struct Found
    {
        QString value;
        QString file;
    };
    static Found find(const QString& key);

    // Checked readings of a key. An unset key gives the fallback. A value outside the allowed ones
    // gives false and *message, a Persian sentence naming the file, the key and what is allowed.
    // Words are matched without regard to case.
    static bool choice(const QString& key, const QStringList& allowed, const QString& fallback,
                       QString* value, QString* message);
    static bool wholeNumber(const QString& key, int minimum, int maximum, int fallback, int* value,
                            QString* message);

    // Whether a zavo.ini may set the key ("database/port"); every key read anywhere is known.
    static bool isKnownKey(const QString& key);
    // The files in the order read, whether each exists, and the keys it sets.
    struct Layer
    {
        QString file;
        bool exists = false;
        QStringList keys;
    };
    static QList<Layer> layers();
    // A key's value as one file gives it (for zavo --check).
    static QString valueIn(const QString& file, const QString& key);
    // False with *message (Persian, naming the key and the file) when a layer sets a key that is
    // not known: nothing is opened until it is mended.
    static bool checkKeys(QString* message);
    // Writes key=value into the data folder's zavo.ini (the user's own), keeping every other line
    // of it as it was; an empty value removes the key. False with *why when it cannot be written.
    static bool store(Key key, const QString& value, QString* why);
    // The key's name in the files ("backup/keep").
    static QString keyName(Key key);

    // Joins a site setting and a path ("/Soft/x.pdf") into one address.
    static QString address(Key site, const QString& path);
};

} // namespace Zavo
