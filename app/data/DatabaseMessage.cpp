/*
 * Sorts a failed database step into a reason and words it in Persian. An error runs through
 * reasonOf, which looks for the row-gone text, then asks the current store, then searches the
 * error's words; the reason picks the sentence, and describe puts the engine's text beneath it. No
 * state is kept here.
 */
#include "DatabaseMessage.h"

#include "DataStore.h"

namespace Zavo {

// reasonOf searches errors for this same text, so it is a marker as well as a message: a caller
// that words it differently is not recognised as RowGone.
QString DatabaseMessage::rowGoneText()
{
    return QStringLiteral("no row matched: the row was deleted or its code changed meanwhile");
}

DatabaseMessage::Reason DatabaseMessage::reasonOf(const QSqlError& error)
{
    // The marker or a telling word may sit in either text; the space keeps the two from running
    // together.
    const QString text = error.databaseText() + u' ' + error.driverText();
    if (text.contains(rowGoneText()))
        return Reason::RowGone;
    // The store can judge by error code, so it goes before the word search. In FileStore code 2067
    // has the low byte 19, a constraint, and yields Duplicate.
    const Reason reason = DataStore::current().reasonOf(error);
    if (reason != Reason::Other)
        return reason;
    // Some failures reach us only as text (a commit refused by the driver, a step of a backup).
    if (text.contains(QStringLiteral("locked"), Qt::CaseInsensitive) ||
        text.contains(QStringLiteral("busy"), Qt::CaseInsensitive))
        return Reason::Busy;
    if (text.contains(QStringLiteral("disk is full"), Qt::CaseInsensitive) ||
        text.contains(QStringLiteral("No space left"), Qt::CaseInsensitive))
        return Reason::Full;
    if (text.contains(QStringLiteral("readonly"), Qt::CaseInsensitive) ||
        text.contains(QStringLiteral("read-only"), Qt::CaseInsensitive))
        return Reason::ReadOnly;
    if (text.contains(QStringLiteral("UNIQUE constraint"), Qt::CaseInsensitive))
        return Reason::Duplicate;
    return Reason::Other;
}

QString DatabaseMessage::sentence(Reason reason)
{
    switch (reason) {
    case Reason::Busy:
        return QStringLiteral(
            "پایگاه داده در این لحظه در دست برنامه دیگری است (شاید نسخه دیگری از همین برنامه). "
            "چیزی ذخیره نشد؛ چند لحظه بعد دوباره امتحان کنید.");
    case Reason::Full:
        return QStringLiteral("دیسک پر است و چیزی ذخیره نشد. جایی روی دیسک خالی کنید و دوباره امتحان کنید.");
    case Reason::ReadOnly:
        return QStringLiteral(
            "پرونده پایگاه داده یا پوشه آن فقط‌خواندنی است و چیزی ذخیره نشد. "
            "اجازه نوشتن در پوشه داده‌ها را بررسی کنید.");
    case Reason::Damaged:
        return QStringLiteral("پرونده پایگاه داده آسیب دیده است و چیزی ذخیره نشد. "
                              "برنامه را ببندید و با پشتیبانی تماس بگیرید.");
    case Reason::RowGone:
        return QStringLiteral("این آزمودنی در این فاصله در پنجره یا برنامه دیگری حذف یا تغییر داده شده است؛ "
                              "چیزی تغییر نکرد. پنجره را ببندید و دوباره باز کنید.");
    case Reason::Duplicate:
        return QStringLiteral("فردديگري با اين کد ثبت شده");
    case Reason::Unreachable:
        return DataStore::current().unreachableSentence();
    case Reason::NotAllowed:
        return QStringLiteral(
            "کاربر برنامه روی کارگزار پایگاه داده اجازه این کار را ندارد و چیزی ذخیره نشد. "
            "از مسئول فناوری اطلاعات کلینیک بخواهید اجازه‌های این کاربر را بررسی کند.");
    case Reason::Other:
        break;
    }
    return QStringLiteral("کار با پایگاه داده انجام نشد و چیزی ذخیره نشد.");
}

QString DatabaseMessage::describe(Reason reason, const QString& engineText)
{
    // Text of nothing but blanks counts as none, so no empty line follows the sentence.
    const QString engine = engineText.trimmed();
    if (engine.isEmpty())
        return sentence(reason);
    // The engine's text reads left to right inside the Persian box.
    return sentence(reason) + u'\n' + QChar(0x2066) + engine + QChar(0x2069);
}

QString DatabaseMessage::describe(const QSqlError& error)
{
    // Driver text "Unable to fetch row" and database text "database is locked" become "Unable to
    // fetch row: database is locked"; a driver text already contained in the other is not
    // repeated.
    QString engine = error.databaseText();
    if (engine.isEmpty())
        engine = error.driverText();
    else if (!error.driverText().isEmpty() && !engine.contains(error.driverText()))
        engine = error.driverText() + QStringLiteral(": ") + engine;
    return describe(reasonOf(error), engine);
}

} // namespace Zavo
