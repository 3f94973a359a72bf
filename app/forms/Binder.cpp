/*
 * Keeps controls and the current row of a view in step, in both directions. When the view moves to
 * another row, refresh writes the bound fields into their controls; an edit in a control goes back
 * through setField. m_refreshing tells the two apart: without it, filling a box would count as an
 * edit and be written to the row.
 */
#include "Binder.h"

#include "View.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QTextDocument>

namespace Zavo {

Binder::Binder(View* view, QObject* parent)
    : QObject(parent),
      m_view(view)
{
    connect(view, &View::currentChanged, this, &Binder::refresh);
}

void Binder::bind(QLineEdit* box, const QString& field)
{
    m_bindings.append({box, field, Kind::Text, {}, {}});
    connect(box, &QLineEdit::textChanged, this, [this, field](const QString& text) {
        if (!m_refreshing && m_view->hasCurrent())
            m_view->setField(field, text);
    });
    // Fills the new control at once; the controls bound earlier are filled again too.
    refresh();
}

void Binder::bind(QPlainTextEdit* box, const QString& field)
{
    m_bindings.append({box, field, Kind::MultiLine, {}, {}});
    connect(box, &QPlainTextEdit::textChanged, this, [this, box, field] {
        if (!m_refreshing && m_view->hasCurrent())
            m_view->setField(field, multiLineValue(box));
    });
    refresh();
}

QString Binder::boxText(const QPlainTextEdit* box)
{
    // The raw text keeps what the plain text would change: a no-break space stays one.
    return box->document()->toRawText();
}

// If the field held "a\r\nb", the box holds a paragraph separator between the letters. Unchanged,
// it gives back "a\r\nb"; with a "c" typed at the end it gives "a\r\nbc".
QString Binder::multiLineValue(const QPlainTextEdit* box) const
{
    const QString text = boxText(box);
    for (const Binding& binding : m_bindings) {
        if (binding.widget != box)
            continue;
        if (text == binding.shown)
            return binding.read;
        QString value = text;
        value.replace(QChar::ParagraphSeparator, binding.read.contains(QStringLiteral("\r\n"))
                                                     ? QStringLiteral("\r\n")
                                                     : QStringLiteral("\n"));
        return value;
    }
    return text;
}

void Binder::bind(QCheckBox* box, const QString& field)
{
    m_bindings.append({box, field, Kind::Check, {}, {}});
    connect(box, &QCheckBox::toggled, this, [this, field](bool on) {
        if (!m_refreshing && m_view->hasCurrent())
            m_view->setField(field, on ? 1 : 0);
    });
    refresh();
}

void Binder::bindPicture(QLabel* picture, const QString& field)
{
    picture->setScaledContents(true);
    m_bindings.append({picture, field, Kind::Picture, {}, {}});
    refresh();
}

void Binder::refresh()
{
    m_refreshing = true;
    for (Binding& binding : m_bindings) {
        // The pointer turns null when its control is destroyed, so a binding may outlive the
        // control.
        if (!binding.widget)
            continue;
        const QVariant value = m_view->field(binding.field);
        switch (binding.kind) {
        case Kind::Text:
            static_cast<QLineEdit*>(binding.widget.data())
                ->setText(value.isNull() ? QString() : value.toString());
            break;
        case Kind::MultiLine: {
            auto* box = static_cast<QPlainTextEdit*>(binding.widget.data());
            binding.read = value.isNull() ? QString() : value.toString();
            box->setPlainText(binding.read);
            // Read back only after setPlainText, as it must hold the box's own form of the text
            // for multiLineValue to compare.
            binding.shown = boxText(box);
            break;
        }
        case Kind::Check:
            static_cast<QCheckBox*>(binding.widget.data())->setChecked(value.toInt() != 0);
            break;
        case Kind::Picture: {
            QPixmap pixmap;
            auto* label = static_cast<QLabel*>(binding.widget.data());
            // An empty field or data that is no picture clears the label, so the last row's
            // picture does not stay.
            if (pixmap.loadFromData(value.toByteArray()))
                label->setPixmap(pixmap);
            else
                label->clear();
            break;
        }
        }
    }
    m_refreshing = false;
}

} // namespace Zavo
