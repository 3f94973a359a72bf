#pragma once

#include "TabletServer.h"

namespace Zavo::TabletPage {

// The page's files, served from the program itself: its HTML, style and script, and the Persian
// font (Noto Naskh Arabic, SIL Open Font License) from the system's font folder.
QMap<QByteArray, TabletServer::File> files();

// The 13 item texts as the questionnaire shows them, read from the item table.
QStringList itemTexts();

// The folders the font is looked for in, first found wins.
QStringList fontFolders();

} // namespace Zavo::TabletPage
