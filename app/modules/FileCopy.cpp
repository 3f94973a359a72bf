#include "FileCopy.h"

#include "Dialogs.h"
#include "Version.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace Zavo {

namespace {

constexpr qint64 eventSliceMs = 1;

bool fail(QString* error, const QString& description) {
    if (error)
        *error = description;
    return false;
}

// Writing a file onto itself would cut it to nothing before it is read.
bool sameFile(const QString& a, const QString& b) {
    const QFileInfo first(a);
    const QFileInfo second(b);
    if (!first.exists() || !second.exists())
        return false;
    return first.canonicalFilePath() == second.canonicalFilePath();
}

QString sameFileDescription() {
    return QStringLiteral("مبدا و مقصد يک فايل هستند");
}

} // namespace

QString FileCopy::failureText(const QString& description) {
    return QStringLiteral("اشکال در ايجاد نسخه پشتيباني") + QStringLiteral("\r\n") + description;
}

bool FileCopy::copyBlocks(QFileDevice& source, QFileDevice& destination, QString* error) {
    const qint64 length = source.size();
    char buffer[blockSize];
    qint64 position = 0;
    qint64 block = blockSize;
    // The window handles its pending events between blocks: before the first and then whenever a
    // millisecond has passed, which keeps it live without paying for an event pass every 4 KB.
    QElapsedTimer sinceEvents;
    bool eventsDue = true;
    while (position < length) {
        if (eventsDue || sinceEvents.hasExpired(eventSliceMs)) {
            if (QCoreApplication::instance())
                QCoreApplication::processEvents();
            sinceEvents.start();
            eventsDue = false;
        }
        if (length - position < block)
            block = length - position;
        if (source.pos() != position && !source.seek(position))
            return fail(error, source.errorString());
        const qint64 got = source.read(buffer, block);
        if (got < 0)
            return fail(error, source.errorString());
        if (got != block)
            return fail(error, QStringLiteral("فايل مبدا در حين کپي کوتاه شد"));
        if (destination.pos() != position && !destination.seek(position))
            return fail(error, destination.errorString());
        if (destination.write(buffer, block) != block)
            return fail(error, destination.errorString());
        position += block;
    }
    if (!destination.flush())
        return fail(error, destination.errorString());
    return true;
}

bool FileCopy::copyFile(const QString& source, const QString& destination, QString* error) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return fail(error, in.errorString());
    if (sameFile(source, destination))
        return fail(error, sameFileDescription());
    QFile out(destination);
    // Opening for writing cuts a longer existing file; the copy then fills it to the source's length.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return fail(error, out.errorString());
    QString why;
    bool ok = copyBlocks(in, out, &why);
    out.close();
    if (ok && out.error() != QFileDevice::NoError) {
        ok = false;
        why = out.errorString();
    }
    in.close();
    if (!ok) {
        // A partial copy is no backup: leave no file that looks like one.
        out.remove();
        return fail(error, why);
    }
    return true;
}

bool FileCopy::replaceFile(const QString& source, const QString& target, QString* error) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return fail(error, in.errorString());
    if (sameFile(source, target))
        return fail(error, sameFileDescription());
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return fail(error, out.errorString());
    QString why;
    if (!copyBlocks(in, out, &why)) {
        out.cancelWriting();
        in.close();
        return fail(error, why);
    }
    // commit() syncs the temporary file to disk and renames it over the target.
    const bool committed = out.commit();
    in.close();
    if (!committed)
        return fail(error, out.errorString());
    return true;
}

int FileCopy::copy(const QString& source, const QString& destination, QWidget* owner) {
    QString why;
    if (copyFile(source, destination, &why))
        return 1;
    Dialogs::error(owner, failureText(why), programTitle());
    return 0;
}

int FileCopy::replace(const QString& source, const QString& target, QWidget* owner) {
    QString why;
    if (replaceFile(source, target, &why))
        return 1;
    Dialogs::error(owner, failureText(why), programTitle());
    return 0;
}

} // namespace Zavo
