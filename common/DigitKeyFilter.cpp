/*
 * Holds number boxes to digits at two points: an event filter judges key presses and the paste
 * shortcut before the box sees them, and a validator judges the text that results. The filter
 * gives the beep and the notice; the validator refuses silently and rewrites accepted digits as
 * ASCII, which is why the filter can let a Persian digit through unchanged.
 */
#include "DigitKeyFilter.h"

#include "Dialogs.h"
#include "Digits.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QValidator>

namespace Zavo {

namespace {

// Every change of the box's text passes through here, whether typed, pasted, dropped or set by
// the program: digits of the Persian and Arabic sets become ASCII digits.
class DigitValidator : public QValidator
{
public:
    DigitValidator(bool digitsOnly, QObject* parent)
        : QValidator(parent),
          m_digitsOnly(digitsOnly)
    {
    }

    State validate(QString& input, int&) const override
    {
        // The box takes the rewritten reference back as its text; one digit replaces one digit, so
        // the cursor position stays right.
        input = Digits::toAscii(input);
        if (m_digitsOnly && !Digits::onlyDigits(input))
            return Invalid;
        return Acceptable;
    }

private:
    bool m_digitsOnly;
};

} // namespace

void DigitKeyFilter::install(QWidget* box)
{
    box->installEventFilter(new DigitKeyFilter(box));
    // Other kinds of widget get the key filter alone.
    if (auto* edit = qobject_cast<QLineEdit*>(box))
        edit->setValidator(new DigitValidator(true, edit));
}

void DigitKeyFilter::convertDigits(QLineEdit* box)
{
    box->setValidator(new DigitValidator(false, box));
}

void DigitKeyFilter::refuse(QObject* watched)
{
    QApplication::beep();
    auto* widget = qobject_cast<QWidget*>(watched);
    Dialogs::notice(widget ? widget->window() : nullptr, QStringLiteral("شما بايد عدد وارد كنيد"));
}

bool DigitKeyFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // This test must come before the Ctrl test below, which would let Ctrl+V through unexamined.
    if (key->matches(QKeySequence::Paste)) {
        auto* edit = qobject_cast<QLineEdit*>(watched);
        if (!edit || edit->isReadOnly())
            return false;
        // A number copied from a table often brings a line end with it.
        const QString pasted = QGuiApplication::clipboard()->text().trimmed();
        if (!Digits::onlyDigits(pasted)) {
            refuse(watched);
            return true;
        }
        // insert() replaces the selection and still obeys the validator; returning true then keeps
        // the box from pasting again.
        edit->insert(Digits::toAscii(pasted));
        return true;
    }
    const QString text = key->text();
    const int code = key->key();
    // Ctrl+C, Tab and Escape can carry a control character as their text, so an empty text alone
    // does not identify them.
    if (text.isEmpty() || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) ||
        code == Qt::Key_Tab || code == Qt::Key_Backtab || code == Qt::Key_Escape || code == Qt::Key_Delete)
        return false;
    const QChar ch = text.at(0);
    if (Digits::isDigit(ch) || ch == u'\b' || ch == u'\r' || code == Qt::Key_Backspace ||
        code == Qt::Key_Return || code == Qt::Key_Enter)
        return false;
    refuse(watched);
    return true;
}

} // namespace Zavo
