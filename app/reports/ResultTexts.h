#pragma once

#include "GroupStatistics.h"

#include <QString>

namespace Zavo::ResultTexts {

// Column headings and sheet headings.
inline QString rowNumber()
{
    return QStringLiteral("رديف");
}
inline QString code()
{
    return QStringLiteral("کد");
}
inline QString group()
{
    return QStringLiteral("گروه");
}
inline QString age()
{
    return QStringLiteral("سن");
}
inline QString sex()
{
    return QStringLiteral("جنس");
}
inline QString maritalStatus()
{
    return QStringLiteral("تاهل");
}
inline QString education()
{
    return QStringLiteral("تحصيلات");
}
inline QString total()
{
    return QStringLiteral("کل");
}
inline QString health()
{
    return GroupStatistics::scaleName(GroupStatistics::Health);
}
inline QString anxiety()
{
    return GroupStatistics::scaleName(GroupStatistics::Anxiety);
}
inline QString belief()
{
    return GroupStatistics::scaleName(GroupStatistics::Belief);
}
// The clinic address beside its caption.
inline QString addressCaption()
{
    return QStringLiteral(":آدرس");
}
inline QString address()
{
    return QStringLiteral("آدرس");
}
// The questionnaire's name in the titles of the list and the sheet.
inline QString questionnaireName()
{
    return QStringLiteral("سلامت روان");
}
// The list title, followed by two blanks and the questionnaire name.
inline QString reportTitle()
{
    return QStringLiteral("گزارش نتيجه تست");
}
// The scoring window's notice when no subject has been scored yet (shown for 2000 ms).
inline QString notScored()
{
    return QStringLiteral(
        "ابتدا روي انتخاب آزمودني کليک کرده سپس کد آزمودني را وارد کنيد بعد روي پرينت کليک کنيد ");
}
// The subject code list's notice when no group is chosen.
inline QString noGroup()
{
    return QStringLiteral("شما بايد گروه آزمودني مورد نظر را انتخاب كنيد");
}
// No subject has the code asked for.
inline QString noSuchSubject()
{
    return QStringLiteral("فردي با اين مشخصات وجود ندارد");
}

// The captions of the answers 4 down to 0, as the questionnaire shows them.
inline QString answerCaption(int value)
{
    switch (value) {
    case 4:
        return QStringLiteral("خيلي زياد");
    case 3:
        return QStringLiteral("زياد");
    case 2:
        return QStringLiteral("کم");
    case 1:
        return QStringLiteral("خيلي کم");
    case 0:
        return QStringLiteral("اصلا");
    }
    return {};
}

} // namespace Zavo::ResultTexts
