#include "Fonts.h"

#include <QFont>
#include <QStringList>

namespace Zavo {

void registerFontSubstitutions()
{
    const QString naskh = QStringLiteral("Noto Naskh Arabic");
    const QString sans = QStringLiteral("Noto Sans Arabic");
    const struct
    {
        const char* name;
        QStringList substitutes;
    } table[] = {
        {"B Nazanin", {QStringLiteral("Nazli"), naskh}},
        {"B Titr", {QStringLiteral("Titr"), naskh}},
        {"B Mitra", {naskh, QStringLiteral("Nazli")}},
        {"Arabic Transparent", {sans, naskh}},
        // Arabic letters come from the first family, which is as compact as the documented
        // fonts so that captions fit their buttons; Latin letters fall back to the system sans.
        {"Arial", {naskh, QStringLiteral("DejaVu Sans")}},
        {"Tahoma", {naskh, QStringLiteral("DejaVu Sans")}},
        {"MS Sans Serif", {naskh, QStringLiteral("DejaVu Sans")}},
    };
    for (const auto& entry : table)
        QFont::insertSubstitutions(QString::fromLatin1(entry.name), entry.substitutes);
}

} // namespace Zavo
