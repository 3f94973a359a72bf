#pragma once

#include <QString>
#include <QVariantList>

namespace Zavo {

// Which subjects a list, a print, an export or the statistics are about: every subject, a group,
// or the subjects whose first or last name reads as a typed name. Every door that takes a
// selection finds the same subjects, in table order: the text is compared under the search
// folding (SearchKey) by the field's key column, and a row that has no key yet by its exact text.
class SubjectSelection
{
public:
    enum class By
    {
        All,
        Group,
        FirstName,
        LastName
    };

    SubjectSelection() = default; // every subject
    static SubjectSelection all() { return {}; }
    static SubjectSelection group(const QString& text) { return {By::Group, text}; }
    static SubjectSelection firstName(const QString& text) { return {By::FirstName, text}; }
    static SubjectSelection lastName(const QString& text) { return {By::LastName, text}; }

    By by() const { return m_by; }
    bool isAll() const { return m_by == By::All; }
    // The text as typed (empty for every subject).
    const QString& text() const { return m_text; }
    // The field of IDE the text is compared with ("Group", "FName", "LName"); empty for every subject.
    QString field() const;

    // The SQL condition on IDE's row (its columns qualified with alias when one is given) with its
    // placeholders; empty for every subject. values() are bound to them in order.
    QString condition(const QString& alias = {}) const;
    QVariantList values() const;
    // The same condition as parts that no row meets two of, each with its values: the rows that
    // have their key, and those that have none yet (one part without a condition for every
    // subject). Each part alone can be read through an index that leads with the key column.
    struct Part
    {
        QString condition;
        QVariantList values;
    };
    QList<Part> parts(const QString& alias = {}) const;

    // The one matching rule of a searched field, for any table: its key column holds the folded
    // text, or is empty and the field holds the exact text. Two placeholders; foldedValues() fill them.
    static QString foldedCondition(const QString& field, const QString& keyColumn, const QString& alias = {});
    static QVariantList foldedValues(const QString& text);

    bool operator==(const SubjectSelection&) const = default;

private:
    SubjectSelection(By by, const QString& text)
        : m_by(by),
          m_text(text)
    {
    }

    By m_by = By::All;
    QString m_text;
};

} // namespace Zavo
