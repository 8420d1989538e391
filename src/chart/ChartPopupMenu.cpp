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

namespace {

const char* const kGroups[] = {"趋向类指标", "反趋向类指标", "能量类指标", "压力支撑指标", "其他指标"};

struct TTool
{
    const char* Caption;
    int Kind;
};

const TTool kTools[] = {{"趋势线", 2}, {"阻速线", 19}, {"江恩角度线", 20}, {"黄金分割线", 10}, {"文字", 24}};

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

} // namespace

const std::vector<std::string>& TChartPopupMenu::DefaultIndicatorNames()
{
    static const std::vector<std::string> names = {"BOLL", "DMI", "KDJ", "W&R", "BIAS", "MACD",
                                                   "CCI",  "CR",  "MA",  "RSI", "ROC",  "PSY"};
    return names;
}

TChartPopupMenu::TChartPopupMenu(TGP& chart, QWidget* parent)
    : QMenu(parent),
      m_chart(chart)
{
    setObjectName(QStringLiteral("ChartPopupMenu"));
    int tag = 0;
    auto next = [&](const char* caption) {
        ++tag;
        if (std::string_view(caption) == "-") {
            QAction* sep = addSeparator();
            sep->setData(tag);
            return sep;
        }
        return AddItem(this, QString::fromUtf8(caption), tag);
    };
    for (const char* caption : {"删除指标", "删除画线", "-", "缩进", "-", "放大", "缩小", "-", "蜡烛图", "美国线", "-"})
        next(caption);
    m_candles = Item(QStringLiteral("蜡烛图"));
    m_ticks = Item(QStringLiteral("美国线"));
    m_candles->setCheckable(true);
    m_ticks->setCheckable(true);
    QMenu* tools = addMenu(QStringLiteral("画线"));
    tools->menuAction()->setData(++tag);
    for (const TTool& t : kTools)
        AddItem(tools, QString::fromUtf8(t.Caption), t.Kind);
    next("-");
    QMenu* common = addMenu(QStringLiteral("常用指标"));
    common->menuAction()->setData(++tag);
    for (const char* group : kGroups)
        addMenu(QString::fromUtf8(group))->menuAction()->setData(++tag);
    next("-");
    next("保存模板");
    // Beyond the classic items: the pane's formula and its notes, the chart as a picture.
    addSeparator();
    AddItem(this, QStringLiteral("编辑公式"), 0);
    AddItem(this, QStringLiteral("使用说明"), 0);
    AddItem(this, QStringLiteral("保存图片"), 0);
    m_orderLines = AddItem(this, QStringLiteral("显示订单线"), 0);
    m_orderLines->setCheckable(true);
    m_orderLines->setChecked(true);
    m_oneClick = AddItem(this, QStringLiteral("一键交易"), 0);
    m_oneClick->setCheckable(true);
    connect(this, &QMenu::triggered, this, [this](QAction* a) { Execute(a, m_pane); });
}

QAction* TChartPopupMenu::AddItem(QMenu* menu, const QString& caption, int tag)
{
    QAction* a = menu->addAction(caption);
    a->setData(tag);
    return a;
}

QMenu* TChartPopupMenu::SubMenu(const QString& caption) const
{
    for (QAction* a : actions())
        if (a->menu() && a->text() == caption)
            return a->menu();
    return nullptr;
}

QAction* TChartPopupMenu::Item(const QString& caption) const
{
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
    if (m_definitions || !definitions)
        return;
    m_definitions = definitions;
    auto add = [&](QMenu* menu, int index) {
        const TIndicator& d = definitions->Items[static_cast<std::size_t>(index)];
        // "W&R" is a name, not a mnemonic.
        AddItem(menu, Q(d.SName + " " + d.STitle).replace(QLatin1Char('&'), QStringLiteral("&&")),
                kIndicatorTag + index);
    };
    QMenu* common = SubMenu(QStringLiteral("常用指标"));
    for (const std::string& name : DefaultIndicatorNames()) {
        const int index = definitions->IndexOfIndicator(name);
        if (index >= 0)
            add(common, index);
    }
    // A definition of no known group goes where the one before it went.
    QMenu* last = nullptr;
    for (std::size_t i = 0; i < definitions->Items.size(); ++i) {
        const std::string& group = definitions->Items[i].GroupName;
        for (const char* g : kGroups)
            if (SameText(group, g))
                last = SubMenu(QString::fromUtf8(g));
        if (last)
            add(last, static_cast<int>(i));
    }
}

void TChartPopupMenu::PopupAt(const QPoint& pos)
{
    if (!m_chart.ShowMenu)
        return;
    m_chart.HitTest(pos.x(), pos.y());
    m_pane = m_chart.PaneUnderMouse();
    UpdateChecks(m_pane);
    popup(m_chart.mapToGlobal(pos));
}

