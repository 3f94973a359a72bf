/*
 * Turns the Jet databases of a chosen folder or file into subjects, item texts, settings and logo
 * data. JetFiles::locate() settles the paths, and JetClinic::open() must succeed on them before
 * the read methods are used. readSubjects() joins two tables in memory: it holds the Answer rows
 * in m_answers by kept code, then streams the IDE rows past them and marks each held row that a
 * subject takes. answersWithoutSubject() lists what stayed unmarked, so it depends on that pass. A
 * reader's refusal goes through fail(), which keeps its text for failure().
 */
#include "JetClinic.h"

#include "Bidi.h"
#include "Digits.h"
#include "TypedText.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace Zavo {

namespace {

const QStringList& subjectFields()
{
    // The order is a contract: readSubjects() picks the columns by position, Code at 0 up to Kol
    // at 13. A name inserted in the middle shifts every row.at() after it.
    static const QStringList fields = [] {
        QStringList names;
        for (const char* name : {"Code", "FName", "LName", "Sen", "Jens", "Taahol", "Tahsil", "Date", "Time",
                                 "Group", "Afsalamati", "AnxDep", "Eteghad", "Kol"})
            names.append(QLatin1String(name));
        return names;
    }();
    return fields;
}

const QStringList& answerFields()
{
    // Code stands at 0, so item n is the column at position n, which readSubjects() relies on when
    // it uses the item number as the row index.
    static const QStringList fields = [] {
        QStringList names = {QStringLiteral("Code")};
        for (int item = 1; item <= 13; ++item)
            names.append(QString::number(item));
        return names;
    }();
    return fields;
}

// An entry of a folder named as asked, without regard to case; empty when there is none.
QString entryNamed(const QDir& dir, const QString& name, QDir::Filters filters)
{
    // When two entries differ only by case, the first in the listing's order is taken.
    const QStringList entries = dir.entryList(filters | QDir::Hidden);
    for (const QString& entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return dir.filePath(entry);
    }
    return {};
}

// An answer as the file holds it: '0' to '4', ' ' when empty, or 0 for anything else. A value
// counts by its leading digits, as the program has always read them ("3", " 3", "3.0").
char answerOf(const QString& text)
{
    // The result 0 is the NUL character, not the answer '0': callers must tell "not an answer"
    // from "answered 0". Traced: "3.0" has one leading digit and the rest ".0", giving '3'; "3.5"
    // and "3x" fail on the rest; "12" parses but is above 4.
    const QString value = Digits::toAscii(text).trimmed();
    if (value.isEmpty())
        return ' ';
    qsizetype digits = 0;
    while (digits < value.size() && value.at(digits).isDigit() && value.at(digits).unicode() < 128)
        ++digits;
    // A value that starts with a sign or a letter ends here, so "-1" is no answer.
    if (digits == 0)
        return 0;
    const QString rest = value.mid(digits);
    // A fraction of zeros is a number column's way of writing a whole number.
    if (!rest.isEmpty() && !(rest.at(0) == u'.' && rest.mid(1).count(u'0') == rest.size() - 1))
        return 0;
    // toInt() fails on a run of digits too long for an int, and ok turns that into "not an answer"
    // as well.
    bool ok = false;
    const int number = value.left(digits).toInt(&ok);
    if (!ok || number < 0 || number > 4)
        return 0;
    return char('0' + number);
}

} // namespace

// ---- files ------------------------------------------------------------------------------------

QStringList JetFiles::all() const
{
    QStringList paths = {main};
    if (!flags.isEmpty())
        paths.append(flags);
    if (!logo.isEmpty())
        paths.append(logo);
    return paths;
}

