/*
 * A modal editor for a formula's source text. Besides the text, it has fields for the formula's
 * name, its title and the DRAWK switch. These mirror "KEY=value;" header lines in the text, both
 * ways. SetHeaderValue raises m_updating so that its own edits do not feed back into the fields
 * through SyncHeaders. A side list shows the function names of a separate engine and displays help
 * for the one selected. Compile only tests the text. Execute loads an engine's source, runs the
 * dialog, and on OK compiles the edited text into that engine.
 */
#include "chart/EditFunc1.h"

#include <algorithm>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

#include "chart/FormulaCheck.h"
#include "chart/FormulaHelpText.h"
#include "formula/FormulaEngine.h"
#include "terminal/TextBridge.h"

namespace {

// The keys include the colon, so a header line reads, for example, "TECHNAME:=MA;".
const QString kTechName = QStringLiteral("TECHNAME:");
const QString kTechTitle = QStringLiteral("TECHTITLE:");
const QString kDrawK = QStringLiteral("DRAWK:");

QString WithoutSemicolon(QString value)
{
    // Trims, then drops one trailing semicolon: "MA; " becomes "MA".
    value = value.trimmed();
    if (value.endsWith(QLatin1Char(';')))
        value.chop(1);
    return value;
}

} // namespace

TEditFunc1::TEditFunc1(QWidget* parent, TSYSResources* res)
    : QDialog(parent),
      m_res(res),
      m_source(new QPlainTextEdit(this)),
      m_message(new QPlainTextEdit(this)),
      m_functions(new QListWidget(this)),
      m_name(new QLineEdit(this)),
      m_title(new QLineEdit(this)),
      m_drawK(new QCheckBox(ResText(m_res, "TEditFunc1", "DrawK", "显示K线"), this)),
      m_status(new QStatusBar(this)),
      m_line(new QLabel(this)),
      m_column(new QLabel(this)),
      m_capitals(new QPushButton(ResText(m_res, "TEditFunc1", "Capitals", "大写"), this)),
      m_compile(new QPushButton(ResText(m_res, "TEditFunc1", "Compile", "编译"), this)),
      m_ok(new QPushButton(ResText(m_res, "TEditFunc1", "OK", "确定"), this)),
      m_cancel(new QPushButton(ResText(m_res, "TEditFunc1", "Cancel", "取消"), this)),
      m_listEngine(std::make_unique<TGS>())
{
    setWindowTitle(ResText(m_res, "TEditFunc1", "Caption", "公式编辑器"));
    resize(760, 560);

    auto* header = new QGridLayout;
    header->addWidget(new QLabel(ResText(m_res, "TEditFunc1", "FormulaName", "公式名称:"), this), 0, 0);
    header->addWidget(m_name, 0, 1);
    header->addWidget(new QLabel(ResText(m_res, "TEditFunc1", "FormulaTitle", "公式描述:"), this), 0, 2);
    header->addWidget(m_title, 0, 3);
    header->addWidget(m_drawK, 0, 4);
    header->setColumnStretch(1, 1);
    header->setColumnStretch(3, 2);

    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    m_source->setFont(fixed);
    m_source->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_message->setReadOnly(true);
    m_message->setMaximumHeight(130);
    // These are cleared before any signal connections are made.
    m_source->clear();
    m_message->clear();

    std::vector<std::string> names;
    // The separate engine exists only to list function names, which are shown upper-cased and
    // sorted.
    m_listEngine->Funclist().ListFunctionNames(names);
    QStringList upper;
    for (const std::string& n : names)
        upper << QString::fromStdString(n).toUpper();
    upper.sort();
    m_functions->addItems(upper);
    m_functions->setMaximumWidth(170);

    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(m_source);
    split->addWidget(m_functions);
    split->setStretchFactor(0, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_capitals);
    buttons->addWidget(m_compile);
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);

    m_status->addWidget(m_line, 1);
    m_status->addWidget(m_column, 1);
    m_status->setSizeGripEnabled(false);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(header);
    layout->addWidget(split, 1);
    layout->addWidget(m_message);
    layout->addLayout(buttons);
    layout->addWidget(m_status);
    layout->setContentsMargins(6, 6, 6, 0);

    connect(m_functions, &QListWidget::currentTextChanged, this, &TEditFunc1::ShowFunctionHelp);
    connect(m_source, &QPlainTextEdit::cursorPositionChanged, this, &TEditFunc1::ShowCaret);
    connect(m_source, &QPlainTextEdit::textChanged, this, [this] {
        // Edits made by SetHeaderValue set m_updating, so the header fields are not rewritten
        // while the user is typing in them.
        if (!m_updating)
            SyncHeaders();
    });
    connect(m_name, &QLineEdit::textEdited, this, &TEditFunc1::NameEdited);
    connect(m_title, &QLineEdit::textEdited, this, &TEditFunc1::TitleEdited);
    connect(m_drawK, &QCheckBox::clicked, this, &TEditFunc1::DrawKClicked);
    connect(m_capitals, &QPushButton::clicked, this, &TEditFunc1::ToCapitals);
    connect(m_compile, &QPushButton::clicked, this, &TEditFunc1::TestCompile);
    connect(m_ok, &QPushButton::clicked, this, [this] {
        // Empty lines are removed before accepting, so Execute compiles the tidied text.
        RemoveEmptyLines();
        accept();
    });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    ShowCaret();
}

