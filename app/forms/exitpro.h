#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;
class QTimer;

namespace Zavo {

// The exit confirmation: asks whether to leave the program and offers a backup on the way out.
// The main window shows it (it closes itself at that moment) and places it; No brings back a
// fresh main window, Yes ends the program or, with the backup box ticked, opens the backup
// window, which ends the program when it closes.
class exitpro : public QWidget
{
    Q_OBJECT
public:
    explicit exitpro(QWidget* parent = nullptr);

    // The click on the yes picture, and Escape.
    void answerYes();
    // The click on the no picture.
    void answerNo();

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showNormalPictures();
    void nextCaption(QTimer* stopping, QTimer* starting, const QString& caption);
    void copyCaption();

    QLabel* m_question = nullptr;  // the question label
    QCheckBox* m_backup = nullptr; // Check1
    QLabel* m_yes = nullptr;       // k1
    QLabel* m_yesHover = nullptr;  // k2
    QLabel* m_no = nullptr;        // c1
    QLabel* m_noHover = nullptr;   // c2
    QPushButton* m_cancel = nullptr;
    QTimer* m_timer2 = nullptr;
    QTimer* m_timer3 = nullptr;
    QTimer* m_animate = nullptr; // tmCaptionAnimate
};

} // namespace Zavo
