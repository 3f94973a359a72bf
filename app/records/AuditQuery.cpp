/*
 * Turns audit entries into Persian text and fetches them through AuditTrail. cells builds a grid
 * row from an entry, with actionWord for the event and detailsText for the last column.
 * detailsText parses the entry's JSON and shows plain values first, then sealed ones, then fields
 * known by name alone, then the remaining keys. eachEntry walks the trail page by page with the
 * last number seen as its bookmark, and entries collects what it visits. The class holds no state
 * of its own; what is kept between calls are constant word tables.
 */
#include "AuditQuery.h"

#include "DataFiles.h"
#include "DataStore.h"
#include "DatabaseMessage.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlError>

namespace Zavo {

namespace {

// A left-to-right text (a path, an address, a role) kept whole inside a Persian line.
QString leftToRight(const QString& text)
{
    // U+2066 and U+2069 isolate the run, so slashes, dots and digits inside it are not reordered
    // by the Persian text around it. Empty text stays empty, which lets cells test for it.
    return text.isEmpty() ? text : QString(QChar(0x2066) + text + QChar(0x2069));
}

QString fieldWord(const QString& field)
{
    // The lookup is case-sensitive, and that matters: "Date" and "date" are different keys with
    // different words.
    static const QHash<QString, QString> words{
        {QStringLiteral("Code"), QStringLiteral("کد")},
        {QStringLiteral("FName"), QStringLiteral("نام")},
        {QStringLiteral("LName"), QStringLiteral("نام خانوادگی")},
        {QStringLiteral("Sen"), QStringLiteral("سن")},
        {QStringLiteral("Jens"), QStringLiteral("جنس")},
        {QStringLiteral("Taahol"), QStringLiteral("وضعیت تأهل")},
        {QStringLiteral("Tahsil"), QStringLiteral("تحصیلات")},
        {QStringLiteral("Group"), QStringLiteral("گروه")},
        {QStringLiteral("Date"), QStringLiteral("تاریخ")},
        {QStringLiteral("Time"), QStringLiteral("ساعت")},
        {QStringLiteral("Afsalamati"), QStringLiteral("نمره 1 تا 5")},
        {QStringLiteral("AnxDep"), QStringLiteral("نمره 6 تا 10")},
        {QStringLiteral("Eteghad"), QStringLiteral("نمره 11 تا 13")},
        {QStringLiteral("Kol"), QStringLiteral("نمره کل")},
        {QStringLiteral("Name"), QStringLiteral("نام کلینیک")},
        {QStringLiteral("Adress"), QStringLiteral("آدرس کلینیک")},
        {QStringLiteral("QU"), QStringLiteral("متن سؤال")},
        {QStringLiteral("check1"), QStringLiteral("نمایش آرم")},
        {QStringLiteral("Establishment_Logo"), QStringLiteral("آرم")},
        {QStringLiteral("note"), QStringLiteral("یادداشت")},
        {QStringLiteral("date"), QStringLiteral("تاریخ اجرا")},
        {QStringLiteral("from"), QStringLiteral("نسخه پیشین")},
        {QStringLiteral("offered"), QStringLiteral("نسخه پیشنهادی")},
    };
    const auto found = words.constFind(field);
    if (found != words.constEnd())
        return *found;
    bool number = false;
    // Answers are keyed by their item number, so "7" reads as the answer to question 7. A number
    // outside 1 to 13, such as "14", falls through and shows as it is, like any other unknown key.
    const int item = field.toInt(&number);
    if (number && item >= 1 && item <= 13)
        return QStringLiteral("پاسخ سؤال %1").arg(item);
    return field;
}

QString valueText(const QJsonValue& value)
{
    switch (value.type()) {
    // A key missing from an object comes as Undefined and reads the same as a stored null or an
    // empty string: "(خالی)".
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return QStringLiteral("(خالی)");
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("بله") : QStringLiteral("خیر");
    case QJsonValue::Double:
        return QString::number(value.toDouble());
    case QJsonValue::String:
        return value.toString().isEmpty() ? QStringLiteral("(خالی)") : value.toString();
    case QJsonValue::Array:
    case QJsonValue::Object:
        break;
    }
    // Nested values have no wording of their own and show as compact JSON, so nothing in the entry
    // is hidden.
    return QString::fromUtf8(value.isArray()
                                 ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                                 : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
}

// "field: old ← new" (right to left, the old value first), or "field: new" for a value given anew.
void addValues(const QJsonObject& values, QStringList* lines, QStringList* named)
{
    // QJsonObject iterates in key order, so the lines follow the sorted keys and not the order in
    // which the fields were written.
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        // Recorded by the raw key, not the shown word, because detailsText compares it with the
        // raw names in "fields".
        named->append(it.key());
        // Empty when the value is not an object; the plain-value branch below handles that case
        // before change is looked at.
        const QJsonObject change = it.value().toObject();
        QString line = fieldWord(it.key()) + QStringLiteral(": ");
        // Just an array of exactly four gets the scale names. Any other shape under "scores" goes
        // on to the general branches, where a different array shows as JSON.
        if (it.key() == QLatin1String("scores") && it.value().isArray() && it.value().toArray().size() == 4) {
            // The four scores in the order of the scales.
            static const char* const scales[] = {"Afsalamati", "AnxDep", "Eteghad", "Kol"};
            QStringList scores;
            for (int scale = 0; scale < 4; ++scale)
                scores.append(fieldWord(QString::fromLatin1(scales[scale])) + u' ' +
                              valueText(it.value().toArray().at(scale)));
            line = QStringLiteral("نمره‌ها: ") + scores.join(QStringLiteral("، "));
        } else if (!it.value().isObject())
            line += valueText(it.value());
        else if (change.contains(QStringLiteral("old")))
            line += valueText(change.value(QStringLiteral("old"))) + QStringLiteral(" ← ") +
                    valueText(change.value(QStringLiteral("new")));
        else
            line += valueText(change.value(QStringLiteral("new")));
        lines->append(line);
    }
}

// An administration is named by its number, or, for saved answers, by what the save did to the history.
QString administrationText(const QJsonValue& value)
{
    // Empty for a numeric value, so a number matches none of the words and ends at the last line:
    // 12 gives "اجرای شماره 12".
    const QString done = value.toString();
    if (done == QLatin1String("added"))
        return QStringLiteral("اجرای تازه‌ای افزوده شد");
    if (done == QLatin1String("replaced"))
        return QStringLiteral("جای آخرین اجرای همان روز را گرفت");
    if (done == QLatin1String("none"))
        return QStringLiteral("اجرای تازه‌ای افزوده نشد");
    return QStringLiteral("اجرای شماره ") + valueText(value);
}

QString stateText(const QJsonObject& state)
{
    // A state without "subjects" reads as 0, the default of toInteger.
    return QStringLiteral("%1 آزمودنی").arg(state.value(QStringLiteral("subjects")).toInteger());
}

} // namespace

const QList<AuditQuery::Action>& AuditQuery::actions()
{
    // The keys must equal the text stored in the entries, since actionWord compares them exactly.
    // An action without a row here still shows, but as its raw key.
    static const QList<Action> list{
        {QStringLiteral("register"), QStringLiteral("ثبت آزمودنی")},
        {QStringLiteral("correct"), QStringLiteral("اصلاح مشخصات")},
        {QStringLiteral("answers"), QStringLiteral("ثبت پاسخ‌ها")},
        {QStringLiteral("score"), QStringLiteral("نمره‌گذاری")},
        {QStringLiteral("note"), QStringLiteral("یادداشت اجرا")},
        {QStringLiteral("inerror"), QStringLiteral("اجرای نادرست")},
        {QStringLiteral("discard"), QStringLiteral("کنار گذاشتن اجرای ناتمام")},
        {QStringLiteral("delete"), QStringLiteral("حذف آزمودنی")},
        {QStringLiteral("itemtext"), QStringLiteral("ویرایش متن سؤال")},
        {QStringLiteral("clinic"), QStringLiteral("مشخصات کلینیک")},
        {QStringLiteral("logo"), QStringLiteral("آرم کلینیک")},
        {QStringLiteral("backup"), QStringLiteral("پشتیبان‌گیری")},
        {QStringLiteral("restore"), QStringLiteral("بازگردانی پشتیبان")},
        {QStringLiteral("update"), QStringLiteral("شروع به‌روزرسانی")},
        {QStringLiteral("start"), QStringLiteral("آغاز دفتر")},
    };
    return list;
}

QString AuditQuery::actionWord(const QString& action)
{
    for (const Action& known : actions()) {
        if (known.key == action)
            return known.word;
    }
    return action;
}

QStringList AuditQuery::headings()
{
    return {QStringLiteral("شماره"),  QStringLiteral("تاریخ"),      QStringLiteral("ساعت"),
            QStringLiteral("رویداد"), QStringLiteral("کد آزمودنی"), QStringLiteral("کاربر"),
            QStringLiteral("رایانه"), QStringLiteral("کارگزار"),    QStringLiteral("نسخه"),
            QStringLiteral("جزئیات")};
}

QStringList AuditQuery::cells(const AuditTrail::Entry& entry)
{
    // Role and address share one column. With both, the address follows the role after " از ";
    // with one of them, that one stands alone; with neither, the cell is empty.
    QString server = leftToRight(entry.dbRole);
    if (!entry.clientAddr.isEmpty())
        server += (server.isEmpty() ? QString() : QStringLiteral(" از ")) + leftToRight(entry.clientAddr);
    // The positions must match headings() and the Column enum; a column added to one has to be
    // added to the others at the same place.
    return {QString::number(entry.seq),  entry.pDate, entry.pTime,
            actionWord(entry.action),    entry.code,  leftToRight(entry.osUser),
            leftToRight(entry.computer), server,      leftToRight(entry.version),
            detailsText(entry)};
}

QString AuditQuery::detailsText(const AuditTrail::Entry& entry)
{
    // Text that is not a JSON object parses to an empty object, and the result is then an empty
    // string, not an error.
    const QJsonObject details = QJsonDocument::fromJson(entry.details.toUtf8()).object();
    QStringList lines;
    QStringList named; // fields whose values are shown
    // Runs before the "fields" list is read, because named has to be filled by then.
    addValues(details.value(QStringLiteral("values")).toObject(), &lines, &named);
    if (details.contains(QStringLiteral("sealed"))) {
        // Personal values are stored apart under "sealed" and come back through personalOf. When
        // they were erased with the subject, a sentence says so, and the field names can still
        // appear from "fields" below.
        bool erased = false;
        const QJsonObject personal = AuditTrail::personalOf(entry, &erased);
        addValues(personal, &lines, &named);
        if (erased)
            lines.append(QStringLiteral("مقادیر شخصی این آزمودنی با حذف او پاک شده است."));
    }
    // Fields named without their values (the values are not kept, or no longer readable).
    QStringList others;
    // Leaves out what already has a line with its value. With fields FName and Sen and a value for
    // Sen alone, this line names just the word for FName.
    for (const QJsonValue& field : details.value(QStringLiteral("fields")).toArray()) {
        if (!named.contains(field.toString()))
            others.append(fieldWord(field.toString()));
    }
    if (!others.isEmpty())
        lines.append(QStringLiteral("فیلدها: ") + others.join(QStringLiteral("، ")));
    // The rest of the keys get one line apiece, again in key order. The three containers handled
    // above are skipped so that they do not show twice.
    for (auto it = details.constBegin(); it != details.constEnd(); ++it) {
        const QString& key = it.key();
        if (key == QLatin1String("values") || key == QLatin1String("sealed") ||
            key == QLatin1String("fields"))
            continue;
        // Several branches also test the shape of the value: "picture", "before" and "after" need
        // an object, and otherwise fall to the general line at the end. "old" and "new" together
        // make a single line, written at "new" while "old" is passed over; one without the other
        // takes the general line.
        if (key == QLatin1String("file"))
            lines.append(QStringLiteral("فایل: ") + leftToRight(it.value().toString()));
        else if (key == QLatin1String("item"))
            lines.append(QStringLiteral("سؤال شماره ") + valueText(it.value()));
        else if (key == QLatin1String("administration"))
            lines.append(administrationText(it.value()));
        else if (key == QLatin1String("new") && details.contains(QStringLiteral("old")))
            lines.append(QStringLiteral("اجرای نادرست: ") + valueText(details.value(QStringLiteral("old"))) +
                         QStringLiteral(" ← ") + valueText(it.value()));
        else if (key == QLatin1String("old") && details.contains(QStringLiteral("new")))
            continue;
        else if (key == QLatin1String("picture") && it.value().isObject())
            lines.append(QStringLiteral("تصویر آرم: %1 بایت، SHA-256 ")
                             .arg(it.value().toObject().value(QStringLiteral("bytes")).toInteger()) +
                         leftToRight(it.value().toObject().value(QStringLiteral("sha256")).toString()));
        else if (key == QLatin1String("subjects"))
            lines.append(QStringLiteral("تعداد آزمودنی‌ها: ") + valueText(it.value()));
        else if (key == QLatin1String("before") && it.value().isObject())
            lines.append(QStringLiteral("پیش از آن: ") + stateText(it.value().toObject()));
        else if (key == QLatin1String("after") && it.value().isObject())
            lines.append(QStringLiteral("پس از آن: ") + stateText(it.value().toObject()));
        else
            lines.append(fieldWord(key) + QStringLiteral(": ") + valueText(it.value()));
    }
    return lines.join(u'\n');
}

bool AuditQuery::entries(const AuditTrail::Filter& filter, QList<AuditTrail::Entry>* entries, QString* why)
{
    // Cleared first, so the list never mixes with an earlier result. After a failure it can still
    // hold the entries of the pages read before it.
    entries->clear();
    return eachEntry(
        filter,
        [entries](const AuditTrail::Entry& entry) {
            entries->append(entry);
            return true;
        },
        why);
}

bool AuditQuery::eachEntry(const AuditTrail::Filter& filter,
                           const std::function<bool(const AuditTrail::Entry&)>& visit, QString* why)
{
    // Bounds how many entries are in memory at once; the result does not depend on it.
    constexpr int pageSize = 5000;
    // Zero asks for the newest entries; later rounds pass the number of the oldest entry seen.
    qint64 before = 0;
    for (;;) {
        QList<AuditTrail::Entry> page;
        if (!AuditTrail::page(filter, before, pageSize, &page, why))
            return false;
        for (const AuditTrail::Entry& entry : std::as_const(page)) {
            // A stop by the visitor and a failed read both return false. The visitor's stop sets
            // no text in why, so a caller that needs to tell them apart must note its own stop.
            if (!visit(entry))
                return false;
        }
        // A short page is the last one. 12000 entries take three reads of 5000, 5000 and 2000;
        // exactly 5000 take a second read that comes back empty. This test also keeps last() below
        // from running on an empty page.
        if (page.size() < pageSize)
            return true;
        // Continuing from a number and not from an offset keeps the pages from overlapping when
        // newer entries are added during the walk.
        before = page.last().seq;
    }
}

bool AuditQuery::entry(qint64 seq, AuditTrail::Entry* entry, QString* why)
{
    QList<AuditTrail::Entry> page;
    // The bound is exclusive, so seq + 1 with a limit of 1 gives the newest entry not above seq.
    if (!AuditTrail::page({}, seq + 1, 1, &page, why))
        return false;
    // Without entry 7, the page for 7 would bring 6 or an older one, so the number is compared.
    // The caller's entry is left unchanged when nothing matches, and why is not set here for that
    // case.
    if (page.isEmpty() || page.first().seq != seq)
        return false;
    *entry = page.first();
    return true;
}

bool AuditQuery::page(const AuditTrail::Filter& filter, qint64 beforeSeq, int limit,
                      QList<AuditTrail::Entry>* entries, QString* why)
{
    return AuditTrail::page(filter, beforeSeq, limit, entries, why);
}

bool AuditQuery::count(const AuditTrail::Filter& filter, qint64* count, QString* why)
{
    return AuditTrail::count(filter, count, why);
}

QString AuditQuery::stateSentence(const AuditTrail::CheckResult& result)
{
    return AuditTrail::stateSentence(result);
}

QString AuditQuery::filterText(const AuditTrail::Filter& filter)
{
    // Conditions that are set are joined in a fixed order; a date range open at one end shows just
    // the end it has.
    QStringList parts;
    if (!filter.action.isEmpty())
        parts.append(QStringLiteral("رویداد: ") + actionWord(filter.action));
    if (!filter.code.isEmpty())
        parts.append(QStringLiteral("کد آزمودنی: ") + filter.code);
    if (!filter.fromDate.isEmpty())
        parts.append(QStringLiteral("از تاریخ ") + filter.fromDate);
    if (!filter.toDate.isEmpty())
        parts.append(QStringLiteral("تا تاریخ ") + filter.toDate);
    return parts.isEmpty() ? QStringLiteral("همه رویدادها") : parts.join(QStringLiteral("، "));
}

} // namespace Zavo
