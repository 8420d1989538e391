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

    QWidget* tbsMO = nullptr;
    QWidget* tbsPend = nullptr;
    QLabel* m_productName = nullptr;

    QComboBox* cmbQty = nullptr;
    QLineEdit* edtAmount = nullptr;
    QCheckBox* chbStop = nullptr;
    QDoubleSpinBox* edtStop = nullptr;
    QLabel* edtStopHint = nullptr;
    QCheckBox* chbLimit = nullptr;
    QDoubleSpinBox* edtLimit = nullptr;
    QLabel* edtLimitHint = nullptr;
    QLineEdit* m_marginText = nullptr;
    TOrderPricePanel* m_sellPanel = nullptr;
    TOrderPricePanel* m_buyPanel = nullptr;
    QLabel* m_highText = nullptr;
    QLabel* m_lowText = nullptr;
    QLabel* m_accountText = nullptr;

    QRadioButton* rbSell = nullptr;
    QRadioButton* rbBuy = nullptr;
    QComboBox* cmbPendType = nullptr;
    QDoubleSpinBox* edtStopLimit = nullptr;
    QLabel* edtStopLimitHint = nullptr;
    QComboBox* cmbQty2 = nullptr;
    QLineEdit* edtAmount2 = nullptr;
    QCheckBox* chbStop2 = nullptr;
    QDoubleSpinBox* edtStop2 = nullptr;
    QLabel* edtStopHint2 = nullptr;
    QCheckBox* chbLimit2 = nullptr;
    QDoubleSpinBox* edtLimit2 = nullptr;
    QLabel* edtLimitHint2 = nullptr;
    QLabel* lblTickCaption = nullptr;
    QLabel* m_pendAccountText = nullptr;
    QPushButton* btnSubmit = nullptr;
    QPushButton* btnCancel = nullptr;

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
