#include "SubjectSelection.h"

#include "DataFiles.h"
#include "SearchKey.h"
#include "TypedText.h"

namespace Zavo {

QString SubjectSelection::field() const
{
    switch (m_by) {
    case By::Group:
        return QStringLiteral("Group");
    case By::FirstName:
        return QStringLiteral("FName");
    case By::LastName:
        return QStringLiteral("LName");
    case By::All:
        break;
    }
    return {};
}

QString SubjectSelection::condition(const QString& alias) const
{
    if (isAll())
        return {};
    return foldedCondition(field(), SearchKey::keyColumn(QStringLiteral("IDE"), field()), alias);
}

QVariantList SubjectSelection::values() const
{
    return isAll() ? QVariantList() : foldedValues(m_text);
}

QList<SubjectSelection::Part> SubjectSelection::parts(const QString& alias) const
{
    if (isAll())
        return {Part{}};
    // foldedCondition's two terms, apart: a key that equals a text is never null.
    const QString prefix = alias.isEmpty() ? QString() : QString(alias + u'.');
    const QString key = prefix + quoted(SearchKey::keyColumn(QStringLiteral("IDE"), field()));
    const QVariantList both = values();
    return {Part{key + QStringLiteral(" = ?"), {both.value(0)}},
            Part{key + QStringLiteral(" IS NULL AND ") + prefix + quoted(field()) + QStringLiteral(" = ?"),
                 {both.value(1)}}};
}

QString SubjectSelection::foldedCondition(const QString& field, const QString& keyColumn,
                                          const QString& alias)
{
    const QString prefix = alias.isEmpty() ? QString() : QString(alias + u'.');
    const QString key = prefix + quoted(keyColumn);
    return u'(' + key + QStringLiteral(" = ? OR (") + key + QStringLiteral(" IS NULL AND ") + prefix +
           quoted(field) + QStringLiteral(" = ?))");
}

QVariantList SubjectSelection::foldedValues(const QString& text)
{
    // A null text would bind as NULL and match nothing; the empty value means the empty text.
    const QString exact = text.isNull() ? QStringLiteral("") : text;
    // A NUL or half a character matches nothing; a byte order mark, like the other invisible
    // marks, folds out of the key (its swapped form stays, and matches nothing), and the exact
    // text holding one matches nothing on either store.
    if (TypedText::hasNul(exact) || TypedText::hasLoneSurrogate(exact))
        return {TypedText::searchValue(exact), TypedText::searchValue(exact)};
    return {TypedText::searchValue(SearchKey::fold(exact)), TypedText::searchValue(exact)};
}

} // namespace Zavo
