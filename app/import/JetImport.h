#pragma once

#include "ImportPreview.h"

#include <QString>
#include <QStringList>

namespace Zavo {

// The import of a clinic's Jet files into the current data, written through the clinic's records.
class JetImport
{
public:
    // The codes the current data holds.
    static bool currentCodes(QStringList* codes, QString* why);

    // What of the clinic's settings the current data holds of its own, that is, other than a new
    // data folder starts with: the files' settings replace those only when the user chooses so.
    struct OwnSettings
    {
        bool nameOrAddress = false;
        bool theme = false;
        bool itemTexts = false;
        bool logoFlag = false;
        bool logo = false;
        bool any() const { return nameOrAddress || theme || itemTexts || logoFlag || logo; }
    };
    static bool ownSettings(OwnSettings* own, QString* why);
};

} // namespace Zavo
