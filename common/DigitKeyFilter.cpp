#include "DigitKeyFilter.h"

#include "Dialogs.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace Zavo {

void DigitKeyFilter::install(QWidget* box)
{
    box->installEventFilter(new DigitKeyFilter(box));
    if (auto* edit = qobject_cast<QLineEdit*>(box))
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?[0-9]*")), edit));
}

bool DigitKeyFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const QString text = key->text();
    const int code = key->key();
    if (text.isEmpty() || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) || code == Qt::Key_Tab ||
        code == Qt::Key_Backtab || code == Qt::Key_Escape || code == Qt::Key_Delete)
        return false;
    const char16_t ch = text.at(0).unicode();
    if ((ch >= u'0' && ch <= u'9') || ch == u'\b' || ch == u'\r' || code == Qt::Key_Backspace ||
        code == Qt::Key_Return || code == Qt::Key_Enter)
        return false;
    QApplication::beep();
    auto* widget = qobject_cast<QWidget*>(watched);
    Dialogs::notice(widget ? widget->window() : nullptr, QStringLiteral("شما بايد عدد وارد كنيد"));
    return true;
}

} // namespace Zavo
