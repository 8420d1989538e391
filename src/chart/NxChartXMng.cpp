/*
 * Runs the tabbed chart area. Each tab is a sheet that holds a symbol, a period and one chart
 * frame, and the manager creates, reuses, switches and closes these sheets. Every sheet goes
 * through PrepareSheet, which copies the manager's shared state into its frame: connection, time
 * zone, last-tick lookup, text table, indicator definitions, order source and stale text. Later
 * changes reach the frames already open through the loop in the matching setter. Ticks, stale
 * notices, order changes and indicator refreshes go to every sheet in tab order. The workspace is
 * saved as JSON, with each chart's indicators and drawn lines keyed by bar time, and is restored
 * by reopening each chart through OpenChartWith and then handing it its lines.
 */
#include "chart/NxChartXMng.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QSaveFile>
#include <QTabBar>
#include <QVBoxLayout>

#include "chart/ChartDataContainer.h"
#include "chart/ChartOrderLines.h"
#include "chart/ChartPopupMenu.h"
#include "chart/GP.h"
#include "chart/OneClickPanel.h"
#include "chart/frmIndicatorsCfg.h"
#include "core/SysDebugLog.h"
#include "core/TextUtils.h"
#include "core/ToolsUtils.h"
#include "formula/FormulaMessages.h"
#include "terminal/TextBridge.h"

namespace {

// Converts between std::string and Qt text for the JSON below; fromStdString reads the bytes as
// UTF-8.
QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

// A missing or non-string value yields an empty std::string, because toString gives an empty
// QString in that case.
std::string S(const QJsonValue& v)
{
    return v.toString().toStdString();
}

// Stores the three anchor points as two parallel arrays, barTimes and prices, each exactly three
// long, which LineFromJson reads back by index.
QJsonObject LineToJson(const TSavedLine& s)
{
    QJsonObject o;
    o["pane"] = s.Pane;
    o["kind"] = s.Line.Kind;
    // HexRgb writes #rrggbb, so the colour's alpha is not kept.
    o["color"] = s.Line.Color.name(QColor::HexRgb);
    o["flag"] = s.Line.Flag;
    o["penWidth"] = s.Line.PenWidth;
    o["fontSize"] = s.Line.FontSize;
    o["text"] = Q(s.Line.Text);
    QJsonArray bars;
    QJsonArray prices;
    for (int i = 0; i < 3; ++i) {
        // Bar start YYYYMMDDhhnn: twelve digits, exact in a double.
        bars.append(static_cast<double>(s.BarTime[i]));
        // The price is a float widened to double, so nothing is lost and the reading side narrows
        // it back.
        prices.append(static_cast<double>(s.Line.Price[i]));
    }
    o["barTimes"] = bars;
    o["prices"] = prices;
    return o;
}

// Reverses LineToJson. Absent keys fall back to Qt's defaults (0, empty text, an invalid colour
// from an empty name), except the pen width, which defaults to 1.
TSavedLine LineFromJson(const QJsonObject& o)
{
    TSavedLine s;
    s.Pane = o["pane"].toInt();
    s.Line.Kind = o["kind"].toInt();
    s.Line.Color = QColor(o["color"].toString());
    s.Line.Flag = static_cast<uint8_t>(o["flag"].toInt());
    s.Line.PenWidth = o["penWidth"].toInt(1);
    s.Line.FontSize = o["fontSize"].toInt();
    s.Line.Text = S(o["text"]);
    const QJsonArray bars = o["barTimes"].toArray();
    const QJsonArray prices = o["prices"].toArray();
    // Reads as many anchor points as both arrays hold, up to three; any points beyond that keep
    // the values TSavedLine was constructed with.
    for (int i = 0; i < 3 && i < bars.size() && i < prices.size(); ++i) {
        // Any twelve-digit stamp is below 2^53, so the round trip through double gives back the
        // exact integer.
        s.BarTime[i] = static_cast<long long>(bars[i].toDouble());
        s.Line.Price[i] = static_cast<float>(prices[i].toDouble());
    }
    return s;
}

} // namespace

