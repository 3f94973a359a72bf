#pragma once

#include "ClinicNorms.h"
#include "ReportDocument.h"
#include "ReportLayout.h"
#include "ResultData.h"
#include "ScoreHistory.h"

#include <QImage>

#include <memory>

class QPainter;
class QRectF;

namespace Zavo {

// The single-subject result sheet: one framed sheet with the subject's data and scores beside
// their headings, the clinic logo and address. Each object loads the layout afresh.
class DataR1
{
public:
    DataR1();

    static ReportLayout load();
    ReportLayout& layout() { return m_layout; }

    // Label15 to Label26 from the subject's row.
    void setSubject(const SubjectResult& subject);
    // Label29.
    void setAddress(const QString& address);
    // Image4; a null image leaves the frame empty.
    void setLogo(const QImage& logo);
    // Whose the second page is, printed under its title: a page read on its own still names them.
    struct HistoryHeading
    {
        QString code;
        QString name;
        QString clinic;
        QString printed; // the print date as the sheet writes it
    };
    // With two or more administrations the sheet gains a second page: the subject, the clinic and
    // the print date, the chart of the scores over the administrations and their table, newest
    // first. Fewer leave the sheet as it is.
    // With the meaning of the scores, the chart shows the bands of no reliable change, a score that
    // changed reliably carries its index and a star, and the reliabilities stand under the table.
    void setHistory(const QList<ScoreHistory::Entry>& entries, const HistoryHeading& heading = {},
                    const class ScoreMeaning* meaning = nullptr);
    // Under each score its percentile ranks among the clinic's subjects (none: nothing).
    void setRanks(const std::array<QList<ClinicNorms::Rank>, GroupStatistics::ScaleCount>& ranks);
    // The most administrations the table of the second page lists (the newest ones).
    static constexpr int HistoryTableRows = 22;

    // The sheet, printed once.
    std::unique_ptr<ReportDocument> document() const;

    // The decorative frame behind the sheet, drawn to fill the given rectangle.
    static void paintFrame(QPainter& painter, const QRectF& rect);

private:
    ReportLayout m_layout;
};

} // namespace Zavo
