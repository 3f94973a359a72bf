#pragma once

#include "ThemeSettings.h"

#include <QPointer>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace Zavo {

class Binder;
class TabletWindow;
class View;

// The main window: the menu column, the clinic's name as heading, hover help, web links, and
// the registration, settings, clinic details, question editor and theme list panels.
class Frm1 : public QWidget
{
    Q_OBJECT
public:
    explicit Frm1(QWidget* parent = nullptr);
    ~Frm1() override;

    // "2" after load: closing leads to the exit confirmation; "1": closing hands over quietly.
    QString confirmMark() const;
    // What is typed here and not saved: a registration, the clinic's details, an item's text.
    QStringList unsavedWork();
    void setConfirmMark(const QString& mark);

protected:
    void closeEvent(QCloseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenu();
    void buildHeader();
    void buildRegistrationPanel();
    void buildSettingsPanels();
    void buildThemePanel();
    void openViews();
    // After an import, which may have brought the clinic's theme, name, item texts and logo flag.
    void reloadAfterImport();

    void panelReset();
    void hideHoverHelp();

    // menu column
    void startRegistration();
    void runQuestionnaire();
    void openTablet();
    void openScoring();
    void openCodeList();
    void startCalculator();
    void openSettings();
    void openAbout();
    void openUpdateCheck();
    void leave();

    // registration
    void proposeCode();
    void saveRegistration();
    void cancelRegistration();

    // settings, clinic details, question editor, themes
    void logoFlagChanged();
    void saveClinicDetails();
    void selectItem();
    // Before an edited item text is left: Yes saves it, No drops it, Cancel (false) stays.
    // Saves the edited item text with its entry, after warning when the item has answers; false
    // when it was not saved (the user was told why, or chose to keep the old text).
    bool saveItemText();
    bool settleItemEdit();
    void saveItem();
    void cancelItem();
    void chooseTheme(int theme);
    void handOver(QWidget* window);
    void showExitConfirmation(int left, int top);

    ThemeSettings* m_theme; // skin, settings view and the Text1 box bound to TH
    View* m_registration;   // Adodc2: IDE, the new subject's row
    View* m_answers;        // Adodc3: Answer, the new answer row
    View* m_answers2;       // Adodc4: Answer
    View* m_proposal;       // Adodc5: IDE, the subject code proposal
    View* m_items;          // Adodc12: QUS, the question editor
    View* m_settings;       // Adodc1: Theme, theme number and clinic details (the theme's own view)
    View* m_flags;          // Adodc13: Theme of the flag file, the logo flag
    Binder* m_registrationBinder;
    Binder* m_answersBinder;
    Binder* m_answers2Binder;
    Binder* m_proposalBinder;
    Binder* m_itemsBinder;
    Binder* m_settingsBinder;
    Binder* m_flagsBinder;

    QPointer<TabletWindow> m_tablet;
    QLineEdit* m_mark = nullptr;       // Text3
    QLabel* m_heading = nullptr;       // SkinLabel1
    QLabel* m_version = nullptr;       // SkinLabel9
    QLabel* m_hoverHelp = nullptr;     // SkinLabel2
    QFrame* m_menu = nullptr;          // Frame7
    QPushButton* m_register = nullptr; // Command1

    QFrame* m_registrationPanel = nullptr; // Frame10
    QLineEdit* m_code = nullptr;           // Text11
    QLineEdit* m_firstName = nullptr;      // Text6
    QLineEdit* m_lastName = nullptr;       // Text4
    QLineEdit* m_age = nullptr;            // Text5
    QLineEdit* m_date = nullptr;           // Text8
    QLineEdit* m_time = nullptr;           // Text9
    QLineEdit* m_education = nullptr;      // Text7
    QComboBox* m_marital = nullptr;        // Combo1
    QComboBox* m_sex = nullptr;            // Combo2
    QComboBox* m_group = nullptr;          // Combo3
    QLineEdit* m_maritalBox = nullptr;     // Text15
    QLineEdit* m_sexBox = nullptr;         // Text16
    QLineEdit* m_groupBox = nullptr;       // Text17
    QLineEdit* m_proposalCode = nullptr;   // Text25

    QFrame* m_settingsPanel = nullptr;    // Frame8
    QFrame* m_clinicPanel = nullptr;      // Frame9
    QFrame* m_itemPanel = nullptr;        // Frame1
    QFrame* m_themePanel = nullptr;       // Frame6
    QCheckBox* m_logoFlag = nullptr;      // Check1
    QLineEdit* m_clinicName = nullptr;    // Text2
    QLineEdit* m_itemNumber = nullptr;    // Text20
    QPlainTextEdit* m_itemText = nullptr; // Text19
    QString m_selectedItem;               // the item number the item view is narrowed to
    QString m_storedItemText;             // that item's text as read from the file
};

} // namespace Zavo
