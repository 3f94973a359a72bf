#pragma once

#include <QByteArray>
#include <QString>

namespace Zavo {

class HttpClient;

// Naming, fetching and verifying the installer that the updater downloads.
//
// Beside the installer the update server publishes a release manifest, "<installer>.manifest",
// and its detached Ed25519 signature, "<installer>.manifest.sig" (the 64 signature bytes, raw or
// as 128 hex digits). The manifest is three lines of text, each ended by a line feed:
//
//     zavo-release 1
//     version 2.1.0
//     sha256 <the installer's SHA-256 as 64 lower-case hex digits>
//
// The version has two or three parts (2.1 is 2.1.0). An installer is started only when the
// signature checks against the publisher's key (UpdateKey), the signed version is newer than the
// running program's, and the installer's SHA-256 is the signed one. scripts/sign-release writes
// both files.
namespace InstallerCheck {

// The file name at the end of an HTTP address: empty unless the address begins with "http://"
// and its last segment (a "/" at the very end is passed over) holds a dot before its last
// character.
QString GetFileName(const QString& address);

// The name when it can only name a file inside the target folder; empty for ".", "..", or a
// name with a folder separator, a drive colon or a control character.
QString plainFileName(const QString& name);

// "http://" + host + path, the way the updater and the update check address the server.
QString serverAddress(const QString& host, const QString& path);
QString manifestAddress(const QString& installerAddress);
QString signatureAddress(const QString& installerAddress);

// A version as major, minor and revision, compared part by part.
struct Version
{
    int major = 0;
    int minor = 0;
    int revision = 0;
    auto operator<=>(const Version&) const = default;
    QString text() const;
};
// The running program's version.
Version runningVersion();

// What the publisher signed.
struct Release
{
    Version version;
    QByteArray sha256; // 32 bytes
};
// The release a manifest names; false when the text is not a manifest in the form above.
bool parseManifest(const QByteArray& manifest, Release* release);

enum class Verdict
{
    Genuine,
    NoKey,          // no usable publisher key on this computer
    NoFile,         // the installer did not arrive
    NoSignature,    // the manifest or its signature did not arrive
    BadSignature,   // not signed by the publisher's key
    BadManifest,    // signed, but not a manifest this updater reads
    NotNewer,       // the signed version is not newer than the running program
    WrongInstaller, // the installer is not the one the manifest names
    Changed,        // the installer changed after it had been checked
};

// Checks the manifest's signature with the 32-byte key and reads it; Genuine only for a release
// newer than running.
Verdict verifyRelease(const QByteArray& manifest, const QByteArray& signature, const QByteArray& key,
                      const Version& running, Release* release);

// The SHA-256 of a file, read in pieces; empty when it cannot be read.
QByteArray sha256OfFile(const QString& path);

// Genuine when the file at path is the installer the release names.
Verdict checkInstaller(const QString& path, const Release& release);

// The Persian sentence the updater shows for a verdict other than Genuine; release and running
// fill in the versions of NotNewer.
QString verdictText(Verdict verdict, const Release& release = {}, const Version& running = runningVersion());

// Fetches a small resource (at most maxBytes) with a GET through client, waiting with the
// window live. False when there is no 200 answer, the body is larger, or the client fails.
bool fetchSmall(HttpClient& client, const QString& address, int maxBytes, QByteArray* body);

} // namespace InstallerCheck

} // namespace Zavo
