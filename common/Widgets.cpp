#include "Widgets.h"

#include "Twips.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace Zavo {

QFont documentedFont(const QString& family, qreal points, bool bold)
{
    QFont font(family);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

QFont arialBold12()
{
    return documentedFont(QStringLiteral("Arial"), 12);
}

QPushButton* makeButton(QWidget* parent, const QString& name, const QString& caption, int left, int top, int width,
                        int height, const QFont& font)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setGeometry(twipsRect(left, top, width, height));
    button->setFont(font);
    return button;
}

QLabel* makeLabel(QWidget* parent, const QString& name, const QString& text, int left, int top, int width, int height,
                  const QFont& font)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setGeometry(twipsRect(left, top, width, height));
    label->setFont(font);
    return label;
}

QLineEdit* makeLineEdit(QWidget* parent, const QString& name, int left, int top, int width, int height,
                        const QFont& font)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setGeometry(twipsRect(left, top, width, height));
    box->setFont(font);
    return box;
}

QFrame* makeFrame(QWidget* parent, const QString& name, int left, int top, int width, int height)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(name);
    frame->setGeometry(twipsRect(left, top, width, height));
    frame->setFrameShape(QFrame::StyledPanel);
    // Panels lie over other controls of their window and must hide them.
    frame->setAutoFillBackground(true);
    return frame;
}

QLineEdit* makeHiddenBox(QWidget* parent, const QString& name)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    box->hide();
    return box;
}

void setCaption(QLabel* caption, QWidget* input)
{
    caption->setBuddy(input);
    input->setAccessibleName(caption->text().remove(u':').trimmed());
}

} // namespace Zavo