// A sheet is a margin-free box around its chart frame; the frame is a child widget, so it is
// destroyed with the sheet.
TNxChartTabSheet::TNxChartTabSheet(QWidget* parent)
    : QWidget(parent),
      Frame(new TfrmStockChart(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Frame);
}

// An empty definitionsPath means Chart.ind in the application directory. A failed load is only
// logged, and the manager carries on with whatever m_indicators holds after the failed read.
TNxChartXMng::TNxChartXMng(QWidget* parent, const std::string& definitionsPath)
    : QTabWidget(parent),
      m_definitionsPath(definitionsPath.empty() ? CombinePath({GetAppPath(), "Chart.ind"}) : definitionsPath)
{
    setObjectName(QStringLiteral("ChartXMng"));
    setTabPosition(QTabWidget::South);
    setTabsClosable(true);
    setDocumentMode(true);
    setStyleSheet(QStringLiteral("QTabBar::tab { background: rgb(192,192,192); border: 1px solid rgb(128,0,0); "
                                 "padding: 2px 8px; } QTabBar::tab:selected { background: rgb(224,224,224); }"));
    std::string error;
    if (!m_indicators.LoadFromXml(m_definitionsPath, &error))
        WriteLogFmt("Chart.ind not read: %s", error.c_str());
    // A tab's close button goes through CloseChart, which refuses to close the last tab.
    connect(this, &QTabWidget::tabCloseRequested, this, &TNxChartXMng::CloseChart);
    // Each change of the current tab refreshes the close buttons and reports the new front chart's
    // symbol and period to the owner.
    connect(this, &QTabWidget::currentChanged, this, [this] { ActiveChanged(); });
}

TNxChartXMng::~TNxChartXMng()
{
    // Nothing reaches the owner while the tabs go; the sheets' charts point at the
    // definitions, so they go first.
    OnChartActiveEvent = nullptr;
    OnSymbolShowKLineEvent = nullptr;
    disconnect(this, nullptr, this, nullptr);
    // The sheets are deleted here in the body, while m_indicators still exists; QWidget would only
    // delete its children later, in its own destructor.
    while (count() > 0) {
        QWidget* w = widget(0);
        removeTab(0);
        delete w;
    }
}

// Returns null for an index out of range or a page that is not a sheet. The loops below index 0 to
// count()-1 and dereference the result directly.
TNxChartTabSheet* TNxChartXMng::Sheet(int index) const
{
    return qobject_cast<TNxChartTabSheet*>(widget(index));
}

// Null when there are no tabs.
TfrmStockChart* TNxChartXMng::ActiveChart() const
{
    TNxChartTabSheet* sheet = qobject_cast<TNxChartTabSheet*>(currentWidget());
    return sheet ? sheet->Frame : nullptr;
}

// The sheet starts with an empty symbol and the declared default period; callers set both before
// PrepareSheet.
TNxChartTabSheet* TNxChartXMng::NewSheet()
{
    auto* sheet = new TNxChartTabSheet(this);
    sheet->setObjectName(QStringLiteral("ChartTab"));
    return sheet;
}

