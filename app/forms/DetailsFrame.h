#pragma once

#include <QFont>
#include <QFrame>

class QLineEdit;

namespace Zavo {

class Binder;
class View;

// The subject's personal data, one caption and one box per field, bound to a view of IDE.
// Each box carries the field's name as objectName ("Code", "FName", ...).
class DetailsFrame : public QFrame
{
    Q_OBJECT
public:
    // Captions and boxes take the window's documented font.
    DetailsFrame(QWidget* parent, View* details, int left, int top, const QFont& font);
    QLineEdit* box(const QString& field) const;
    void setEditable(bool editable);

private:
    Binder* m_binder;
};

} // namespace Zavo
