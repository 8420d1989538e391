#pragma once

#include <string>

#include <QColor>
#include <QFrame>

class QLabel;
class QVBoxLayout;

// A price the user clicks to trade: a caption strip, the price in big and small
// digits, and room for further rows. One click is one trade: the second press
// of a double click does not count. Tab reaches it, and Space or Return on it
// is a click; a held key's repeats are not.
class TOrderPricePanel : public QFrame
{
    Q_OBJECT

public:
    // The names are the object names of the panel, its caption strip and its two digit labels.
    TOrderPricePanel(const char* name, const char* captionName, const char* bigName, const char* smallName,
                     QWidget* parent = nullptr);

    QLabel* Caption() const { return m_caption; }
    QLabel* Big() const { return m_big; }
    QLabel* Small() const { return m_small; }
    // Adds a row below the price; its mouse events reach the panel.
    void AddRow(QWidget* row);
    // Shows FormatPrice(digit, x) split into big and small digits.
    void SetPrice(int digit, double x);
    // Fills the panel with a vertical gradient.
    void SetColors(const QColor& from, const QColor& to);
    const QColor& ColorFrom() const { return m_from; }
    const QColor& ColorTo() const { return m_to; }

    // The small part is the last 2 characters with 2 or more decimals, the last 3
    // with 1 decimal, the last 2 without decimals; the big part is the rest.
    static void SplitPriceDigits(const std::string& text, int digit, std::string& big, std::string& small);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* m_layout;
    QLabel* m_caption;
    QLabel* m_big;
    QLabel* m_small;
    QColor m_from;
    QColor m_to;
    bool m_pressed = false;
};
