#pragma once

#include <QObject>

class QLineEdit;
class QWidget;

namespace Zavo {

// The key filter of number boxes: digits, Backspace and Enter pass; any other typed character
// is dropped with a beep and the notice "شما بايد عدد وارد كنيد". Persian and Arabic-Indic
// digits count as the digits they are and land in the box as ASCII digits (Digits). Keys that
// type nothing (arrows, Tab, Delete, Escape, shortcuts) pass untouched. A pasted text is taken
// only when it is all digits (a minus sign or a letter is refused as a typed one is); a drop or a
// paste from the context menu is held to digits by the box's validator.
class DigitKeyFilter : public QObject
{
    Q_OBJECT
public:
    // Filters the box's keys; the notice is owned by the box's window.
    static void install(QWidget* box);
    // For boxes that take any text but where digits are typed (subject codes, item numbers):
    // Persian and Arabic-Indic digits typed or pasted become ASCII digits; nothing is refused.
    static void convertDigits(QLineEdit* box);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
    void refuse(QObject* watched);
};

} // namespace Zavo
