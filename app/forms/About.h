#pragma once

#include <QColor>
#include <QDialog>
#include <QString>

#include <array>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace Zavo {

// The borderless about window: nine lines scroll upwards through four labels (the first changes
// colour through the classic palette, the third takes random colours) and a spread-out credit
// line closes up letter by letter. The window carries no theme.
class About : public QDialog
{
    Q_OBJECT
public:
    explicit About(QWidget* parent = nullptr);
    ~About() override;

    // Line 1 is fixed; lines 2 to 9 come from the settings. Numbers outside 1 to 9 give nothing.
    static QString line(int number);
    static QString creditLine();
    // The classic 16-colour palette.
    static QColor paletteColour(int index);
    // The colour of three numbers in [0, 1): each times 255, rounded to the nearest whole
    // number, halves to even.
    static QColor randomColour(double red, double green, double blue);

    // The colour step lives as long as the program; tests set it back.
    static int colourStepValue();
    static void setColourStepValue(int value);
    // Label3's colours come from this source; tests seed it.
    static void seedRandom(quint32 seed);

    // The three animation steps, run by the timers.
    void colourStep();
    void scrollStep();
    // False when the credit line can no longer change (its timer then stops).
    bool creditStep();

    // State, for the tests and the timers. Tops are in twips.
    int lineCounter() const { return m_lineCounter; }
    int labelTop(int index) const { return m_tops.at(index); }
    void setLabelTop(int index, int top);
    QLabel* label(int index) const { return m_labels.at(index); }
    QColor labelColour(int index) const { return m_colours.at(index); }
    QString creditText() const { return m_credit; }
    void setCreditText(const QString& text);
    bool animating() const;
    bool creditAnimating() const;

    static constexpr int colourPeriodMs = 700;
    static constexpr int scrollPeriodMs = 55;
    static constexpr int creditPeriodMs = 1;

public slots:
    void done(int result) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void placeLabel(int index);
    void setLabelColour(int index, const QColor& colour);
    void stopAnimations();

    std::array<QLabel*, 4> m_labels{};
    std::array<int, 4> m_tops{};
    std::array<QColor, 4> m_colours{};
    QLineEdit* m_creditBox = nullptr;
    QPushButton* m_exit = nullptr;
    QTimer* m_colourTimer = nullptr;
    QTimer* m_scrollTimer = nullptr;
    QTimer* m_creditTimer = nullptr;
    qint16 m_lineCounter = 4;
    QString m_credit;
    QString m_search;
    QString m_replacement;
};

} // namespace Zavo
