#pragma once

#include <string>

#include <QFrame>
#include <QPushButton>
#include <QTimer>

class QComboBox;
class QLabel;
class TChartOrderSource;

// A button that acts on a click only: the second half of a double click is not a click.
class TOneClickButton : public QPushButton
{
    Q_OBJECT

public:
    using QPushButton::QPushButton;

protected:
    void mouseDoubleClickEvent(QMouseEvent* e) override;
};

// The sell/buy panel in the chart's top-left corner: one click, one market order of
// the quantity shown, its outcome for a few seconds underneath. Hidden until turned
// on, and only after the source's risk statement was accepted.
class TOneClickPanel : public QFrame
{
    Q_OBJECT

public:
    static constexpr int kResultMs = 4000;

    explicit TOneClickPanel(QWidget* chart);

    TChartOrderSource* Source = nullptr;
    std::string Symbol;

    // On asks the source for the risk statement first; false when it was declined.
    bool SetActive(bool on);
    // Sets the captions from the chart's text table.
    void Retranslate();
    bool Active() const { return m_active; }

    TOneClickButton* SellButton() const { return m_sell; }
    TOneClickButton* BuyButton() const { return m_buy; }
    QComboBox* QuantityBox() const { return m_qty; }
    QLabel* ResultLabel() const { return m_result; }

private:
    void Send(int side);
    void ShowResult(const QString& text);

    TOneClickButton* m_sell;
    QComboBox* m_qty;
    TOneClickButton* m_buy;
    QLabel* m_result;
    QTimer m_resultTimer;
    bool m_active = false;
};
