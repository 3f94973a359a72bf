#pragma once

#include "Skin.h"

#include <QObject>

class QLineEdit;
class QWidget;

namespace Zavo {

class Binder;
class View;

// What every themed window carries: its skin object (Skin1), a settings view of Theme and the
// hidden box bound to TH under the window's own name for it. apply() is the load step: it opens
// the view and applies the theme that TH names.
class ThemeSettings : public QObject
{
    Q_OBJECT
public:
    ThemeSettings(QWidget* window, const QString& boxName);

    void apply();
    View* view() const { return m_view; }
    QLineEdit* box() const { return m_box; }
    const Skin& skin() const { return m_skin; }

private:
    QWidget* m_window;
    Skin m_skin;
    View* m_view;
    Binder* m_binder;
    QLineEdit* m_box;
};

} // namespace Zavo
