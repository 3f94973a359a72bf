/*
 * Decides whether bytes hold a picture of an accepted format, and rewrites filter pairs for the
 * file chooser. The content is judged, never a file name, and pictureOf asks formatOf first, so a
 * preview and a check before storing follow one rule.
 */
#include "LogoPicture.h"

#include <QBuffer>
#include <QImageReader>
#include <QStringList>

namespace Zavo::LogoPicture {

QString chooserFilter()
{
    return QStringLiteral("Pictures (*.bmp;*.ico;*.jpg;*.gif)|*.bmp;*.ico;*.jpg;*.gif|");
}

QString qtFilter(const QString& pairs)
{
    // "Pictures (*.bmp;*.gif)|*.bmp;*.gif|" becomes "Pictures (*.bmp;*.gif) (*.bmp *.gif *.BMP *.GIF)":
    // the chooser reads the patterns from the last parentheses, separated by blanks.
    const QStringList parts = pairs.split(u'|');
    QStringList entries;
    // Parts are taken in twos. The closing bar leaves an odd last part, which i + 1 < size skips:
    // chooserFilter() splits into 3 parts and gives one entry.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& description = parts.at(i);
        QStringList patterns;
        const QStringList given = parts.at(i + 1).split(u';', Qt::SkipEmptyParts);
        for (const QString& pattern : given)
            patterns.append(pattern.trimmed());
        for (const QString& pattern : given) {
            const QString upper = pattern.trimmed().toUpper();
            // A pattern without letters, such as *.*, equals its upper case and is not listed
            // twice.
            if (!patterns.contains(upper))
                patterns.append(upper);
        }
        if (description.isEmpty() && patterns.isEmpty())
            continue;
        entries.append(QString(description + QStringLiteral(" (") + patterns.join(u' ') + u')'));
    }
    return entries.join(QStringLiteral(";;"));
}

QString formatOf(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return {};
    // QBuffer wants a pointer to a QByteArray it could change, so the const bytes are copied; the
    // copy shares their data.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QString format = QString::fromLatin1(reader.format()).toLower();
    static const QStringList accepted{QStringLiteral("bmp"), QStringLiteral("ico"), QStringLiteral("jpeg"),
                                      QStringLiteral("jpg"), QStringLiteral("gif")};
    if (!accepted.contains(format))
        return {};
    // The header alone is not enough: the picture must decode.
    if (reader.read().isNull())
        return {};
    return format == QStringLiteral("jpg") ? QStringLiteral("jpeg") : format;
}

QPixmap pictureOf(const QByteArray& bytes)
{
    QPixmap pixmap;
    if (!formatOf(bytes).isEmpty())
        pixmap.loadFromData(bytes);
    return pixmap;
}

} // namespace Zavo::LogoPicture
