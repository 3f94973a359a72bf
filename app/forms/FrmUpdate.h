#pragma once

#include "ThemeSettings.h"

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

namespace Zavo {

class Binder;
class View;

// The update check: compares the running version with the one the update server announces and,
// when the server's is higher, starts the updater and ends the program. Modal over the main
// window: FrmUpdate dialog(this); dialog.exec();
class FrmUpdate : public QDialog
{
    Q_OBJECT
public:
    explicit FrmUpdate(QWidget* parent = nullptr);
    ~FrmUpdate() override;

    // How long the fetch of the version file may take in all before it counts as failed.
    static constexpr int DefaultFetchTimeoutMs = 6000;
    void setFetchTimeout(int milliseconds) { m_fetchTimeoutMs = milliseconds; }

    // "Zavo 2.0"
    static QString versionCaption();
    // The running version as the check compares it (major.minor).
    static double runningVersion();
    // The number the version text begins with: blanks, tabs and line feeds are skipped, "." is
    // the decimal point; a text that does not begin with a number gives 0.
    static double serverVersion(const QString& text);
    // http://<update server>/Soft/Zavo/LastVersion.txt
    static QString versionFileAddress();

    // The check button's work: fetch, compare, start the updater or say there is nothing newer.
    void check();

protected:
    void reject() override;

private:
    QString fetchVersionText();
    void backToIdle();

    ThemeSettings* m_theme = nullptr; // skin, settings view and the Text2 box bound to TH
    QLabel* m_title = nullptr;        // SkinLabel1
    QLabel* m_instruction = nullptr;  // SkinLabel2
    QPushButton* m_check = nullptr;   // Command1
    QPushButton* m_exit = nullptr;    // Command2
    int m_fetchTimeoutMs = DefaultFetchTimeoutMs;
    bool m_checking = false;
};

} // namespace Zavo
