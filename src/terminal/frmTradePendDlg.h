#pragma once

#include <string>

#include "records/CustBills.h"
#include "terminal/frmTradeBaseDlg.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TBoundSpinEdit;

// Shows one pending order and deletes it or changes its stop-loss and
// take-profit prices. The list entry changes only when the server says so.
class TfrmTradePendDlg : public TfrmTradeBaseDlg
{
    Q_OBJECT

public:
    explicit TfrmTradePendDlg(TAppDM& dm, QWidget* parent = nullptr);
    ~TfrmTradePendDlg() override;

    // Runs modally; raises std::runtime_error("not Found Bill") for an unknown
    // order. The out values are set only when it returns true (deleted or modified).
    bool ShowPendingBill(const std::string& billId, std::string& resultBillId, std::string& actionText, int& qty,
                         double& openPrice);

    void InitDialog() override;
    void ProductChanged() override;

    // Takes the order from the pending list; false when it is not there.
    bool Fill(const std::string& billId);
    bool CheckPending();
    void DeleteClick();
    void RecheckMarked();
    void ModifyClick();

    const TCustBillItem& Bill() const { return m_bill; }
    double StopBound = 0;
    double LimitBound = 0;
    // The action taken, in the table's encoding (GBK).
    const std::string& ActionText() const { return m_actionText; }

    QComboBox* cmbBS2;
    QComboBox* cmbQty;
    QLineEdit* edtAmount;
    QLineEdit* edtOpenPrice;
    TBoundSpinEdit* edtStop2;
    QLabel* edtStopHint;
    TBoundSpinEdit* edtLimit2;
    QLabel* edtLimitHint;
    QPushButton* btnDelete;
    QPushButton* btnModify;
    QPushButton* btnCancel;

private:
    // Runs one answered request with the buttons locked; false when the dialog went meanwhile.
    bool Request(const TCustBillItem& bill, bool cancel, bool& ok, std::string& error);

    std::string m_billId;
    TCustBillItem m_bill;
    std::string m_actionText;
};
