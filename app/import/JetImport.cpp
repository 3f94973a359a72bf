/*
 * Brings a clinic's Jet files into the program's own data as one batch of records. run hashes the
 * source files and reads their settings, item texts and logo through JetClinic before it begins
 * the RecordBatch; only then does it ask currentCodes and ownSettings what the data holds.
 * Subjects pass one at a time through ImportRules into the batch, followed by the settings, the
 * import's own entry and the commit. The helpers hand back a message when they fail, and run puts
 * it into outcome->failure.
 */
#include "JetImport.h"

#include "Bidi.h"
#include "DataFiles.h"
#include "Records.h"
#include "Schema.h"
#include "View.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>

namespace Zavo {

namespace {

// On failure the view's message goes into why, which must not be null; on success why is left as
// it was.
bool opened(View& view, QString* why)
{
    if (view.open())
        return true;
    *why = view.errorMessage();
    return false;
}

// Feeds the file to the hash from the open device instead of loading it whole. A digest is 64 hex
// characters, even for an empty file, so an empty result can only mean failure, and run tests for
// just that.
QString sha256Of(const QString& path, QString* why)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file)) {
        *why = QStringLiteral("فایل «%1» خوانده نشد: %2")
                   .arg(isolatedLtr(QDir::toNativeSeparators(path)), file.errorString());
        return {};
    }
    return QString::fromLatin1(hash.result().toHex());
}

// The decisions as the import's entry keeps them: how many of each kind, and their codes (the
// first thousand of a long list; the saved preview holds them all).
QJsonObject decisionsJson(const QList<ImportDecision>& decisions)
{
    // The limit holds for each kind by itself: 1200 decisions of one kind give a count of 1200 and
    // 1000 codes, while a kind with 3 keeps all 3.
    constexpr qsizetype listed = 1000;
    QMap<QString, QJsonArray> codes;
    QMap<QString, int> counts;
    for (const ImportDecision& decision : decisions) {
        const QString kind = ImportDecision::keyOf(decision.kind);
        // operator[] starts a new kind at 0 and with an empty array. A kind that never occurs gets
        // no key at all, so a reader of the entry must take a missing key as none.
        ++counts[kind];
        if (codes[kind].size() < listed)
            codes[kind].append(decision.fileCode);
    }
    QJsonObject json;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        json.insert(it.key(), QJsonObject{{QStringLiteral("count"), it.value()},
                                          {QStringLiteral("codes"), codes.value(it.key())}});
    return json;
}

// These keys are stored inside the import's entry, so renaming one makes new entries differ from
// those already written.
QJsonObject countsJson(const ImportPreview::Counts& counts)
{
    return {{QStringLiteral("subjects"), counts.subjects},
            {QStringLiteral("fullyAnswered"), counts.fullyAnswered},
            {QStringLiteral("scored"), counts.scored},
            {QStringLiteral("partlyAnswered"), counts.partlyAnswered},
            {QStringLiteral("withoutAnswers"), counts.withoutAnswers},
            {QStringLiteral("imported"), counts.imported},
            {QStringLiteral("skipped"), counts.skipped},
            {QStringLiteral("administrations"), counts.administrations}};
}

} // namespace

// codes is assigned even when the query fails, so the return value has to be looked at before the
// list is used.
bool JetImport::currentCodes(QStringList* codes, QString* why)
{
    View subjects(DataFile::Main, QStringLiteral("IDE"));
    bool ok = false;
    *codes = subjects.distinctValues(QStringLiteral("Code"), &ok);
    if (!ok)
        *why = subjects.errorMessage();
    return ok;
}

