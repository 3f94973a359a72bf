#pragma once

#include <QList>
#include <QtGlobal>

#include <map>

namespace Zavo::TwoGroupTests {

// A group's scores as counts per value.
using Counts = std::map<double, qint64>;

struct Levene
{
    double f = 0;
    double df1 = 0;
    double df2 = 0;
    double p = 0;
};
// Levene's test for equal variances on the absolute deviations from each group's mean, as PSPP's
// T-TEST prints it. NaN where it cannot be computed.
Levene levene(const Counts& first, const Counts& second);

struct Student
{
    double t = 0;
    double df = 0;
    double p = 0;
};
// Student's t with the pooled variance ("equal variances assumed").
Student student(const Counts& first, const Counts& second);

// Whether the two groups together hold any value twice.
bool tied(const Counts& first, const Counts& second);
// The exact two-sided p of the Mann-Whitney U of groups of m and n subjects without ties: twice
// the chance of a U at most the smaller of the two groups' U, at most 1. NaN for an empty group.
double exactMannWhitney(double u, qint64 m, qint64 n);
// The largest groups whose exact p is worked out (more take the normal approximation): the
// number of orderings stays inside a double's exact range.
constexpr qint64 ExactLimit = 25;

// Holm's step-down adjustment of several p values for being tested together; NaN values are left
// out of the family and stay NaN.
QList<double> holm(const QList<double>& p);

} // namespace Zavo::TwoGroupTests
