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

    struct Options
    {
        // Nothing is imported when the current data holds one of the files' codes.
        bool cancelOnExisting = false;
        // The files' settings replace those the current data holds of its own.
        bool takeSettings = false;
    };
    struct Outcome
    {
        ImportPreview::Counts counts;
        QList<ImportDecision> decisions;
        QStringList settingsTaken; // what of the clinic's settings came from the files, in Persian
        bool cancelled = false;
        QString failure; // a Persian sentence; empty when written or cancelled
    };
    // Reads the files and writes what they hold through the clinic's records, all of it in one
    // transaction, or nothing (refused, cancelled, or the program stopped half way). The subjects
    // are judged as the preview judges them, against the codes the data holds when the writing
    // begins. progress(done, of) is called now and then and returns false to cancel. True when
    // written.
    using Progress = std::function<bool(qint64 done, qint64 of)>;
    static bool run(const JetFiles& files, const Options& options, const Progress& progress,
                    Outcome* outcome);
};

} // namespace Zavo
