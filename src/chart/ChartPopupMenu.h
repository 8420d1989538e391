#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QMenu>

class QAction;
class TGP;
class TIndicator;
class TIndicators;

// The chart control's right-click menu: bar style and zoom, the drawing tools, the
// indicators of the shared definitions, the indicator list and the template.
class TChartPopupMenu : public QMenu
{
    Q_OBJECT

public:
    static constexpr int kIndicatorTag = 8000;
    // Drawing tools draw in light grey.
    static constexpr unsigned kToolColor = 0xFFC0C0C0;
    // The common indicators, in menu order, when the definitions hold them.
    static const std::vector<std::string>& DefaultIndicatorNames();

    TChartPopupMenu(TGP& chart, QWidget* parent);
    // Sets the captions from the chart's text table.
    void Retranslate();

    // Fills the indicator submenus from the first definitions given; later calls change nothing.
    // The usage notes are written back into them.
    void SetIndicatorDefs(TIndicators* definitions);
    // After the usage notes changed a definition: the owner saves and refreshes.
    std::function<void()> OnDefinitionsEdited;
    // The order-lines switch was turned (on: shown).
    std::function<void(bool on)> OnShowOrderLines;
    QAction* OrderLinesItem() const { return m_orderLines; }
    // The one-click switch was turned; the owner sets the item to what took effect.
    std::function<void(bool on)> OnOneClick;
    QAction* OneClickItem() const { return m_oneClick; }
    // Opens the menu as a right-click at pos (chart coordinates) does.
    void PopupAt(const QPoint& pos);
    // Runs the command of an item as a click on it does; the pane is the one under the
    // mouse when the menu opened (-1 none).
    void Execute(QAction* item, int pane);
    // The item with this caption, searched through the submenus.
    QAction* Item(const QString& caption) const;
    QMenu* SubMenu(const QString& caption) const;

    // Shows the indicator list dialog and refreshes the chart when it removed any.
    static bool RemoveIndicatorsDialog(TGP& chart, QWidget* parent);
    // The chart's indicator names, one per line, as the template new charts start with.
    static bool SaveTemplate(const TGP& chart, const std::string& path);
    static std::string TemplatePath();
    static std::vector<std::string> LoadTemplate(const std::string& path);
    static bool SaveImage(TGP& chart, const QString& path);
    // The definition a pane shows: pane 0 the first drawn over the prices, pane n the
    // n-th of its own pane, as the chart lays them out; null when none.
    static TIndicator* PaneDefinition(const TGP& chart, TIndicators& definitions, int pane);

private:
    QAction* AddItem(QMenu* menu, const QString& caption, int tag);
    void UpdateChecks(int pane);
    void EditFormula(int pane);
    void EditNotes(int pane);

    TGP& m_chart;
    TIndicators* m_definitions = nullptr;
    int m_pane = -1;
    QAction* m_removeIndicators = nullptr;
    QAction* m_removeDrawings = nullptr;
    QAction* m_indent = nullptr;
    QAction* m_zoomIn = nullptr;
    QAction* m_zoomOut = nullptr;
    QAction* m_candles = nullptr;
    QAction* m_ticks = nullptr;
    QMenu* m_tools = nullptr;
    QMenu* m_common = nullptr;
    QMenu* m_groups[5] = {};
    QAction* m_saveTemplate = nullptr;
    QAction* m_editFormula = nullptr;
    QAction* m_notes = nullptr;
    QAction* m_saveImage = nullptr;
    QAction* m_orderLines = nullptr;
    QAction* m_oneClick = nullptr;
};
