#pragma once

#include "terminal/frmBaseDlgEx.h"

class QLabel;
class QLineEdit;
class QPushButton;

// Changes the account's password: the old one must be the one the session holds,
// the new one typed twice alike.
class TfrmAccountPwd : public TfrmBaseDlgEx
{
    Q_OBJECT

public:
    explicit TfrmAccountPwd(TAppDM& dm, QWidget* parent = nullptr);

    // Checks the fields and sends the change; closes with OK when the server took it.
    void btnOKClick();
    // The fields' checks alone, with their labels coloured; true when the change may be sent.
    bool CheckFields();

    QLabel* lblOld;
    QLabel* lblNew;
    QLabel* lblConfirm;
    QLineEdit* edtOld;
    QLineEdit* edtNew;
    QLineEdit* edtConfirm;
    QPushButton* btnOK;
    QPushButton* btnCancel;
};
