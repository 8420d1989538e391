/*
 * A dialog for browsing and editing indicator definitions in two grids: indicators (name, title,
 * category) on the left, the shown definition's parameters and remark on the right. Every edit
 * goes to m_copy, and Execute copies its Items back only on OK. The m_filling flag marks grid
 * changes made by code, so cell-change handlers don't write them back into m_copy. m_shown records
 * which definition the parameter grid belongs to. Add, delete and source edits rebuild or refresh
 * rows through FillIndicators, SetRow and ShowDefinition.
 */
#include "chart/frmIndicatorsCfg.h"

#include <algorithm>

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "chart/frmIndContent.h"
#include "terminal/TextBridge.h"

namespace {

constexpr int kRowHeight = 18;

// Widths are applied to the columns in order from the first. The last column then stretches to
// fill the remaining width.
QTableWidget* NewGrid(QWidget* parent, const QStringList& titles, std::initializer_list<int> widths)
{
    auto* grid = new QTableWidget(0, static_cast<int>(titles.size()), parent);
    grid->setHorizontalHeaderLabels(titles);
    int column = 0;
    for (int w : widths)
        grid->setColumnWidth(column++, w);
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->verticalHeader()->setVisible(false);
    grid->verticalHeader()->setDefaultSectionSize(kRowHeight);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    return grid;
}

// Read-only cells drop only the editable flag, so they can still be selected and clicked.
QTableWidgetItem* Cell(const std::string& text, bool editable)
{
    auto* item = new QTableWidgetItem(QString::fromStdString(text));
    if (!editable)
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

} // namespace

TfrmIndicatorsCfg::TfrmIndicatorsCfg(QWidget* parent, TSYSResources* res)
    : QDialog(parent),
      m_res(res),
      m_indicators(NewGrid(this,
                           {ResText(m_res, "TfrmIndicatorsCfg", "ColName", "名称"),
                            ResText(m_res, "TfrmIndicatorsCfg", "ColTitle", "标题"),
                            ResText(m_res, "TfrmIndicatorsCfg", "ColGroup", "分类")},
                           {61, 91, 81})),
      m_parameters(NewGrid(this,
                           {ResText(m_res, "TfrmIndicatorsCfg", "ColParameter", "参数"),
                            ResText(m_res, "TfrmIndicatorsCfg", "ColValue", "值")},
                           {120, 130})),
      m_remark(new QPlainTextEdit(this)),
      m_add(new QPushButton(ResText(m_res, "TfrmIndicatorsCfg", "Add", "增加"), this)),
      m_delete(new QPushButton(ResText(m_res, "TfrmIndicatorsCfg", "Delete", "删除"), this)),
      m_ok(new QPushButton(ResText(m_res, "TfrmIndicatorsCfg", "OK", "确定"), this)),
      m_cancel(new QPushButton(ResText(m_res, "TfrmIndicatorsCfg", "Cancel", "取消"), this))
{
    resize(560, 420);
    m_remark->setReadOnly(true);
    m_indicators->setMinimumWidth(260);

    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel(ResText(m_res, "TfrmIndicatorsCfg", "Parameters", "参数"), this));
    right->addWidget(m_parameters, 2);
    right->addWidget(new QLabel(ResText(m_res, "TfrmIndicatorsCfg", "Remark", "说明"), this));
    right->addWidget(m_remark, 1);
    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(ResText(m_res, "TfrmIndicatorsCfg", "Indicators", "技术指标"), this));
    left->addWidget(m_indicators, 1);
    auto* body = new QHBoxLayout;
    body->addLayout(left, 1);
    body->addLayout(right, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_add);
    buttons->addWidget(m_delete);
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addLayout(buttons);

    // FillIndicators moves the current cell while m_filling is set and then calls ShowDefinition
    // itself. Skipping the signal here avoids showing the row twice.
    connect(m_indicators, &QTableWidget::currentCellChanged, this, [this](int row, int, int previous, int) {
        if (!m_filling && row != previous)
            ShowDefinition(row);
    });
    // Clicking the row that is already current sends no currentCellChanged, so a click shows it
    // again explicitly.
    connect(m_indicators, &QTableWidget::cellClicked, this, [this](int row, int) { ShowDefinition(row); });
    connect(m_indicators, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        if (m_editable)
            EditSource(row);
    });
    // cellChanged fires for setItem as well as for typing. That is why both handlers check
    // m_filling.
    connect(m_indicators, &QTableWidget::cellChanged, this, &TfrmIndicatorsCfg::IndicatorEdited);
    connect(m_parameters, &QTableWidget::cellChanged, this, &TfrmIndicatorsCfg::ParameterEdited);
    connect(m_add, &QPushButton::clicked, this, &TfrmIndicatorsCfg::AddDefinition);
    connect(m_delete, &QPushButton::clicked, this, &TfrmIndicatorsCfg::DeleteDefinition);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool TfrmIndicatorsCfg::Execute(TIndicators& definitions, bool editable)
{
    Load(definitions, editable);
    if (exec() != QDialog::Accepted)
        return false;
    // Only the item list is taken back from the copy; other members of definitions stay as they
    // were.
    definitions.Items = m_copy.Items;
    return true;
}