// A piece counts as the clinic's own when it differs from the starting value, and run then
// replaces it only with takeSettings. A failure half way leaves own partly filled, so it means
// something only when this returns true.
bool JetImport::ownSettings(OwnSettings* own, QString* why)
{
    *own = {};
    // A new data folder starts with these (see seedNewFile).
    View settings(DataFile::Main, QStringLiteral("Theme"));
    if (!opened(settings, why))
        return false;
    // Without a settings row both flags stay false. Name and address share one flag: changing
    // either of them protects both. An empty theme also differs from 1 and so counts as the
    // clinic's own.
    if (settings.hasCurrent()) {
        own->nameOrAddress =
            settings.text(QStringLiteral("Name")) !=
                QStringLiteral("کلینیک روان‌شناسی نمونه") ||
            settings.text(QStringLiteral("Adress")) != QStringLiteral("تهران، خیابان نمونه، پلاک ۱");
        own->theme = settings.text(QStringLiteral("TH")).trimmed() != u'1';
    }
    View items(DataFile::Main, QStringLiteral("QUS"));
    if (!opened(items, why))
        return false;
    for (items.moveFirst(); items.hasCurrent(); items.moveNext()) {
        const int item = items.text(QStringLiteral("ID")).toInt();
        // IDs count from 1 and the default texts from 0, so item 13 is compared with entry 12.
        // toInt gives 0 for text that is no number; the range test comes first and keeps such a
        // row away from at().
        if (item >= 1 && item <= 13 && items.text(QStringLiteral("QU")) != defaultItemTexts().at(item - 1))
            own->itemTexts = true;
    }
    // When the Flags file cannot be connected, logoFlag keeps its false and the function goes on;
    // only a view that fails to open ends it. The Logo file below is treated the same way.
    if (DataFiles::ensureConnected(DataFile::Flags)) {
        View flags(DataFile::Flags, QStringLiteral("Theme"));
        if (!opened(flags, why))
            return false;
        // A check1 that is blank or 0 is the starting state; anything else, such as 1, is the
        // clinic's own choice.
        own->logoFlag = flags.hasCurrent() && flags.text(QStringLiteral("check1")).trimmed() != u'0' &&
                        !flags.text(QStringLiteral("check1")).trimmed().isEmpty();
    }
    if (DataFiles::ensureConnected(DataFile::Logo)) {
        View logo(DataFile::Logo, QStringLiteral("Test"));
        if (!opened(logo, why))
            return false;
        own->logo =
            logo.hasCurrent() && !logo.field(QStringLiteral("Establishment_Logo")).toByteArray().isEmpty();
    }
    return true;
}