// Runs for new and reused sheets alike; on a reuse it overwrites the same fields and callbacks
// rather than adding to them. Only sheets that show a symbol (withHint) forward the bar under the
// cursor, so the empty tab from AddEmptyTab has no hint callback.
void TNxChartXMng::PrepareSheet(TNxChartTabSheet* sheet, bool withHint)
{
    TfrmStockChart* frame = sheet->Frame;
    frame->SetConnection(Connection);
    frame->Container().DayStartTime = 0.25;
    frame->TimeZone = TimeZone;
    frame->LastTick = LastTick;
    if (withHint)
        frame->OnBarHint = [this](const std::string& symbol, double o, double h, double l, double c, double dt) {
            if (OnSymbolShowKLineEvent)
                OnSymbolShowKLineEvent(this, symbol, o, h, l, c, dt);
        };
    frame->SetResources(m_resources);
    frame->SetIndicatorDefs(&m_indicators);
    // Only a focused chart gets the key, and only the tab in front can have the focus.
    frame->Chart->OnPeriodKey = [this](TGP*, int number) { ChangePeriod(kPeriods[number - 1]); };
    // The order source and stale text are copied so that a chart opened after SetOrderSource or
    // SetStale shows the same state as the charts already open.
    frame->OrderLines().Source = m_orderSource;
    frame->OneClick().Source = m_orderSource;
    frame->SetStale(m_stale);
    // An edit of the definitions from any chart's menu writes the file and recompiles every chart,
    // not only that one.
    frame->Menu()->OnDefinitionsEdited = [this] { SaveDefinitions(); };
}

// Builds the formula engine's texts from the table, each falling back to its built-in default, and
// hands them over through the free function SetFormulaMessages.
void TNxChartXMng::SetResources(TSYSResources* res)
{
    m_resources = res;
    // The engine's messages reach the formula dialogs and the panes of every chart.
    TFormulaMessages messages;
    messages.DataOverflow = ResText(res, "TGS", "DataOverflow", "数据长度大于 15000 溢出!").toStdString();
    messages.BracketMismatch = ResText(res, "TGS", "BracketMismatch", "第 %1 行:括号不配匹").toStdString();
    messages.UnsupportedAtLine = ResText(res, "TGS", "UnsupportedAtLine", "第%1行 函数:%2 尚不支持!").toStdString();
    messages.OperatorMismatch = ResText(res, "TGS", "OperatorMismatch", "第 %1 行:运算符不配匹!").toStdString();
    messages.FileMissing = ResText(res, "TGS", "FileMissing", "公式文件: %1 不存在!").toStdString();
    messages.EmptyProgram = ResText(res, "TGS", "EmptyProgram", "程序长度不能为空!").toStdString();
    messages.ErrorAtLine = ResText(res, "TGS", "ErrorAtLine", "第%1行发现错误:%2").toStdString();
    messages.Undefined = ResText(res, "TGS", "Undefined", "%1未定义!").toStdString();
    messages.NotDefined = ResText(res, "TGS", "NotDefined", "%1没有定义!").toStdString();
    messages.NoDateData = ResText(res, "TGS", "NoDateData", "没有Date原始数据,不能使用:REFDATE!").toStdString();
    messages.ExistWindow = ResText(res, "TGS", "ExistWindow", "EXIST(X,N) N不能小于1!").toStdString();
    messages.Unsupported = ResText(res, "TGS", "Unsupported", "尚不支持: %1函数 !").toStdString();
    SetFormulaMessages(messages);
    // Frames opened later get the table through PrepareSheet; this loop updates the frames that
    // are already open.
    for (int i = 0; i < count(); ++i)
        Sheet(i)->Frame->SetResources(res);
}

// Does nothing once kMaxTabs tabs exist. The new tab has no caption and no symbol; when it is the
// only tab, OpenChartWith fills it in place.
void TNxChartXMng::AddEmptyTab()
{
    if (count() >= kMaxTabs)
        return;
    TNxChartTabSheet* sheet = NewSheet();
    sheet->Period = kDefaultPeriod;
    PrepareSheet(sheet, false);
    setCurrentIndex(addTab(sheet, QString()));
    UpdateCloseButtons();
}

void TNxChartXMng::OpenChart(const std::string& name, const std::string& symbol, int period, int digits,
                             const std::string& dataSymbol)
{
    OpenChartWith(name, symbol, period, digits, dataSymbol, nullptr);
}

