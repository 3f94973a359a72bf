#pragma once

#include "AuditTrail.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace Zavo {

// The reading side of the audit trail as the audit window, its print and its CSV file show it:
// one Persian word per action, an entry's cells as the grid shows them, every entry of a filter,
// a page of them, how many there are and whether their chain is whole. The windows read the
// trail through this alone.
class AuditQuery
{
public:
    using Entry = AuditTrail::Entry;
    using Filter = AuditTrail::Filter;
    using CheckResult = AuditTrail::CheckResult;
    // The chain walked a step at a time (AuditTrail::ChainWalk), between a window's events.
    using ChainWalk = AuditTrail::ChainWalk;

    struct Action
    {
        QString key;  // as stored in Action
        QString word; // as shown
    };
    // Every action the program writes, in the order the action list offers them.
    static const QList<Action>& actions();
    // The Persian word of an action; an action of a later version shows as stored.
    static QString actionWord(const QString& action);

    // The columns, from the right: number, date, time, action, subject code, user, computer,
    // server (role and address), version, details.
    enum Column
    {
        Seq,
        Date,
        Time,
        ActionColumn,
        Code,
        User,
        Computer,
        Server,
        Version,
        Details,
        ColumnCount
    };
    static QStringList headings();
    // One entry's cells in column order; the grid, the print and the CSV file all take these.
    static QStringList cells(const AuditTrail::Entry& entry);
    // What changed, readable: one line per field ("نام: old ← new") and per other detail.
    static QString detailsText(const AuditTrail::Entry& entry);

    // Every entry the filter lets through, newest first, read a page at a time.
    static bool entries(const AuditTrail::Filter& filter, QList<AuditTrail::Entry>* entries,
                        QString* why = nullptr);
    // The same entries handed to visit one at a time as each page is read, so that a long trail
    // is never held whole; visit's false stops the reading (and so does a failure: false).
    static bool eachEntry(const AuditTrail::Filter& filter,
                          const std::function<bool(const AuditTrail::Entry&)>& visit, QString* why = nullptr);
    // The entry with the number, or false when there is none (or the trail could not be read).
    static bool entry(qint64 seq, AuditTrail::Entry* entry, QString* why = nullptr);

    // Up to limit entries older than beforeSeq (0: from the newest), newest first.
    static bool page(const AuditTrail::Filter& filter, qint64 beforeSeq, int limit,
                     QList<AuditTrail::Entry>* entries, QString* why = nullptr);
    static bool count(const AuditTrail::Filter& filter, qint64* count, QString* why = nullptr);
    // "زنجیره سالم است", or which entry is broken and how, in Persian.
    static QString stateSentence(const AuditTrail::CheckResult& result);

    // The filter in words, for the print's heading; "همه رویدادها" when nothing narrows it.
    static QString filterText(const AuditTrail::Filter& filter);
};

} // namespace Zavo
