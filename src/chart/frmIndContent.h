#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class TSYSResources;

// Shows an indicator's full source for editing, with a test compile over sample bars.
class TfrmIndContent : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmIndContent(QWidget* parent = nullptr, TSYSResources* res = nullptr);

    // On OK source receives the edited text.
    bool Execute(const QString& caption, QString& source);

    QPlainTextEdit* Memo() const { return m_memo; }
    QLabel* MessageLabel() const { return m_message; }
    QPushButton* ButtonCompile() const { return m_compile; }
    QPushButton* ButtonOk() const { return m_ok; }
    QPushButton* ButtonCancel() const { return m_cancel; }
    bool TestCompile();

private:
    TSYSResources* m_res;
    QPlainTextEdit* m_memo;
    QLabel* m_message;
    QPushButton* m_compile;
    QPushButton* m_ok;
    QPushButton* m_cancel;
};
