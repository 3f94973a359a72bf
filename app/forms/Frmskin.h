#pragma once

#include "ThemeSettings.h"

#include <QWidget>

class QLabel;
class QLineEdit;

namespace Zavo {

class Binder;
class View;

// The small borderless window that confirms a new theme. It already wears the new theme; its
// OK picture (k1, highlighted k2) or Escape brings the main window back in the new look.
class Frmskin : public QWidget
{
    Q_OBJECT
public:
    explicit Frmskin(QWidget* parent = nullptr);
    ~Frmskin() override;

    const Skin& skin() const { return m_theme->skin(); }

    // Shows a fresh main window and closes this one.
    void finish();

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showNormalButton();
    void showHighlightedButton();

    ThemeSettings* m_theme = nullptr; // skin, settings view and the Text1 box bound to TH
    QLabel* m_message = nullptr;
    QLabel* m_k1 = nullptr;
    QLabel* m_k2 = nullptr;
    bool m_finished = false;
};

} // namespace Zavo
