#pragma once

#include <QRect>
#include <QString>
#include <QStringList>

class QLabel;
class QLineEdit;
class QTableView;
class QWidget;

namespace Zavo::Layout {

// The style sheet of theme 1 to 11, read from the skin file beside the built programs.
QString skinSheet(int theme);

// The part of the label that its text takes up, in the label's coordinates.
QRect textArea(const QLabel* label);
// The whole text fits inside the label: every line of a wrapped label; the width of a single line.
bool textFits(const QLabel* label);
// The caption of a button fits its width.
bool captionFits(const QWidget* button);
// The whole text of the box shows at once, with no part scrolled out of sight.
bool boxTextFits(QLineEdit* box);
// What is cut short among the shown texts inside the scope: a label's text that does not fit or
// lies under another control, a button's caption wider than the button, a box's text wider than
// its room. Each entry names the control and its text; empty when everything reads whole.
QStringList clippedTexts(QWidget* scope);
// The first widget of the window found over the label's text, or null when none covers it.
QWidget* widgetOverText(const QLabel* label);
// How well a label's or a button's caption stands out from what lies behind it, from the drawn
// pixels: the widget is drawn with its caption and without it, and in each strip across the
// caption the pixel that stands out most is measured against the pixel drawn there without the
// caption. The weakest strip's contrast ratio (1 to 21, as for legible text on screen: 4.5 and
// over reads well); 21 when no caption is drawn.
double captionContrast(QWidget* widget);

// What of a table cannot be read without scrolling (a scroll bar, a column narrower than its
// cells or heading, a row below the bottom edge); empty when every cell shows whole.
QString tableClipped(const QTableView* table);

} // namespace Zavo::Layout
