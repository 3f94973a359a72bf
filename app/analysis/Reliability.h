#pragma once

#include <QList>
#include <QtGlobal>

#include <array>

namespace Zavo {

// Internal consistency of scales made of items answered by the same subjects: Cronbach's alpha with
// its 95% interval by Feldt's F, each item's correlation with the rest of its scale and the alpha
// of the scale without it, and the standard error of measurement. Subjects are added one at a
// time as their answers; only the sums of the answers and of their products are kept, so that any
// number of subjects takes the same memory, and any scale made of the items can be asked for.
class Reliability
{
public:
    static constexpr int MaxItems = 13;

    struct Item
    {
        int item = 0; // its position among the answers, from 0
        double scaleMeanIfDeleted = 0;
        double scaleVarianceIfDeleted = 0;
        double correctedItemTotal = 0; // NaN for an item without spread
        double alphaIfDeleted = 0;     // NaN for a scale of two items
    };

    struct Scale
    {
        qint64 count = 0;
        int items = 0;
        // NaN where they cannot be computed: fewer than two subjects or items, a scale score
        // without spread.
        double alpha = 0;
        double lower = 0; // Feldt's 95% interval
        double upper = 0;
        double mean = 0; // of the scale score
        double deviation = 0;
        // deviation * sqrt(1 - alpha); NaN for an alpha below 0.
        double sem = 0;
        QList<Item> perItem;
    };

    // A subject's answers, in item order (the first `items` of them count).
    explicit Reliability(int items = MaxItems);
    void add(const int* answers);
    void add(const QList<int>& answers) { add(answers.constData()); }
    // Another set of subjects with the same items, added to these.
    void add(const Reliability& other);
    qint64 count() const { return m_count; }
    int itemCount() const { return m_items; }

    // The scale of these items (positions from 0).
    Scale scale(const QList<int>& items) const;

    // Feldt's interval for an alpha of k items from n subjects, at the confidence given.
    static void feldt(double alpha, qint64 n, int k, double* lower, double* upper, double confidence = 0.95);

private:
    double covariance(int first, int second) const;

    int m_items;
    qint64 m_count = 0;
    std::array<double, MaxItems> m_sums = {};
    std::array<std::array<double, MaxItems>, MaxItems> m_products = {};
};

} // namespace Zavo