bool JetFiles::locate(const QString& chosen, JetFiles* files, QString* why)
{
    *files = {};
    const QFileInfo info(chosen);
    if (info.isFile()) {
        files->main = info.absoluteFilePath();
        // The main database of a program folder brings the folder's other files with it.
        const QDir folder = info.absoluteDir();
        // Both the folder and the file name must match. Any other file, such as a single .mdbB, is
        // taken alone, with flags and logo left empty. Only the path is settled here; open() is
        // what looks inside.
        if (folder.dirName().compare(QLatin1String("DBZavo"), Qt::CaseInsensitive) == 0 &&
            info.fileName().compare(QLatin1String("DBZavo.mdb"), Qt::CaseInsensitive) == 0) {
            QDir program = folder;
            if (program.cdUp()) {
                files->flags = entryNamed(program, QStringLiteral("DABSH.skn"), QDir::Files);
                files->logo = entryNamed(program, QStringLiteral("sample.mdb"), QDir::Files);
            }
        }
        return true;
    }
    if (info.isDir()) {
        const QDir program(info.absoluteFilePath());
        const QString sub = entryNamed(program, QStringLiteral("DBZavo"), QDir::Dirs | QDir::NoDotAndDotDot);
        // An empty path given to QDir means the current directory, so without this check a missing
        // subfolder would send the search to wherever the program happens to run.
        const QString main =
            sub.isEmpty() ? QString() : entryNamed(QDir(sub), QStringLiteral("DBZavo.mdb"), QDir::Files);
        if (main.isEmpty()) {
            *why =
                QStringLiteral(
                    "در پوشه‌ی «%1» پایگاه داده‌ی برنامه (DBZavo\\DBZavo.mdb) نیست. پوشه‌ی "
                    "برنامه را که از رایانه‌ی قبلی رونوشت شده انتخاب کنید، یا خود فایل .mdb یا "
                    ".mdbB را.")
                    .arg(isolatedLtr(QDir::toNativeSeparators(chosen)));
            return false;
        }
        files->main = main;
        files->flags = entryNamed(program, QStringLiteral("DABSH.skn"), QDir::Files);
        files->logo = entryNamed(program, QStringLiteral("sample.mdb"), QDir::Files);
        return true;
    }
    *why = QStringLiteral("«%1» پیدا نشد.").arg(isolatedLtr(QDir::toNativeSeparators(chosen)));
    return false;
}

// ---- subject ----------------------------------------------------------------------------------

int JetSubject::answeredCount() const
{
    return int(
        std::count_if(answers.cbegin(), answers.cend(), [](const QString& a) { return !a.isEmpty(); }));
}

bool JetSubject::scored() const
{
    // One blank score is enough for false. An empty list gives true, as all_of does;
    // readSubjects() fills in four texts for each subject.
    return std::all_of(storedScores.cbegin(), storedScores.cend(),
                       [](const QString& s) { return !s.isEmpty(); });
}

QString JetClinic::keptCode(const QString& fileCode)
{
    // Trimming comes last because an invisible mark at the edge would shield the blank behind it.
    // Blanks inside the code stay: " 12 3 " becomes "12 3".
    QString code = Digits::toAscii(fileCode);
    code.removeIf([](QChar ch) { return TypedText::isInvisibleFormat(ch.unicode()) || ch.unicode() == 0; });
    return code.trimmed();
}

QString JetClinic::blankFreeKey(const QString& code)
{
    // Meant for comparing codes, not for storing them: "12 3" and "123" both give "123". The
    // zero-width characters and the soft hyphen are listed by number because isSpace() does not
    // cover them.
    QString key = Digits::toAscii(code);
    key.removeIf([](QChar ch) {
        const char16_t c = ch.unicode();
        return ch.isSpace() || TypedText::isInvisibleFormat(c) || c == 0x200B || c == 0x200C || c == 0x200D ||
               c == 0x00AD || c == 0;
    });
    return key;
}

// ---- reading ----------------------------------------------------------------------------------

bool JetClinic::fail(const JetReader& reader)
{
    // The first refusal is kept until the next open(), so a later one cannot hide the cause. The
    // constant false lets callers write "return fail(...)".
    if (m_failure.isEmpty())
        m_failure = reader.failure();
    return false;
}

