#pragma once

#include "terminal/frmBaseDlgEx.h"

class QLabel;
class QLineEdit;
class QTextBrowser;
class QPushButton;
class TMails;

// The system's broadcasts, one at a time, with previous and next. Created once
// by the main window and shown without blocking it.
class TfrmBroadcastDlg : public TfrmBaseDlgEx
{
    Q_OBJECT

public:
    TfrmBroadcastDlg(TAppDM& dm, TMails& mails, QWidget* parent = nullptr);

    // Shows the newest mail and the dialog, modeless; nothing without mails.
    void ShowLatest();
    // Shows the mail at index (clamped to the list) and sets the arrows.
    void ShowMail(int index);
    int Index() const { return m_index; }

    QLineEdit* edtSubject;
    QLineEdit* edtFrom;
    QTextBrowser* memContent;
    QLabel* lblPosition;
    QPushButton* btnPrev;
    QPushButton* btnNext;
    QPushButton* btnExit;

private:
    TMails& m_mails;
    int m_index = -1;
};
