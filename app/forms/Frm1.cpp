#include "Frm1.h"

#include "Twips.h"
#include "Version.h"

namespace Zavo {

Frm1::Frm1(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Frm1"));
    setWindowTitle(programTitle());
    setGeometry(twipsRect(2340, 765, 8280, 7980));
}

} // namespace Zavo
