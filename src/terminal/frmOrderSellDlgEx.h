#pragma once

#include <memory>
#include <string>

#include "records/CustBills.h"
#include "records/Products.h"
#include "terminal/frmOrderPagedDlg.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class TOrderPricePanel;

// Acts on one open position: closes all or part of it at market, or changes its
// stop-loss and take-profit prices. The position may leave the list while the
// dialog is open (a stop, a close elsewhere); the dialog then keeps showing the
// last values it had.
class TfrmOrderSellDlgEx : public TfrmOrderPagedDlg
{
    Q_OBJECT

public:
    enum TPage
    {
        pgClose = 0,
        pgUpdate = 1,
        pgWaiting = 2,
        pgFailed = 3,
        pgOK = 4,
    };

    explicit TfrmOrderSellDlgEx(TAppDM& dm, QWidget* parent = nullptr);
    ~TfrmOrderSellDlgEx() override;

    // Run modally on the close or the stop/limit page; false at once for an
    // unknown position, else true when the modal result is OK.
    bool ShowClose(const std::string& billId);
    bool ShowModify(const std::string& billId);

    // Takes the position from the open list; false when it is not there.
    bool Fill(const std::string& billId);
    void SubmitClose();
    void SubmitModify();
    bool CheckModify(double stop, double limit);

    void TickArrived(const TTickRecord& tick) override;
    void TradeAnswer(const TOrderResult& answer) override;

    const TCustBillItem& Bill() const { return m_bill; }
    const TCustBillItem& CloseOrder() const { return *m_closeOrder; }
    // The price shown on the closing panel, which the checks use.
    double ShownClosePrice() const;

    QWidget* tbsCT;
    QWidget* tbsUpdate;
    QLabel* m_productName;

    QComboBox* cmbQty;
    QLineEdit* edtAmount;
    QComboBox* cmbBS;
    QLineEdit* m_billIdText;
    QLineEdit* m_openPriceText;
    QLineEdit* m_profitText;
    TOrderPricePanel* m_closePanel;
    QLabel* m_accountText;

    QLabel* lblTickCaption;
    QComboBox* cmbQty2;
    QComboBox* cmbBS2;
    QLineEdit* m_billIdText2;
    QLineEdit* m_openPriceText2;
    QCheckBox* chbStop;
    QDoubleSpinBox* edtStop;
    QLabel* edtStopHint;
    QCheckBox* chbLimit;
    QDoubleSpinBox* edtLimit;
    QLabel* edtLimitHint;
    QLabel* m_updateAccountText;
    QPushButton* btnSubmit;
    QPushButton* btnCancel;

private:
    void BuildForm();
    QWidget* BuildClosePage();
    QWidget* BuildUpdatePage();
    void SetProduct(const std::string& symbol);
    void ShowClosePrice();
    void cmbQtyChange();
    void chbStopClick(bool checked);
    void chbLimitClick(bool checked);
    void RecheckMarked();
    bool Run(int page, const std::string& billId);
    // Live figures of the position from the list, when it is still there.
    void RefreshBill();

    std::string m_billId;
    // The position as last seen in the open list.
    TCustBillItem m_bill;
    std::unique_ptr<TCustBillItem> m_closeOrder;
    TProductItem m_quote;
    bool m_known = false;
};
