/*
 * Finds the subject's Answer row, puts the run's values into its fields and lets
 * Records::saveAnswers store them; a failure at either stage returns false with its message in
 * why.
 */
#include "TabletSubmit.h"

#include "CodeLookup.h"
#include "DataFiles.h"
#include "Records.h"
#include "View.h"

namespace Zavo {

bool submitTabletAnswers(const TabletSubmission& submission, QString* why)
{
    View answers(DataFile::Main, QStringLiteral("Answer"));
    if (!answers.open() || !narrowToCode(answers, submission.subject)) {
        *why = QStringLiteral("فردي با اين مشخصات وجود ندارد");
        return false;
    }
    // The fields are named from 1 while the array starts at 0, so item 1 takes answers[0].
    for (int item = 1; item <= TabletSessions::Items; ++item)
        answers.setField(QString::number(item), QString::number(submission.answers.at(size_t(item - 1))));
    if (const RecordOutcome refused =
            Records::saveAnswers(answers, RecordSource::tablet(submission.session, submission.device))) {
        *why = refused->message;
        return false;
    }
    return true;
}

} // namespace Zavo
