#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

namespace Zavo {

class View;

// Ties controls to fields of a view: each shows the view's current row, and a change the user
// (or the program) makes in a text box or check box changes that field of the current row.
class Binder : public QObject
{
    Q_OBJECT
public:
    explicit Binder(View* view, QObject* parent = nullptr);

    void bind(QLineEdit* box, const QString& field);
    void bind(QPlainTextEdit* box, const QString& field);
    void bind(QCheckBox* box, const QString& field);
    // A picture control: shows the picture stored in the field, stretched to the label.
    void bindPicture(QLabel* picture, const QString& field);

    // Shows the current row again in every bound control.
    void refresh();

private:
    enum class Kind
    {
        Text,
        MultiLine,
        Check,
        Picture
    };
    struct Binding
    {
        QPointer<QWidget> widget;
        QString field;
        Kind kind;
        // A multi-line box: the text read and what the box made of it. The box keeps one kind of
        // line end; an unchanged box gives back the text read exactly, an edited one the line
        // end that text used (CR LF or LF).
        QString read;
        QString shown;
    };
    static QString boxText(const QPlainTextEdit* box);
    QString multiLineValue(const QPlainTextEdit* box) const;

    View* m_view;
    QList<Binding> m_bindings;
    bool m_refreshing = false;
};

} // namespace Zavo
