/*
 * The dialog edits the caller's vector of indicator names in place. Each name becomes a checked
 * row showing its title from definitions. accept erases the names whose rows were unchecked, then
 * closes. Rows and names share indices, so the vector must stay unchanged while the dialog is
 * open; cancelling leaves it as it was.
 */
#include "chart/ChartObjs.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "formula/Indicators.h"
#include "terminal/TextBridge.h"

TfrmChartObjs::TfrmChartObjs(std::vector<std::string>& names, const TIndicators* definitions, QWidget* parent,
                             TSYSResources* res)
    : QDialog(parent),
      m_res(res),
      m_names(names),
      m_list(new QTreeWidget(this))
{
    setObjectName(QStringLiteral("frmChartObjs"));
    setWindowTitle(ResText(m_res, "TfrmChartObjs", "Caption", "对象列表"));
    auto* layout = new QVBoxLayout(this);
    m_list->setObjectName(QStringLiteral("lvObjects"));
    m_list->setRootIsDecorated(false);
    m_list->setHeaderLabels({ResText(m_res, "TfrmChartObjs", "ColName", "名称"),
                             ResText(m_res, "TfrmChartObjs", "ColTitle", "标题"),
                             ResText(m_res, "TfrmChartObjs", "ColKind", "类别")});
    m_list->setColumnWidth(0, 80);
    m_list->setColumnWidth(1, 160);
    m_list->setColumnWidth(2, 80);
    for (const std::string& name : names) {
        // definitions may be null, in which case every name is listed as not defined.
        const TIndicator* def = definitions ? definitions->FindIndicator(name) : nullptr;
        // A name without a definition is listed so that it can still be removed.
        const QString title =
            def ? QString::fromStdString(def->STitle) : ResText(m_res, "TfrmChartObjs", "NotDefined", "(没有定义)");
        auto* row = new QTreeWidgetItem(
            m_list, {QString::fromStdString(name), title, ResText(m_res, "TfrmChartObjs", "KindIndicator", "指标")});
        // Every row starts checked, so OK without changes removes nothing.
        row->setCheckState(0, Qt::Checked);
    }
    layout->addWidget(m_list);
    auto* note = new QLabel(ResText(m_res, "TfrmChartObjs", "Note", "勾选表示保留指标, 非勾选表示删除图表指标."), this);
    layout->addWidget(note);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(ResText(m_res, "TfrmChartObjs", "OK", "确定"), QDialogButtonBox::AcceptRole);
    buttons->addButton(ResText(m_res, "TfrmChartObjs", "Cancel", "取消"), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(360, 300);
    // The dialog cannot be resized and is never smaller than 360 by 300.
    setFixedSize(sizeHint().expandedTo(QSize(360, 300)));
}

void TfrmChartObjs::accept()
{
    // Walking from the last row down keeps the indices of rows not yet visited valid after an
    // erase. A row beyond the names is skipped.
    for (int i = m_list->topLevelItemCount() - 1; i >= 0; --i) {
        if (m_list->topLevelItem(i)->checkState(0) == Qt::Checked || i >= static_cast<int>(m_names.size()))
            continue;
        m_names.erase(m_names.begin() + i);
        m_changed = true;
    }
    QDialog::accept();
}