TEditFunc1::~TEditFunc1() = default;

bool TEditFunc1::Execute(TGS& engine)
{
    // Chart panes compile their text without a file: their formula's name stands in.
    const std::string& file = engine.FormulaFileName();
    // When the engine has no formula file, its TechName is used instead and shown upper-cased in
    // the title. A file name is shown as it is.
    const QString name = QString::fromStdString(file.empty() ? engine.TechName() : file);
    setWindowTitle(ResText(m_res, "TEditFunc1", "Caption", "公式编辑器") + QStringLiteral(" - ") +
                   (file.empty() ? name.toUpper() : name));
    // The source is upper-cased as it is loaded.
    m_source->setPlainText(QString::fromStdString(engine.GetSourceText()).toUpper());
    if (exec() != QDialog::Accepted)
        return false;
    try {
        // Returns CompileText's result. A conversion error is shown through the engine and counts
        // as a failed compile.
        return engine.CompileText(m_source->toPlainText().toStdString());
    } catch (const EFormulaConvertError& e) {
        engine.ShowMessage(e.what());
        return false;
    }
}

void TEditFunc1::showEvent(QShowEvent* e)
{
    // Reads the header fields from the text each time the dialog is shown.
    SyncHeaders();
    QDialog::showEvent(e);
}

void TEditFunc1::ShowFunctionHelp(const QString& name)
{
    m_message->clear();
    // Clears the message pane first, so it stays empty when the name has no help block.
    const QStringList block = FormulaHelpBlock(name);
    if (!block.isEmpty())
        m_message->setPlainText(block.join(QLatin1Char('\n')));
}

QString TEditFunc1::HeaderValue(const QString& name) const
{
    const QStringList lines = m_source->toPlainText().split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        // Only the first "=" splits a line. The first line whose trimmed key matches, ignoring
        // case, wins, and its value comes back trimmed. With no match, the result is an empty
        // string.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq >= 0 && line.left(eq).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1).trimmed();
    }
    return {};
}

void TEditFunc1::SetHeaderValue(const QString& name, const QString& value)
{
    const QString text = name + QLatin1Char('=') + value;
    // Raised for the whole edit, since each insertText triggers the textChanged handler.
    m_updating = true;
    QTextDocument* doc = m_source->document();
    bool found = false;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        const QString line = b.text();
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0 || line.left(eq).trimmed().compare(name, Qt::CaseInsensitive) != 0)
            continue;
        QTextCursor c(b);
        // Selects from the start of the line to its end, so the whole matching line is replaced,
        // keeping none of its old value or trailing text.
        c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        c.insertText(text);
        found = true;
        break;
    }
    if (!found) {
        QTextCursor c(doc);
        c.movePosition(QTextCursor::End);
        // A missing header is added on a line of its own at the end, starting a new line unless
        // the last one is already empty.
        if (!doc->lastBlock().text().isEmpty())
            c.insertBlock();
        c.insertText(text);
    }
    m_updating = false;
}

