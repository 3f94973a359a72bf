#pragma once

#include <QString>

class QWidget;

namespace Zavo {

// The skin object of a themed window: loads a skin file (a Qt style sheet) by name from the
// program folder and applies it to a window.
class Skin
{
public:
    // False when the file is missing or unreadable; the skin then stays as it was.
    bool load(const QString& fileName);
    // Applies the loaded skin; with none loaded the window keeps the look it has.
    void apply(QWidget* window) const;
    const QString& loadedFile() const { return m_file; }
    const QString& styleSheet() const { return m_styleSheet; }

    // The skin file of theme number 1 to 11, empty for any other number.
    static QString fileForTheme(int theme);
    // The theme number that a TH box's text names: its leading decimal number, 0 when none.
    static int themeNumber(const QString& text);

private:
    QString m_file;
    QString m_styleSheet;
};

// What every themed window does while it loads: take the number in its TH box, load that
// theme's skin file when the number is 1 to 11, and apply the skin to the window in every case.
void applyTheme(QWidget* window, Skin& skin, const QString& thText);

} // namespace Zavo
