#pragma once

#include <QString>
#include <QVariant>

namespace Zavo {

// What a typed text may not carry.
//
// Direction marks and other invisible format characters (U+200E, U+200F, U+202A-U+202E,
// U+2066-U+2069, U+FEFF) make two codes that look the same differ: a subject code holds none.
// The half-space (U+200C) is not one of them; it is part of how Persian names are written.
//
// NUL ends a text for some database engines and not for others, and half of a character (a lone
// surrogate) becomes a different character on one store and a question mark on the other: no
// store keeps either. A byte order mark (U+FEFF, or its swapped form U+FFFE) at the start of a
// text is dropped by one engine's driver, or turns the text into other characters, and kept by
// the other: no store keeps one anywhere in a text, so none can be left at a start by an edit.
class TypedText
{
public:
    static bool isInvisibleFormat(char16_t code);
    static bool hasInvisibleFormat(const QString& text);
    static bool hasNul(const QString& text);
    static bool hasLoneSurrogate(const QString& text);
    static bool hasByteOrderMark(const QString& text);
    // The one Persian sentence that refuses a text no store may keep; empty for a text they keep
    // exactly.
    static QString storeRefusal(const QString& text);

    // The value a text is compared with in a read. A text no store keeps (storeRefusal) equals
    // nothing stored on either store: it is bound as NULL, which matches no row, instead of
    // reaching an engine that would end it at the NUL or fail on it.
    static QVariant searchValue(const QString& text);

    // The Persian sentences that refuse such a text.
    static QString codeRefusal();
    static QString nulRefusal();
    static QString surrogateRefusal();
    static QString byteOrderMarkRefusal();
};

} // namespace Zavo