void TEditFunc1::SyncHeaders()
{
    // DRAWK counts as on when its value contains "TRUE" anywhere, in any case.
    m_drawK->setChecked(HeaderValue(kDrawK).toUpper().contains(QStringLiteral("TRUE")));
    const QString name = WithoutSemicolon(HeaderValue(kTechName));
    // Compared ignoring case, so a header that differs only in case does not reset the field and
    // move its caret.
    if (name.toUpper() != m_name->text().toUpper())
        m_name->setText(name);
    const QString title = WithoutSemicolon(HeaderValue(kTechTitle));
    if (title.toUpper() != m_title->text().toUpper())
        m_title->setText(title);
}

void TEditFunc1::NameEdited()
{
    const QString text = m_name->text().toUpper();
    // Writes the upper-cased name with a semicolon, for example "ma" becomes "TECHNAME:=MA;".
    // Nothing is written when the header already holds the same name.
    if (WithoutSemicolon(HeaderValue(kTechName)).toUpper() != text)
        SetHeaderValue(kTechName, text + QLatin1Char(';'));
}

void TEditFunc1::TitleEdited()
{
    const QString text = m_title->text().toUpper();
    if (WithoutSemicolon(HeaderValue(kTechTitle)).toUpper() != text)
        SetHeaderValue(kTechTitle, text + QLatin1Char(';'));
}

void TEditFunc1::DrawKClicked()
{
    const bool memo = HeaderValue(kDrawK).toUpper().contains(QStringLiteral("TRUE"));
    // Writes TRUE; or FALSE; only when the box and the text disagree.
    if (memo != m_drawK->isChecked())
        SetHeaderValue(kDrawK, m_drawK->isChecked() ? QStringLiteral("TRUE;") : QStringLiteral("FALSE;"));
}

void TEditFunc1::ShowCaret()
{
    const QTextCursor c = m_source->textCursor();
    // Both numbers are shown 1-based.
    m_line->setText(QString::number(c.blockNumber() + 1));
    m_column->setText(QString::number(c.positionInBlock() + 1));
}

void TEditFunc1::ToCapitals()
{
    QTextCursor c(m_source->document());
    // Replaces the text through a cursor, which keeps the change in the undo history; setPlainText
    // would clear it.
    c.select(QTextCursor::Document);
    c.insertText(m_source->toPlainText().toUpper());
}

void TEditFunc1::RemoveEmptyLines()
{
    QStringList lines = m_source->toPlainText().split(QLatin1Char('\n'));
    // Walks backward from the second-to-last line, so removals do not shift lines still to be
    // checked, and a final empty line is kept. Example: "A\n\nB\n" becomes "A\nB\n".
    for (qsizetype i = lines.size() - 2; i >= 0; --i)
        if (lines[i].trimmed().isEmpty())
            lines.removeAt(i);
    m_source->setPlainText(lines.join(QLatin1Char('\n')));
}

bool TEditFunc1::TestCompile()
{
    m_message->clear();
    const TFormulaCheck result = CheckFormulaSource(m_source->toPlainText().toStdString(), true, this);
    // Only a passed check and a code error set a message here. Any other result leaves the pane
    // empty. The return value is true only for a pass.
    if (result == TFormulaCheck::fcPassed)
        m_message->setPlainText(ResText(m_res, "TEditFunc1", "TestPassed", "测试通过"));
    else if (result == TFormulaCheck::fcCodeError)
        m_message->setPlainText(ResText(m_res, "TEditFunc1", "CodeError", "代码错误"));
    return result == TFormulaCheck::fcPassed;
}
