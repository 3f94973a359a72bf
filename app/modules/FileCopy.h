#pragma once

#include <QString>
#include <QtGlobal>

class QFileDevice;
class QWidget;

namespace Zavo {

// The copy routine of the module Backup, used by the backup window in both directions.
//
// The copy runs on the window thread in blocks of 4048 bytes and lets the window handle its
// pending events between blocks (at least every millisecond), so a long copy neither freezes the window nor
// holds more than one block in memory. The destination ends up with exactly the source's bytes and length.
class FileCopy {
public:
    static constexpr qint64 blockSize = 4048;

    // 1 when the copy completed, 0 when it failed; a failure is shown to the user in an error
    // box (see failureText) titled with the program title. A source that cannot be opened fails
    // before the destination is touched; a destination written part way is removed again.
    static int copy(const QString& source, const QString& destination, QWidget* owner = nullptr);

    // Puts the source's bytes in place of target (created when missing). The bytes go to a
    // temporary file beside target that replaces it in one rename once it is complete and on
    // disk, so a failure at any point leaves target as it was. 1 or 0, failures shown as copy().
    static int replace(const QString& source, const QString& target, QWidget* owner = nullptr);

    // The same two operations without any box: false with *error holding the description.
    static bool copyFile(const QString& source, const QString& destination, QString* error = nullptr);
    static bool replaceFile(const QString& source, const QString& target, QString* error = nullptr);

    // Copies an open source from its start into an open destination, block by block.
    static bool copyBlocks(QFileDevice& source, QFileDevice& destination, QString* error);

    // "اشکال در ايجاد نسخه پشتيباني", CR LF, the description.
    static QString failureText(const QString& description);
};

} // namespace Zavo
