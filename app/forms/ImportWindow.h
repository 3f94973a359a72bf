#pragma once

#include "ImportPreview.h"

#include <QDialog>

#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressDialog;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace Zavo {

// Brings a clinic's records in from the Access (Jet 4) files of its old program folder: the
// folder (or one .mdb or .mdbB file) is chosen, read through once for a preview of what would be
// imported and of every decision, by code, which can be saved as a CSV file; then the import
// writes all of it in one go, or nothing. Opened from the settings panel, and from the backup
// window when a restore is given an Access file.
class ImportWindow : public QDialog
{
    Q_OBJECT
public:
    explicit ImportWindow(QWidget* parent = nullptr, const QString& source = {});
    ~ImportWindow() override;

    // The preview shown, after preview() read the files.
    const ImportPreview* shownPreview() const { return m_previewed ? &m_preview : nullptr; }
    // Reads the chosen files for the preview, with the progress box; false when they were
    // refused (the message shown) or the reading was cancelled.
    bool preview();
    // Imports what the preview showed; true when it was written.
    bool runImport();
    // Whether an import was written since the window opened.
    bool imported() const { return m_imported; }

protected:
    void reject() override;

private:
    void chooseFolder();
    void chooseFile();
    void sourceEdited();
    void showPreview();
    void saveCsv();
    // The progress box of a long step; progress(done, of) answers false once it was cancelled.
    void openProgress(const QString& text);
    bool advance(qint64 done, qint64 of);
    void closeProgress();

    QLineEdit* m_source = nullptr;
    QLabel* m_counts = nullptr;
    QTableWidget* m_decisions = nullptr;
    QRadioButton* m_skipExisting = nullptr;
    QRadioButton* m_cancelOnExisting = nullptr;
    QCheckBox* m_takeSettings = nullptr;
    QLabel* m_settingsNote = nullptr;
    QPushButton* m_previewButton = nullptr;
    QPushButton* m_csvButton = nullptr;
    QPushButton* m_runButton = nullptr;
    std::unique_ptr<QProgressDialog> m_progress;
    JetFiles m_files;
    ImportPreview m_preview;
    bool m_previewed = false;
    bool m_imported = false;
    bool m_busy = false;
};

} // namespace Zavo
