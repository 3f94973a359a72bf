#pragma once

#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace Zavo {

class FileDownloader;
class HttpClient;
class PrivateFolder;

// The updater's window: one button starts the download of the installer from the update server
// and, while it runs, cancels it; the bar and the percentage show how far it is. The installer is
// fetched into a fresh folder only this user can write, and started from there only when the
// publisher's signed manifest names a newer version and exactly these bytes; the updater then
// ends. Without a configured publisher key nothing is fetched.
class Progress : public QWidget
{
    Q_OBJECT
public:
    explicit Progress(QWidget* parent = nullptr);
    ~Progress() override;

    FileDownloader* downloader() const { return m_downloader; }
    // Where the installer is fetched from, and where the running download writes it (empty while
    // no download runs).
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
    bool fetchRelease(QByteArray* manifest, QByteArray* signature);
    void refuse(const QString& text);
    void backToIdle();
    void endProgram();

    QProgressBar* m_bar;
    QLabel* m_percent;
    QPushButton* m_exit;
    QPushButton* m_update;
    QLineEdit* m_address;
    QTimer* m_timer;
    FileDownloader* m_downloader;
    HttpClient* m_signatureClient = nullptr; // while the manifest and its signature are fetched
    std::unique_ptr<PrivateFolder> m_folder; // the running download's folder
    QByteArray m_key;                        // the publisher's key for the running download
    bool m_ending = false;
};

} // namespace Zavo
