#pragma once

#include <QByteArray>
#include <QPixmap>
#include <QString>

namespace Zavo {

// The logo is stored as the picture file's bytes, unchanged; readers tell its format from the
// bytes. Only the formats every reader of the logo can show are taken: BMP, ICO, JPEG and GIF.
namespace LogoPicture {

// The chooser's filter, as "description|patterns|" pairs.
QString chooserFilter();
// The same filter in the form the file chooser understands; the patterns also match upper case
// extensions, as Windows would.
QString qtFilter(const QString& pairs);

// The picture format of the bytes ("bmp", "ico", "jpeg", "gif"), empty when they hold none of them
// or cannot be decoded.
QString formatOf(const QByteArray& bytes);
// The picture in bytes of an accepted format; a null pixmap otherwise.
QPixmap pictureOf(const QByteArray& bytes);

} // namespace LogoPicture

} // namespace Zavo
