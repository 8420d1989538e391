#pragma once

#include <string>

#include <QDialog>
#include <QString>

class QPlainTextEdit;
class QPushButton;
class TSYSResources;

// The usage notes of a pane's formula. "保存" closes with 6, "关闭" with 1; the caller
// writes the notes back on 6.
class TNotes : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kSave = 6;
    static constexpr int kClose = 1;

    explicit TNotes(QWidget* parent = nullptr, TSYSResources* res = nullptr);

    // Shows notes; on "保存" they receive the memo's text. Returns the modal result.
    int Execute(QString& notes);
    // The usage notes of a source: its lines starting with "*", without the "*".
    static QString NotesOfSource(const std::string& source);
    // Notes as source lines: "*" + line, each ended with CR LF (empty lines dropped).
    static std::string NotesAsSource(const QString& notes);

    QPlainTextEdit* Memo() const { return m_memo; }
    QPushButton* ButtonSave() const { return m_save; }
    QPushButton* ButtonClose() const { return m_close; }
    QPushButton* ButtonClear() const { return m_clear; }

private:
    TSYSResources* m_res;
    QPlainTextEdit* m_memo;
    QPushButton* m_save;
    QPushButton* m_close;
    QPushButton* m_clear;
};
