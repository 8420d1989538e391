/*
 * A modal editor for one indicator's full source text. Execute puts the given text in a
 * fixed-width, non-wrapping memo and, on OK, writes the edited text back. TestCompile parses the
 * memo into a scratch TIndicator, checks the formula source built from it and shows the verdict
 * beside the buttons. Any edit clears that verdict.
 */
#include "chart/frmIndContent.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "chart/FormulaCheck.h"
#include "formula/Indicators.h"
#include "terminal/TextBridge.h"

TfrmIndContent::TfrmIndContent(QWidget* parent, TSYSResources* res)
    : QDialog(parent),
      m_res(res),
      m_memo(new QPlainTextEdit(this)),
      m_message(new QLabel(this)),
      m_compile(new QPushButton(ResText(m_res, "TfrmIndContent", "Compile", "编译"), this)),
      m_ok(new QPushButton(ResText(m_res, "TfrmIndContent", "OK", "确定"), this)),
      m_cancel(new QPushButton(ResText(m_res, "TfrmIndContent", "Cancel", "取消"), this))
{
    resize(560, 440);
    m_memo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_compile);
    buttons->addWidget(m_message, 1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_memo, 1);
    layout->addLayout(buttons);
    connect(m_compile, &QPushButton::clicked, this, &TfrmIndContent::TestCompile);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Typing a new source makes the last verdict stale.
    connect(m_memo, &QPlainTextEdit::textChanged, m_message, &QLabel::clear);
}

bool TfrmIndContent::Execute(const QString& caption, QString& source)
{
    setWindowTitle(caption);
    // Replacing the text also emits textChanged, so a verdict left from an earlier run is cleared
    // here.
    m_memo->setPlainText(source);
    // On Cancel or close, source keeps the caller's text unchanged.
    if (exec() != QDialog::Accepted)
        return false;
    source = m_memo->toPlainText();
    return true;
}

bool TfrmIndContent::TestCompile()
{
    // Results other than passed or code error leave the label empty.
    m_message->clear();
    // The text carries the definition's own headers (group, window), which no formula
    // knows: test what a chart would compile from it.
    TIndicator def;
    def.ParseSource(m_memo->toPlainText().toStdString());
    const TFormulaCheck result = CheckFormulaSource(def.BuildFormulaSource(), false, this);
    if (result == TFormulaCheck::fcPassed)
        m_message->setText(ResText(m_res, "TfrmIndContent", "CompilePassed", "编译通过"));
    else if (result == TFormulaCheck::fcCodeError)
        m_message->setText(ResText(m_res, "TfrmIndContent", "CodeError", "代码错误"));
    // Only fcPassed counts as success, so the caller can gate on it.
    return result == TFormulaCheck::fcPassed;
}
