/*
 * Builds and runs the chart's right-click menu. The constructor lays out the items and tags them,
 * SetIndicatorDefs fills the indicator submenus once, and PopupAt records the pane under the mouse
 * before showing the menu. Every triggered action, including those in submenus, goes to Execute,
 * which dispatches by item identity and hands indicator and tool items on by their tags. The
 * static helpers (indicator list dialog, template file, image export, pane-to-definition lookup)
 * take the chart as an argument, so they also work without a menu.
 */
#include "chart/ChartPopupMenu.h"

#include <fstream>

#include <QFileDialog>
#include <QPlainTextEdit>
#include <QSaveFile>

#include "chart/ChartObjs.h"
#include "chart/EditFunc1.h"
#include "chart/GP.h"
#include "chart/Notes.h"
#include "core/TextUtils.h"
#include "core/ToolsUtils.h"
#include "formula/Indicators.h"
#include "terminal/TextBridge.h"

namespace {

// The definitions' group names, as the indicator files write them.
const char* const kGroups[] = {"趋向类指标", "反趋向类指标", "能量类指标", "压力支撑指标", "其他指标"};

// Tags of the drawing-tool items, in the same order as the captions Retranslate gives them;
// Execute passes the tag of the clicked tool to StartDrawTool.
const int kToolKinds[] = {2, 19, 20, 10, 24};

// Converts with QString::fromStdString, which reads the bytes as UTF-8.
QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

} // namespace

const std::vector<std::string>& TChartPopupMenu::DefaultIndicatorNames()
{
    // A function-local static, built once on first use and shared by every menu.
    static const std::vector<std::string> names = {"BOLL", "DMI", "KDJ", "W&R", "BIAS", "MACD",
                                                   "CCI",  "CR",  "MA",  "RSI", "ROC",  "PSY"};
    return names;
}

