#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QWidget>

namespace Zavo::Driver {

// A control of a window by its objectName; a missing control ends the test run at once.
template <typename T = QWidget> T* child(const QObject* window, const char* name)
{
    T* widget = window->findChild<T*>(QString::fromLatin1(name));
    if (!widget)
        qFatal("no control %s", name);
    return widget;
}

void click(const QObject* window, const char* name);
// Types any text, Persian letters too, as key presses.
void typeText(QWidget* widget, const QString& text);
// The visible top-level window of that name, or null.
QWidget* visibleTopLevel(const char* name);
// Deletes every top-level window left behind (main windows brought back, previews).
void deleteTopLevels();

// The main database, read and written directly by the tests.
bool execSql(const QString& sql, const QVariantList& values = {});
// Every column of the first row as text.
QStringList firstRow(const QString& sql, const QVariantList& values = {});
// The first column of every row as text.
QStringList firstColumn(const QString& sql, const QVariantList& values = {});
// " ORDER BY " and the row key of the main database's store: rows in the order they were stored.
QString inStoredOrder();
// Makes every later write to the main database fail (true) or work again (false), on either store.
void refuseWrites(bool refuse);
// Makes every new entry of the audit trail fail, on either store, as a trail that cannot be written
// would; false (with the engine's text in the test's log) when the refusal could not be set up.
bool refuseAuditEntries();
// True when the data lives on the server (for the few cases that are about the files only).
bool onServer();

} // namespace Zavo::Driver
