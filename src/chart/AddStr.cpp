/*
 * A modal dialog collects the text of a chart text object, a colour picked with the standard
 * colour dialog and a font size from 1 to 72. The colour is kept in m_color rather than in a
 * widget. SetColor keeps that field and the button's swatch icon in step. Callers read Text, Color
 * and FontSize after exec returns kOk.
 */
#include "chart/AddStr.h"

#include <QColorDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "terminal/TextBridge.h"

TAddStr::TAddStr(QWidget* parent, TSYSResources* res)
    : QDialog(parent),
      m_res(res),
      m_memo(new QPlainTextEdit(this)),
      m_colorButton(new QPushButton(ResText(m_res, "TAddStr", "Colour", "颜色"), this)),
      m_size(new QSpinBox(this)),
      m_ok(new QPushButton(ResText(m_res, "TAddStr", "OK", "确定"), this)),
      m_cancel(new QPushButton(ResText(m_res, "TAddStr", "Cancel", "取消"), this))
{
    setWindowTitle(ResText(m_res, "TAddStr", "Caption", "添加文字"));
    resize(320, 200);
    m_size->setRange(1, 72);
    m_size->setValue(8);
    auto* options = new QHBoxLayout;
    options->addWidget(m_colorButton);
    options->addStretch(1);
    options->addWidget(new QLabel(ResText(m_res, "TAddStr", "Size", "大小"), this));
    options->addWidget(m_size);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_memo, 1);
    layout->addLayout(options);
    layout->addLayout(buttons);
    // Paints the swatch for the white default; a caller's later SetColor replaces it.
    SetColor(m_color);
    connect(m_colorButton, &QPushButton::clicked, this, &TAddStr::ChooseColor);
    // OK ends exec with kOk, which is 1, the same value as QDialog::Accepted.
    connect(m_ok, &QPushButton::clicked, this, [this] { done(kOk); });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString TAddStr::Text() const
{
    return m_memo->toPlainText();
}

int TAddStr::FontSize() const
{
    return m_size->value();
}

void TAddStr::SetColor(const QColor& color)
{
    m_color = color;
    QPixmap swatch(28, 14);
    swatch.fill(color);
    m_colorButton->setIcon(QIcon(swatch));
    m_colorButton->setIconSize(swatch.size());
}

void TAddStr::ChooseColor()
{
    const QColor chosen = QColorDialog::getColor(m_color, this, ResText(m_res, "TAddStr", "Colour", "颜色"));
    // An invalid colour means the colour dialog was cancelled, so the previous colour stays.
    if (chosen.isValid())
        SetColor(chosen);
}