TChartPopupMenu::TChartPopupMenu(TGP& chart, QWidget* parent)
    : QMenu(parent),
      m_chart(chart)
{
    setObjectName(QStringLiteral("ChartPopupMenu"));
    // The tags number the classic items in menu order, separators included.
    int tag = 0;
    auto item = [&](const char* name) {
        QAction* a = AddItem(this, {}, ++tag);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    auto separator = [&] { addSeparator()->setData(++tag); };
    m_removeIndicators = item("RemoveIndicators");
    m_removeDrawings = item("RemoveDrawings");
    separator();
    m_indent = item("Indent");
    separator();
    m_zoomIn = item("ZoomIn");
    m_zoomOut = item("ZoomOut");
    separator();
    m_candles = item("Candles");
    m_ticks = item("Bars");
    separator();
    m_candles->setCheckable(true);
    m_ticks->setCheckable(true);
    // The tools submenu's items are tagged with their tool kinds, not with the running count, so
    // the count goes up by one only for the submenu itself.
    m_tools = addMenu(QString());
    m_tools->menuAction()->setData(++tag);
    for (int kind : kToolKinds)
        AddItem(m_tools, {}, kind);
    separator();
    m_common = addMenu(QString());
    m_common->menuAction()->setData(++tag);
    for (QMenu*& group : m_groups) {
        group = addMenu(QString());
        group->menuAction()->setData(++tag);
    }
    separator();
    m_saveTemplate = item("SaveTemplate");
    // Beyond the classic items: the pane's formula and its notes, the chart as a picture.
    addSeparator();
    // These later items carry tag 0, so the running tags of the classic items are unchanged and no
    // indicator range is touched.
    m_editFormula = AddItem(this, {}, 0);
    m_notes = AddItem(this, {}, 0);
    m_saveImage = AddItem(this, {}, 0);
    m_orderLines = AddItem(this, {}, 0);
    m_orderLines->setCheckable(true);
    m_orderLines->setChecked(true);
    m_oneClick = AddItem(this, {}, 0);
    m_oneClick->setCheckable(true);
    Retranslate();
    // QMenu::triggered also fires on the top menu for actions in its submenus, so this one
    // connection serves the tools and indicator items too. The pane is the one PopupAt recorded.
    connect(this, &QMenu::triggered, this, [this](QAction* a) { Execute(a, m_pane); });
}

void TChartPopupMenu::Retranslate()
{
    TSYSResources* res = m_chart.Resources;
    m_removeIndicators->setText(ResText(res, "TChartPopupMenu", "RemoveIndicators", "删除指标"));
    m_removeDrawings->setText(ResText(res, "TChartPopupMenu", "RemoveDrawings", "删除画线"));
    m_indent->setText(ResText(res, "TChartPopupMenu", "Indent", "缩进"));
    m_zoomIn->setText(ResText(res, "TChartPopupMenu", "ZoomIn", "放大"));
    m_zoomOut->setText(ResText(res, "TChartPopupMenu", "ZoomOut", "缩小"));
    m_candles->setText(ResText(res, "TChartPopupMenu", "Candles", "蜡烛图"));
    m_ticks->setText(ResText(res, "TChartPopupMenu", "Bars", "美国线"));
    m_tools->setTitle(ResText(res, "TChartPopupMenu", "DrawingTools", "画线"));
    // The indexes 0 to 4 depend on the constructor adding exactly five tool items, in kToolKinds
    // order.
    const QList<QAction*> tools = m_tools->actions();
    tools[0]->setText(ResText(res, "TChartPopupMenu", "TrendLine", "趋势线"));
    tools[1]->setText(ResText(res, "TChartPopupMenu", "SpeedLines", "阻速线"));
    tools[2]->setText(ResText(res, "TChartPopupMenu", "GannFan", "江恩角度线"));
    tools[3]->setText(ResText(res, "TChartPopupMenu", "Fibonacci", "黄金分割线"));
    tools[4]->setText(ResText(res, "TChartPopupMenu", "Text", "文字"));
    m_common->setTitle(ResText(res, "TChartPopupMenu", "CommonIndicators", "常用指标"));
    m_groups[0]->setTitle(ResText(res, "TChartPopupMenu", "GroupTrend", "趋向类指标"));
    m_groups[1]->setTitle(ResText(res, "TChartPopupMenu", "GroupOscillator", "反趋向类指标"));
    m_groups[2]->setTitle(ResText(res, "TChartPopupMenu", "GroupVolume", "能量类指标"));
    m_groups[3]->setTitle(ResText(res, "TChartPopupMenu", "GroupSupport", "压力支撑指标"));
    m_groups[4]->setTitle(ResText(res, "TChartPopupMenu", "GroupOther", "其他指标"));
    m_saveTemplate->setText(ResText(res, "TChartPopupMenu", "SaveTemplate", "保存模板"));
    m_editFormula->setText(ResText(res, "TChartPopupMenu", "EditFormula", "编辑公式"));
    m_notes->setText(ResText(res, "TChartPopupMenu", "Notes", "使用说明"));
    m_saveImage->setText(ResText(res, "TChartPopupMenu", "SaveImage", "保存图片"));
    m_orderLines->setText(ResText(res, "TChartPopupMenu", "ShowOrderLines", "显示订单线"));
    m_oneClick->setText(ResText(res, "TChartPopupMenu", "OneClickTrading", "一键交易"));
}

QAction* TChartPopupMenu::AddItem(QMenu* menu, const QString& caption, int tag)
{
    QAction* a = menu->addAction(caption);
    a->setData(tag);
    return a;
}

QMenu* TChartPopupMenu::SubMenu(const QString& caption) const
{
    // Searches the top level only, and matches submenus by title.
    for (QAction* a : actions())
        if (a->menu() && a->text() == caption)
            return a->menu();
    return nullptr;
}

QAction* TChartPopupMenu::Item(const QString& caption) const
{
    // A breadth-first walk: each submenu found is added to the list, and the loop reads the list's
    // size again each pass. Submenu entries are never returned themselves, only plain items.
    std::vector<const QMenu*> menus = {this};
    for (std::size_t i = 0; i < menus.size(); ++i) {
        for (QAction* a : menus[i]->actions()) {
            if (a->menu())
                menus.push_back(a->menu());
            else if (a->text() == caption)
                return a;
        }
    }
    return nullptr;
}

void TChartPopupMenu::SetIndicatorDefs(TIndicators* definitions)
{
    // Only the first non-null definitions are taken. A second call, or a null pointer, leaves the
    // menu as it is, so items are never added twice.
    if (m_definitions || !definitions)
        return;
    m_definitions = definitions;
    auto add = [&](QMenu* menu, int index) {
        const TIndicator& d = definitions->Items[static_cast<std::size_t>(index)];
        // "W&R" is a name, not a mnemonic.
        AddItem(menu, Q(d.SName + " " + d.STitle).replace(QLatin1Char('&'), QStringLiteral("&&")),
                kIndicatorTag + index);
    };
    for (const std::string& name : DefaultIndicatorNames()) {
        const int index = definitions->IndexOfIndicator(name);
        // Names the definitions do not hold are skipped, and the rest keep DefaultIndicatorNames
        // order.
        if (index >= 0)
            add(m_common, index);
    }
    // A definition of no known group goes where the one before it went.
    QMenu* last = nullptr;
    for (std::size_t i = 0; i < definitions->Items.size(); ++i) {
        const std::string& group = definitions->Items[i].GroupName;
        // Example with groups [unknown, group 0, unknown, group 2]: item 0 is skipped because no
        // group has been seen yet, items 1 and 2 go to group 0, and item 3 goes to group 2.
        for (std::size_t g = 0; g < std::size(kGroups); ++g)
            if (SameText(group, kGroups[g]))
                last = m_groups[g];
        if (last)
            add(last, static_cast<int>(i));
    }
}

void TChartPopupMenu::PopupAt(const QPoint& pos)
{
    // With the chart's ShowMenu off, the right-click does nothing.
    if (!m_chart.ShowMenu)
        return;
    // The hit test runs first so that PaneUnderMouse reports the pane at pos. That pane is kept
    // for Execute and for the check marks.
    m_chart.HitTest(pos.x(), pos.y());
    m_pane = m_chart.PaneUnderMouse();
    UpdateChecks(m_pane);
    popup(m_chart.mapToGlobal(pos));
}

void TChartPopupMenu::UpdateChecks(int pane)
{
    // Only the price pane's style is read. Outside any pane, neither style item is checked.
    const bool candles = m_chart.Painter(0).KStyle == TKStyple::ksBar;
    m_candles->setChecked(pane >= 0 && candles);
    m_ticks->setChecked(pane >= 0 && !candles);
}

void TChartPopupMenu::Execute(QAction* item, int pane)
{
    if (!item)
        return;
    const int tag = item->data().toInt();
    // Tools are recognised by their parent menu, because their kind tags can equal the classic
    // tags. This also keeps a tool's tag from being read as an indicator index.
    const bool tool = item->parent() == m_tools;
    if (item == m_orderLines) {
        // The item has switched itself already.
        if (OnShowOrderLines)
            OnShowOrderLines(item->isChecked());
    } else if (item == m_oneClick) {
        // With no handler, one-click trading cannot be turned on, so the check the click just set
        // is undone.
        if (OnOneClick)
            OnOneClick(item->isChecked());
        else
            item->setChecked(false);
    } else if (item == m_zoomIn) {
        m_chart.ZoomIn();
    } else if (item == m_zoomOut) {
        m_chart.ZoomOut();
    } else if (item == m_candles || item == m_ticks) {
        // Only the price pane: the tool bar's buttons change every pane.
        m_chart.Painter(0).KStyle = item == m_candles ? TKStyple::ksBar : TKStyple::ksAmericia;
        // Runs the same BeginUpdate/EndUpdate pair that follows a formula edit, once the style is
        // set.
        m_chart.BeginUpdate();
        m_chart.EndUpdate();
    } else if (!tool && tag >= kIndicatorTag && tag < kIndicatorTag + 1000) {
        // Bounds the index against the definitions' count. A tag past it does nothing.
        if (m_definitions && tag - kIndicatorTag < static_cast<int>(m_definitions->Count()))
            m_chart.AddIndicatorName(m_definitions->Items[static_cast<std::size_t>(tag - kIndicatorTag)].SName, true);
    } else if (item == m_saveImage) {
        // The file name offered is the chart's StkLabel with .png added. An empty path means the
        // dialog was cancelled.
        const QString path = QFileDialog::getSaveFileName(parentWidget(), item->text(), Q(m_chart.StkLabel()) + ".png",
                                                          QStringLiteral("PNG (*.png)"));
        if (!path.isEmpty())
            SaveImage(m_chart, path);
    } else if (pane < 0) {
        // Every command below this needs a pane under the mouse. The ones above work anywhere on
        // the chart.
        return;
    } else if (item == m_removeIndicators) {
        RemoveIndicatorsDialog(m_chart, parentWidget());
    } else if (item == m_saveTemplate) {
        SaveTemplate(m_chart, TemplatePath());
    } else if (item == m_removeDrawings) {
        m_chart.ClearDrawings();
    } else if (item == m_editFormula) {
        EditFormula(pane);
    } else if (item == m_notes) {
        EditNotes(pane);
    } else if (tool) {
        m_chart.StartDrawTool(tag, kToolColor);
    }
}

bool TChartPopupMenu::RemoveIndicatorsDialog(TGP& chart, QWidget* parent)
{
    // The dialog is given this list. Afterwards, any chart indicator missing from it is removed.
    std::vector<std::string> names = chart.IndicatorNames();
    TfrmChartObjs dlg(names, chart.IndicatorDefs(), parent, chart.Resources);
    // Nothing changes when the dialog is cancelled or reports no change, and false is returned.
    if (dlg.exec() != QDialog::Accepted || !dlg.Changed())
        return false;
    // Loops over a copy of the chart's names, so RemoveIndicatorName does not change the list
    // being walked.
    for (const std::string& name : std::vector<std::string>(chart.IndicatorNames()))
        if (std::find(names.begin(), names.end(), name) == names.end())
            chart.RemoveIndicatorName(name);
    chart.RefreshIndicators();
    return true;
}

std::string TChartPopupMenu::TemplatePath()
{
    return CombinePath({GetAppPath(), "chartind.dat"});
}

bool TChartPopupMenu::SaveTemplate(const TGP& chart, const std::string& path)
{
    std::string text;
    // One name per line, with CRLF line ends.
    for (const std::string& name : chart.IndicatorNames())
        text += name + "\r\n";
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the old template as it was.
    QSaveFile file(Q(path));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(text.data(), static_cast<qint64>(text.size()));
    return file.commit();
}

std::vector<std::string> TChartPopupMenu::LoadTemplate(const std::string& path)
{
    std::vector<std::string> names;
    // If the file is missing, the stream fails and the list comes back empty. Reading in binary
    // mode leaves any carriage return on the line for Trim to handle. Lines that are empty after
    // trimming are dropped.
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        const std::string name = Trim(line);
        if (!name.empty())
            names.push_back(name);
    }
    return names;
}

