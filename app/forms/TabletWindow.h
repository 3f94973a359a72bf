#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace Zavo {

class TabletSessions;

// The tablet session: the clinician adds one subject (or several, for a group tested together),
// and each gets a one-time code to type on its own tablet; the window shows the address, its QR
// code and each run's state as it changes. Closing the window ends every session.
class TabletWindow : public QWidget
{
    Q_OBJECT
public:
    explicit TabletWindow(QWidget* parent = nullptr);
    ~TabletWindow() override;

    TabletSessions* sessions() const { return m_sessions; }

    // Adds a session for the subject with this code; false (with a message shown) when refused.
    bool addSubject(const QString& code);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void add();
    void refresh(int id);
    void showAddress();
    int selectedSession() const;
    void renewSelected();
    void closeSelected();
    void closeAllSessions();

    TabletSessions* m_sessions;
    QLineEdit* m_code = nullptr;
    QPushButton* m_add = nullptr;
    QLabel* m_address = nullptr;
    QLabel* m_qr = nullptr;
    QLabel* m_warning = nullptr;
    QTableWidget* m_list = nullptr;
    QPushButton* m_renew = nullptr;
    QPushButton* m_closeOne = nullptr;
    QPushButton* m_closeAll = nullptr;
};

} // namespace Zavo
