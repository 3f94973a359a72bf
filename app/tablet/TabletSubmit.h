#pragma once

#include "TabletSessions.h"

namespace Zavo {

// Stores a tablet run's answers through the clinic's operations, as the questionnaire window
// stores its own: the subject's answers and the administration they make, with their entry in the
// trail naming the tablet session and the device's address, in one transaction. False and *why
// (Persian) when nothing was stored.
bool submitTabletAnswers(const TabletSubmission& submission, QString* why);

} // namespace Zavo
