#pragma once

namespace Zavo::Distributions {

// The regularised incomplete beta function I_x(a, b).
double incompleteBeta(double a, double b, double x);
// P(T > |t|) * 2 for Student's t with df degrees of freedom; NaN for a missing t or df <= 0.
double studentTwoSided(double t, double df);
// P(|Z| > |z|) for the standard normal.
double normalTwoSided(double z);
// P(F > f) for Fisher's F with d1 and d2 degrees of freedom.
double fUpper(double f, double d1, double d2);
// The value below which the fraction p of Fisher's F with d1 and d2 degrees of freedom lies.
double fQuantile(double p, double d1, double d2);

} // namespace Zavo::Distributions
