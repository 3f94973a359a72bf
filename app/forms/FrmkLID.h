#pragma once

#include "ThemeSettings.h"

#include <QWidget>

class QFrame;
class QLineEdit;

namespace Zavo {

class Binder;
class DetailsFrame;
class View;

// The scoring window: looks a subject up, refuses while items are unanswered, stores and shows
// the three scale sums and the total, and starts the result prints.
class FrmkLID : public QWidget
{
    Q_OBJECT
public:
    explicit FrmkLID(QWidget* parent = nullptr);
    ~FrmkLID() override;

    // The code of the subject last scored here; empty until one passes the completeness test.
    QString lastScoredCode() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void selectSubject();
    void printSelected();
    void printAll();
    void showHistory();
    // A refused lookup leaves no scores on screen beside the looked-up subject's details.
    void emptyScores();

    ThemeSettings* m_theme;
    View* m_answers;
    View* m_details;
    View* m_scores;
    View* m_allSubjects;
    View* m_flags;
    View* m_logo;
    Binder* m_answersBinder;
    Binder* m_scoresBinder;
    DetailsFrame* m_detailsFrame = nullptr;
    QLineEdit* m_lastScored = nullptr; // Text5
    QFrame* m_help = nullptr;          // Frame2
    QList<QLineEdit*> m_scoreBoxes;
};

} // namespace Zavo
