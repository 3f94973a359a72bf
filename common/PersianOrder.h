#pragma once

#include <QStringList>

namespace Zavo {

// Puts names in Persian alphabetical order (ا ب پ ت … چ … ژ … ک گ … ی), as a person reads a
// list, rather than in the order of their character codes, which puts پ چ ژ گ after every other
// letter. Arabic and Persian forms of yeh and kaf sort together; Latin names come after Persian.
void sortPersian(QStringList& names);

} // namespace Zavo
