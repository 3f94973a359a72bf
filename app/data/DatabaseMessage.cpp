#include "DatabaseMessage.h"

#include "ServerStore.h"

namespace Zavo {

namespace {

// SQLite's primary result codes; Qt hands over the extended code, whose low byte is the primary.
enum SqliteCode {
    Busy = 5,
    Locked = 6,
    ReadOnly = 8,
    IoError = 10,
    Corrupt = 11,
    Full = 13,
    CantOpen = 14,
    Constraint = 19,
    NotADatabase = 26,
};

} // namespace

QString DatabaseMessage::rowGoneText()
{
    return QStringLiteral("no row matched: the row was deleted or its code changed meanwhile");
}

DatabaseMessage::Reason DatabaseMessage::reasonOf(const QSqlError& error)
{
    const QString text = error.databaseText() + u' ' + error.driverText();
    if (text.contains(rowGoneText()))
        return Reason::RowGone;
    // The server's SQLSTATE codes have five characters; SQLite's numbers have at most four digits.
    const QString state = error.nativeErrorCode();
    if (state.size() == 5) {
        if (state == QStringLiteral("23505"))
            return Reason::Duplicate;
        if (state.startsWith(QStringLiteral("08")) || state.startsWith(QStringLiteral("57P")))
            return Reason::Unreachable; // connection failures, the server shutting down
        if (state == QStringLiteral("40001") || state == QStringLiteral("40P01") || state == QStringLiteral("55P03"))
            return Reason::Busy;
        if (state == QStringLiteral("53100"))
            return Reason::Full;
        if (state == QStringLiteral("25006"))
            return Reason::ReadOnly;
        return Reason::Other;
    }
    // libpq tells of a lost connection only in words.
    if (DataFiles::storeOf(DataFile::Main) == Store::Server &&
        (error.type() == QSqlError::ConnectionError || text.contains(QStringLiteral("server closed the connection")) ||
        text.contains(QStringLiteral("no connection to the server")) || text.contains(QStringLiteral("connection to server")) ||
        text.contains(QStringLiteral("terminating connection")) || text.contains(QStringLiteral("connection lost"))))
        return Reason::Unreachable;
    bool numeric = false;
    const int code = error.nativeErrorCode().toInt(&numeric);
    if (numeric) {
        switch (code & 0xff) {
        case Busy:
        case Locked: return Reason::Busy;
        case Full: return Reason::Full;
        case ReadOnly: return Reason::ReadOnly;
        case Corrupt:
        case NotADatabase: return Reason::Damaged;
        case Constraint:
            if (code == 2067 || code == 1555)
                return Reason::Duplicate;
            break;
        case IoError:
            // A write that the disk refused for want of room comes back as an I/O error on some systems.
            if (text.contains(QStringLiteral("full"), Qt::CaseInsensitive) ||
                text.contains(QStringLiteral("space"), Qt::CaseInsensitive))
                return Reason::Full;
            break;
        case CantOpen: return Reason::ReadOnly;
        default: break;
        }
    }
    // Some failures reach us only as text (a commit refused by the driver, for instance).
    if (text.contains(QStringLiteral("locked"), Qt::CaseInsensitive) || text.contains(QStringLiteral("busy"), Qt::CaseInsensitive))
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
        return QStringLiteral("پایگاه داده در این لحظه در دست برنامه دیگری است (شاید نسخه دیگری از همین برنامه). "
                              "چیزی ذخیره نشد؛ چند لحظه بعد دوباره امتحان کنید.");
    case Reason::Full:
        return QStringLiteral("دیسک پر است و چیزی ذخیره نشد. جایی روی دیسک خالی کنید و دوباره امتحان کنید.");
    case Reason::ReadOnly:
        return QStringLiteral("پرونده پایگاه داده یا پوشه آن فقط‌خواندنی است و چیزی ذخیره نشد. "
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
        return ServerStore::unreachableSentence();
    case Reason::Other: break;
    }
    return QStringLiteral("کار با پایگاه داده انجام نشد و چیزی ذخیره نشد.");
}

QString DatabaseMessage::describe(Reason reason, const QString& engineText)
{
    const QString engine = engineText.trimmed();
    if (engine.isEmpty())
        return sentence(reason);
    // The engine's text reads left to right inside the Persian box.
    return sentence(reason) + u'\n' + QChar(0x2066) + engine + QChar(0x2069);
}

QString DatabaseMessage::describe(const QSqlError& error)
{
    QString engine = error.databaseText();
    if (engine.isEmpty())
        engine = error.driverText();
    else if (!error.driverText().isEmpty() && !engine.contains(error.driverText()))
        engine = error.driverText() + QStringLiteral(": ") + engine;
    return describe(reasonOf(error), engine);
}

} // namespace Zavo
