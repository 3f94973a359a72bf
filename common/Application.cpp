#include "Application.h"

#include "CaptionStyle.h"
#include "Fonts.h"
#include "PrivateFiles.h"
#include "Translations.h"
#include "Version.h"

#include <QApplication>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>

#include <cstdio>
#include <cstring>

// Resources of a static library are registered by hand, outside any namespace.
static void registerIconResources()
{
    Q_INIT_RESOURCE(icons);
}

namespace Zavo {

void prepareApplication(QApplication& app)
{
    // Nothing written from here on is readable by the computer's other users.
    keepNewFilesPrivate();
    QApplication::setApplicationName(programTitle());
    QApplication::setLayoutDirection(Qt::RightToLeft);
    registerFontSubstitutions();
    installPersianTranslations(app);
    installCaptionStyle();
    QApplication::setWindowIcon(programIcon());
    app.setQuitOnLastWindowClosed(true);
}

QIcon programIcon()
{
    registerIconResources();
    // Read as the PNG files they are: a file given to QIcon by name has its format guessed by
    // loading every image format plugin first, which a start would wait for.
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        QImageReader reader(QStringLiteral(":/icons/zavo-%1.png").arg(size), "png");
        reader.setAutoDetectImageFormat(false);
        icon.addPixmap(QPixmap::fromImage(reader.read()));
    }
    return icon;
}

bool printVersionIfAsked(int argc, char* argv[], const char* program)
{
    // Index 0 is the program's own path.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("%s %s\n", program, fullVersion().toUtf8().constData());
            return true;
        }
    }
    return false;
}

} // namespace Zavo
