/*
 * Reads style sheets from the program folder and sets them on windows, choosing the file by a
 * theme number typed as text. applyTheme() ties the steps together: text to number, number to file
 * name, load, then apply.
 */
#include "Skin.h"

#include "ProgramFolder.h"

#include <QFile>
#include <QWidget>

#include <algorithm>

namespace Zavo {

// Both fields change only after the file has opened, so a failed load keeps the earlier skin and
// its name together.
bool Skin::load(const QString& fileName)
{
    QFile file(programFilePath(fileName));
    if (fileName.isEmpty() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    m_styleSheet = QString::fromUtf8(file.readAll());
    m_file = fileName;
    return true;
}

void Skin::apply(QWidget* window) const
{
    if (window && !m_file.isEmpty())
        window->setStyleSheet(m_styleSheet);
}

QString Skin::fileForTheme(int theme)
{
    static const char* const files[] = {"chizh.skn",    "Green.skn",   "galaxy.skn",     "_temp.skn",
                                        "B-Studio.skn", "Mac.skn",     "O-Universe.skn", "metallic.skn",
                                        "Paper.skn",    "winaqua.skn", "office2007.skn"};
    if (theme < 1 || theme > 11)
        return {};
    return QString::fromLatin1(files[theme - 1]);
}

int Skin::themeNumber(const QString& text)
{
    const QString trimmed = text.trimmed();
    int end = 0;
    // Only ASCII digits count; Persian digits end the number.
    while (end < trimmed.size() && trimmed.at(end).isDigit() && trimmed.at(end).unicode() < 128)
        ++end;
    if (end == 0)
        return 0;
    bool ok = false;
    // Nine digits always fit an int, so a longer run is cut instead of overflowing.
    const int number = trimmed.left(std::min(end, 9)).toInt(&ok);
    // "2.5" reads as 2 but is no whole theme number.
    if (end < trimmed.size() && trimmed.at(end) == u'.')
        return 0;
    return ok ? number : 0;
}

void applyTheme(QWidget* window, Skin& skin, const QString& thText)
{
    const int theme = Skin::themeNumber(thText);
    if (theme >= 1 && theme <= 11)
        skin.load(Skin::fileForTheme(theme));
    skin.apply(window);
}

} // namespace Zavo
