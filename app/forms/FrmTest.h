#pragma once

#include "ThemeSettings.h"

#include <QDialog>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace Zavo {

class Binder;
class DetailsFrame;
class View;

// The questionnaire window: one registered subject answers the 13 items one at a time.
class FrmTest : public QDialog
{
    Q_OBJECT
public:
    explicit FrmTest(QWidget* parent = nullptr);
    ~FrmTest() override;

    // Narrows the answer and details views to the subject; false when no answer row has the code.
    bool narrowTo(const QString& code);

    // After a run has closed, the main window prepares the next opening: title hidden, details
    // frame and an empty item text shown, item number box at 0.
    static void prepareNextOpening();

    // What is answered or corrected here and not saved.
    QStringList unsavedWork();

    // The item shown (1 to 13), whatever the box holds.
    int displayedItem() const { return m_displayed; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void start();
    void showItem();
    void chooseAnswer(int value);
    void next();
    void back();
    void saveAndExit();
    void exitWithoutSaving();
    bool saveAnswers();
    // On starting: a new administration, or a correction of the last one of an earlier day.
    void askNewOrCorrection();
    void setBox(qint64 value);
    void setOptionsFrom(const QString& cell);

    View* m_answers;
    View* m_details;
    View* m_items;
    ThemeSettings* m_theme;

    QLabel* m_title = nullptr;              // SkinLabel3
    QLabel* m_instructions = nullptr;       // SkinLabel4
    QLabel* m_noRightAnswer = nullptr;      // SkinLabel5
    QLabel* m_legend = nullptr;             // SkinLabel6
    DetailsFrame* m_detailsFrame = nullptr; // Frame1
    QLabel* m_itemText = nullptr;           // SkinLbl5
    QLineEdit* m_box = nullptr;             // Text6
    QLineEdit* m_cell = nullptr;            // Text12
    QGroupBox* m_answerFrame = nullptr;     // Frame2
    QButtonGroup* m_options = nullptr;
    QPushButton* m_back = nullptr;     // CmdBack
    QPushButton* m_next = nullptr;     // CmdNext
    QPushButton* m_exit = nullptr;     // Command2
    QPushButton* m_start = nullptr;    // Command1
    QPushButton* m_saveExit = nullptr; // Command5
    QString m_column;                  // the answer column the cell is bound to
    int m_displayed = 0;
    bool m_closing = false;
    // The run corrects the newest administration, as the user chose on starting it.
    bool m_correctsNewest = false;
    bool m_showingAnswer = false;
};

} // namespace Zavo