void TfrmIndicatorsCfg::Load(const TIndicators& definitions, bool editable)
{
    // Edits go to this copy, so a rejected dialog leaves the caller's definitions unchanged.
    m_copy = definitions;
    m_editable = editable;
    m_add->setVisible(editable);
    m_delete->setVisible(editable);
    // Only the title and category cells are edited in place; the source by double-click.
    m_indicators->setEditTriggers(editable ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                                 QAbstractItemView::AnyKeyPressed
                                           : QAbstractItemView::NoEditTriggers);
    FillIndicators(0);
}

TIndicator* TfrmIndicatorsCfg::DefinitionAt(int row)
{
    // Covers -1 (no current row) and the blank row that FillIndicators adds for an empty list.
    if (row < 0 || row >= static_cast<int>(m_copy.Items.size()))
        return nullptr;
    return &m_copy.Items[static_cast<std::size_t>(row)];
}

void TfrmIndicatorsCfg::SetRow(int row, const TIndicator& def)
{
    m_indicators->setItem(row, 0, Cell(def.SName, false));
    m_indicators->setItem(row, 1, Cell(def.STitle, true));
    m_indicators->setItem(row, 2, Cell(def.GroupName, true));
}

void TfrmIndicatorsCfg::FillIndicators(int select)
{
    m_filling = true;
    const int count = static_cast<int>(m_copy.Items.size());
    m_indicators->clearContents();
    // An empty list still gets one blank, read-only row.
    m_indicators->setRowCount(std::max(count, 1));
    for (int row = 0; row < count; ++row)
        SetRow(row, m_copy.Items[static_cast<std::size_t>(row)]);
    if (count == 0) {
        for (int column = 0; column < 3; ++column)
            m_indicators->setItem(0, column, Cell({}, false));
    }
    // This keeps the selection on a real row, or on row 0 when the list is empty. For example,
    // deleting row 4 of 5 leaves count 4, so clamp(4, 0, 3) selects row 3.
    select = std::clamp(select, 0, std::max(count - 1, 0));
    m_indicators->setCurrentCell(select, 0);
    m_filling = false;
    ShowDefinition(select);
}

void TfrmIndicatorsCfg::ShowDefinition(int row)
{
    m_filling = true;
    // m_shown is set even for a row with no definition. ParameterEdited then finds no definition
    // and ignores edits.
    m_shown = row;
    m_parameters->clearContents();
    m_parameters->setRowCount(0);
    m_remark->clear();
    const TIndicator* def = DefinitionAt(row);
    if (def) {
        m_parameters->setRowCount(static_cast<int>(def->Parameters.Count()));
        int r = 0;
        for (const TIndPara& para : def->Parameters.Items) {
            // The label is the parameter's title, or its name when the title is empty.
            m_parameters->setItem(r, 0, Cell(para.STitle.empty() ? para.SName : para.STitle, false));
            m_parameters->setItem(r, 1, Cell(para.Value, true));
            ++r;
        }
        m_remark->setPlainText(QString::fromStdString(def->Remark));
        setWindowTitle(QString::asprintf("%s - %s", def->SName.c_str(), def->STitle.c_str()));
    }
    m_filling = false;
}

