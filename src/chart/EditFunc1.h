#pragma once

#include <memory>

#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class TGS;
class TSYSResources;

// The formula editor: the source of one chart pane with the list of built-in functions,
// their help, the header fields kept in step with the source, and a test compile over
// sample bars.
class TEditFunc1 : public QDialog
{
    Q_OBJECT

public:
    explicit TEditFunc1(QWidget* parent = nullptr, TSYSResources* res = nullptr);
    ~TEditFunc1() override;

    // Edits the formula of a pane's engine: on OK the edited source is compiled into it.
    // The caller repaints the pane.
    bool Execute(TGS& engine);

    QPlainTextEdit* MemoSource() const { return m_source; }
    QPlainTextEdit* MemoMessage() const { return m_message; }
    QListWidget* FunctionList() const { return m_functions; }
    QLineEdit* EditName() const { return m_name; }
    QLineEdit* EditTitle() const { return m_title; }
    QCheckBox* CheckDrawK() const { return m_drawK; }
    QStatusBar* StatusBar() const { return m_status; }
    QPushButton* ButtonCompile() const { return m_compile; }
    QPushButton* ButtonCapitals() const { return m_capitals; }
    QPushButton* ButtonOk() const { return m_ok; }

    // Shows the help block of a function in the message memo.
    void ShowFunctionHelp(const QString& name);
    // Copies the memo's TECHNAME, TECHTITLE and DRAWK into the fields.
    void SyncHeaders();
    // The value of the memo line "name=value" (name compared in capitals); empty when absent.
    QString HeaderValue(const QString& name) const;
    // Compiles the memo over the sample bars and says how it went.
    bool TestCompile();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void SetHeaderValue(const QString& name, const QString& value);
    void NameEdited();
    void TitleEdited();
    void DrawKClicked();
    void ShowCaret();
    void ToCapitals();
    void RemoveEmptyLines();

    TSYSResources* m_res;
    QPlainTextEdit* m_source;
    QPlainTextEdit* m_message;
    QListWidget* m_functions;
    QLineEdit* m_name;
    QLineEdit* m_title;
    QCheckBox* m_drawK;
    QStatusBar* m_status;
    QLabel* m_line;
    QLabel* m_column;
    QPushButton* m_capitals;
    QPushButton* m_compile;
    QPushButton* m_ok;
    QPushButton* m_cancel;
    // Where the function names come from, kept for the dialog's lifetime.
    std::unique_ptr<TGS> m_listEngine;
    bool m_updating = false;
};
