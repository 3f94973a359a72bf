#include "Binder.h"

#include "View.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>

namespace Zavo {

Binder::Binder(View* view, QObject* parent)
    : QObject(parent),
      m_view(view)
{
    connect(view, &View::currentChanged, this, &Binder::refresh);
}

void Binder::bind(QLineEdit* box, const QString& field)
{
    m_bindings.append({box, field, Kind::Text});
    connect(box, &QLineEdit::textChanged, this, [this, field](const QString& text) {
        if (!m_refreshing && m_view->hasCurrent())
            m_view->setField(field, text);
    });
    refresh();
}

void Binder::bind(QPlainTextEdit* box, const QString& field)
{
    m_bindings.append({box, field, Kind::MultiLine});
    connect(box, &QPlainTextEdit::textChanged, this, [this, box, field] {
        if (!m_refreshing && m_view->hasCurrent())
            m_view->setField(field, box->toPlainText());
    });
    refresh();
}

void Binder::bind(QCheckBox* box, const QString& field)
{
    m_bindings.append({box, field, Kind::Check});
    connect(box, &QCheckBox::toggled, this, [this, field](bool on) {
        if (!m_refreshing && m_view->hasCurrent())
            m_view->setField(field, on ? 1 : 0);
    });
    refresh();
}

void Binder::bindPicture(QLabel* picture, const QString& field)
{
    picture->setScaledContents(true);
    m_bindings.append({picture, field, Kind::Picture});
    refresh();
}

void Binder::refresh()
{
    m_refreshing = true;
    for (const Binding& binding : std::as_const(m_bindings)) {
        if (!binding.widget)
            continue;
        const QVariant value = m_view->field(binding.field);
        switch (binding.kind) {
        case Kind::Text:
            static_cast<QLineEdit*>(binding.widget.data())
                ->setText(value.isNull() ? QString() : value.toString());
            break;
        case Kind::MultiLine:
            static_cast<QPlainTextEdit*>(binding.widget.data())
                ->setPlainText(value.isNull() ? QString() : value.toString());
            break;
        case Kind::Check:
            static_cast<QCheckBox*>(binding.widget.data())->setChecked(value.toInt() != 0);
            break;
        case Kind::Picture: {
            QPixmap pixmap;
            auto* label = static_cast<QLabel*>(binding.widget.data());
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