bool JetClinic::open(const JetFiles& files)
{
    // Whatever an earlier open() or readSubjects() left is dropped first, so answers of one clinic
    // cannot be matched to subjects of another.
    m_files = files;
    m_failure.clear();
    m_answers.clear();
    m_answerFileCodes.clear();
    m_badAnswers.clear();
    m_repeatedAnswers.clear();
    // Tables and columns that the later reads ask for by name are required here, so a database of
    // another shape is refused before a row is handed over.
    if (!m_main.open(files.main) ||
        !m_main.require({{QStringLiteral("IDE"), subjectFields()},
                         {QStringLiteral("Answer"), answerFields()},
                         {QStringLiteral("QUS"), {QStringLiteral("ID"), QStringLiteral("QU")}},
                         {QStringLiteral("Theme"),
                          {QStringLiteral("TH"), QStringLiteral("Name"), QStringLiteral("Adress")}}}))
        return fail(m_main);
    // The other two files are checked now too: nothing is read from a folder with a bad one.
    JetReader other;
    // An empty path means that locate() found no such file, which is no refusal. The reader is
    // local, so readLogoFlag() and readLogo() open their files again.
    if (!files.flags.isEmpty() &&
        !openOther(&other, files.flags, {{QStringLiteral("Theme"), {QStringLiteral("check1")}}}))
        return false;
    if (!files.logo.isEmpty() &&
        !openOther(&other, files.logo, {{QStringLiteral("Test"), {QStringLiteral("Establishment_Logo")}}}))
        return false;
    return true;
}

bool JetClinic::openOther(JetReader* reader, const QString& path, const QList<JetReader::Required>& required)
{
    if (!reader->open(path) || !reader->require(required))
        return fail(*reader);
    return true;
}

qint64 JetClinic::declaredSubjects()
{
    return m_main.declaredRows(QStringLiteral("IDE"));
}

bool JetClinic::readSubjects(const SubjectFunction& subject)
{
    // Cleared here as well as in open(), so that a second pass starts with no row marked as taken
    // and no code counted as repeated.
    m_answers.clear();
    m_answerFileCodes.clear();
    m_badAnswers.clear();
    m_repeatedAnswers.clear();
    // A hash has no order of its own; this number lets answersWithoutSubject() restore the file's
    // order.
    qint32 order = 0;
    const bool answersRead =
        m_main.readRows(QStringLiteral("Answer"), answerFields(), [&](const QStringList& row) {
            const QString code = keptCode(row.at(0));
            // The first row of a code wins. Of a later one only the code is noted, neither its
            // answers nor its invalid values. Codes are compared as kept, so "12" and " 12 " are
            // the same.
            if (m_answers.contains(code)) {
                m_repeatedAnswers.append(row.at(0));
                return true;
            }
            HeldAnswers held;
            held.order = order++;
            for (int item = 1; item <= 13; ++item) {
                const char answer = answerOf(row.at(item));
                // Held as unanswered, while the file's own text goes to m_badAnswers. A "7" for
                // item 5 leaves ' ' at index 4 and adds {5, "7"}.
                held.answers[size_t(item - 1)] = answer == 0 ? ' ' : answer;
                if (answer == 0)
                    m_badAnswers[code].append({item, row.at(item)});
            }
            // Stored only when the spelling differs; a lookup that finds nothing falls back to the
            // kept code.
            if (code != row.at(0))
                m_answerFileCodes.insert(code, row.at(0));
            m_answers.insert(code, held);
            return true;
        });
    if (!answersRead)
        return fail(m_main);

    // One object serves all rows, so the callback must copy what it wants to keep, and every field
    // has to be set anew for each row or the previous subject's value would carry over.
    JetSubject one;
    const bool subjectsRead =
        m_main.readRows(QStringLiteral("IDE"), subjectFields(), [&](const QStringList& row) {
            one.fileCode = row.at(0);
            one.code = keptCode(row.at(0));
            one.firstName = row.at(1);
            one.lastName = row.at(2);
            one.age = Digits::toAscii(row.at(3)).trimmed();
            one.sex = row.at(4);
            one.marital = row.at(5);
            one.education = row.at(6);
            one.date = Digits::toAscii(row.at(7)).trimmed();
            one.time = row.at(8);
            one.group = row.at(9);
            one.storedScores = {row.at(10).trimmed(), row.at(11).trimmed(), row.at(12).trimmed(),
                                row.at(13).trimmed()};
            one.answers = QStringList(13, QString());
            one.badAnswers.clear();
            // A held row goes to one subject only. If two IDE rows have the code "12", the first
            // gets the answers and the second is handed over with hasAnswerRow false and 13 empty
            // answers.
            const auto held = m_answers.find(one.code);
            one.hasAnswerRow = held != m_answers.end() && !held->taken;
            if (one.hasAnswerRow) {
                held->taken = true;
                for (int i = 0; i < 13; ++i) {
                    if (held->answers[size_t(i)] != ' ')
                        one.answers[i] = QString(QLatin1Char(held->answers[size_t(i)]));
                }
                one.badAnswers = m_badAnswers.value(one.code);
            }
            return subject(one);
        });
    if (!subjectsRead)
        return fail(m_main);
    return true;
}

