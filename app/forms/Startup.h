#pragma once

#include "Application.h"

#include <QDate>
#include <QtGlobal>

#include <memory>

class QApplication;
class QProgressDialog;

namespace Zavo {

// While it lives, the one-time filling of the search keys of an older file (its first start with
// this version) shows its progress in a box, when it will take more than half a second.
class OneTimeFillProgress
{
public:
    // While the main window is in use (inUse), the program's own event loop paints the box and
    // takes the user's input; otherwise the box is painted by the fill itself.
    explicit OneTimeFillProgress(bool inUse = false);
    ~OneTimeFillProgress();
    OneTimeFillProgress(const OneTimeFillProgress&) = delete;
    OneTimeFillProgress& operator=(const OneTimeFillProgress&) = delete;

    void advance(qint64 done, qint64 total);
    // Whether the box has been on the screen, and how many rows the fill was told of.
    bool wasShown() const { return m_wasShown; }
    qint64 rowsToFill() const { return m_total; }
    // The fill is over: the box goes, and later fills are not told to it.
    void finish();

private:
    std::unique_ptr<QProgressDialog> m_box;
    bool m_wasShown = false;
    qint64 m_total = 0;
    bool m_inUse = false;
};

// Writes the search keys that the start left for later (SearchKey::setFillLater), rowKeysAtOnce
// row keys at a time between the user's events, with the progress box; the main window is in use
// meanwhile. Nothing happens when none were left.
void fillSearchKeysInUse(int rowKeysAtOnce);

// Prepares the application (right-to-left layout, fonts), opens the data files and shows the
// main window; returns the exit code. A data file that is not ours ends the program with a
// message naming it. A copy already running on the same data folder is brought to the front
// instead, and this one ends.
int runClinicProgram(QApplication& app);

// Makes the day's backup when it is due here (DailyBackup), with its entry in the audit trail.
void makeDailyBackup(const QDate& today);

// Removes what backups and restores killed part way left behind: their temporary files beside
// the backups (Back, the daily backups' second folder) and the private folder of data in the clear.
void removeWhatKilledBackupsLeft();

// Raises the program's open windows (a second start asked for them).
void bringProgramToFront();

} // namespace Zavo
