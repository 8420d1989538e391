#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <QTimer>

#include "core/TextUtils.h"
#include "terminal/NxColGrid.h"

class TProducts;
struct TTickRecord;

// One product's row of the quote grid.
struct TRowDatas
{
    std::string Symbol;
    QString sName;
    int16_t Direction = 0;
    uint8_t State = 0;
    uint8_t Digit = 0;
    int32_t FlickerTime = 0;
    // The last tick's prices; their texts are made when the row is repainted.
    double Bid = 0;
    double Ask = 0;
    bool HasTick = false;
    bool TextsCurrent = true;
};

// The quote grid: one row per product with a trend arrow, the name, bid and ask,
// and a chart picture.
class TNxRateGrid : public TNxColGrid
{
    Q_OBJECT

public:
    static constexpr int kFlickerInterval = 500;
    static constexpr int kFlickerStart = 1200;

    explicit TNxRateGrid(QWidget* parent);
    ~TNxRateGrid() override;

    void SetProducts(TProducts* products);
    void ReloadProducts();
    void TickUpdate(const TTickRecord& tick);
    int FindRow(std::string_view symbol) const;
    void FlickerTimerTick();

    const std::string& SelectedSymbol() const { return m_selectedSymbol; }
    const TRowDatas* Row(int dataRow) const;
    int RowCount() const { return static_cast<int>(m_rows.size()); }
    bool FlickerTimerActive() const { return m_flickerTimer.isActive(); }

    TOnSymbolTradeEvent OnSymbolTrade;
    TOnSymbolEvent OnSymbolSelected;
    TOnSymbolEvent OnSymbolNewChart;

    int16_t GetRowTrend(int dataRow) override;
    void DataCellDblClick(int dataRow, int dataCol) override;
    void DataRowSelected(int dataRow) override;
    void ClearData() override;
    void ApplyDefaultLook() override;
    void LoadTitles() override;
    // Index and fixing symbols have no chart.
    static bool HasNoChart(std::string_view symbol);

protected:
    void PrepareRow(int dataRow) override;
    void GetCellLook(int dataRow, int dataCol, bool selected, TCellLook& look) override;
    void DrawCellExtra(QPainter* painter, const QRect& rect, int dataRow, int dataCol) override;

private:
    TProducts* m_products = nullptr;
    std::vector<TRowDatas> m_rows;
    std::unordered_map<std::string, int, TextHash, TextEqual> m_rowOfSymbol;
    std::string m_selectedSymbol;
    QTimer m_flickerTimer;
};