void TChartPopupMenu::UpdateChecks(int pane)
{
    const bool candles = m_chart.Painter(0).KStyle == TKStyple::ksBar;
    m_candles->setChecked(pane >= 0 && candles);
    m_ticks->setChecked(pane >= 0 && !candles);
}

void TChartPopupMenu::Execute(QAction* item, int pane)
{
    if (!item)
        return;
    const QString caption = item->text();
    const int tag = item->data().toInt();
    QMenu* owner = qobject_cast<QMenu*>(item->parent());
    const bool tool = owner && owner != this && owner->title() == QStringLiteral("画线");
    if (item == m_orderLines) {
        // The item has switched itself already.
        if (OnShowOrderLines)
            OnShowOrderLines(item->isChecked());
    } else if (item == m_oneClick) {
        if (OnOneClick)
            OnOneClick(item->isChecked());
        else
            item->setChecked(false);
    } else if (caption == QStringLiteral("放大")) {
        m_chart.ZoomIn();
    } else if (caption == QStringLiteral("缩小")) {
        m_chart.ZoomOut();
    } else if (caption == QStringLiteral("蜡烛图") || caption == QStringLiteral("美国线")) {
        // Only the price pane: the tool bar's buttons change every pane.
        m_chart.Painter(0).KStyle = caption == QStringLiteral("蜡烛图") ? TKStyple::ksBar : TKStyple::ksAmericia;
        m_chart.BeginUpdate();
        m_chart.EndUpdate();
    } else if (!tool && tag >= kIndicatorTag && tag < kIndicatorTag + 1000) {
        if (m_definitions && tag - kIndicatorTag < static_cast<int>(m_definitions->Count()))
            m_chart.AddIndicatorName(m_definitions->Items[static_cast<std::size_t>(tag - kIndicatorTag)].SName, true);
    } else if (caption == QStringLiteral("保存图片")) {
        const QString path = QFileDialog::getSaveFileName(parentWidget(), caption, Q(m_chart.StkLabel()) + ".png",
                                                          QStringLiteral("PNG (*.png)"));
        if (!path.isEmpty())
            SaveImage(m_chart, path);
    } else if (pane < 0) {
        return;
    } else if (caption == QStringLiteral("删除指标")) {
        RemoveIndicatorsDialog(m_chart, parentWidget());
    } else if (caption == QStringLiteral("保存模板")) {
        SaveTemplate(m_chart, TemplatePath());
    } else if (caption == QStringLiteral("删除画线")) {
        m_chart.ClearDrawings();
    } else if (caption == QStringLiteral("编辑公式")) {
        EditFormula(pane);
    } else if (caption == QStringLiteral("使用说明")) {
        EditNotes(pane);
    } else if (tool) {
        m_chart.StartDrawTool(tag, kToolColor);
    }
}

bool TChartPopupMenu::RemoveIndicatorsDialog(TGP& chart, QWidget* parent)
{
    std::vector<std::string> names = chart.IndicatorNames();
    TfrmChartObjs dlg(names, chart.IndicatorDefs(), parent);
    if (dlg.exec() != QDialog::Accepted || !dlg.Changed())
        return false;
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
    for (const std::string& name : chart.IndicatorNames())
        text += name + "\r\n";
    QSaveFile file(Q(path));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(text.data(), static_cast<qint64>(text.size()));
    return file.commit();
}

std::vector<std::string> TChartPopupMenu::LoadTemplate(const std::string& path)
{
    std::vector<std::string> names;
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
    chart.SetPixelRatio(1);
    const bool ok = chart.RenderChart() && chart.Image().save(path, "PNG");
    chart.SetPixelRatio(0);
    return ok;
}

void TChartPopupMenu::EditFormula(int pane)
{
    if (pane >= m_chart.TechWindows())
        return;
    TEditFunc1 dlg(parentWidget());
    if (dlg.Execute(m_chart.Engine(pane))) {
        m_chart.BeginUpdate();
        m_chart.EndUpdate();
    }
}

TIndicator* TChartPopupMenu::PaneDefinition(const TGP& chart, TIndicators& definitions, int pane)
{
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
    TNotes dlg(parentWidget());
    dlg.setWindowTitle(dlg.windowTitle() + QStringLiteral(" - ") + Q(def->SName));
    dlg.Memo()->setPlainText(TNotes::NotesOfSource(def->Remark));
    if (dlg.exec() != TNotes::kSave)
        return;
    def->Remark = TNotes::NotesAsSource(dlg.Memo()->toPlainText());
    if (OnDefinitionsEdited)
        OnDefinitionsEdited();
}
