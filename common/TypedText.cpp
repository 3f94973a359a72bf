/*
 * Examines texts one UTF-16 unit at a time and picks the sentence that refuses them. storeRefusal
 * joins the NUL, surrogate and byte order mark checks, and searchValue relies on its answer. The
 * check for invisible format characters stands apart: a text with U+200E in it still passes
 * storeRefusal.
 */
#include "TypedText.h"

#include <algorithm>

namespace Zavo {

bool TypedText::isInvisibleFormat(char16_t code)
{
    return code == 0x200E || code == 0x200F || (code >= 0x202A && code <= 0x202E) ||
           (code >= 0x2066 && code <= 0x2069) || code == 0xFEFF;
}

bool TypedText::hasInvisibleFormat(const QString& text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar ch) { return isInvisibleFormat(ch.unicode()); });
}

bool TypedText::hasNul(const QString& text)
{
    return text.contains(QChar(0));
}

bool TypedText::hasLoneSurrogate(const QString& text)
{
    // A high surrogate with a low one after it is stepped over as a pair. D83D DE00 passes, while
    // DE00 D83D is caught at its first unit, and a high surrogate at the very end is caught too.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        if (ch.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (ch.isSurrogate())
            return true;
    }
    return false;
}

bool TypedText::hasByteOrderMark(const QString& text)
{
    return text.contains(QChar(0xFEFF)) || text.contains(QChar(0xFFFE));
}

QString TypedText::storeRefusal(const QString& text)
{
    // The first check that matches decides, so a text with both a NUL and a lone surrogate gets
    // the NUL sentence.
    if (hasNul(text))
        return nulRefusal();
    if (hasLoneSurrogate(text))
        return surrogateRefusal();
    if (hasByteOrderMark(text))
        return byteOrderMarkRefusal();
    return {};
}

QVariant TypedText::searchValue(const QString& text)
{
    // The null still carries the string type. An empty text is not refused and goes through as it
    // is.
    if (!storeRefusal(text).isEmpty())
        return QVariant(QMetaType(QMetaType::QString));
    return text;
}

QString TypedText::codeRefusal()
{
    return QStringLiteral(
        "کد آزمودنی نویسه‌ای نامرئی (نشانه جهت متن) دارد و پذیرفته نمی‌شود؛ "
        "کد را پاک کنید و دوباره با صفحه‌کلید بنویسید.");
}

QString TypedText::nulRefusal()
{
    return QStringLiteral(
        "متنی که وارد شده نویسه تهی (NUL) دارد و ذخیره نشد؛ "
        "متن را پاک کنید و دوباره با صفحه‌کلید بنویسید.");
}

QString TypedText::surrogateRefusal()
{
    return QStringLiteral(
        "متنی که وارد شده نویسه‌ای ناقص دارد و ذخیره نشد؛ "
        "متن را پاک کنید و دوباره با صفحه‌کلید بنویسید.");
}

QString TypedText::byteOrderMarkRefusal()
{
    return QStringLiteral(
        "متنی که وارد شده نویسه‌ای نامرئی (نشانه ترتیب بایت) دارد و ذخیره نشد؛ "
        "متن را پاک کنید و دوباره با صفحه‌کلید بنویسید.");
}

} // namespace Zavo
