#pragma once

#include "TabletSessions.h"

namespace Zavo {

// Stores a tablet run's answers as the questionnaire window stores its own: the subject's answers,
// the administration they make and its entry in the trail naming the tablet session and the
// device, in one transaction. False and *why (Persian) when nothing was stored.
bool submitTabletAnswers(const TabletSubmission& submission, QString* why);

} // namespace Zavo
