#include "PersianOrder.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <vector>

namespace Zavo {

void sortPersian(QStringList& names)
{
    QCollator collator{QLocale(QLocale::Persian, QLocale::Iran)};
    // Each name's key is made once; a long list then sorts by comparing keys.
    std::vector<std::pair<QCollatorSortKey, QString>> keyed;
    keyed.reserve(size_t(names.size()));
    for (const QString& name : std::as_const(names))
        keyed.emplace_back(collator.sortKey(name), name);
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first.compare(b.first) < 0; });
    for (qsizetype i = 0; i < names.size(); ++i)
        names[i] = std::move(keyed[size_t(i)].second);
}

} // namespace Zavo