QList<JetSubject> JetClinic::answersWithoutSubject() const
{
    // After a pass that the callback stopped early, rows of subjects not yet reached are still
    // unmarked and would be listed here too. Names, scores and badAnswers are not filled in for
    // these entries.
    QList<std::pair<qint64, JetSubject>> found;
    for (auto it = m_answers.cbegin(); it != m_answers.cend(); ++it) {
        if (it->taken)
            continue;
        JetSubject orphan;
        orphan.fileCode = m_answerFileCodes.value(it.key(), it.key());
        orphan.code = it.key();
        orphan.hasAnswerRow = true;
        orphan.answers = QStringList(13, QString());
        for (int i = 0; i < 13; ++i) {
            if (it->answers[size_t(i)] != ' ')
                orphan.answers[i] = QString(QLatin1Char(it->answers[size_t(i)]));
        }
        found.append({it->order, orphan});
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<JetSubject> rows;
    for (const auto& [order, orphan] : std::as_const(found))
        rows.append(orphan);
    return rows;
}

bool JetClinic::readItemTexts(QStringList* texts)
{
    *texts = QStringList(13, QString());
    const bool read = m_main.readRows(QStringLiteral("QUS"), {QStringLiteral("ID"), QStringLiteral("QU")},
                                      [&](const QStringList& row) {
                                          bool ok = false;
                                          const int item = Digits::toAscii(row.at(0)).trimmed().toInt(&ok);
                                          // Rows with a number outside 1 to 13, or with none, are
                                          // passed over. For a repeated number the first text that
                                          // is not empty stays.
                                          if (ok && item >= 1 && item <= 13 && (*texts)[item - 1].isEmpty())
                                              (*texts)[item - 1] = row.at(1);
                                          return true;
                                      });
    return read || fail(m_main);
}

bool JetClinic::readSettings(Settings* settings)
{
    *settings = {};
    const bool read = m_main.readRows(
        QStringLiteral("Theme"), {QStringLiteral("TH"), QStringLiteral("Name"), QStringLiteral("Adress")},
        [&](const QStringList& row) {
            // Set only from within a row, so a table without rows leaves it false.
            settings->present = true;
            settings->theme = Digits::toAscii(row.at(0)).trimmed();
            settings->name = row.at(1);
            settings->address = row.at(2);
            return false; // the first row is the settings row
        });
    return read || fail(m_main);
}

bool JetClinic::readLogoFlag(bool* present, bool* set)
{
    *present = false;
    *set = false;
    // Without a flag file the call succeeds with both results false; false is returned for a
    // refusal by the reader.
    if (m_files.flags.isEmpty())
        return true;
    JetReader reader;
    if (!reader.open(m_files.flags))
        return fail(reader);
    const bool read =
        reader.readRows(QStringLiteral("Theme"), {QStringLiteral("check1")}, [&](const QStringList& row) {
            *present = true;
            // Anything but blank or "0" counts as set, so "1", "-1" and "True" all do. Only the
            // first row is looked at.
            const QString value = row.at(0).trimmed();
            *set = !value.isEmpty() && value != u'0';
            return false;
        });
    return read || fail(reader);
}

bool JetClinic::readLogo(bool* present, QByteArray* picture)
{
    *present = false;
    // Emptied before the path is checked, so no earlier picture remains when there is no logo
    // file. A logo database whose picture is empty is also a success, with *present false.
    picture->clear();
    if (m_files.logo.isEmpty())
        return true;
    JetReader reader;
    if (!reader.open(m_files.logo) ||
        !reader.readFirstBytes(QStringLiteral("Test"), QStringLiteral("Establishment_Logo"), picture))
        return fail(reader);
    *present = !picture->isEmpty();
    return true;
}

} // namespace Zavo
