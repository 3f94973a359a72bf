/*
 * Gathers what the tablet page needs: the web files built into the program, the fonts installed on
 * the system and the item texts from the database. files() reads everything into memory once,
 * keyed by URL path.
 */
#include "TabletPage.h"

#include "DataFiles.h"
#include "View.h"

#include <QDir>
#include <QFile>

// The page lives in a static library: its resources are brought in by hand, outside any namespace.
static void initPageResources()
{
    Q_INIT_RESOURCE(tabletpage);
}

namespace Zavo::TabletPage {

namespace {

QByteArray read(const QString& path)
{
    // A file that cannot be opened and an empty one both give an empty array, which the font
    // search treats as not found.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

QStringList itemTexts()
{
    View view(DataFile::Main, QStringLiteral("QUS"));
    view.open();
    QStringList texts;
    // One view is narrowed to each ID in turn, so item n ends up at index n - 1.
    for (int item = 1; item <= 13; ++item) {
        view.narrow(QStringLiteral("ID"), QString::number(item));
        texts.append(view.text(QStringLiteral("QU")));
    }
    return texts;
}

QStringList fontFolders()
{
    return {QStringLiteral("/usr/share/fonts/truetype/noto"), QStringLiteral("/usr/share/fonts/noto"),
            QStringLiteral("/usr/local/share/fonts/truetype/noto")};
}

QMap<QByteArray, TabletServer::File> files()
{
    // Must come before the first read of a ":/" path, which would otherwise find nothing.
    initPageResources();
    QMap<QByteArray, TabletServer::File> files;
    files.insert("/", {"text/html; charset=utf-8", read(QStringLiteral(":/tablet/index.html"))});
    files.insert("/page.css", {"text/css; charset=utf-8", read(QStringLiteral(":/tablet/page.css"))});
    files.insert("/page.js", {"text/javascript; charset=utf-8", read(QStringLiteral(":/tablet/page.js"))});
    const struct
    {
        const char* path;
        const char* file;
    } fonts[] = {
        {"/font/naskh-regular.ttf", "NotoNaskhArabic-Regular.ttf"},
        {"/font/naskh-bold.ttf", "NotoNaskhArabic-Bold.ttf"},
    };
    for (const auto& font : fonts) {
        for (const QString& folder : fontFolders()) {
            const QByteArray bytes = read(QDir(folder).filePath(QLatin1String(font.file)));
            if (!bytes.isEmpty()) {
                files.insert(font.path, {"font/ttf", bytes});
                // Leaves only the folder loop; the next font is still searched for. A font found
                // in no folder gets no entry.
                break;
            }
        }
    }
    return files;
}

} // namespace Zavo::TabletPage
