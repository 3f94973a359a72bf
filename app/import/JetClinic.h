#pragma once

#include "JetReader.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>

namespace Zavo {

// The Jet files of a clinic's program folder: the main database (DBZavo\DBZavo.mdb, or one .mdb
// or .mdbB file chosen on its own), and beside it, when there, the flag file DABSH.skn and the
// logo database sample.mdb.
struct JetFiles
{
    QString main;
    QString flags;
    QString logo;

    QStringList all() const;
    // Finds the files from what the user chose: a program folder (names matched without regard
    // to case, as a folder copied from Windows may spell them), or one database file. False
    // with *why, a Persian sentence naming what was chosen, when there is no main database.
    static bool locate(const QString& chosen, JetFiles* files, QString* why);
};

// One subject of the Jet files: its IDE row with its Answer row.
struct JetSubject
{
    // The code as the file holds it, and as it is kept: trimmed, its digits written as ASCII
    // digits, without invisible marks.
    QString fileCode;
    QString code;
    // FName, LName, Sen (digits as ASCII digits), Jens, Taahol, Tahsil, Date (digits as ASCII
    // digits), Time, Group: as typed otherwise.
    QString firstName, lastName, age, sex, marital, education, date, time, group;
    bool hasAnswerRow = false;
    // The 13 answers, "0" to "4", or empty when unanswered.
    QStringList answers;
    // Items whose value in the file is neither empty nor an answer 0 to 4 (taken as unanswered),
    // with what the file holds.
    QList<QPair<int, QString>> badAnswers;
    // Afsalamati, AnxDep, Eteghad, Kol as the file holds them (trimmed).
    QStringList storedScores;

    int answeredCount() const;
    bool fullyAnswered() const { return answeredCount() == 13; }
    bool scored() const;
};

// Reads a clinic's data from its Jet files, never writing them. Every refusal of the reader
// (JetReader) is the refusal of the whole: failure() names the file and what is wrong.
class JetClinic
{
public:
    bool open(const JetFiles& files);
    const JetFiles& files() const { return m_files; }
    const QString& failure() const { return m_failure; }

    qint64 declaredSubjects();
    // Reads the answers first (held as 13 characters a code), then hands over the subjects one
    // at a time, in the file's order; subject() returns false to stop (no refusal). True when
    // both tables were read whole.
    using SubjectFunction = std::function<bool(const JetSubject&)>;
    bool readSubjects(const SubjectFunction& subject);
    // After readSubjects: the Answer rows whose code no subject has, with their answers, in the
    // file's order; and the codes of Answer rows that another row of Answer already had.
    QList<JetSubject> answersWithoutSubject() const;
    const QStringList& repeatedAnswerCodes() const { return m_repeatedAnswers; }

    // The 13 item texts by item number (empty where QUS has no row for it).
    bool readItemTexts(QStringList* texts);
    struct Settings
    {
        bool present = false; // the settings row is there
        QString theme, name, address;
    };
    bool readSettings(Settings* settings);
    // The logo flag (when the flag file is there and holds a row) and the logo picture.
    bool readLogoFlag(bool* present, bool* set);
    bool readLogo(bool* present, QByteArray* picture);

    // The code as it is kept (see JetSubject::code), and the code with every blank and invisible
    // mark left out: two codes that differ only by those have the same key.
    static QString keptCode(const QString& fileCode);
    static QString blankFreeKey(const QString& code);

private:
    bool fail(const JetReader& reader);
    bool openOther(JetReader* reader, const QString& path, const QList<JetReader::Required>& required);

    JetFiles m_files;
    JetReader m_main;
    QString m_failure;
    // What a subject's Answer row holds, kept small: a clinic's files hold many.
    struct HeldAnswers
    {
        std::array<char, 13> answers; // '0' to '4', or ' ' when unanswered
        bool taken = false;
        qint32 order = 0;
    };
    QHash<QString, HeldAnswers> m_answers;
    // Of the few rows that need them: the code as the file holds it, where it differs from the
    // kept one, and the values that are no answers.
    QHash<QString, QString> m_answerFileCodes;
    QHash<QString, QList<QPair<int, QString>>> m_badAnswers;
    QStringList m_repeatedAnswers;
};

} // namespace Zavo
