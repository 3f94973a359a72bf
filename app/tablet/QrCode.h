#pragma once

#include <QImage>
#include <QString>

namespace Zavo {

// A QR code of a text (libqrencode), black modules on white with the standard quiet zone, each
// module `scale` pixels wide. A null image when the text cannot be encoded.
QImage qrCodeImage(const QString& text, int scale);

} // namespace Zavo
