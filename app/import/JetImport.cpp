#include "JetImport.h"

#include "DataFiles.h"
#include "Schema.h"
#include "View.h"

namespace Zavo {

namespace {

bool opened(View& view, QString* why)
{
    if (view.open())
        return true;
    *why = view.errorMessage();
    return false;
}

} // namespace

bool JetImport::currentCodes(QStringList* codes, QString* why)
{
    View subjects(DataFile::Main, QStringLiteral("IDE"));
    bool ok = false;
    *codes = subjects.distinctValues(QStringLiteral("Code"), &ok);
    if (!ok)
        *why = subjects.errorMessage();
    return ok;
}

bool JetImport::ownSettings(OwnSettings* own, QString* why)
{
    *own = {};
    // A new data folder starts with these (see seedNewFile).
    View settings(DataFile::Main, QStringLiteral("Theme"));
    if (!opened(settings, why))
        return false;
    if (settings.hasCurrent()) {
        own->nameOrAddress =
            settings.text(QStringLiteral("Name")) !=
                QStringLiteral("کلینیک روان‌شناسی نمونه") ||
            settings.text(QStringLiteral("Adress")) != QStringLiteral("تهران، خیابان نمونه، پلاک ۱");
        own->theme = settings.text(QStringLiteral("TH")).trimmed() != u'1';
    }
    View items(DataFile::Main, QStringLiteral("QUS"));
    if (!opened(items, why))
        return false;
    for (items.moveFirst(); items.hasCurrent(); items.moveNext()) {
        const int item = items.text(QStringLiteral("ID")).toInt();
        if (item >= 1 && item <= 13 && items.text(QStringLiteral("QU")) != defaultItemTexts().at(item - 1))
            own->itemTexts = true;
    }
    if (DataFiles::isOpen(DataFile::Flags)) {
        View flags(DataFile::Flags, QStringLiteral("Theme"));
        if (!opened(flags, why))
            return false;
        own->logoFlag = flags.hasCurrent() && flags.text(QStringLiteral("check1")).trimmed() != u'0' &&
                        !flags.text(QStringLiteral("check1")).trimmed().isEmpty();
    }
    if (DataFiles::isOpen(DataFile::Logo)) {
        View logo(DataFile::Logo, QStringLiteral("Test"));
        if (!opened(logo, why))
            return false;
        own->logo =
            logo.hasCurrent() && !logo.field(QStringLiteral("Establishment_Logo")).toByteArray().isEmpty();
    }
    return true;
}

} // namespace Zavo
