#pragma once

#include "TabletServer.h"

#include <QString>

namespace Zavo {

// The tablet server's settings: tablet/listen (an address, every IPv4 address by default),
// tablet/port (8443), tablet/certificate and tablet/key (PEM files of the clinic's own authority),
// and tablet/plain, which only the machine-wide zavo.ini may set to "yes" and which lets the
// server listen without encryption when no certificate is named.
namespace TabletSettings {

// False and *why (Persian, naming the file and the key) when a value is refused or a file
// cannot be read.
bool read(TabletServer::Options* options, QString* why);

// The warning the desktop shows while answers cross the network unencrypted.
QString plainWarning();

} // namespace TabletSettings

} // namespace Zavo
