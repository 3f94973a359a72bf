#pragma once

#include <QObject>

class QWidget;

namespace Zavo {

// The key filter of number boxes: digits, Backspace and Enter pass; any other typed character
// is dropped with a beep and the notice "شما بايد عدد وارد كنيد". Keys that type nothing
// (arrows, Tab, Delete, Escape, shortcuts) pass untouched. Pasted text is held to digits too.
class DigitKeyFilter : public QObject
{
    Q_OBJECT
public:
    // Filters the box's keys; the notice is owned by the box's window.
    static void install(QWidget* box);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};

} // namespace Zavo
