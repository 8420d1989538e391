#pragma once

#include "terminal/frmBaseDlgEx.h"

class QLabel;
class QPushButton;
class QTextBrowser;

// The market agreement, read from "confirm.rtf" beside the program.
class TfrmWarningDlg : public TfrmBaseDlgEx
{
    Q_OBJECT

public:
    explicit TfrmWarningDlg(TAppDM& dm, QWidget* parent = nullptr);

    // The agreement's text as the box shows it; "入市协议" without the file.
    void LoadAgreement(const QString& fileName);

    QLabel* lblHeader;
    QTextBrowser* memText;
    QPushButton* btnOK;
};
