/*
 * Lays out nine captioned boxes for the current row of a view and binds each to its field through
 * a Binder that the frame owns. The field's name is also the box's object name, which is how box()
 * finds it later.
 */
#include "DetailsFrame.h"

#include "Binder.h"
#include "Twips.h"
#include "View.h"
#include "Widgets.h"

#include <QLabel>
#include <QLineEdit>

namespace Zavo {

DetailsFrame::DetailsFrame(QWidget* parent, View* details, int left, int top, const QFont& font)
    : QFrame(parent),
      m_binder(new Binder(details, this))
{
    setObjectName(QStringLiteral("Frame1"));
    setGeometry(twipsRect(left, top, 9495, 2115));
    setFrameShape(QFrame::StyledPanel);
    const struct
    {
        const char* field;
        QString caption;
    } fields[] = {
        {"Code", QStringLiteral(" :کد")},
        {"FName", QStringLiteral(" :نام")},
        {"LName", QStringLiteral(" :نام خانوادگي")},
        {"Jens", QStringLiteral(" :جنس")},
        {"Sen", QStringLiteral(" :سن")},
        {"Taahol", QStringLiteral(" :وضعيت تاهل")},
        {"Tahsil", QStringLiteral(" :ميزان تحصيلات")},
        {"Date", QStringLiteral(" :تاريخ")},
        {"Time", QStringLiteral(" :ساعت")},
    };
    // Three columns of three, read from the right.
    int index = 0;
    for (const auto& entry : fields) {
        // Index 4 gives column 1, row 1: right edge 9375 - 3120 = 6255 and y 165 + 630 = 795. The
        // caption then starts at 4575 and the box at 3195, to its left.
        const int column = index / 3;
        const int row = index % 3;
        const int right = 9375 - column * 3120;
        const int y = 165 + row * 630;
        const QString field = QString::fromLatin1(entry.field);
        QLabel* caption = makeLabel(this, QStringLiteral("Caption") + field, entry.caption, right - 1680, y,
                                    1680, 495, font);
        QLineEdit* box = makeLineEdit(this, field, right - 3060, y, 1350, 495, font);
        box->setAlignment(Qt::AlignCenter);
        shrinkTextToFit(box);
        setCaption(caption, box);
        m_binder->bind(box, field);
        ++index;
    }
}

QLineEdit* DetailsFrame::box(const QString& field) const
{
    // Null when no box has that name.
    return findChild<QLineEdit*>(field);
}

void DetailsFrame::setEditable(bool editable)
{
    // Reaches every line edit inside the frame, including ones added later by other code.
    for (QLineEdit* edit : findChildren<QLineEdit*>())
        edit->setReadOnly(!editable);
}

} // namespace Zavo
