#pragma once

namespace Zavo::ReliableChange {

// Jacobson and Truax's reliable change index: a change of a score divided by the standard error
// of the difference of two scores, sqrt(2) times the standard error of measurement
// (deviation * sqrt(1 - reliability)). NaN where the deviation or the reliability leaves no error
// to measure against (a reliability outside [0, 1), a deviation of 0 or none).
double index(double change, double deviation, double reliability);
// Half the width of the band of no reliable change around a score: the change whose index is
// exactly the critical value.
double band(double deviation, double reliability, double critical = 1.96);
// A change is reliable when its index reaches the critical value, either way.
bool reliable(double index, double critical = 1.96);

} // namespace Zavo::ReliableChange