// Returns the frame that was opened. It returns null in two cases: a tab already shows this symbol
// in this period (that tab is brought to the front), or the tab limit has been reached.
TfrmStockChart* TNxChartXMng::OpenChartWith(const std::string& name, const std::string& symbol, int period, int digits,
                                            const std::string& dataSymbol, const std::vector<std::string>* indicators)
{
    for (int i = 0; i < count(); ++i) {
        TNxChartTabSheet* s = Sheet(i);
        if (s && !s->Symbol.empty() && SameText(s->Symbol, symbol) && s->Period == period) {
            setCurrentIndex(i);
            return nullptr;
        }
    }
    TNxChartTabSheet* sheet = nullptr;
    // Only a lone empty tab is filled in place. When there are several tabs, an empty one among
    // them is not reused and a new tab is added.
    if (count() == 1 && Sheet(0)->Symbol.empty())
        sheet = Sheet(0);
    else if (count() >= kMaxTabs)
        return nullptr;
    const bool reused = sheet != nullptr;
    if (!sheet)
        sheet = NewSheet();
    sheet->Symbol = symbol;
    sheet->Period = period;
    PrepareSheet(sheet, true);
    TfrmStockChart* frame = sheet->Frame;
    frame->LoadChart(name, symbol, period, digits, dataSymbol);
    // Explicit indicators, as from a restored workspace, are used as given, even when the list is
    // empty. Otherwise the saved template is loaded, and an empty template falls back to MA.
    std::vector<std::string> names =
        indicators ? *indicators : TChartPopupMenu::LoadTemplate(TChartPopupMenu::TemplatePath());
    if (!indicators && names.empty())
        names.push_back("MA");
    for (const std::string& n : names)
        frame->Chart->AddIndicatorName(n, false);
    const QString caption = Q(frame->PeriodCaption());
    // The reused sheet is at index 0 and may already be current. setCurrentIndex does not emit
    // currentChanged for the current index, so ActiveChanged is called directly.
    if (reused) {
        setTabText(0, caption);
        setCurrentIndex(0);
        ActiveChanged();
    } else {
        // For a new tab, the currentChanged emitted by addTab or setCurrentIndex runs
        // ActiveChanged.
        setCurrentIndex(addTab(sheet, caption));
    }
    UpdateCloseButtons();
    return frame;
}

// An empty tab, or a call with the period already shown, does nothing.
void TNxChartXMng::ChangePeriod(int minutes)
{
    auto* sheet = qobject_cast<TNxChartTabSheet*>(currentWidget());
    if (!sheet || sheet->Symbol.empty() || sheet->Period == minutes)
        return;
    TfrmStockChart* f = sheet->Frame;
    sheet->Period = minutes;
    // Keeps the frame's own name, symbol, digits and data symbol and changes only the period;
    // LoadChart clears the loaded flag until the new history arrives.
    f->LoadChart(f->DisplayName(), f->Symbol(), minutes, f->Digits(), f->DataSymbol());
    setTabText(currentIndex(), Q(f->PeriodCaption()));
    ActiveChanged();
}

void TNxChartXMng::RefreshAllIndicators()
{
    for (int i = 0; i < count(); ++i)
        Sheet(i)->Frame->Chart->RefreshIndicators();
}

// No filtering by symbol happens here: every frame receives every tick.
void TNxChartXMng::TickUpdate(const TTickRecord& tick)
{
    for (int i = 0; i < count(); ++i)
        Sheet(i)->Frame->TickUpdate(tick);
}

void TNxChartXMng::SetStale(const QString& why)
{
    // The window asks every second while offline; only a change reaches the charts.
    if (why == m_stale)
        return;
    m_stale = why;
    for (int i = 0; i < count(); ++i)
        Sheet(i)->Frame->SetStale(why);
}

