/*
 * A modal dialog for editing notes text, plus conversion between notes and source lines that begin
 * with '*'. Execute loads the caller's text into the editor and copies the edit back only when the
 * dialog ends through Save. NotesOfSource and NotesAsSource turn source into plain notes and back.
 */
#include "chart/Notes.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

#include "terminal/TextBridge.h"

TNotes::TNotes(QWidget* parent, TSYSResources* res)
    : QDialog(parent),
      m_res(res),
      m_memo(new QPlainTextEdit(this)),
      m_save(new QPushButton(ResText(m_res, "TNotes", "Save", "保存"), this)),
      m_close(new QPushButton(ResText(m_res, "TNotes", "Close", "关闭"), this)),
      m_clear(new QPushButton(ResText(m_res, "TNotes", "Clear", "清除"), this))
{
    setWindowTitle(ResText(m_res, "TNotes", "Caption", "使用说明"));
    resize(460, 340);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_clear);
    buttons->addStretch(1);
    buttons->addWidget(m_save);
    buttons->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_memo, 1);
    layout->addLayout(buttons);
    connect(m_save, &QPushButton::clicked, this, [this] { done(kSave); });
    connect(m_close, &QPushButton::clicked, this, [this] { done(kClose); });
    connect(m_clear, &QPushButton::clicked, m_memo, &QPlainTextEdit::clear);
}

int TNotes::Execute(QString& notes)
{
    m_memo->setPlainText(notes);
    const int result = exec();
    // Close ends with kClose, and any other result also leaves the caller's text unchanged.
    if (result == kSave)
        notes = m_memo->toPlainText();
    return result;
}

QString TNotes::NotesOfSource(const std::string& source)
{
    QStringList notes;
    // Each trimmed line starting with '*' gives one note without the star, so "  *abc" gives
    // "abc"; all other lines are dropped.
    for (const QString& line : QString::fromStdString(source).split(QLatin1Char('\n'))) {
        const QString t = line.trimmed();
        if (t.startsWith(QLatin1Char('*')))
            notes << t.mid(1);
    }
    return notes.join(QLatin1Char('\n'));
}

std::string TNotes::NotesAsSource(const QString& notes)
{
    std::string source;
    for (const QString& line : notes.split(QLatin1Char('\n'))) {
        const QString t = line.trimmed();
        // Blank lines are skipped, so "a\n\nb" becomes "*a\r\n*b\r\n"; trimming in NotesOfSource
        // drops the '\r' again.
        if (!t.isEmpty())
            source += "*" + t.toStdString() + "\r\n";
    }
    return source;
}
