#include "CaptionStyle.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>

namespace Zavo {

QChar CaptionStyle::shortcutLetter(const QString& caption)
{
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption.at(i) != u'&')
            continue;
        if (caption.at(i + 1) != u'&')
            return caption.at(i + 1);
        ++i; // "&&" is a plain "&"
    }
    return {};
}

int CaptionStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                            QStyleHintReturn* returnData) const
{
    // Beside a Persian caption in a right-to-left button the icon pushes the caption's last
    // letters past the border ("انصراف" in the file choosers); the program's buttons carry words only.
    if (hint == SH_DialogButtonBox_ButtonsHaveIcons)
        return 0;
    if (hint == SH_UnderlineShortcut && widget) {
        QString caption;
        if (auto* button = qobject_cast<const QAbstractButton*>(widget))
            caption = button->text();
        else if (auto* label = qobject_cast<const QLabel*>(widget))
            caption = label->text();
        if (shortcutLetter(caption).script() == QChar::Script_Arabic)
            return 0;
    }
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

void installCaptionStyle()
{
    if (!qobject_cast<CaptionStyle*>(QApplication::style()))
        QApplication::setStyle(new CaptionStyle);
}

} // namespace Zavo