// A null source also switches off every one-click panel, since a panel's Send returns early
// without a source.
void TNxChartXMng::SetOrderSource(TChartOrderSource* source)
{
    m_orderSource = source;
    for (int i = 0; i < count(); ++i) {
        TfrmStockChart* frame = Sheet(i)->Frame;
        frame->OrderLines().Source = source;
        frame->OneClick().Source = source;
        if (!source)
            frame->OneClick().SetActive(false);
    }
    OrdersChanged();
}

// Puts each chart through a begin/end update pair with nothing in between. The order lines
// themselves are prepared in the frame's before-paint callback.
void TNxChartXMng::OrdersChanged()
{
    for (int i = 0; i < count(); ++i) {
        TGP* chart = Sheet(i)->Frame->Chart;
        chart->BeginUpdate();
        chart->EndUpdate();
    }
}

// Close buttons stay hidden while only one tab exists, matching CloseChart. tabButton can be null,
// hence the check.
void TNxChartXMng::UpdateCloseButtons()
{
    const bool closable = count() > 1;
    for (int i = 0; i < count(); ++i)
        if (QWidget* button = tabBar()->tabButton(i, QTabBar::RightSide))
            button->setVisible(closable);
}

void TNxChartXMng::ActiveChanged()
{
    UpdateCloseButtons();
    TfrmStockChart* f = ActiveChart();
    if (f && OnChartActiveEvent)
        OnChartActiveEvent(f->Symbol(), f->Period());
}

void TNxChartXMng::ToggleCursor()
{
    if (TfrmStockChart* f = ActiveChart())
        f->Chart->SetShowCursor(!f->Chart->ShowCursor());
}

// Ignores indices out of range and the last remaining tab. removeTab does not delete the page, so
// the sheet is deleted here; if it was current, currentChanged reports the new front tab.
void TNxChartXMng::CloseChart(int index)
{
    if (count() <= 1 || index < 0 || index >= count())
        return;
    QWidget* sheet = widget(index);
    removeTab(index);
    delete sheet;
    UpdateCloseButtons();
}

// Adding count() before the modulo keeps the index non-negative for step -1. From tab 0 of 3: (0 -
// 1 + 3) % 3 = 2.
void TNxChartXMng::StepChart(int step)
{
    if (count() > 1)
        setCurrentIndex((currentIndex() + step + count()) % count());
}

void TNxChartXMng::RemoveIndicators()
{
    if (TfrmStockChart* f = ActiveChart())
        TChartPopupMenu::RemoveIndicatorsDialog(*f->Chart, this);
}

void TNxChartXMng::ZoomIn()
{
    if (TfrmStockChart* f = ActiveChart())
        f->Chart->ZoomIn();
}

void TNxChartXMng::ZoomOut()
{
    if (TfrmStockChart* f = ActiveChart())
        f->Chart->ZoomOut();
}

void TNxChartXMng::StartDrawTool(int kind)
{
    if (TfrmStockChart* f = ActiveChart())
        f->Chart->StartDrawTool(kind, TChartPopupMenu::kToolColor);
}

// Any value other than 1 selects ksBar.
void TNxChartXMng::SetKStyle(int style)
{
    if (TfrmStockChart* f = ActiveChart())
        f->Chart->SetKStyle(style == 1 ? TKStyple::ksAmericia : TKStyple::ksBar);
}

std::string TNxChartXMng::WorkspacePath()
{
    return CombinePath({GetAppPath(), "chartset.json"});
}

