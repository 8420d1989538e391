#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/TextUtils.h"
#include "terminal/NxColGrid.h"

class TCustBills;
class TCustomerItem;
class TProducts;
struct TTickRecord;

// Lots of an amount as the order grids show them: two decimals below 0.1 lot,
// else one; asAmount picks the amount format (thousands separators) over the price format.
std::string LotsText(double amount, int dAmount, bool asAmount);

// The open positions of the customer.
class TNxOrderGridS : public TNxColGrid
{
    Q_OBJECT

public:
    using TOnBillEvent = std::function<void(QObject* sender, const std::string& billId)>;
    using TOnBillStopLimit = std::function<void(QObject* sender, const std::string& billId, TTradePendType type)>;
    using TOnBillSelectedEvent =
        std::function<void(QObject* sender, const std::string& billId, const std::string& sType)>;

    explicit TNxOrderGridS(QWidget* parent);

    TProducts* Products = nullptr;
    void SetBills(TCustBills* bills);
    void SetCustomer(TCustomerItem* customer);
    void ReloadBills();
    // Rewrites the close price, margin and profit of the tick's positions.
    void TickUpdate(const TTickRecord& tick);

    TOnBillEvent OnBillCloseTradeEvent;
    TOnBillStopLimit OnBillStopLimit;
    TOnBillSelectedEvent OnBillSelected;

    void DataCellDblClick(int dataRow, int dataCol) override;
    void DataRowSelected(int dataRow) override;
    void ApplyDefaultLook() override;
    void LoadTitles() override;

protected:
    void PrepareRow(int dataRow) override;

private:
    // The tick-dependent values of a row, turned into text when it is repainted.
    struct TRowValues
    {
        int Digit = 0;
        double ClosePrice = 0;
        double usedMrg = 0;
        double MTMpl = 0;
        bool Filled = false;
        bool TextsCurrent = true;
    };

    void FillRow(int i);

    TCustBills* m_bills = nullptr;
    TCustomerItem* m_customer = nullptr;
    // The selected position, kept across reloads by its number.
    std::string m_selectedBillId;
    std::vector<TRowValues> m_values;
    std::unordered_map<std::string, std::vector<int>, TextHash, TextEqual> m_rowsOfSymbol;
    QString m_sellText;
    QString m_buyText;
};
