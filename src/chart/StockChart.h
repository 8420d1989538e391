#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QTimer>
#include <QWidget>

#include "formula/PanePainter.h"

class QLabel;
class QPushButton;
class TChartDataContainer;
class TChartOrderLines;
class TOneClickPanel;
class TChartPopupMenu;
class TClientConfig;
class TGP;
class TIndicators;
class TSYSResources;
struct TChartData;
struct TTickRecord;
enum class TWeekStyle;

// A line object kept across a restart: its points as bar start times (YYYYMMDDhhnn)
// and prices, since bar numbers change as history grows.
struct TSavedLine
{
    int Pane = 0;
    XXLine Line;
    long long BarTime[3] = {};
};

// One chart in a tab: the chart control fed by its bar container.
class TfrmStockChart : public QWidget
{
    Q_OBJECT

public:
    using TLastTick = std::function<bool(const std::string& symbol, TTickRecord& tick)>;
    using TBarHint =
        std::function<void(const std::string& symbol, double open, double high, double low, double close, double dt)>;

    // A download that has not answered by then counts as failed.
    static constexpr int kAnswerTimeoutMs = 20000;
    // The series keep at most this many values.
    static constexpr int kMaxSeries = 1501;

    explicit TfrmStockChart(QWidget* parent = nullptr);
    ~TfrmStockChart() override;

    TGP* Chart;
    TChartPopupMenu* Menu() const { return m_menu; }
    TChartDataContainer& Container() const { return *m_container; }
    // The symbol's positions and pending orders over the prices.
    TChartOrderLines& OrderLines() const { return *m_orderLines; }
    // The sell/buy panel over the top-left corner (off until turned on in the menu).
    TOneClickPanel& OneClick() const { return *m_oneClick; }

    double TimeZone = 8;
    TLastTick LastTick;
    TBarHint OnBarHint;

    void SetConnection(const TClientConfig& config);
    // The text table of the chart's captions and messages.
    void SetResources(TSYSResources* res);
    // Gives the chart and its menu the shared definitions (the first given stay).
    void SetIndicatorDefs(TIndicators* definitions);
    void LoadChart(const std::string& name, const std::string& symbol, int period, int digits,
                   const std::string& dataSymbol);
    // Asks for the history again (after a failed download).
    void Reload();
    void TickUpdate(const TTickRecord& tick);
    std::string PeriodCaption() const;
    static std::string PeriodText(int minutes);
    static TWeekStyle PeriodStyle(int minutes);

    const std::string& DisplayName() const { return m_name; }
    const std::string& Symbol() const { return m_symbol; }
    const std::string& DataSymbol() const { return m_dataSymbol; }
    int Digits() const { return m_digits; }
    int Period() const { return m_period; }
    bool Loaded() const { return m_loaded; }
    // The reason the last download failed; empty while none did.
    const QString& FailureText() const { return m_failure; }
    // While the link is down or silent: why the prices stand still, over the chart,
    // and the one-click panel off. Empty: live again.
    void SetStale(const QString& why);
    const QString& StaleText() const { return m_stale; }

    // Drawings in a form that survives a restart, and back; restored ones wait for the
    // history when it has not arrived yet.
    std::vector<TSavedLine> SavedLines() const;
    void RestoreLines(std::vector<TSavedLine> lines);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void HistoryLoaded();
    void BarChanged(const TChartData& bar, bool newBar);
    void ShowFailure(const QString& text);
    void PlaceStaleBanner();
    void ApplyPendingLines();
    long long BarTimeAt(int bar) const;
    int BarAt(long long barTime) const;

    TChartDataContainer* m_container;
    TChartPopupMenu* m_menu;
    TChartOrderLines* m_orderLines;
    TOneClickPanel* m_oneClick;
    QWidget* m_failureBox;
    QLabel* m_failureLabel;
    QPushButton* m_retry;
    QLabel* m_staleBanner;
    QTimer m_answerTimer;
    std::string m_name;
    std::string m_symbol;
    std::string m_dataSymbol;
    int m_digits = 0;
    int m_period = 30;
    bool m_loaded = false;
    QString m_failure;
    QString m_stale;
    std::vector<TSavedLine> m_pendingLines;
    std::vector<double> m_values; // scratch for SetSeries
};
