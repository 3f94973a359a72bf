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
        {"Arial", {QStringLiteral("DejaVu Sans"), sans}},
        {"Tahoma", {QStringLiteral("DejaVu Sans"), sans}},
        {"MS Sans Serif", {QStringLiteral("DejaVu Sans"), sans}},
    };
    for (const auto& entry : table)
        QFont::insertSubstitutions(QString::fromLatin1(entry.name), entry.substitutes);
}

} // namespace Zavo
