#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace Zavo {

class FileDownloader;
class HttpClient;

// The updater's window: one button starts the download of the installer from the update server
// and, while it runs, cancels it; the bar and the percentage show how far it is. A complete file
// is started only after its signature has been verified, and the updater then ends.
class Progress : public QWidget
{
    Q_OBJECT
public:
    explicit Progress(QWidget* parent = nullptr);
    ~Progress() override;

    FileDownloader* downloader() const { return m_downloader; }
    // Where the installer is fetched from and written to.
    QString installerAddress() const;
    QString targetPath() const;

    // Ends the program; QCoreApplication::quit unless a test replaces it.
    static void setQuitHandler(std::function<void()> handler);

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void updateClicked();
    void startDownload();
    void showError(const QString& text);
    void finish();
    void backToIdle();
    void endProgram();

    QProgressBar* m_bar;
    QLabel* m_percent;
    QPushButton* m_exit;
    QPushButton* m_update;
    QLineEdit* m_address;
    QTimer* m_timer;
    FileDownloader* m_downloader;
    HttpClient* m_signatureClient = nullptr; // while the installer's signature is fetched
    bool m_ending = false;
};

} // namespace Zavo
