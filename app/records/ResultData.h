#pragma once

#include "ScoreHistory.h"
#include "SubjectSelection.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace Zavo {

// One subject as the result reports print it: the fields of its IDE row as text, empty for no value.
struct SubjectResult
{
    // Code, Group, Sen, Jens, Taahol, Tahsil, Afsalamati, AnxDep, Eteghad, Kol, FName, LName,
    // Date, Time
    static const QStringList& fields();
    QStringList values;

    QString value(const QString& field) const;
};

struct ClinicDetails
{
    QString name;
    QString address;
};

// Reads what the result reports, lists and exports show, afresh for every print. Subjects come in
// table order, each with the scores of its current administration (its row holds them).
class ResultData
{
public:
    // The subjects of a selection, as the subject list finds them; *ok is false when the table
    // could not be read.
    static QList<SubjectResult> subjects(const SubjectSelection& selection, bool* ok = nullptr);
    // The row of one subject code, none when no row has it or (*ok false) when it could not be read.
    static std::optional<SubjectResult> subject(const QString& code, bool* ok = nullptr);
    // The administrations of one subject (its stored code), oldest first; *ok false (lastFailure()
    // says why) when they cannot be read.
    static QList<ScoreHistory::Entry> administrations(const QString& code, bool* ok);
    // Why the last reading failed: a Persian sentence and the engine's text.
    static QString lastFailure();

    // Name and Adress of the settings row. *ok is false (lastFailure() says why) when the
    // clinic's details, the flag or the logo cannot be read: a sheet is then not printed.
    static ClinicDetails clinic(bool* ok = nullptr);
    // check1 of the flag file.
    static bool logoWanted(bool* ok = nullptr);
    // The logo of sample.mdb when the flag is set and its bytes are a picture; else a null image.
    static QImage logo(bool* ok = nullptr);
    // The first Establishment_Logo of sample.mdb decoded; null when missing, empty or not a picture.
    static QImage storedLogo(bool* ok = nullptr);

    // The texts of the 13 items in item order, "سؤال n" where none is stored; false with *why
    // when they cannot be read.
    static bool itemTexts(QStringList* texts, QString* why);

private:
    static QList<SubjectResult> select(const QString& condition, const QVariantList& values, bool* ok);
};

} // namespace Zavo
