#pragma once

#include <QWidget>

namespace Zavo {

// The main window: the hub from which every other window is reached.
class Frm1 : public QWidget
{
    Q_OBJECT
public:
    explicit Frm1(QWidget* parent = nullptr);
};

} // namespace Zavo
