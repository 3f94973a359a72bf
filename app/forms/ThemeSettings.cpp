/*
 * Binds a hidden box to the TH field of a Theme view and passes its text to applyTheme.
 */
#include "ThemeSettings.h"

#include "Binder.h"
#include "View.h"
#include "Widgets.h"

#include <QLineEdit>

namespace Zavo {

ThemeSettings::ThemeSettings(QWidget* window, const QString& boxName)
    : QObject(window),
      m_window(window),
      m_view(new View(DataFile::Main, QStringLiteral("Theme"), this)),
      m_binder(new Binder(m_view, this)),
      m_box(makeHiddenBox(window, boxName))
{
    m_binder->bind(m_box, QStringLiteral("TH"));
}

void ThemeSettings::apply()
{
    // Comes first, because the box takes its text from the view.
    m_view->open();
    applyTheme(m_window, m_skin, m_box->text());
}

} // namespace Zavo
