#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace Zavo {

// The publisher's Ed25519 public key, against which every release is checked before its
// installer runs. No key is built in: one comes from the build (ZAVO_UPDATE_PUBLIC_KEY) or from
// update/publicKey in zavo.ini. Without a usable key nothing is fetched and nothing is started.
namespace UpdateKey {

// The 32 key bytes when hex names a usable key: 64 hex digits, a point of full order on the
// curve, and not a key whose secret half has been published; empty otherwise.
QByteArray parse(const QString& hex);

// The configured key, parsed; empty when updates are not set up on this computer.
QByteArray configured();

// Keys of published test vectors: anyone can sign with them, so none is ever trusted.
const QList<QByteArray>& publishedKeys();

// The Persian sentence both programs show when no usable key is configured.
QString notSetUpText();

} // namespace UpdateKey

} // namespace Zavo
