#pragma once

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
        QString filter; // the filters in words
        QString chain;  // the state of the chain
        QString printed; // the Persian date of the print
    };
    static std::unique_ptr<ReportDocument> document(const QList<QStringList>& rows, const Heading& heading);

    // UTF-8 with a byte-order mark, one heading row, the columns from right to left, CRLF line
    // ends; the marks that keep a Latin text whole in the window are left out.
    static QByteArray csv(const QList<QStringList>& rows);
    static bool writeCsv(const QString& path, const QList<QStringList>& rows, QString* error = nullptr);
    // The text of a cell as it goes into the file, before CSV quoting.
    static QString plain(const QString& cell);
};

} // namespace Zavo
