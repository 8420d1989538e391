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

    QWidget* tbsCT = nullptr;
    QWidget* tbsUpdate = nullptr;
    QLabel* m_productName = nullptr;

    QComboBox* cmbQty = nullptr;
    QLineEdit* edtAmount = nullptr;
    QComboBox* cmbBS = nullptr;
    QLineEdit* m_billIdText = nullptr;
    QLineEdit* m_openPriceText = nullptr;
    QLineEdit* m_profitText = nullptr;
    TOrderPricePanel* m_closePanel = nullptr;
    QLabel* m_accountText = nullptr;

    QLabel* lblTickCaption = nullptr;
    QComboBox* cmbQty2 = nullptr;
    QComboBox* cmbBS2 = nullptr;
    QLineEdit* m_billIdText2 = nullptr;
    QLineEdit* m_openPriceText2 = nullptr;
    QCheckBox* chbStop = nullptr;
    QDoubleSpinBox* edtStop = nullptr;
    QLabel* edtStopHint = nullptr;
    QCheckBox* chbLimit = nullptr;
    QDoubleSpinBox* edtLimit = nullptr;
    QLabel* edtLimitHint = nullptr;
    QLabel* m_updateAccountText = nullptr;
    QPushButton* btnSubmit = nullptr;
    QPushButton* btnCancel = nullptr;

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
