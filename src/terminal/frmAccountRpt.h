#pragma once

#include "records/PropertyList.h"
#include "terminal/frmBaseDlgEx.h"

class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

// Asks for the period of an account statement, in the server's time: from the
// first of the server's month to the server's today unless the user picks other days.
class TfrmAccountRpt : public TfrmBaseDlgEx
{
    Q_OBJECT

public:
    explicit TfrmAccountRpt(TAppDM& dm, QWidget* parent = nullptr);

    // Runs modally; true with the chosen days (start at 00:00, end at 00:00 of its
    // day) when confirmed.
    bool AskPeriod(TDateTime& start, TDateTime& end);
    // The pickers' starting days for a server time.
    void SetServerNow(TDateTime serverNow);
    // Closes with OK unless the end lies before the start.
    void btnOKClick();

    void InitDialog() override;

    QLineEdit* edtCustId;
    QLineEdit* edtCustName;
    QLabel* lblStart;
    QLabel* lblEnd;
    QDateEdit* dtStart;
    QDateEdit* dtEnd;
    QPushButton* btnOK;
    QPushButton* btnCancel;
};
