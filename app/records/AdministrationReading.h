#pragma once

#include "SubjectSelection.h"

#include <QString>

#include <functional>
#include <memory>

namespace Zavo {

class Transaction;

// One administration of a selected subject, as the history's exports take it.
struct AdministrationRow
{
    QString code;
    QString date; // Persian, "1403/01/05"
    QString time;
    QString answers; // 13 characters in item order, '-' for an item not answered
    bool scored = false;
    int scores[4] = {}; // the sub-scales and the total, when scored
    QString note;
    bool inError = false;
    // From the subject's row.
    QString group;
    QString sex;
    QString age;
};

// The administrations of a selection's subjects, read in one consistent state of the data: first
// how many there are, then each in the history's order, one at a time, so that memory stays the
// same for any number of them. Every subject's administrations come, those given in error too.
class AdministrationReading
{
public:
    explicit AdministrationReading(const SubjectSelection& selection);
    ~AdministrationReading();
    AdministrationReading(const AdministrationReading&) = delete;
    AdministrationReading& operator=(const AdministrationReading&) = delete;

    // Counts them (count()); false with *error when the data cannot be read.
    bool measure(QString* error);
    qint64 count() const { return m_count; }
    // Hands each of those counted to each(), which returns false to stop; false with *error when
    // the reading fails.
    bool read(const std::function<bool(const AdministrationRow&)>& each, QString* error);

private:
    SubjectSelection m_selection;
    std::unique_ptr<Transaction> m_snapshot;
    qint64 m_count = 0;
};

} // namespace Zavo
