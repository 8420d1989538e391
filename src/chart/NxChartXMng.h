#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QTabWidget>

#include "chart/StockChart.h"

class TChartOrderSource;
class TSYSResources;
#include "core/ClientConfig.h"
#include "formula/Indicators.h"

// One tab of the chart area: a symbol in a period, shown by its chart frame.
class TNxChartTabSheet : public QWidget
{
    Q_OBJECT

public:
    explicit TNxChartTabSheet(QWidget* parent = nullptr);

    std::string Symbol; // empty while the tab shows nothing
    int Period = 30;
    TfrmStockChart* Frame;
};

// The chart area: up to five charts in closable tabs at the bottom. It opens charts,
// switches periods, hands every tick to every chart, keeps the indicator definitions
// all charts share, and passes the bar under the cursor on to the main window.
class TNxChartXMng : public QTabWidget
{
    Q_OBJECT

public:
    static constexpr int kMaxTabs = 5;
    static constexpr int kDefaultPeriod = 30;
    // The periods in minutes, M1 to MN: the period keys 1 to 9 choose among them.
    static constexpr int kPeriods[9] = {1, 5, 15, 30, 60, 240, 1440, 10080, 43200};

    using TOnChartActiveEvent = std::function<void(const std::string& symbol, int period)>;
    using TOnSymbolShowKLineEvent = std::function<void(TNxChartXMng* sender, const std::string& symbol, double iOpen,
                                                       double iHigh, double iLow, double iClose, double dt)>;
    // What a saved chart needs of its product: false when the product is gone.
    using TProductLookup =
        std::function<bool(const std::string& symbol, std::string& name, int& digits, std::string& dataSymbol)>;

    // Loads the definitions from definitionsPath (Chart.ind beside the program when empty).
    explicit TNxChartXMng(QWidget* parent = nullptr, const std::string& definitionsPath = {});
    ~TNxChartXMng() override;

    TOnChartActiveEvent OnChartActiveEvent;
    TOnSymbolShowKLineEvent OnSymbolShowKLineEvent;
    TfrmStockChart::TLastTick LastTick;
    // The text table of every chart's captions, menus and messages.
    void SetResources(TSYSResources* res);
    // The bills every chart draws as lines; the main window fills it.
    void SetOrderSource(TChartOrderSource* source);
    // The bills changed: every chart repaints its lines (coalesced).
    void OrdersChanged();
    // The chart-history server and proxy, handed to every new chart.
    TClientConfig Connection;
    double TimeZone = 8;
    // The debug switch of the client configuration (the definitions dialog's editable mode).
    bool DebugConfig = false;

    TIndicators& Indicators() { return m_indicators; }
    const std::string& DefinitionsPath() const { return m_definitionsPath; }

    void AddEmptyTab();
    void OpenChart(const std::string& name, const std::string& symbol, int period, int digits,
                   const std::string& dataSymbol);
    void ChangePeriod(int minutes);
    // The definitions dialog; on OK the definitions are saved and every chart refreshed.
    void ShowIndicatorConfig();
    // Writes the definitions to their file and recompiles every chart; false (and said
    // so) when the file cannot be written.
    bool SaveDefinitions();
    // Recompiles every chart's indicators from the definitions.
    void RefreshAllIndicators();
    TfrmStockChart* ActiveChart() const;
    TNxChartTabSheet* Sheet(int index) const;
    void TickUpdate(const TTickRecord& tick);
    // Why the prices stand still (the link is down or silent), shown on every chart
    // and on charts opened meanwhile; empty when they move again.
    void SetStale(const QString& why);

    // Commands of the main window's chart tool bar, on the active chart.
    void ToggleCursor();
    // Closes a chart tab as its close button does: the last one stays.
    void CloseChart(int index);
    // The next (step 1) or previous (step -1) tab, round the end.
    void StepChart(int step);
    void RemoveIndicators();
    void ZoomIn();
    void ZoomOut();
    void StartDrawTool(int kind);
    // 0 candles, 1 open/close ticks, on every pane.
    void SetKStyle(int style);

    // The open charts with their indicators and drawings, kept across a restart in a
    // file of our own beside the template; restoring opens them again as they were.
    static std::string WorkspacePath();
    bool SaveWorkspace(const std::string& path) const;
    // False when the file is missing or unreadable (nothing opened then).
    bool RestoreWorkspace(const std::string& path, const TProductLookup& lookup);

private:
    TfrmStockChart* OpenChartWith(const std::string& name, const std::string& symbol, int period, int digits,
                                  const std::string& dataSymbol, const std::vector<std::string>* indicators);
    TNxChartTabSheet* NewSheet();
    void PrepareSheet(TNxChartTabSheet* sheet, bool withHint);
    void UpdateCloseButtons();
    void ActiveChanged();

    TIndicators m_indicators;
    std::string m_definitionsPath;
    TChartOrderSource* m_orderSource = nullptr;
    QString m_stale;
    TSYSResources* m_resources = nullptr;
};
