#pragma once

#include <QColor>
#include <QDialog>
#include <QString>

class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class TSYSResources;

// Asks for the text of a text object, its colour and its size; "确定" closes with 1.
class TAddStr : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kOk = 1;

    explicit TAddStr(QWidget* parent = nullptr, TSYSResources* res = nullptr);

    QString Text() const;
    QColor Color() const { return m_color; }
    // The colour button shows the colour.
    void SetColor(const QColor& color);
    int FontSize() const;

    QPlainTextEdit* Memo() const { return m_memo; }
    QPushButton* ButtonColor() const { return m_colorButton; }
    QSpinBox* SpinSize() const { return m_size; }
    QPushButton* ButtonOk() const { return m_ok; }
    QPushButton* ButtonCancel() const { return m_cancel; }

private:
    void ChooseColor();

    TSYSResources* m_res;
    QColor m_color = Qt::white;
    QPlainTextEdit* m_memo;
    QPushButton* m_colorButton;
    QSpinBox* m_size;
    QPushButton* m_ok;
    QPushButton* m_cancel;
};
