#pragma once

#include "AuditQuery.h"

#include <QWidget>

#include <memory>

class QComboBox;
class QElapsedTimer;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;

namespace Zavo {

class AuditModel;
class ReportDocument;

// The audit trail for the clinic to read: its entries newest first, narrowed by subject code,
// action and a range of Persian dates; the state of the chain, checked in steps after the window
// is shown; the list printed through the report preview and saved as a CSV file. Opened from the
// settings panel; deletes itself on close.
class AuditWindow : public QWidget
{
    Q_OBJECT
public:
    explicit AuditWindow(QWidget* parent = nullptr);
    ~AuditWindow() override;

    AuditModel* model() const { return m_model; }
    // The chain check is over, and what it found.
    bool chainChecked() const { return m_walk == nullptr; }
    const AuditQuery::CheckResult& chainResult() const { return m_chain; }

    // The cells of every entry the shown filter lets through, as the print and the CSV file take them.
    bool listedRows(QList<QStringList>* rows, QString* why = nullptr) const;
    // The print of those rows, headed by the clinic, the filters and the state of the chain.
    std::unique_ptr<ReportDocument> document(const QList<QStringList>& rows) const;

    // A date typed into a date box as the trail stores it ("1405/1/5" or Persian digits give
    // "1405/01/05"); empty for an empty box; *ok false for a text that is not a date.
    static QString typedDate(const QString& typed, bool* ok);

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool applyFilter();
    void showCount();
    void checkChainStep();
    void showChainState();
    void showDetails();
    void showBroken();
    void selectRow(int row);
    void print();
    void saveCsv();

    AuditModel* m_model = nullptr;
    QLineEdit* m_code = nullptr;
    QComboBox* m_action = nullptr;
    QLineEdit* m_from = nullptr;
    QLineEdit* m_to = nullptr;
    QLabel* m_chainLabel = nullptr;
    QLabel* m_count = nullptr;
    QTableView* m_grid = nullptr;
    QPlainTextEdit* m_details = nullptr;
    QPushButton* m_showBroken = nullptr;
    std::unique_ptr<AuditQuery::ChainWalk> m_walk;
    AuditQuery::CheckResult m_chain;
    QString m_chainText;
    qint64 m_total = -1;
    int m_countGeneration = 0;
    bool m_walkStarted = false;
};

} // namespace Zavo
