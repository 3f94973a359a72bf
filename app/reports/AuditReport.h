#pragma once

#include "AuditTrail.h"
#include "ReportDocument.h"
#include "ResultData.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace Zavo {

// The audit window's list on paper and in a CSV file: the rows are the cells the window's grid
// shows (AuditQuery::cells), in its order, under the same headings.
class AuditReport
{
public:
    struct Heading
    {
        ClinicDetails clinic;
        QString filter;  // the filters in words
        QString chain;   // the state of the chain
        QString printed; // the Persian date of the print
    };
    static std::unique_ptr<ReportDocument> document(const QList<QStringList>& rows, const Heading& heading);

    // The entries the filter lets through as CSV: UTF-8 with a byte-order mark, one heading row,
    // the columns from right to left, CRLF line ends; the marks that keep a Latin text whole in
    // the window are left out. Written as they are read a page at a time, so a trail of a million
    // entries is never held whole; a failed read or write leaves no file (and an older file of
    // that name as it was).
    static bool writeCsv(const QString& path, const AuditTrail::Filter& filter, QString* error = nullptr);
    // The text of a cell as it goes into the file, before CSV quoting.
    static QString plain(const QString& cell);
};

} // namespace Zavo
