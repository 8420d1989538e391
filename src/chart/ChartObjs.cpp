#include "chart/ChartObjs.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "formula/Indicators.h"

TfrmChartObjs::TfrmChartObjs(std::vector<std::string>& names, const TIndicators* definitions, QWidget* parent)
    : QDialog(parent),
      m_names(names),
      m_list(new QTreeWidget(this))
{
    setObjectName(QStringLiteral("frmChartObjs"));
    setWindowTitle(QStringLiteral("对象列表"));
    auto* layout = new QVBoxLayout(this);
    m_list->setObjectName(QStringLiteral("lvObjects"));
    m_list->setRootIsDecorated(false);
    m_list->setHeaderLabels({QStringLiteral("名称"), QStringLiteral("标题"), QStringLiteral("类别")});
    m_list->setColumnWidth(0, 80);
    m_list->setColumnWidth(1, 160);
    m_list->setColumnWidth(2, 80);
    for (const std::string& name : names) {
        const TIndicator* def = definitions ? definitions->FindIndicator(name) : nullptr;
        // A name without a definition is listed so that it can still be removed.
        const QString title = def ? QString::fromStdString(def->STitle) : QStringLiteral("(没有定义)");
        auto* row = new QTreeWidgetItem(m_list, {QString::fromStdString(name), title, QStringLiteral("指标")});
        row->setCheckState(0, Qt::Checked);
    }
    layout->addWidget(m_list);
    auto* note = new QLabel(QStringLiteral("勾选表示保留指标, 非勾选表示删除图表指标."), this);
    layout->addWidget(note);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(360, 300);
    setFixedSize(sizeHint().expandedTo(QSize(360, 300)));
}

void TfrmChartObjs::accept()
{
    for (int i = m_list->topLevelItemCount() - 1; i >= 0; --i) {
        if (m_list->topLevelItem(i)->checkState(0) == Qt::Checked || i >= static_cast<int>(m_names.size()))
            continue;
        m_names.erase(m_names.begin() + i);
        m_changed = true;
    }
    QDialog::accept();
}
