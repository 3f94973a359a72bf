/*
 * Sends clicks and keys to the program's windows, and reads and changes the main database over the
 * program's own connection. Apart from onServer() and inStoredOrder(), the database helpers need
 * the data files open. The SQL of execSql(), firstRow() and firstColumn() goes through run().
 */
#include "WindowDriver.h"

#include "DataFiles.h"
#include "Settings.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

namespace Zavo::Driver {

// The click is handled before this returns, so a button that opens a dialog with exec() holds the
// call until the dialog closes.
void click(const QObject* window, const char* name)
{
    QTest::mouseClick(child<QAbstractButton>(window, name), Qt::LeftButton);
}

void typeText(QWidget* widget, const QString& text)
{
    // The letter travels as the event's text and the key stays unknown, so no keyboard layout has
    // to have it.
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

QWidget* visibleTopLevel(const char* name)
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String(name) && widget->isVisible())
            return widget;
    }
    return nullptr;
}

void deleteTopLevels()
{
    // Deleting one window can delete others it owns. Their QPointers then turn null, and deleting
    // null does nothing.
    QList<QPointer<QWidget>> windows;
    for (QWidget* widget : QApplication::topLevelWidgets())
        windows.append(widget);
    for (const QPointer<QWidget>& window : windows)
        delete window.data();
}

namespace {

// A statement that cannot be prepared ends the test run, but one that fails when run comes back
// inactive, so tests can check for refused writes.
QSqlQuery run(const QString& sql, const QVariantList& values)
{
    QSqlQuery query(DataFiles::database(DataFile::Main));
    if (!query.prepare(sql))
        qFatal("cannot prepare %s", qPrintable(sql));
    for (const QVariant& value : values)
        query.addBindValue(value);
    query.exec();
    return query;
}

} // namespace

QString inStoredOrder()
{
    return QStringLiteral(" ORDER BY ") + DataFiles::rowKey(DataFile::Main);
}

// Holds for this connection only, and for the tests' own execSql() too. On the server it counts
// from the next transaction, so call it outside one.
void refuseWrites(bool refuse)
{
    // A setting of the session: the server does not prepare it, and it takes no value.
    if (onServer())
        QSqlQuery(DataFiles::database(DataFile::Main))
            .exec(refuse ? QStringLiteral("SET default_transaction_read_only = on")
                         : QStringLiteral("SET default_transaction_read_only = off"));
    else
        run(refuse ? QStringLiteral("PRAGMA query_only = ON") : QStringLiteral("PRAGMA query_only = OFF"),
            {});
}

bool refuseAuditEntries()
{
    // Run unprepared: the server prepares no function body.
    QSqlQuery query(DataFiles::database(DataFile::Main));
    // The trigger is stored with the data, so it outlasts a reopening and meets other processes
    // too. On the server the function must exist before the trigger names it. A second call on the
    // same data returns false, as the names are taken.
    const QStringList statements =
        onServer()
            ? QStringList{QStringLiteral("CREATE FUNCTION refuse_entry() RETURNS trigger LANGUAGE plpgsql AS "
                                         "$$ BEGIN RAISE EXCEPTION 'no entries'; END $$"),
                          QStringLiteral("CREATE TRIGGER refuse_entry BEFORE INSERT ON \"AuditTrail\" "
                                         "FOR EACH ROW EXECUTE FUNCTION refuse_entry()")}
            : QStringList{QStringLiteral("CREATE TRIGGER refuse_entry BEFORE INSERT ON \"AuditTrail\" "
                                         "BEGIN SELECT RAISE(ABORT, 'no entries'); END")};
    for (const QString& statement : statements) {
        if (!query.exec(statement)) {
            qWarning("%s", qPrintable(query.lastError().text()));
            return false;
        }
    }
    return true;
}

bool onServer()
{
    // Which store the test put the data on: the tests may ask, the program never does.
    if (DataFiles::isOpen(DataFile::Main))
        return DataFiles::database(DataFile::Main).driverName() == QStringLiteral("QPSQL");
    // Before the data is open only zavo.ini can tell; without the key the answer is false.
    const QSettings ini(Settings::fileName(), QSettings::IniFormat);
    return ini.value(QStringLiteral("database/store"))
               .toString()
               .compare(QStringLiteral("server"), Qt::CaseInsensitive) == 0;
}

bool execSql(const QString& sql, const QVariantList& values)
{
    // A query is active after any statement that ran, even one that gives no rows.
    return run(sql, values).isActive();
}

QStringList firstRow(const QString& sql, const QVariantList& values)
{
    QSqlQuery query = run(sql, values);
    QStringList row;
    // No row, or a failed statement, gives an empty list, while a row of 5 and null gives "5" and
    // "".
    if (query.next()) {
        for (int i = 0; i < query.record().count(); ++i)
            // No value reads as the empty text on both stores (the server types its empty numbers).
            row.append(query.value(i).isNull() ? QString() : query.value(i).toString());
    }
    return row;
}

QStringList firstColumn(const QString& sql, const QVariantList& values)
{
    QSqlQuery query = run(sql, values);
    QStringList column;
    while (query.next())
        column.append(query.value(0).isNull() ? QString() : query.value(0).toString());
    return column;
}

} // namespace Zavo::Driver
