#pragma once

#include <array>

#include "terminal/NxColGrid.h"

class TCustomerItem;

// The account figures of the customer: eight rows of title and value.
class TNxAccountInfoGrid : public TNxColGrid
{
    Q_OBJECT

public:
    static constexpr int kRows = 8;

    explicit TNxAccountInfoGrid(QWidget* parent);

    void SetCustomer(TCustomerItem* customer);
    // Rewrites the values from the customer record (the texts follow at the next repaint).
    void RefreshValues();
    // Header and titles, then every cell when a customer is attached.
    void FillAll();

    void ApplyDefaultLook() override;
    void LoadTitles() override;

protected:
    void PrepareRow(int dataRow) override;
    void GetCellLook(int dataRow, int dataCol, bool selected, TCellLook& look) override;

private:
    TCustomerItem* m_customer = nullptr;
    // Rows 1 to 7: balance, equity, frozen, profit, used and free margin, risk rate.
    std::array<double, kRows> m_values{};
    std::array<bool, kRows> m_current{};
};
