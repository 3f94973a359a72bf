// One workstation of a clinic, for the tests and benchmarks of several workstations on one server:
// it opens the store that zavo.ini in ZAVO_HOME names and works through the program's own
// classes as the windows do. For each of COUNT subjects it takes the proposed next code (the
// code after the last stored row, as registration does) and registers the subject, answers the
// 13 items and scores them. Every CLASH-th subject it registers the shared code "clash-N"
// instead, which all workstations try at once. At the end it prints one line:
//   registered R duplicates D errors E answered A scored S
// and, with "--times", the time of each registration in microseconds, one a line, before it.
// With "--hold" it prints "open" once the data is open and keeps it open, before any work, until
// its standard input is closed.
#include "DataFiles.h"
#include "Scoring.h"
#include "SubjectCodeProposal.h"
#include "View.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QStringList>

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

using namespace Zavo;

namespace {

enum class Outcome
{
    Saved,
    Duplicate,
    Error
};

Outcome registerSubject(View& proposal, View& subject, View& answer, const QString& fixedCode, QString* code)
{
    // The proposal as registration makes it: re-read, last row, next free number.
    proposal.reread();
    proposal.moveLast();
    if (fixedCode.isEmpty()) {
        *code = SubjectCodeProposal::propose(proposal.text(QStringLiteral("Code")),
                                             [&](const QString& candidate) {
                                                 proposal.narrow(QStringLiteral("Code"), candidate);
                                                 return proposal.text(QStringLiteral("Code")) == candidate;
                                             });
    } else {
        *code = fixedCode;
    }
    subject.reread();
    answer.reread();
    const View::State before = subject.state();
    subject.addNew();
    subject.setField(QStringLiteral("Code"), *code);
    subject.setField(QStringLiteral("FName"), QStringLiteral("نام"));
    subject.setField(QStringLiteral("LName"), QStringLiteral("خانوادگی"));
    subject.setField(QStringLiteral("Group"), QStringLiteral("A"));
    answer.addNew();
    answer.setField(QStringLiteral("Code"), *code);
    Transaction transaction(DataFile::Main);
    const bool saved = transaction.begun() && subject.save() && answer.save() && transaction.commit();
    if (saved)
        return Outcome::Saved;
    const bool duplicate =
        transaction.begun() && (subject.lastErrorIsDuplicate() || answer.lastErrorIsDuplicate());
    if (!duplicate)
        std::fprintf(stderr, "registration of %s: %s\n", qPrintable(*code),
                     qPrintable(failureOf(transaction, {&subject, &answer})));
    subject.restore(before);
    return duplicate ? Outcome::Duplicate : Outcome::Error;
}

bool answerAll(View& answer, const QString& code, QRandomGenerator& random)
{
    answer.narrow(QStringLiteral("Code"), code);
    if (answer.rowCount() != 1)
        return false;
    for (int item = 1; item <= 13; ++item)
        answer.setField(QString::number(item), QString::number(random.bounded(5)));
    Transaction transaction(DataFile::Main);
    return transaction.begun() && answer.save() && transaction.commit();
}

bool score(View& answer, View& scores, const QString& code)
{
    answer.narrow(QStringLiteral("Code"), code);
    scores.narrow(QStringLiteral("Code"), code);
    if (answer.rowCount() != 1 || scores.rowCount() != 1)
        return false;
    QStringList answers;
    for (int item = 1; item <= 13; ++item)
        answers.append(answer.text(QString::number(item)));
    const Scoring::Result result = Scoring::score(answers);
    if (!result.missingList.isEmpty())
        return false;
    scores.setField(QStringLiteral("Afsalamati"), result.health);
    scores.setField(QStringLiteral("AnxDep"), result.anxiety);
    scores.setField(QStringLiteral("Eteghad"), result.belief);
    scores.setField(QStringLiteral("Kol"), result.total);
    return scores.save();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr,
                     "usage: zavo_workstation COUNT CLASH SEED [--times] [--register-only] [--hold]\n");
        return 2;
    }
    const int count = args.at(1).toInt();
    const int clashEvery = args.at(2).toInt();
    QRandomGenerator random(args.at(3).toUInt());
    const bool times = args.contains(QStringLiteral("--times"));
    const bool registerOnly = args.contains(QStringLiteral("--register-only"));
    QString message;
    if (!DataFiles::openAll(&message)) {
        std::fprintf(stderr, "%s\n", qPrintable(message));
        return 2;
    }
    if (args.contains(QStringLiteral("--hold"))) {
        std::printf("open\n");
        std::fflush(stdout);
        // The event loop runs meanwhile, as the program's does: the data layer keeps its connection.
        QSocketNotifier input(0, QSocketNotifier::Read);
        QObject::connect(&input, &QSocketNotifier::activated, &app, [&app, &input] {
            char buffer[256];
            if (::read(0, buffer, sizeof buffer) <= 0) {
                input.setEnabled(false);
                app.quit();
            }
        });
        app.exec();
    }
    int registered = 0, duplicates = 0, errors = 0, answered = 0, scored = 0;
    {
        View proposal(DataFile::Main, QStringLiteral("IDE"));
        View subject(DataFile::Main, QStringLiteral("IDE"));
        View answer(DataFile::Main, QStringLiteral("Answer"));
        View scores(DataFile::Main, QStringLiteral("IDE"));
        int clash = 0;
        QElapsedTimer timer;
        for (int i = 0; i < count; ++i) {
            const QString fixed =
                clashEvery > 0 && i % clashEvery == 0 ? QStringLiteral("clash-%1").arg(++clash) : QString();
            QString code;
            timer.start();
            const Outcome outcome = registerSubject(proposal, subject, answer, fixed, &code);
            if (times)
                std::printf("%lld\n", static_cast<long long>(timer.nsecsElapsed() / 1000));
            if (outcome == Outcome::Duplicate) {
                ++duplicates;
                continue;
            }
            if (outcome == Outcome::Error) {
                ++errors;
                continue;
            }
            ++registered;
            if (registerOnly)
                continue;
            if (answerAll(answer, code, random))
                ++answered;
            else
                ++errors, std::fprintf(stderr, "answers of %s: %s\n", qPrintable(code),
                                       qPrintable(answer.errorMessage()));
            if (score(answer, scores, code))
                ++scored;
            else
                ++errors, std::fprintf(stderr, "scores of %s: %s\n", qPrintable(code),
                                       qPrintable(scores.errorMessage()));
        }
    }
    DataFiles::closeAll();
    std::printf("registered %d duplicates %d errors %d answered %d scored %d\n", registered, duplicates,
                errors, answered, scored);
    return 0;
}
