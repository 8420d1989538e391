// A chart of sample bars with a button per drawing tool, for trying the tools by hand
// under a real window system. Not a test: nothing runs it automatically.
#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include "ChartTestSupport.h"
#include "chart/EditFunc1.h"
#include "chart/GP.h"
#include "chart/frmIndicatorsCfg.h"
#include "formula/Indicators.h"

// Builds a window with two indicator definitions, a chart of 400 sample bars that uses them, and a
// row of tool buttons; app.exec runs until the window closes.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TIndicators defs;
    defs.AddIndicator("MA", "MA5:MA(CLOSE,5),COLORWHITE;\r\nMA20:MA(CLOSE,20),COLORYELLOW;\r\n").MainWin = true;
    defs.AddIndicator("MACD", "S:=INPUT(2,50,12,12);\r\nL:=INPUT(2,80,26,26);\r\n"
                              "DIF:EMA(CLOSE,S)-EMA(CLOSE,L),COLORWHITE;\r\nDEA:EMA(DIF,9),COLORYELLOW;\r\n");
    QWidget window;
    window.setWindowTitle(QStringLiteral("chart tools"));
    // defs is declared before window, so it outlives the chart that holds its address and the
    // settings lambda that captures it by reference.
    auto* gp = new TGP(&window);
    gp->SetIndicatorDefs(&defs);
    gp->AddIndicatorName("MA", false);
    gp->AddIndicatorName("MACD", true);
    LoadBars(*gp, WalkBars(400, 60, Wall(2026, 12, 1), 7));
    auto* tools = new QHBoxLayout;
    const struct
    {
        int Kind;
        const char* Name;
    } kinds[] = {{2, "趋势线"},  {7, "圆弧"},        {10, "黄金分割线"}, {11, "百分比线"},
                 {19, "阻速线"}, {20, "江恩角度线"}, {24, "文字"}};
    // Each button starts its tool kind in light gray; NoFocus means clicking a button does not
    // take keyboard focus from the chart.
    for (const auto& k : kinds) {
        auto* b = new QPushButton(QString::fromUtf8(k.Name), &window);
        b->setFocusPolicy(Qt::NoFocus);
        QObject::connect(b, &QPushButton::clicked, gp, [gp, k] { gp->StartDrawTool(k.Kind, qRgb(192, 192, 192)); });
        tools->addWidget(b);
    }
    auto* edit = new QPushButton(QStringLiteral("编辑公式"), &window);
    QObject::connect(edit, &QPushButton::clicked, gp, [gp] {
        TEditFunc1 dlg(gp);
        // The chart repaints only when the formula editor's Execute returns true.
        if (dlg.Execute(gp->Engine(1)))
            gp->update();
    });
    auto* config = new QPushButton(QStringLiteral("指标设置"), &window);
    QObject::connect(config, &QPushButton::clicked, gp, [gp, &defs] {
        TfrmIndicatorsCfg dlg(gp);
        // The indicators are refreshed only when the settings dialog returns true after editing
        // defs.
        if (dlg.Execute(defs, true))
            gp->RefreshIndicators();
    });
    tools->addWidget(edit);
    tools->addWidget(config);
    tools->addStretch(1);
    auto* layout = new QVBoxLayout(&window);
    layout->addLayout(tools);
    layout->addWidget(gp, 1);
    window.resize(1000, 640);
    window.show();
    return app.exec();
}
