#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>

class QWidget;

namespace Zavo {

// The copy routine of the module Backup, used by the backup window in both directions.
//
// The copy runs on the window thread and lets the window handle its pending events between
// blocks of 4048 bytes (at least every millisecond), so a long copy never freezes the window; the
// reads and writes themselves go through a buffer of a few of those blocks.
//
// Nothing is ever written into the destination itself: the bytes go to a temporary file beside
// it, which is synced to the disk and then renamed over the destination in one step. Until then
// an existing destination (an older backup, the clinic's database) stays whole, and a failure at
// any point leaves it as it was with no partial file beside it. Success is given only once the
// copy and its name are on the disk. A destination that is the source itself, under whatever
// name (a hard link, another mount of the folder, a case variant), is refused.
class FileCopy
{
public:
    static constexpr qint64 blockSize = 4048;
    // Blocks per read and write.
    static constexpr qint64 blocksPerBuffer = 256;

    // Checks the complete temporary copy before it takes the destination's place; false (with
    // *why) stops the copy and leaves the destination as it was.
    using Verifier = std::function<bool(const QString& temporaryCopy, QString* why)>;

    // 1 when the copy completed, 0 when it failed; a failure is shown to the user in an error
    // box (see failureText) titled with the program title. A source that cannot be opened fails
    // before the destination is touched.
    static int copy(const QString& source, const QString& destination, QWidget* owner = nullptr,
                    const Verifier& verify = {});

    // The same without any box: false with *error holding the description (Persian, with the
    // system's own text after it).
    static bool copyFile(const QString& source, const QString& destination, QString* error = nullptr,
                         const Verifier& verify = {});

    // Removes the temporary copies that a copy ended by a kill or a power cut left in folder: those of
    // our naming (a destination name matching one of destinationPatterns, wildcards allowed, then
    // ".part-" and six letters or digits; or ".part" and its "-journal", as a backup taken from the
    // server is written) that nothing is writing now. Returns how many went.
    static int removeLeftovers(const QString& folder, const QStringList& destinationPatterns);

    // True when both paths name one existing file: the same device and file number (or the same
    // canonical path where the system has no file numbers).
    static bool sameFile(const QString& first, const QString& second);

    // "اشکال در ايجاد نسخه پشتيباني", CR LF, the description.
    static QString failureText(const QString& description);
};

} // namespace Zavo
