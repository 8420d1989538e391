#pragma once

#include <functional>
#include <string>

#include "terminal/NxColGrid.h"

class TCustBills;
class TProducts;
struct TTickRecord;

// The customer's pending orders.
class TNxPendOrderGridS : public TNxColGrid
{
    Q_OBJECT

public:
    using TOnBillEvent = std::function<void(QObject* sender, const std::string& billId)>;

    explicit TNxPendOrderGridS(QWidget* parent);

    TProducts* Products = nullptr;
    void SetBills(TCustBills* bills);
    void ReloadBills();
    // Pending orders show no live figures: a tick changes nothing here.
    void TickUpdate(const TTickRecord& tick);

    TOnBillEvent OnBillPendViewEvent;

    void DataCellDblClick(int dataRow, int dataCol) override;
    void DataRowSelected(int dataRow) override;
    void LoadTitles() override;

private:
    void FillRow(int i);
    QString KindText(int itype, const std::string& stype);

    TCustBills* m_bills = nullptr;
    // The selected order, kept across reloads by its number.
    std::string m_selectedBillId;
};
