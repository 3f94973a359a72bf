#pragma once

#include <QLocale>
#include <QString>
#include <QTime>

namespace Zavo {

// The time of day as registration stores it beside the date: the order of hours, minutes and
// seconds and the 12- or 24-hour clock of the desktop's time format, but always with ASCII
// digits, without the time zone and without the brackets or direction marks the zone leaves.
QString registrationTimeText(QTime time, const QLocale& locale = QLocale::system());

} // namespace Zavo