bool TChartPopupMenu::SaveImage(TGP& chart, const QString& path)
{
    // The chart is rendered at pixel ratio 1 for the file, then set back to 0. It is set back
    // whether or not rendering or saving failed. The result is true only when both succeeded.
    chart.SetPixelRatio(1);
    const bool ok = chart.RenderChart() && chart.Image().save(path, "PNG");
    chart.SetPixelRatio(0);
    return ok;
}

void TChartPopupMenu::EditFormula(int pane)
{
    // Panes past the chart's TechWindows count have no engine to edit.
    if (pane >= m_chart.TechWindows())
        return;
    TEditFunc1 dlg(parentWidget(), m_chart.Resources);
    // The chart is refreshed only when the dialog was accepted and the text compiled.
    if (dlg.Execute(m_chart.Engine(pane))) {
        m_chart.BeginUpdate();
        m_chart.EndUpdate();
    }
}

TIndicator* TChartPopupMenu::PaneDefinition(const TGP& chart, TIndicators& definitions, int pane)
{
    // Pane numbers follow the indicator list. Indicators drawn on the main window all map to pane
    // 0, so the first of them wins. Each other indicator takes the next pane from 1. Example:
    // names A (MainWin), B, C give pane 0 → A, 1 → B, 2 → C. Names with no definition are skipped
    // and take no pane.
    int subPane = 0;
    for (const std::string& name : chart.IndicatorNames()) {
        TIndicator* def = definitions.FindIndicator(name);
        if (!def)
            continue;
        if (def->MainWin ? pane == 0 : ++subPane == pane)
            return def;
    }
    return nullptr;
}

void TChartPopupMenu::EditNotes(int pane)
{
    TIndicator* def = m_definitions ? PaneDefinition(m_chart, *m_definitions, pane) : nullptr;
    if (!def)
        return;
    TNotes dlg(parentWidget(), m_chart.Resources);
    dlg.setWindowTitle(dlg.windowTitle() + QStringLiteral(" - ") + Q(def->SName));
    dlg.Memo()->setPlainText(TNotes::NotesOfSource(def->Remark));
    // The notes are written back only when the dialog ends with TNotes::kSave. The owner is then
    // told, so that it can save the definitions.
    if (dlg.exec() != TNotes::kSave)
        return;
    def->Remark = TNotes::NotesAsSource(dlg.Memo()->toPlainText());
    if (OnDefinitionsEdited)
        OnDefinitionsEdited();
}
