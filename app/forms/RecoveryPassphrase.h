#pragma once

class QWidget;

namespace Zavo {

// Sets or changes the clinic's recovery passphrase, which every sealed backup opens with: asked
// twice, its public key kept in the settings. Changing it says that older backups still need the
// passphrase they were sealed with. True when a new passphrase was set.
bool askRecoveryPassphrase(QWidget* owner);

// The least number of characters a recovery passphrase has.
constexpr int shortestRecoveryPassphrase = 10;

} // namespace Zavo
