#include "TabletSubmit.h"

#include "AuditTrail.h"
#include "Clock.h"
#include "DataFiles.h"
#include "PersianDate.h"
#include "ScoreHistory.h"
#include "View.h"

namespace Zavo {

bool submitTabletAnswers(const TabletSubmission& submission, QString* why)
{
    View answers(DataFile::Main, QStringLiteral("Answer"));
    if (!answers.open() || !answers.narrow(QStringLiteral("Code"), submission.subject) ||
        !answers.hasCurrent()) {
        *why = QStringLiteral("ردیف پاسخ‌های آزمودنی %1 پیدا نشد.")
                   .arg(submission.subject);
        return false;
    }
    QStringList texts;
    for (int item = 1; item <= TabletSessions::Items; ++item) {
        const QString digit = QString::number(submission.answers.at(size_t(item - 1)));
        texts.append(digit);
        answers.setField(QString::number(item), digit);
    }
    const QDateTime now = Clock::now();
    bool saved = false;
    {
        Transaction transaction(DataFile::Main);
        const QList<View::Change> changes = answers.pendingChanges();
        ScoreHistory::Recorded recorded = ScoreHistory::Recorded::Nothing;
        saved = transaction.begun() && answers.save() &&
                ScoreHistory::recordAnswers(submission.subject, texts, PersianDate::text(now.date(), 0),
                                            now.time().toString(QStringLiteral("HH:mm:ss")), &recorded, why);
        const QString administration = recorded == ScoreHistory::Recorded::Added ? QStringLiteral("added")
                                       : recorded == ScoreHistory::Recorded::Replaced
                                           ? QStringLiteral("replaced")
                                           : QStringLiteral("none");
        saved = saved &&
                AuditTrail::append(QStringLiteral("answers"), submission.subject,
                                   {{QStringLiteral("fields"), AuditTrail::fieldsOf(changes)},
                                    {QStringLiteral("administration"), administration},
                                    {QStringLiteral("source"), QStringLiteral("tablet")},
                                    {QStringLiteral("session"), submission.session},
                                    {QStringLiteral("device"), submission.device}},
                                   AuditTrail::valuesOf(changes), why) &&
                transaction.commit();
        if (!saved && why->isEmpty())
            *why = failureOf(transaction, {&answers});
    }
    return saved;
}

} // namespace Zavo