void TfrmIndicatorsCfg::IndicatorEdited(int row, int column)
{
    TIndicator* def = DefinitionAt(row);
    // Column 0, the name, is read-only, so only title and category edits arrive here.
    if (m_filling || !def || !m_editable)
        return;
    const std::string text = m_indicators->item(row, column)->text().toStdString();
    if (column == 1)
        def->STitle = text;
    else if (column == 2)
        def->GroupName = text;
    // Re-showing refreshes the window caption, which includes the title.
    if (row == m_shown)
        ShowDefinition(row);
}

void TfrmIndicatorsCfg::ParameterEdited(int row, int column)
{
    // The parameter grid always belongs to the definition last shown, not to the grid's current
    // row.
    TIndicator* def = DefinitionAt(m_shown);
    if (m_filling || !def || column != 1 || row < 0 || row >= static_cast<int>(def->Parameters.Count()))
        return;
    // The row is the parameter: its first cell shows the title, which may differ from the name.
    def->Parameters.Items[static_cast<std::size_t>(row)].Value =
        m_parameters->item(row, 1)->text().trimmed().toStdString();
}

void TfrmIndicatorsCfg::AddDefinition()
{
    if (!m_editable)
        return;
    bool ok = false;
    const QString name = QInputDialog::getText(this, ResText(m_res, "TfrmIndicatorsCfg", "NewCaption", "指标"),
                                               ResText(m_res, "TfrmIndicatorsCfg", "NewPrompt", "请输入名称:"),
                                               QLineEdit::Normal, {}, &ok)
                             .trimmed();
    if (!ok || name.isEmpty())
        return;
    // A second definition of one name could never be found again: show the first.
    const int existing = m_copy.IndexOfIndicator(name.toStdString());
    if (existing >= 0) {
        FillIndicators(existing);
        return;
    }
    m_copy.AddIndicator(name.toStdString(), {});
    // New definitions are appended, so the new one is the last row and becomes selected.
    FillIndicators(static_cast<int>(m_copy.Items.size()) - 1);
}

void TfrmIndicatorsCfg::DeleteDefinition()
{
    const int row = m_indicators->currentRow();
    if (!m_editable || !DefinitionAt(row))
        return;
    if (QMessageBox::question(this, QApplication::applicationDisplayName(),
                              ResText(m_res, "TfrmIndicatorsCfg", "DeleteQuestion", "是否确定要删除该指标？"),
                              QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    m_copy.Items.erase(m_copy.Items.begin() + row);
    // The same row index now selects the following definition. If the last one was deleted, the
    // clamp in FillIndicators moves the selection up one row.
    FillIndicators(row);
}

void TfrmIndicatorsCfg::EditSource(int row)
{
    TIndicator* def = DefinitionAt(row);
    if (!m_editable || !def)
        return;
    // The full text is rebuilt from the definition and parsed back on OK. Whatever ParseSource
    // changes, including the parameters, replaces the stored definition.
    QString source = QString::fromStdString(def->BuildFullSource());
    TfrmIndContent dlg(this, m_res);
    if (!dlg.Execute(QString::fromStdString(def->SName), source))
        return;
    def->ParseSource(source.toStdString());
    // SetRow's setItem calls would otherwise reach IndicatorEdited while the cells are half
    // rewritten.
    m_filling = true;
    SetRow(row, *def);
    m_filling = false;
    // This refreshes the parameters, remark and caption from the re-parsed definition.
    ShowDefinition(row);
}