// False comes back in two forms: with a sentence in outcome->failure, or with cancelled set and
// failure empty when progress asked to stop. Callers have to look at both to tell a cancel from a
// failure.
bool JetImport::run(const JetFiles& files, const Options& options, const Progress& progress, Outcome* outcome)
{
    *outcome = {};
    auto fail = [outcome](const QString& why) {
        outcome->failure = why;
        return false;
    };
    // What the files are, as they were read.
    QJsonArray sources;
    for (const QString& path : files.all()) {
        QString why;
        const QString hash = sha256Of(path, &why);
        if (hash.isEmpty())
            return fail(why);
        sources.append(QJsonObject{{QStringLiteral("file"), QDir::toNativeSeparators(path)},
                                   {QStringLiteral("sha256"), hash}});
    }
    JetClinic clinic;
    if (!clinic.open(files))
        return fail(clinic.failure());
    JetClinic::Settings settings;
    QStringList itemTexts;
    bool flagThere = false, flagSet = false, logoThere = false;
    QByteArray logo;
    if (!clinic.readSettings(&settings) || !clinic.readItemTexts(&itemTexts) ||
        !clinic.readLogoFlag(&flagThere, &flagSet) || !clinic.readLogo(&logoThere, &logo))
        return fail(clinic.failure());

    // The flag and logo files are written through the main database's connection, in the one
    // transaction.
    RecordBatch batch({DataFile::Flags, DataFile::Logo});
    // A RecordOutcome tests true when it carries a refusal, so each "if ((refused = ...))" below
    // reads as "if this failed".
    if (const RecordOutcome refused = batch.begun())
        return fail(refused->message);
    // The codes and settings as the data holds them now, inside the import's transaction.
    QStringList existing;
    OwnSettings own;
    QString why;
    if (!currentCodes(&existing, &why) || !ownSettings(&own, &why))
        return fail(why);

    // The source and the note name the main file only; the full list of files with their hashes
    // goes into the import's entry.
    const RecordSource source = RecordSource::import(QDir::toNativeSeparators(files.main));
    const QString note = QStringLiteral("وارد شده از فایل‌های Access (%1)")
                             .arg(QFileInfo(files.main).fileName());
    ImportRules rules(existing);
    const qint64 declared = clinic.declaredSubjects();
    RecordOutcome refused;
    bool stopped = false;
    // Returning false from this function ends the reading. The reason is left in stopped or
    // refused, because the value of read alone does not say who ended it.
    const bool read = clinic.readSubjects([&](const JetSubject& subject) {
        // judge appends to the list, so the size before the call is the index of the first
        // decision on this subject: with 5 decisions there, at(5) is the new one. This needs judge
        // to append at least one decision whenever it turns a subject down.
        const qsizetype before = outcome->decisions.size();
        const bool taken = rules.judge(subject, &outcome->decisions);
        outcome->counts.add(subject, taken);
        if (!taken) {
            if (options.cancelOnExisting &&
                outcome->decisions.at(before).kind == ImportDecision::Kind::CodeExists) {
                outcome->failure =
                    QStringLiteral(
                        "آزمودنی‌ای با کد %1 در اطلاعات کنونی هست و خواسته بودید در این "
                        "صورت هیچ چیز وارد نشود؛ چیزی وارد نشد.")
                        .arg(u'«' + isolatedAuto(subject.code) + u'»');
                stopped = true;
                return false;
            }
            return true;
        }
        const bool full = subject.fullyAnswered();
        QVariantMap fields = {
            {QStringLiteral("Code"), subject.code},        {QStringLiteral("FName"), subject.firstName},
            {QStringLiteral("LName"), subject.lastName},   {QStringLiteral("Sen"), subject.age},
            {QStringLiteral("Jens"), subject.sex},         {QStringLiteral("Taahol"), subject.marital},
            {QStringLiteral("Tahsil"), subject.education}, {QStringLiteral("Date"), subject.date},
            {QStringLiteral("Time"), subject.time},        {QStringLiteral("Group"), subject.group},
        };
        // The scores the files stored come in with the subject, and scoring puts those the answers
        // give in their place: the subject's entries keep both figures.
        if (full && subject.scored()) {
            // The names stand in the order of storedScores, index 0 for Afsalamati up to 3 for
            // Kol; reordering one side alone would file scores under the wrong scale. A subject
            // whose answers are incomplete comes in without its stored scores.
            const char* const names[] = {"Afsalamati", "AnxDep", "Eteghad", "Kol"};
            for (int scale = 0; scale < 4; ++scale)
                fields.insert(QLatin1String(names[scale]), subject.storedScores.at(scale));
        }
        // Registered, answered and scored as one, written with many others at a time.
        refused =
            batch.addSubject(fields, subject.answers, source, ImportRules::administrationDate(subject.date),
                             ImportRules::administrationTime(subject.time), note);
        if (refused)
            return false;
        // Reached only after a subject was written, and only at multiples of 16, so a cancel takes
        // effect at such a point and not at once. An empty progress function is allowed.
        if (progress && outcome->counts.subjects % 16 == 0 && !progress(outcome->counts.subjects, declared)) {
            stopped = true;
            outcome->cancelled = true;
            return false;
        }
        return true;
    });
    // stopped comes first because outcome already says why, either in failure or in cancelled, and
    // calling fail here would write over that. A refusal by the batch is told next, and the
    // reader's own failure last.
    if (stopped)
        return false;
    if (refused)
        return fail(refused->message);
    if (!read)
        return fail(clinic.failure());
    // These two kinds of decision concern answer rows, not subjects, so they join the list without
    // touching the counts.
    for (const JetSubject& orphan : clinic.answersWithoutSubject())
        outcome->decisions.append(
            {ImportDecision::Kind::AnswersWithoutSubject, orphan.code, orphan.fileCode, {}});
    for (const QString& code : clinic.repeatedAnswerCodes())
        outcome->decisions.append(
            {ImportDecision::Kind::AnswerRowRepeated, JetClinic::keptCode(code), code, {}});

    // The clinic's settings, where the data holds none of its own or the user chose the files'.
    auto take = [&](bool ownPiece) { return !ownPiece || options.takeSettings; };
    // take gives true for a piece the data does not hold as its own, and otherwise whatever
    // takeSettings says. With an own name, a starting theme and takeSettings off, this block is
    // entered for the theme alone and leaves name and address as they are.
    if (settings.present && (take(own.nameOrAddress) || take(own.theme))) {
        View row(DataFile::Main, QStringLiteral("Theme"));
        if (!row.open() || !row.hasCurrent())
            return fail(row.errorMessage());
        if (take(own.nameOrAddress)) {
            row.setField(QStringLiteral("Name"), settings.name);
            row.setField(QStringLiteral("Adress"), settings.address);
            if (!row.pendingChanges().isEmpty())
                outcome->settingsTaken.append(QStringLiteral("نام و نشانی کلینیک"));
        }
        const int theme = settings.theme.toInt();
        // Name, address and theme wait in the same row, so the count before the theme is set tells
        // its change from theirs: with 2 changes pending, the theme is listed only if there are
        // then more than 2.
        const qsizetype changed = row.pendingChanges().size();
        // A theme that is no number becomes 0 and falls outside the range, which leaves the
        // current theme in place.
        if (take(own.theme) && theme >= 1 && theme <= 11) {
            row.setField(QStringLiteral("TH"), theme);
            if (row.pendingChanges().size() > changed)
                outcome->settingsTaken.append(QStringLiteral("تم"));
        }
        if ((refused = batch.saveSetting(row, QStringLiteral("clinic"), {}, source)))
            return fail(refused->message);
    }
    if (take(own.itemTexts)) {
        View items(DataFile::Main, QStringLiteral("QUS"));
        bool any = false;
        // A blank text in the files keeps the current one, and an item without a row is passed
        // over, not added. itemTexts has to hold 13 entries, since at() demands a valid index.
        for (int item = 1; item <= 13; ++item) {
            if (itemTexts.at(item - 1).isEmpty())
                continue;
            if (!items.narrow(QStringLiteral("ID"), QString::number(item)) || !items.hasCurrent())
                continue;
            items.setField(QStringLiteral("QU"), itemTexts.at(item - 1));
            any = any || !items.pendingChanges().isEmpty();
            if ((refused = batch.saveSetting(items, QStringLiteral("itemtext"),
                                             {{QStringLiteral("item"), QString::number(item)}}, source)))
                return fail(refused->message);
        }
        if (any)
            outcome->settingsTaken.append(QStringLiteral("متن سوال‌ها"));
    }
    // The tests run from left to right, so the Flags file is connected only when the files carry a
    // flag that may be taken.
    if (flagThere && take(own.logoFlag) && DataFiles::ensureConnected(DataFile::Flags)) {
        View flags(DataFile::Flags, QStringLiteral("Theme"));
        if (!flags.open())
            return fail(flags.errorMessage());
        if (flags.hasCurrent()) {
            flags.setField(QStringLiteral("check1"), flagSet ? 1 : 0);
            if (!flags.pendingChanges().isEmpty())
                outcome->settingsTaken.append(QStringLiteral("نمایش آرم"));
            if ((refused = batch.saveSetting(flags, QStringLiteral("logo"), {}, source)))
                return fail(refused->message);
        }
    }
    if (logoThere && take(own.logo) && DataFiles::ensureConnected(DataFile::Logo)) {
        View picture(DataFile::Logo, QStringLiteral("Test"));
        if (!picture.open())
            return fail(picture.errorMessage());
        // Compared before setLogo runs, while the view still shows the old picture. An equal logo
        // is still handed to the batch but is not listed as taken.
        const bool same =
            picture.hasCurrent() && picture.field(QStringLiteral("Establishment_Logo")).toByteArray() == logo;
        if ((refused = batch.setLogo(picture, logo, source)))
            return fail(refused->message);
        if (!same)
            outcome->settingsTaken.append(QStringLiteral("آرم"));
    }

    // Files that bring nothing new change nothing, not even the trail.
    if (outcome->counts.imported == 0 && outcome->settingsTaken.isEmpty())
        return fail(QStringLiteral(
            "در این فایل‌ها آزمودنی تازه‌ای نیست؛ چیزی وارد نشد."));
    // The import's own entry: what was read, what it held, what was decided.
    const QJsonObject details{
        {QStringLiteral("files"), sources},
        {QStringLiteral("counts"), countsJson(outcome->counts)},
        {QStringLiteral("decisions"), decisionsJson(outcome->decisions)},
        {QStringLiteral("settings"), QJsonArray::fromStringList(outcome->settingsTaken)}};
    // Comes last because the counts, decisions and settings taken are complete only now, and goes
    // into the same batch so that it stands or falls with the data it describes.
    if ((refused = batch.record(QStringLiteral("import"), QString(), details)))
        return fail(refused->message);
    if ((refused = batch.commit()))
        return fail(refused->message);
    return true;
}

} // namespace Zavo
