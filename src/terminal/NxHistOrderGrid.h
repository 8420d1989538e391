#pragma once

#include <vector>

#include "terminal/NxColGrid.h"

class TCustHistorys;
class TProducts;

// The customer's closed trades, each with an arrow telling profit from loss.
class TNxHistOrderGrid : public TNxColGrid
{
    Q_OBJECT

public:
    explicit TNxHistOrderGrid(QWidget* parent);

    TProducts* Products = nullptr;
    void SetHistory(TCustHistorys* historys);
    void ReloadHistory();
    // Whether the row shows the profit arrow (up) or the loss arrow (down); false for blank rows.
    bool RowShowsProfit(int dataRow) const;

    void LoadTitles() override;

protected:
    void DrawCellExtra(QPainter* painter, const QRect& rect, int dataRow, int dataCol) override;
    int CellTextIndent(int dataRow, int dataCol) override;

private:
    enum : char
    {
        rowBlank,
        rowProfit,
        rowLoss,
    };
    void FillRow(int i);

    TCustHistorys* m_historys = nullptr;
    std::vector<char> m_arrows;
};
