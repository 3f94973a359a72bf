/*
 * Works out what an import would take, skip or change, and collects this as decisions and counts
 * without storing any subject itself. ImportPreview::build passes the subjects in file order to
 * ImportRules::judge, whose verdict goes into Counts::add, and then adds decisions for answer rows
 * that were left over. The rules remember the codes they have met, so each subject must be judged
 * once and in order. Once build returns true, the lists, count lines and table are read from what
 * it gathered.
 */
#include "ImportPreview.h"

#include "Bidi.h"
#include "Digits.h"
#include "Scoring.h"

namespace Zavo {

namespace {

// Puts a code between guillemets, set apart from the text around it, so that blanks at its ends
// can be seen and its direction does not disturb the Persian sentence. table() takes the isolates
// out again.
QString shown(const QString& code)
{
    return u'«' + isolatedAuto(code) + u'»';
}

// A stored score as the program reads one: its leading digits; -1 when it holds none.
int storedNumber(const QString& text)
{
    const QString value = Digits::toAscii(text).trimmed();
    qsizetype digits = 0;
    while (digits < value.size() && value.at(digits).unicode() >= '0' && value.at(digits).unicode() <= '9')
        ++digits;
    // Reading stops at the first character that is no digit: "12.0" gives 12, while "-3" and an
    // empty text give -1.
    return digits == 0 ? -1 : value.left(digits).toInt();
}

} // namespace

// The wording for people, used in the first column of table(). The switch has no default, so a
// compiler that checks enum coverage can point out a kind added without a text.
QString ImportDecision::kindText(Kind kind)
{
    switch (kind) {
    case Kind::CodeExists:
        return QStringLiteral("کد در اطلاعات کنونی هست");
    case Kind::CodeLooksAlike:
        return QStringLiteral(
            "کد فقط با فاصله یا نشانه‌ی نامرئی با کد دیگری فرق دارد");
    case Kind::CodeRepeated:
        return QStringLiteral("کد تکراری در فایل");
    case Kind::CodeEmpty:
        return QStringLiteral("آزمودنی بی کد");
    case Kind::CodeTidied:
        return QStringLiteral("کد مرتب شد");
    case Kind::ScoresDisagree:
        return QStringLiteral(
            "نمره‌های ذخیره‌شده با پاسخ‌ها نمی‌خواند");
    case Kind::ScoresWithoutAnswers:
        return QStringLiteral("نمره بی پاسخ کامل");
    case Kind::AnswersWithoutSubject:
        return QStringLiteral("ردیف پاسخ بی آزمودنی");
    case Kind::AnswerRowRepeated:
        return QStringLiteral("ردیف پاسخ تکراری");
    case Kind::SubjectWithoutAnswers:
        return QStringLiteral("آزمودنی بی ردیف پاسخ");
    case Kind::AnswerNotValid:
        return QStringLiteral("پاسخ نادرست");
    case Kind::AgeNotWhole:
        return QStringLiteral("سن عدد صحیح نیست");
    case Kind::DateNotReadable:
        return QStringLiteral("تاریخ یا ساعت ثبت خوانا نیست");
    }
    return {};
}

// A fixed ASCII name for each kind, independent of the Persian wording, so that the wording can
// change without changing the key.
QString ImportDecision::keyOf(Kind kind)
{
    switch (kind) {
    case Kind::CodeExists:
        return QStringLiteral("codeExists");
    case Kind::CodeLooksAlike:
        return QStringLiteral("codeLooksAlike");
    case Kind::CodeRepeated:
        return QStringLiteral("codeRepeated");
    case Kind::CodeEmpty:
        return QStringLiteral("codeEmpty");
    case Kind::CodeTidied:
        return QStringLiteral("codeTidied");
    case Kind::ScoresDisagree:
        return QStringLiteral("scoresDisagree");
    case Kind::ScoresWithoutAnswers:
        return QStringLiteral("scoresWithoutAnswers");
    case Kind::AnswersWithoutSubject:
        return QStringLiteral("answersWithoutSubject");
    case Kind::AnswerRowRepeated:
        return QStringLiteral("answerRowRepeated");
    case Kind::SubjectWithoutAnswers:
        return QStringLiteral("subjectWithoutAnswers");
    case Kind::AnswerNotValid:
        return QStringLiteral("answerNotValid");
    case Kind::AgeNotWhole:
        return QStringLiteral("ageNotWhole");
    case Kind::DateNotReadable:
        return QStringLiteral("dateNotReadable");
    }
    return {};
}

// These are the four kinds for which judge returns false. The two must be kept in step when a kind
// is added or a rule changes.
bool ImportDecision::skips(Kind kind)
{
    return kind == Kind::CodeExists || kind == Kind::CodeLooksAlike || kind == Kind::CodeRepeated ||
           kind == Kind::CodeEmpty;
}

// The order health, anxiety, belief, total is the one in which judge compares the stored scores.
QStringList ImportScores::asTexts() const
{
    return {QString::number(health), QString::number(anxiety), QString::number(belief),
            QString::number(total)};
}

ImportScores ImportRules::scoresOf(const QStringList& answers)
{
    const Scoring::Result result = Scoring::score(answers);
    return {result.health, result.anxiety, result.belief, result.total};
}

// Returns the date as year/month/day with two-digit month and day, or an empty string if it is not
// a plausible one. Months 1 to 6 may have 31 days and the others 30, so "1402/7/3" becomes
// "1402/07/03" and "1402/7/31" is refused.
QString ImportRules::administrationDate(const QString& date)
{
    const QStringList parts = Digits::toAscii(date).trimmed().split(u'/');
    if (parts.size() != 3)
        return {};
    bool ok[3] = {};
    const int year = parts.at(0).toInt(&ok[0]);
    const int month = parts.at(1).toInt(&ok[1]);
    const int day = parts.at(2).toInt(&ok[2]);
    if (!ok[0] || !ok[1] || !ok[2] || year < 1300 || year > 1500 || month < 1 || month > 12 || day < 1 ||
        day > (month <= 6 ? 31 : 30))
        return {};
    return QStringLiteral("%1/%2/%3").arg(year).arg(month, 2, 10, QChar(u'0')).arg(day, 2, 10, QChar(u'0'));
}

// Returns a 24-hour time with seconds, or an empty string when the text is no time. A time without
// seconds gets 00, so "9:05" becomes "09:05:00".
QString ImportRules::administrationTime(const QString& time)
{
    QString text = Digits::toAscii(time).trimmed();
    // The 12-hour clock of a Persian desktop: ق.ظ before noon, ب.ظ after; an English one: AM, PM.
    int half = 0;
    // The mark is cut out wherever it stands, before or after the digits, so that only the numbers
    // and colons are left to split.
    for (const auto& [mark, value] :
         {std::pair{QStringLiteral("ق.ظ"), 1}, std::pair{QStringLiteral("ب.ظ"), 2},
          std::pair{QStringLiteral("AM"), 1}, std::pair{QStringLiteral("PM"), 2}}) {
        if (text.contains(mark, Qt::CaseInsensitive)) {
            half = value;
            text.remove(mark, Qt::CaseInsensitive);
        }
    }
    const QStringList parts = text.trimmed().split(u':');
    if (parts.size() < 2 || parts.size() > 3)
        return {};
    // All start as true because the third is not written when the seconds are absent, and the
    // check below reads all three.
    bool ok[3] = {true, true, true};
    int hour = parts.at(0).toInt(&ok[0]);
    const int minute = parts.at(1).toInt(&ok[1]);
    const int second = parts.size() == 3 ? parts.at(2).toInt(&ok[2]) : 0;
    if (!ok[0] || !ok[1] || !ok[2] || minute < 0 || minute > 59 || second < 0 || second > 59)
        return {};
    // With a half-day mark the hour must be 1 to 12. The remainder turns 12 into 0 before the
    // afternoon's 12 is added: 12 AM gives 0, 12 PM gives 12 and 2 PM gives 14. Without a mark the
    // hour is taken as 0 to 23.
    if (half != 0) {
        if (hour < 1 || hour > 12)
            return {};
        hour = hour % 12 + (half == 2 ? 12 : 0);
    } else if (hour < 0 || hour > 23) {
        return {};
    }
    return QStringLiteral("%1:%2:%3")
        .arg(hour, 2, 10, QChar(u'0'))
        .arg(minute, 2, 10, QChar(u'0'))
        .arg(second, 2, 10, QChar(u'0'));
}

// Keeps the present codes twice: as they are, for exact matches, and under their blank-free key,
// to find codes that differ only in blanks or invisible marks. The key leads back to the code so
// that a message can name it.
ImportRules::ImportRules(const QStringList& existing)
{
    m_existing.reserve(existing.size());
    for (const QString& code : existing) {
        m_existing.insert(code);
        m_existingKeys.insert(JetClinic::blankFreeKey(code), code);
    }
}

// Returns whether the subject is taken, and appends a decision for each thing worth telling. The
// code checks come first and end the judging at the first that fails; the later ones only inform,
// and several can apply to one subject.
bool ImportRules::judge(const JetSubject& subject, QList<ImportDecision>* decisions)
{
    using Kind = ImportDecision::Kind;
    const QString& code = subject.code;
    auto decide = [&](Kind kind, const QString& detail) {
        decisions->append({kind, code, subject.fileCode, detail});
    };
    if (code.isEmpty()) {
        decide(Kind::CodeEmpty,
               QStringLiteral("آزمودنی %1 %2 کد ندارد و وارد نمی‌شود.")
                   .arg(subject.firstName, subject.lastName));
        return false;
    }
    // Exact matches are tested before look-alikes, because an identical code has the same
    // blank-free key and would otherwise be reported as merely similar. This return comes before
    // m_seen is filled, so a second copy in the file is again reported as existing.
    if (m_existing.contains(code)) {
        decide(
            Kind::CodeExists,
            QStringLiteral(
                "آزمودنی‌ای با کد %1 در اطلاعات کنونی هست؛ این آزمودنی وارد "
                "نمی‌شود و آزمودنی کنونی دست نمی‌خورد.")
                .arg(shown(code)));
        return false;
    }
    if (m_seen.contains(code)) {
        decide(
            Kind::CodeRepeated,
            QStringLiteral(
                "آزمودنی دیگری با کد %1 پیش‌تر در فایل آمده؛ این یکی وارد "
                "نمی‌شود.")
                .arg(shown(code)));
        return false;
    }
    const QString key = JetClinic::blankFreeKey(code);
    const QString storedAlike = m_existingKeys.value(key);
    const QString seenAlike = m_seenKeys.value(key);
    // An empty value means that no code is known under this key. If both a present code and one
    // from the file match, the message names the present one.
    if (!storedAlike.isEmpty() || !seenAlike.isEmpty()) {
        decide(
            Kind::CodeLooksAlike,
            (storedAlike.isEmpty()
                 ? QStringLiteral(
                       "کد %1 فقط با فاصله یا نشانه‌ی نامرئی با کد %2 در همین فایل "
                       "فرق دارد؛ این آزمودنی وارد نمی‌شود.")
                 : QStringLiteral(
                       "کد %1 فقط با فاصله یا نشانه‌ی نامرئی با کد %2 در اطلاعات "
                       "کنونی فرق دارد؛ این آزمودنی وارد نمی‌شود."))
                .arg(shown(subject.fileCode), shown(storedAlike.isEmpty() ? seenAlike : storedAlike)));
        // Remembered although refused, so that an exact copy later in the file counts as repeated.
        // Its key is not stored, as that key already leads to the code it resembles.
        m_seen.insert(code);
        return false;
    }
    // Only a subject that passed all the code checks gets here, so the first one in the file wins
    // over later ones with the same or a similar code.
    m_seen.insert(code);
    m_seenKeys.insert(key, code);

    if (code != subject.fileCode)
        decide(Kind::CodeTidied,
               QStringLiteral("کد %1 فایل به صورت %2 نگه داشته می‌شود.")
                   .arg(shown(subject.fileCode), shown(code)));
    if (!subject.hasAnswerRow)
        decide(
            Kind::SubjectWithoutAnswers,
            QStringLiteral(
                "این آزمودنی در جدول پاسخ‌ها ردیفی ندارد؛ بی پاسخ وارد می‌شود."));
    // One decision for each bad answer; the subject is still taken.
    for (const auto& [item, value] : subject.badAnswers)
        decide(
            Kind::AnswerNotValid,
            QStringLiteral(
                "پاسخ سوال %1 در فایل %2 است که پاسخی از ۰ تا ۴ نیست؛ بی‌پاسخ "
                "گرفته می‌شود.")
                .arg(item)
                .arg(shown(value)));
    if (subject.age.isEmpty())
        decide(Kind::AgeNotWhole,
               QStringLiteral(
                   "سن در فایل خالی است و خالی نگه داشته می‌شود."));
    else if (!Digits::onlyDigits(subject.age))
        decide(
            Kind::AgeNotWhole,
            QStringLiteral(
                "سن %1 عدد صحیح نیست؛ همان‌طور که در فایل هست نگه داشته می‌شود.")
                .arg(shown(subject.age)));
    // Date and time matter only for a complete set of answers, since Counts::add counts an
    // administration for no other subject.
    if (subject.fullyAnswered() &&
        (administrationDate(subject.date).isEmpty() || administrationTime(subject.time).isEmpty()))
        decide(
            Kind::DateNotReadable,
            QStringLiteral(
                "تاریخ %1 و ساعت %2 ثبت، تاریخ و ساعت یک اجرا نیست؛ اجرای پاسخ‌ها به تاریخ و "
                "ساعت ورود اطلاعات ثبت می‌شود.")
                .arg(shown(subject.date), shown(subject.time)));
    const bool anyScore = std::any_of(subject.storedScores.cbegin(), subject.storedScores.cend(),
                                      [](const QString& s) { return !s.isEmpty(); });
    // Without all the answers there is nothing to compute the stored scores from, so they are
    // reported but not compared.
    if (anyScore && !subject.fullyAnswered()) {
        decide(
            Kind::ScoresWithoutAnswers,
            QStringLiteral(
                "نمره‌های ذخیره‌شده (%1) بی پاسخ همه‌ی ۱۳ سوال است؛ پاسخ‌ها نگه داشته می‌شود و "
                "نمره‌ها وارد نمی‌شود.")
                .arg(subject.storedScores.join(QStringLiteral("، "))));
    } else if (anyScore) {
        const ImportScores computed = scoresOf(subject.answers);
        const QStringList stored = subject.storedScores;
        // Must have the order of storedScores, as the loop compares the two lists by position and
        // needs four stored entries. A blank entry among them reads as -1.
        const QList<int> computedList = {computed.health, computed.anxiety, computed.belief, computed.total};
        bool agree = true;
        for (int i = 0; i < 4; ++i)
            agree = agree && storedNumber(stored.at(i)) == computedList.at(i);
        if (!agree)
            decide(
                Kind::ScoresDisagree,
                QStringLiteral(
                    "نمره‌های ذخیره‌شده %1 است و پاسخ‌ها %2 می‌دهند؛ پاسخ‌ها نگه داشته و نمره‌ها از "
                    "نو حساب می‌شود (هر دو در دفتر ثبت تغییرات می‌ماند).")
                    .arg(stored.join(QStringLiteral("، ")), computed.asTexts().join(QStringLiteral("، "))));
    }
    return true;
}

// Each subject falls into exactly one of the three answer groups, and is either imported or
// skipped, so both sets add up to the number of subjects. The answer groups and the scored count
// include skipped subjects.
void ImportPreview::Counts::add(const JetSubject& subject, bool taken)
{
    ++subjects;
    const int answered = subject.answeredCount();
    if (answered == 13)
        ++fullyAnswered;
    else if (answered > 0)
        ++partlyAnswered;
    else
        ++withoutAnswers;
    if (subject.scored())
        ++scored;
    if (!taken) {
        ++skipped;
        return;
    }
    ++imported;
    // Counted after the return above, so a fully answered subject that is skipped adds no
    // administration.
    if (answered == 13)
        ++administrations;
}

// Clears the earlier result first, so it can be run again. Returns false both on a stop by the
// caller and on a read failure; a partial result then remains in the counts and decisions.
bool ImportPreview::build(JetClinic& clinic, const QStringList& existingCodes, const Progress& progress)
{
    m_counts = {};
    m_decisions.clear();
    m_failure.clear();
    using Kind = ImportDecision::Kind;
    ImportRules rules(existingCodes);
    const qint64 declared = clinic.declaredSubjects();
    bool stopped = false;
    const bool read = clinic.readSubjects([&](const JetSubject& subject) {
        m_counts.add(subject, rules.judge(subject, &m_decisions));
        // Progress is optional and is reported at every 1024th subject, this one already counted;
        // a file of 500 subjects gets just the closing report. A false answer from it ends the
        // reading.
        if (progress && m_counts.subjects % 1024 == 0 && !progress(m_counts.subjects, declared)) {
            stopped = true;
            return false;
        }
        return true;
    });
    // Tested before the read result, so that a stop asked for by the caller leaves m_failure empty
    // and can be told from a real failure.
    if (stopped)
        return false;
    if (!read) {
        m_failure = clinic.failure();
        return false;
    }
    for (const JetSubject& orphan : clinic.answersWithoutSubject())
        m_decisions.append(
            {Kind::AnswersWithoutSubject, orphan.code, orphan.fileCode,
             QStringLiteral(
                 "ردیف پاسخی با کد %1 هست (%2 سوال پاسخ داده) اما آزمودنی‌ای با این کد "
                 "نیست؛ وارد نمی‌شود.")
                 .arg(shown(orphan.fileCode))
                 .arg(orphan.answeredCount())});
    for (const QString& code : clinic.repeatedAnswerCodes())
        m_decisions.append(
            {Kind::AnswerRowRepeated, JetClinic::keptCode(code), code,
             QStringLiteral(
                 "ردیف پاسخ دیگری با کد %1 پیش‌تر در فایل آمده؛ این یکی وارد نمی‌شود.")
                 .arg(shown(code))});
    // The final report carries the full count; its answer is ignored because the work is done.
    if (progress)
        progress(m_counts.subjects, declared);
    return true;
}

QList<ImportDecision> ImportPreview::decisionsOf(ImportDecision::Kind kind) const
{
    QList<ImportDecision> found;
    for (const ImportDecision& decision : m_decisions) {
        if (decision.kind == kind)
            found.append(decision);
    }
    return found;
}

// A code that the file holds twice appears twice here, as each copy gets its own decision.
QStringList ImportPreview::existingCodes() const
{
    QStringList codes;
    for (const ImportDecision& decision : m_decisions) {
        if (decision.kind == ImportDecision::Kind::CodeExists)
            codes.append(decision.code);
    }
    return codes;
}

QStringList ImportPreview::countLines() const
{
    return {
        QStringLiteral("آزمودنی‌ها: %1").arg(m_counts.subjects),
        QStringLiteral("پاسخ همه‌ی ۱۳ سوال: %1").arg(m_counts.fullyAnswered),
        QStringLiteral("نمره‌دار: %1").arg(m_counts.scored),
        QStringLiteral("پاسخ بخشی از سوال‌ها: %1").arg(m_counts.partlyAnswered),
        QStringLiteral("بی پاسخ: %1").arg(m_counts.withoutAnswers),
        QStringLiteral("وارد می‌شود: %1 آزمودنی، %2 اجرای کامل")
            .arg(m_counts.imported)
            .arg(m_counts.administrations),
        QStringLiteral("وارد نمی‌شود: %1 آزمودنی").arg(m_counts.skipped),
    };
}

// Rows of four cells: the headings, then the count lines with their text in the last cell, then
// one row for each decision in the order it was made.
QList<QStringList> ImportPreview::table() const
{
    QList<QStringList> rows;
    rows.append(
        {QStringLiteral("موضوع"), QStringLiteral("کد"), QStringLiteral("کد در فایل"), QStringLiteral("شرح")});
    for (const QString& line : countLines())
        rows.append({QStringLiteral("شمار"), QString(), QString(), line});
    for (const ImportDecision& decision : m_decisions)
        rows.append({ImportDecision::kindText(decision.kind), decision.code, decision.fileCode,
                     withoutIsolates(decision.detail)});
    return rows;
}

} // namespace Zavo
