#pragma once

#include "DataStore.h"
#include "ThemeSettings.h"

#include <QWidget>

class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace Zavo {

class Binder;
class View;

// The backup window, the last step of leaving the program: copies the database file to a backup
// file, or a backup file back in place of the database file. A completed backup or restore ends
// the program, and so does closing the window. A backup or restore that changed nothing (refused,
// failed, the database in use) leaves the window open for another try.
class Frmbackup : public QWidget
{
    Q_OBJECT
public:
    explicit Frmbackup(QWidget* parent = nullptr);
    ~Frmbackup() override;

    // The help text, forty lines each ended by CR LF.
    static QString helpText();

    // The data folder's Back, made when missing.
    static QString backFolder();
    void chooseBackupFile();  // "---" of the backup row
    void chooseRestoreFile(); // "---" of the restore row
    void backup();            // "BACKUP"
    void restore();           // "REASTOR"

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void refreshTime();
    void releaseViews();
    void setBusy(bool busy);
    bool restoreSourceAccepted(const QString& source);
    bool replaceDatabase(const QString& source);
    // The file copy with its progress and its own failure boxes, for the store's backup and restore.
    DataStore::Copier copier();

    bool m_busy = false;

    ThemeSettings* m_theme = nullptr;       // skin, settings view and the Text3 box bound to TH
    QLabel* m_date = nullptr;               // Label1
    QLabel* m_time = nullptr;               // Label2
    QLabel* m_date2 = nullptr;              // Label3
    QLineEdit* m_backupPath = nullptr;      // Text1
    QLineEdit* m_restorePath = nullptr;     // Text2
    QPushButton* m_chooseBackup = nullptr;  // Command1
    QPushButton* m_backup = nullptr;        // Command2
    QPushButton* m_chooseRestore = nullptr; // Command3
    QPushButton* m_restore = nullptr;       // Command4
    QPushButton* m_help = nullptr;          // Command5
    QPushButton* m_exit = nullptr;          // Command6
    QFrame* m_helpFrame = nullptr;          // Frame1
    QPlainTextEdit* m_helpText = nullptr;   // Text4
    QPushButton* m_helpExit = nullptr;      // Command7
    QTimer* m_clock = nullptr;              // Timer1
};

} // namespace Zavo
