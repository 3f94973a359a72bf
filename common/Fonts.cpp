#include "Fonts.h"

#include <QFont>
#include <QStringList>

namespace Zavo {

void registerFontSubstitutions()
{
    const QString naskh = QStringLiteral("Noto Naskh Arabic");
    const QString sans = QStringLiteral("Noto Sans Arabic");
    const QString latin = QStringLiteral("Liberation Sans");
    const struct
    {
        const char* name;
        QStringList substitutes;
    } table[] = {
        {"B Nazanin", {QStringLiteral("Nazli"), naskh, latin}},
        {"B Titr", {QStringLiteral("Titr"), naskh, latin}},
        {"B Mitra", {naskh, QStringLiteral("Nazli"), latin}},
        {"Arabic Transparent", {sans, naskh}},
        // Arabic letters come from the first family, which is as compact as the documented
        // fonts so that captions fit their buttons; Latin letters and digits come from a font
        // with Arial's widths.
        {"Arial", {naskh, latin, QStringLiteral("DejaVu Sans")}},
        {"Tahoma", {naskh, latin, QStringLiteral("DejaVu Sans")}},
        {"MS Sans Serif", {naskh, latin, QStringLiteral("DejaVu Sans")}},
    };
    for (const auto& entry : table)
        QFont::insertSubstitutions(QString::fromLatin1(entry.name), entry.substitutes);
}

} // namespace Zavo
