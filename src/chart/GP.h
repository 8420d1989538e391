#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QColor>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include "chart/ChartDrawTool.h"
#include "formula/FormulaEngine.h"
#include "formula/PanePainter.h"

class QPainter;
class TIndicators;
class TSYSResources;
struct TTickRecord;

// Regions of the chart control.
enum class TWeiStyle
{
    wsNone,
    wsGS1,
    wsGS2,
    wsGS3,
    wsGS4,
    wsGS5,
    wsGS6,
    wsGS7,
    wsGS8,
    wsGS9,
    wsGS10,
    wsKSize,
    wsTab
};

enum class TQuanStyle
{
    qsNone,
    qsBack,
    qsBefore
};

// The chart control: one instrument's bars in a stack of panes. Pane 0 shows the
// prices with the indicators drawn over them, panes 1 to 9 one indicator each. Every
// pane has a formula engine; engine 0 also holds the series all panes read. All panes
// paint into one off-screen image per repaint, which reaches the screen in one copy.
class TGP : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kPanes = 10;
    static constexpr int kAxisWidth = 55;
    static constexpr int kTabStrip = 18;
    static constexpr int kMinPane = 20;
    // Repaint requests within one frame make one repaint.
    static constexpr int kFrameMs = 25;

    using TDBClick = std::function<void(TGP* sender, TWeiStyle region)>;
    using TNotify = std::function<void(TGP* sender)>;
    using TOnShowKLineEvent =
        std::function<void(TGP* sender, double iOpen, double iHigh, double iLow, double iClose, double dt)>;

    explicit TGP(QWidget* parent = nullptr);
    ~TGP() override;

    // Properties.
    int Scale() const { return m_scale; }
    void SetScale(int scale);
    int LeftBar() const { return m_leftBar; }
    // Accepts 0 .. bar count - 1 only.
    void SetLeftBar(int bar);
    int TechWindows() const { return m_techWindows; }
    void SetTechWindows(int count);
    std::string FormatStr = "%7.2f";
    const std::string& StkName() const { return m_stkName; }
    void SetStkName(const std::string& name);
    const std::string& StkLabel() const { return m_stkLabel; }
    void SetStkLabel(const std::string& label);
    const std::string& Week() const { return m_week; }
    TWeekStyle ZhouQi() const { return m_zhouQi; }
    // Also sets Week to the period's name.
    void SetZhouQi(TWeekStyle period);
    // The text table of the chart's captions (period names, menu, order lines); none
    // leaves the built-in texts.
    TSYSResources* Resources = nullptr;
    void SetResources(TSYSResources* res);
    std::string PeriodName(TWeekStyle period) const;
    int Digits() const { return m_digits; }
    void SetDigits(int digits) { m_digits = digits; }
    double PrevClose() const { return m_prevClose; }
    void SetPrevClose(double value);
    bool ShowCursor() const { return m_showCursor; }
    void SetShowCursor(bool on);
    bool ShowTop() const { return m_showTop; }
    void SetShowTop(bool on);
    bool ShowBottom() const { return m_showBottom; }
    void SetShowBottom(bool on);
    bool ShowLeft = true;
    bool ShowRight = true;
    bool ShowBar3d() const { return m_showBar3d; }
    void SetShowBar3d(bool on);
    bool ShowHighLow() const { return m_showHighLow; }
    void SetShowHighLow(bool on);
    bool High() const { return m_high; }
    void SetHigh(bool on);
    TQuanStyle QuanStyle() const { return m_quanStyle; }
    void SetQuanStyle(TQuanStyle style);
    TKStyple KStyle() const { return m_kStyle; }
    void SetKStyle(TKStyple style);
    QColor LineColor() const { return m_lineColor; }
    void SetLineColor(const QColor& color);
    QColor Color() const { return m_color; }
    void SetColor(const QColor& color);
    bool ShowHint = true;
    bool ShowMenu = true;

    TDBClick ONGPDBClick;
    TNotify ONMouseWheelUp;
    // The keys 1 to 9 on the focused chart: the manager turns the number into a period.
    std::function<void(TGP* sender, int number)> OnPeriodKey;
    TNotify ONMouseWheelDown;
    TOnShowKLineEvent OnShowKLineEvent;
    // Paints over the panes (the order lines), after them and before the picture is shown.
    std::function<void(QPainter& p)> OnPaintOverlay;
    // Called before the panes paint: the last moment to set what their scales include.
    std::function<void()> OnBeforePaint;

    // Suppress painting; EndUpdate allows it again and repaints.
    virtual void BeginUpdate();
    virtual void EndUpdate();

    // Data.
    void SetSeries(const std::string& name, const double* values, int count, bool refresh);
    void UpdateLastValue(const std::string& name, bool append, bool refresh, double value);
    void ResetData();
    void ClearDrawings();
    int BarCount() const { return m_engines[0]->BarCount(); }

    // Indicators.
    void SetIndicatorDefs(const TIndicators* definitions);
    void AddIndicatorName(const std::string& name, bool refresh);
    void RefreshIndicators();
    const std::vector<std::string>& IndicatorNames() const { return m_indicatorNames; }
    void RemoveIndicatorName(const std::string& name);
    const TIndicators* IndicatorDefs() const { return m_definitions; }
    // Where the engines' messages go (a message box in the terminal).
    void SetMessageHandler(const TGS::MessageHandler& handler);

    // The tick view (F5): the symbol's recent ticks as a line, in place of the bar panes.
    // The owner fills it from the tick store and appends each new tick.
    static constexpr int kMaxTicks = 4000;
    bool ShowFs() const { return m_showFs; }
    void SetShowFs(bool on);
    void SetTicks(const TTickRecord* ticks, int count);
    void AppendTick(const TTickRecord& tick);
    int TickCount() const { return m_tickEngine->BarCount(); }
    TPanePainter& TickPainter() { return m_tickPainter; }

    // Drawing tools: arms kind (2 trend line, 7 arc, 10 golden-section levels, 11 percentage
    // levels, 19 speed-resistance lines, 20 Gann angles, 24 text) in colour, or in LineColor
    // when colour is 0. The next press-drag-release on the price pane draws the object.
    void StartDrawTool(int kind, QRgb colour);
    const TChartDrawTool& DrawTool() const { return m_drawTool; }

    // View.
    void ZoomIn();
    void ZoomOut();
    // Runs every shown pane's formula over the data.
    void RunPanes();

    // State.
    // Runs the formulas first when data changed since their last run.
    TGS& Engine(int pane);
    TPanePainter& Painter(int pane) { return m_painters[static_cast<std::size_t>(pane)]; }
    const std::vector<int>& PaneHeights();
    int CurrentPane() const { return m_currentPane; }
    int CrossX() const { return m_crossX; }
    int CrossY() const { return m_crossY; }
    TWeiStyle HitTest(int x, int y);
    // The pane under the mouse after the last HitTest; -1 for none.
    int PaneUnderMouse() const { return m_paneUnderMouse; }

    // Paints every pane into the off-screen image (what a repaint shows); false when
    // painting is suppressed or the control is too narrow.
    bool RenderChart();
    const QImage& Image() const { return m_image; }
    // Renders at this many device pixels per pixel instead of the screen's (pictures
    // for other screen scalings); 0 follows the screen.
    void SetPixelRatio(qreal ratio) { m_pixelRatio = ratio; }
    // How many times the chart was painted; coalesced repaints count once.
    long long PaintCount() const { return m_paintCount; }

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void Repaint();
    void RunPanesLater();
    void FitPaneHeights();
    void BuildPaneHeights();
    void ScalePaneHeights(int oldHeight, int newHeight);
    void UpdateBottomPane();
    void SetCurrentPane(int pane);
    int PaneTop(int pane) const;
    // The keys the focused chart keeps from the main window's short-cuts.
    static bool IsChartKey(const QKeyEvent& e);
    void KeyboardCursor(bool right);
    void ReportCursorBar();
    void CopyTitleSettings();
    void PaintTicks(QPainter& p);
    bool PreparePaint();
    void PaintPanes(QPainter& p);
    void FinishDrawTool(QPoint pos);

    std::array<std::unique_ptr<TGS>, kPanes> m_engines;
    std::array<TPanePainter, kPanes> m_painters;
    std::unique_ptr<TGS> m_tickEngine;
    TPanePainter m_tickPainter;
    bool m_showFs = false;
    bool m_tickRunPending = false;
    const TIndicators* m_definitions = nullptr;
    std::vector<std::string> m_indicatorNames;
    std::vector<int> m_paneHeights;
    int m_heightsFor = 0; // control height the pane heights add up to

    int m_scale = 5;
    int m_leftBar = 0;
    int m_techWindows = 3;
    std::string m_stkName;
    std::string m_stkLabel;
    std::string m_week;
    std::string m_tickWeek;
    TWeekStyle m_zhouQi = TWeekStyle::wsNone;
    int m_digits = 2;
    double m_prevClose = TGS::kNoPrevClose;
    bool m_showCursor = false;
    bool m_showTop = true;
    bool m_showBottom = true;
    bool m_showBar3d = false;
    bool m_showHighLow = false;
    bool m_high = false;
    TQuanStyle m_quanStyle = TQuanStyle::qsNone;
    TKStyple m_kStyle = TKStyple::ksBar;
    QColor m_lineColor = QColor(128, 0, 0);
    QColor m_color = Qt::black;

    int m_currentPane = 0;
    int m_paneUnderMouse = -1;
    int m_crossX = -1;
    int m_crossY = -1;
    int m_pressX = -1;
    int m_pressY = -1;
    int m_lastX = -1;
    TWeiStyle m_pressRegion = TWeiStyle::wsNone;
    int m_dragBorder = -1; // pane whose top edge is being dragged
    int m_prevWidth = -1;
    int m_prevScale = 5;
    int m_prevLeftBar = 0;
    int m_updateDepth = 0;
    long long m_paintCount = 0;
    bool m_runPending = false;

    TChartDrawTool m_drawTool;
    QTimer m_repaintTimer;
    QImage m_image;
    qreal m_pixelRatio = 0;
};
