#pragma once

#include <QProxyStyle>

namespace Zavo {

// The program's style: the platform's own, except that a caption whose shortcut letter is
// Persian shows no underline. The underline splits the word's joined letters ("بله" would read
// "بـله"); Alt with the letter still presses the button. Standard buttons carry no icons.
class CaptionStyle : public QProxyStyle
{
    Q_OBJECT
public:
    using QProxyStyle::QProxyStyle;

    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;

    // The letter after the caption's single "&", or a null character when it has none.
    static QChar shortcutLetter(const QString& caption);
};

// Makes CaptionStyle the application's style (once).
void installCaptionStyle();

} // namespace Zavo
