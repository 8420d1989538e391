#pragma once

#include <memory>
#include <string>
#include <vector>

#include "records/Products.h"
#include "terminal/frmOrderPagedDlg.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;
class TCustBillItem;
class TOrderPricePanel;

// Opens a position at market or places a pending order for one product: live
// prices, the account's quantities, the distance checks, the margin the order
// needs, and the server's answer. The prices the dialog shows are the prices it
// checks and sends.
class TfrmOrderNewDlgEx : public TfrmOrderPagedDlg
{
    Q_OBJECT

public:
    enum TPage
    {
        pgMarket = 0,
        pgPending = 1,
        pgWaiting = 2,
        pgFailed = 3,
        pgOK = 4,
    };

    explicit TfrmOrderNewDlgEx(TAppDM& dm, QWidget* parent = nullptr);
    ~TfrmOrderNewDlgEx() override;

    // Run modally on the market or the pending page; true when the user confirmed a success.
    bool ShowMarket(const std::string& symbol);
    bool ShowPending(const std::string& symbol);

    void SetProduct(const std::string& symbol);
    // side 0 sell, 1 buy, from the page shown.
    void BuildOrder(int side);
    bool CheckOrder();
    void SubmitEntry(int side);

    void TickArrived(const TTickRecord& tick) override;
    void TradeAnswer(const TOrderResult& answer) override;

    const TCustBillItem& Order() const { return *m_order; }
    const std::string& Symbol() const { return m_symbol; }
    // The prices shown, which the checks and the order use.
    double ShownBid() const { return m_quote.Bid; }
    double ShownAsk() const { return m_quote.Ask; }
    bool ProductKnown() const { return m_known; }

    QWidget* tbsMO;
    QWidget* tbsPend;
    QLabel* m_productName;

    QComboBox* cmbQty;
    QLineEdit* edtAmount;
    QCheckBox* chbStop;
    QDoubleSpinBox* edtStop;
    QLabel* edtStopHint;
    QCheckBox* chbLimit;
    QDoubleSpinBox* edtLimit;
    QLabel* edtLimitHint;
    QLineEdit* m_marginText;
    TOrderPricePanel* m_sellPanel;
    TOrderPricePanel* m_buyPanel;
    QLabel* m_highText;
    QLabel* m_lowText;
    QLabel* m_accountText;

    QRadioButton* rbSell;
    QRadioButton* rbBuy;
    QComboBox* cmbPendType;
    QDoubleSpinBox* edtStopLimit;
    QLabel* edtStopLimitHint;
    QComboBox* cmbQty2;
    QLineEdit* edtAmount2;
    QCheckBox* chbStop2;
    QDoubleSpinBox* edtStop2;
    QLabel* edtStopHint2;
    QCheckBox* chbLimit2;
    QDoubleSpinBox* edtLimit2;
    QLabel* edtLimitHint2;
    QLabel* lblTickCaption;
    QLabel* m_pendAccountText;
    QPushButton* btnSubmit;
    QPushButton* btnCancel;

private:
    void BuildForm();
    QWidget* BuildMarketPage();
    QWidget* BuildPendingPage();
    void FillQuantities();
    void ShowPrices(double high, double low);
    void cmbQtyChange();
    void cmbQty2Change();
    void rbSellClick();
    void rbBuyClick();
    void cmbPendTypeChange();
    void edtStopLimitChange();
    int EntryPageAfterFailure() const override;
    bool Run(int page, const std::string& symbol);
    double Unit() const;
    QLabel* HintOf(const QDoubleSpinBox* edit) const;
    // The edits the built order takes its prices from, and the edit of a checked field.
    std::vector<QDoubleSpinBox*> CheckedEdits() const;
    QDoubleSpinBox* EditOf(int field) const;
    void RecheckMarked();

    std::unique_ptr<TCustBillItem> m_order;
    std::string m_symbol;
    // The product as shown: its rules from the list, its prices from the last tick shown.
    TProductItem m_quote;
    bool m_known = false;
    // The side radio buttons drive the type box without its own handler.
    bool m_typeHandlerDetached = false;
    // The side of the last order built.
    int m_side = 0;
};
