#pragma once

#include "Skin.h"

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

namespace Zavo {

// The logo tool's window: choose a picture, see it stretched in the preview, store its bytes
// unchanged as the clinic logo in the logo database, exit.
class Frmpicture : public QWidget
{
    Q_OBJECT
public:
    explicit Frmpicture(QWidget* parent = nullptr);

    // Opens the logo database (a missing one is created). A file that is not ours is reported
    // and left untouched; the program must not go on then. The window then wears the clinic's
    // theme, when the main database can be read.
    bool load();

    // The picture file last chosen, empty until one is chosen.
    const QString& chosenPath() const { return m_chosenPath; }
    bool hasPreview() const;

    void choose();
    void store();

private:
    void showPicture();

    QLabel* m_image = nullptr;
    QPushButton* m_select = nullptr;
    QPushButton* m_store = nullptr;
    QPushButton* m_exit = nullptr;
    QString m_chosenPath;
    Skin m_skin;
};

} // namespace Zavo
