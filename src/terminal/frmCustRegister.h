#pragma once

#include <string>

#include "terminal/frmBaseDlgEx.h"

class QLabel;
class QLineEdit;
class QPushButton;

// Opens a practice account: the customer's particulars are checked here, sent
// to the first trading server, and the new login (whose first password is the
// login itself) is shown.
class TfrmCustRegister : public TfrmBaseDlgEx
{
    Q_OBJECT

public:
    explicit TfrmCustRegister(TAppDM& dm, QWidget* parent = nullptr);

    // Runs modally; true with the new account's login once one was opened.
    bool ShowRegister(std::string& newId);
    // Checks the fields in order; the first refused one has its label red and the
    // focus. True when every field passes.
    bool CheckFields();
    void btnSubmitClick();

    QLabel* lblName;
    QLabel* lblIDCard;
    QLabel* lblArea;
    QLabel* lblTel;
    QLabel* lblMobile;
    QLabel* lblEmail;
    QLabel* lblAddress;
    QLineEdit* edtName;
    QLineEdit* edtIDCard;
    QLineEdit* edtArea;
    QLineEdit* edtTel;
    QLineEdit* edtMobile;
    QLineEdit* edtEmail;
    QLineEdit* edtAddress;
    QLineEdit* edtNewId;
    QLineEdit* edtNewPwd;
    QPushButton* btnSubmit;
    QPushButton* btnClose;
};