// Writes only the tabs that show a symbol; the frame supplies the period and identity. The active
// flag marks the current tab so that RestoreWorkspace can bring it to the front again. QSaveFile
// replaces the target only on commit, so a failed write leaves the previous file in place.
bool TNxChartXMng::SaveWorkspace(const std::string& path) const
{
    QJsonArray charts;
    for (int i = 0; i < count(); ++i) {
        const TNxChartTabSheet* sheet = Sheet(i);
        if (sheet->Symbol.empty())
            continue;
        const TfrmStockChart* f = sheet->Frame;
        QJsonObject c;
        c["name"] = Q(f->DisplayName());
        c["symbol"] = Q(f->Symbol());
        c["dataSymbol"] = Q(f->DataSymbol());
        c["digits"] = f->Digits();
        c["period"] = f->Period();
        c["active"] = i == currentIndex();
        QJsonArray names;
        for (const std::string& n : f->Chart->IndicatorNames())
            names.append(Q(n));
        c["indicators"] = names;
        QJsonArray lines;
        for (const TSavedLine& s : f->SavedLines())
            lines.append(LineToJson(s));
        c["lines"] = lines;
        charts.append(c);
    }
    QJsonObject root;
    root["version"] = 1;
    root["charts"] = charts;
    QSaveFile file(Q(path));
    if (!file.open(QIODevice::WriteOnly)) {
        WriteLogFmt("Charts not saved: %s", file.errorString().toStdString().c_str());
        return false;
    }
    file.write(QJsonDocument(root).toJson());
    return file.commit();
}

// Returns false without opening anything when the file cannot be opened or does not hold a JSON
// object.
bool TNxChartXMng::RestoreWorkspace(const std::string& path, const TProductLookup& lookup)
{
    QFile file(Q(path));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (!doc.isObject()) {
        WriteLogFmt("%s not read: %s", path.c_str(), error.errorString().toStdString().c_str());
        return false;
    }
    int active = -1;
    int opened = 0;
    for (const auto& v : doc.object()["charts"].toArray()) {
        const QJsonObject c = v.toObject();
        const std::string symbol = S(c["symbol"]);
        std::string name = S(c["name"]);
        std::string dataSymbol = S(c["dataSymbol"]);
        int digits = c["digits"].toInt();
        // The product as the server has it now; a product gone has no chart.
        if (symbol.empty() || (lookup && !lookup(symbol, name, digits, dataSymbol)))
            continue;
        std::vector<std::string> names;
        for (const auto& n : c["indicators"].toArray())
            names.push_back(S(n));
        // A duplicate entry or a full tab bar makes OpenChartWith return null. Such an entry
        // restores no lines and does not count as opened.
        TfrmStockChart* f = OpenChartWith(name, symbol, c["period"].toInt(kDefaultPeriod), digits, dataSymbol, &names);
        if (!f)
            continue;
        std::vector<TSavedLine> lines;
        for (const auto& l : c["lines"].toArray())
            lines.push_back(LineFromJson(l.toObject()));
        // The frame keeps these lines pending until its history has loaded, and then maps their
        // bar times to bar indices.
        f->RestoreLines(std::move(lines));
        // Right after OpenChartWith, currentIndex() is the tab just opened, because that call made
        // it current.
        if (c["active"].toBool())
            active = currentIndex();
        ++opened;
    }
    if (active >= 0)
        setCurrentIndex(active);
    // True only if at least one chart opened; a readable file with no usable entries also gives
    // false.
    return opened > 0;
}

// The dialog receives the shared definitions and the debug switch. A true result writes the file
// and recompiles every chart.
void TNxChartXMng::ShowIndicatorConfig()
{
    TfrmIndicatorsCfg dlg(this, m_resources);
    if (dlg.Execute(m_indicators, DebugConfig))
        SaveDefinitions();
}

// Every chart is recompiled even when the write fails, so the in-memory definitions take effect on
// screen either way; the warning shows the error text.
bool TNxChartXMng::SaveDefinitions()
{
    std::string error;
    const bool saved = m_indicators.SaveToXml(m_definitionsPath, &error);
    if (!saved) {
        WriteLogFmt("Chart.ind not saved: %s", error.c_str());
        QMessageBox::warning(this, ResText(m_resources, "TNxChartXMng", "IndicatorsCaption", "指标"),
                             ResText(m_resources, "TNxChartXMng", "DefinitionsNotSaved", "指标定义没有保存: %1")
                                 .arg(QString::fromStdString(error)));
    }
    RefreshAllIndicators();
    return saved;
}
