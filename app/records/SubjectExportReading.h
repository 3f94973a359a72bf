#pragma once

#include "SubjectSelection.h"

#include <QByteArrayView>
#include <QSqlError>
#include <QStringList>

#include <functional>

namespace Zavo {

// What an export of subjects reads: how many a selection holds, the item texts, and each
// subject's row (its fields, its 13 answers, its four scores) as the engine keeps the bytes,
// without a QString or a QVariant for any cell, so that a million rows cost little more than the
// engine's own scan. The caller holds a read-only transaction around the readings that must agree.
class SubjectExportReading
{
public:
    // The cells of a row, in order.
    enum Cell
    {
        Code,
        FName,
        LName,
        Sen,
        Jens,
        Taahol,
        Tahsil,
        Date,
        Time,
        Group,
        FirstAnswer,
        FirstScore = FirstAnswer + 13,
        CellCount = FirstScore + 4
    };
    // How many subjects the selection holds. False (*error) when it cannot be read.
    static bool count(const SubjectSelection& selection, qint64* subjects, QSqlError* error);
    // The 13 item texts, in order ("" for an item without one). False (*error) when not read.
    static bool itemTexts(QStringList* texts, QSqlError* error);
    // At most `limit` subjects of the selection in table order, each row's CellCount cells handed
    // to row() as UTF-8 bytes (a number as its digits, no value as a null view; the bytes live
    // until row() returns). row() returns false to stop. False (*error) when the reading failed.
    using Row = std::function<bool(const QByteArrayView* cells)>;
    static bool read(const SubjectSelection& selection, qint64 limit, const Row& row, QSqlError* error);
};

} // namespace Zavo
