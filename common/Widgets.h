#pragma once

#include <QFont>
#include <QString>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace Zavo {

// Small builders for the absolutely placed windows: each control gets its documented name as
// objectName and its place in twips (left, top, width, height) inside its parent.
QFont documentedFont(const QString& family, qreal points, bool bold = true);
QFont arialBold12();

QPushButton* makeButton(QWidget* parent, const QString& name, const QString& caption, int left, int top,
                        int width, int height, const QFont& font = arialBold12());
// A button for a window laid out by layouts: its name, caption and the words a screen reader says;
// Enter in the window's boxes does not press it.
QPushButton* makeLayoutButton(QWidget* parent, const QString& name, const QString& caption,
                              const QString& accessible);
QLabel* makeLabel(QWidget* parent, const QString& name, const QString& text, int left, int top, int width,
                  int height, const QFont& font = arialBold12());
QLineEdit* makeLineEdit(QWidget* parent, const QString& name, int left, int top, int width, int height,
                        const QFont& font = arialBold12());
QFrame* makeFrame(QWidget* parent, const QString& name, int left, int top, int width, int height);
// A text box that only holds a value for a binding and is never shown.
QLineEdit* makeHiddenBox(QWidget* parent, const QString& name);

// A narrow box shows its whole text: while the text is wider than the room the style leaves, the
// box's font steps down, to two thirds of its own size at most; a text that fits again gets the
// full size back. For boxes that show stored values, such as "کارشناسی ارشد" or a full date.
void shrinkTextToFit(QLineEdit* box);
// The same for a button's caption.
void shrinkCaptionToFit(QPushButton* button);

// A box that holds a path shows it as one left-to-right run, whatever the letters of its folder and
// file names, also while it is typed (isolatedLtr of isolatedPath); the path itself is
// withoutIsolates(box->text()).
void showPathLeftToRight(QLineEdit* box);

// The caption label announces the input to screen readers as well.
void setCaption(QLabel* caption, QWidget* input);

// Deletes the windows the owner opened as its children (print previews, figures), while the owner
// is still whole. A window that opens others without waiting calls it first in its destructor: a
// window going with the owner's other children hands the focus back to controls already gone.
void closeOwnedWindows(QWidget* owner);

} // namespace Zavo
