#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace Zavo::Subjects {

// Writes a subject straight into the main database, behind the program's back, on either store:
// its IDE row with the code and the given fields, and its Answer row with the 13 answers in item
// order ("" or a missing one is no answer). With no answers (nullopt) the subject has no Answer row.
// False when a row could not be written.
bool add(const QString& code, const QVariantMap& fields = {},
         const std::optional<QStringList>& answers = QStringList());

// Replaces the subject's Answer row with these answers.
bool setAnswers(const QString& code, const QStringList& answers);

// The four scores ("Afsalamati", "AnxDep", "Eteghad", "Kol") as fields for add().
QVariantMap scores(int health, int anxiety, int belief, int total);

} // namespace Zavo::Subjects
