#pragma once

#include <QByteArray>
#include <QString>

namespace Zavo {

class HttpClient;

// Naming, fetching and verifying the installer that the updater downloads.
//
// The update server publishes beside the installer a detached Ed25519 signature of it, in a file
// of the same address with ".sig" added: the 64 signature bytes, raw or as 128 hex digits. The
// public key that must have made it is the setting UpdatePublicKey (64 hex digits). A publisher
// signs with, for example: openssl pkeyutl -sign -rawin -inkey key.pem -in setup-Zavo.exe
// -out setup-Zavo.exe.sig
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
QString signatureAddress(const QString& installerAddress);

enum class Verdict { Genuine, NoFile, NoSignature, BadSignature, BadKey };

// Checks file against a detached signature with the hex public key. The file is mapped, not
// read into memory.
Verdict verify(const QString& filePath, const QByteArray& signature, const QString& publicKeyHex);

// The Persian sentence the updater shows for a verdict other than Genuine.
QString verdictText(Verdict verdict);

// Fetches a small resource (at most maxBytes) with a GET through client, waiting with the
// window live. False when there is no 200 answer, the body is larger, or the client fails.
bool fetchSmall(HttpClient& client, const QString& address, int maxBytes, QByteArray* body);

} // namespace InstallerCheck

} // namespace Zavo
