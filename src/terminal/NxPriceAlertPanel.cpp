/*
 * Shows the price alerts of a TPriceAlerts store in a table beside a list of firings, with buttons
 * to create, edit, switch, rearm and delete. The buttons and the double click work on the alert
 * whose id is stored in the selected row's first cell; they change the store, and its Changed
 * signal rebuilds the whole table through Reload, which keeps the selection by id and then sets
 * the buttons. The store's Fired signal adds a line to the list, beeps and, where a tray exists,
 * shows a notification. Product names and price digits come from TProducts under its mutex.
 */
#include "terminal/NxPriceAlertPanel.h"

#include <algorithm>
#include <mutex>

#include <QApplication>
#include <QDateTime>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QSystemTrayIcon>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/ToolsUtils.h"
#include "records/Products.h"
#include "session/PriceAlerts.h"
#include "terminal/TextBridge.h"
#include "terminal/frmPriceAlertDlg.h"

namespace {

// Column order of the table; colCount is the number of columns and also sizes the per-row cell
// array.
enum TAlertColumn
{
    colSymbol,
    colName,
    colSide,
    colLevel,
    colState,
    colCount
};

} // namespace

TNxPriceAlertPanel::TNxPriceAlertPanel(TPriceAlerts& alerts, TProducts& products, QWidget* parent, TSYSResources* res)
    : QWidget(parent),
      m_alerts(alerts),
      m_products(products),
      m_res(res)
{
    setObjectName(QStringLiteral("PriceAlertPanel"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(4, 2, 4, 0);
    // Creates a parented button with an object name and appends it to the bar, left to right in
    // call order.
    auto button = [&](const char* name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        bar->addWidget(b);
        return b;
    };
    btnNew = button("btnAlertNew", ResText(res, "TNxPriceAlertPanel", "New", "新建提醒"));
    btnEdit = button("btnAlertEdit", ResText(res, "TNxPriceAlertPanel", "Edit", "修改"));
    btnToggle = button("btnAlertToggle", ResText(res, "TNxPriceAlertPanel", "Disable", "关闭"));
    btnRearm = button("btnAlertRearm", ResText(res, "TNxPriceAlertPanel", "Rearm", "重新启用"));
    btnDelete = button("btnAlertDelete", ResText(res, "TNxPriceAlertPanel", "Delete", "删除"));
    bar->addStretch(1);
    v->addLayout(bar);

    auto* split = new QSplitter(Qt::Horizontal, this);
    tvAlerts = new QTableWidget(0, colCount, split);
    tvAlerts->setObjectName(QStringLiteral("tvAlerts"));
    tvAlerts->setHorizontalHeaderLabels({ResText(res, "TNxPriceAlertPanel", "ColSymbol", "商品"),
                                         ResText(res, "TNxPriceAlertPanel", "ColName", "名称"),
                                         ResText(res, "TNxPriceAlertPanel", "ColSide", "价格"),
                                         ResText(res, "TNxPriceAlertPanel", "ColLevel", "提醒价"),
                                         ResText(res, "TNxPriceAlertPanel", "ColState", "状态")});
    tvAlerts->setSelectionBehavior(QAbstractItemView::SelectRows);
    tvAlerts->setSelectionMode(QAbstractItemView::SingleSelection);
    tvAlerts->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvAlerts->verticalHeader()->hide();
    tvAlerts->horizontalHeader()->setStretchLastSection(true);
    lbFired = new QListWidget(split);
    lbFired->setObjectName(QStringLiteral("lbFired"));
    split->addWidget(tvAlerts);
    split->addWidget(lbFired);
    // The table gets three parts of any extra width for every two the firing list gets.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    v->addWidget(split, 1);

    connect(btnNew, &QPushButton::clicked, this, [this] { NewAlert({}); });
    connect(btnEdit, &QPushButton::clicked, this, &TNxPriceAlertPanel::EditSelected);
    connect(btnToggle, &QPushButton::clicked, this, &TNxPriceAlertPanel::ToggleSelected);
    connect(btnRearm, &QPushButton::clicked, this, &TNxPriceAlertPanel::RearmSelected);
    connect(btnDelete, &QPushButton::clicked, this, &TNxPriceAlertPanel::DeleteSelected);
    connect(tvAlerts, &QTableWidget::cellDoubleClicked, this, &TNxPriceAlertPanel::EditSelected);
    connect(tvAlerts, &QTableWidget::itemSelectionChanged, this, &TNxPriceAlertPanel::UpdateButtons);
    // Changes made to the store from anywhere, not only from this panel, rebuild the table.
    connect(&m_alerts, &TPriceAlerts::Changed, this, &TNxPriceAlertPanel::Reload);
    connect(&m_alerts, &TPriceAlerts::Fired, this, &TNxPriceAlertPanel::AlertFired);
    // Fills the table and sets the buttons for the store as it is now.
    Reload();
}

TNxPriceAlertPanel::~TNxPriceAlertPanel() = default;

int TNxPriceAlertPanel::SelectedId() const
{
    const int row = tvAlerts->currentRow();
    // Both a current row and a selection are required, since the current row can stay set after
    // the selection is cleared; the id lives in the first cell's UserRole data.
    const QTableWidgetItem* item =
        row >= 0 && tvAlerts->selectionModel()->hasSelection() ? tvAlerts->item(row, 0) : nullptr;
    return item ? item->data(Qt::UserRole).toInt() : 0;
}

void TNxPriceAlertPanel::NewAlert(const std::string& symbol, double level)
{
    TPriceAlert alert;
    alert.Symbol = symbol;
    alert.Level = level;
    // Symbol and level prefill the dialog; a cancel adds nothing.
    TfrmPriceAlertDlg dlg(m_products, alert, this, m_res);
    if (dlg.exec() != QDialog::Accepted)
        return;
    // The new alert's row is selected if the table already shows the id Add returned.
    const int id = m_alerts.Add(dlg.Alert());
    for (int row = 0; row < tvAlerts->rowCount(); ++row)
        if (tvAlerts->item(row, 0)->data(Qt::UserRole).toInt() == id)
            tvAlerts->selectRow(row);
}

void TNxPriceAlertPanel::EditSelected()
{
    const int index = m_alerts.IndexOf(SelectedId());
    if (index < 0)
        return;
    // Accepting replaces the alert with the dialog's edited copy through Update.
    TfrmPriceAlertDlg dlg(m_products, m_alerts.At(index), this, m_res);
    if (dlg.exec() == QDialog::Accepted)
        m_alerts.Update(dlg.Alert());
}

void TNxPriceAlertPanel::ToggleSelected()
{
    const int index = m_alerts.IndexOf(SelectedId());
    if (index >= 0)
        m_alerts.SetEnabled(m_alerts.At(index).Id, !m_alerts.At(index).Enabled);
}

void TNxPriceAlertPanel::RearmSelected()
{
    // An id of 0 means no selection, so nothing is rearmed or removed then.
    if (const int id = SelectedId())
        m_alerts.Rearm(id);
}

void TNxPriceAlertPanel::DeleteSelected()
{
    if (const int id = SelectedId())
        m_alerts.Remove(id);
}

QString TNxPriceAlertPanel::PriceText(const std::string& symbol, double price) const
{
    std::lock_guard lock(m_products.Mutex());
    const TProductItem* p = m_products.ProductBySymbol(symbol);
    // Digits are held to 0..8 (a Digit of 12 formats with 8), and an unknown symbol formats with
    // 5.
    const int digits = p ? std::clamp(p->Digit, 0, 8) : 5;
    return QString::fromStdString(FormatPrice(digits, false, "", price));
}

QString TNxPriceAlertPanel::SideText(TAlertSide side) const
{
    return side == TAlertSide::Ask ? ResText(m_res, "TNxPriceAlertPanel", "SideAsk", "买价")
                                   : ResText(m_res, "TNxPriceAlertPanel", "SideBid", "卖价");
}

void TNxPriceAlertPanel::Reload()
{
    // Room for the cell's margins and the grid line besides the text.
    constexpr int kCellPadding = 12;
    // The id, not the row, is remembered, because rows are rebuilt in the store's order and an
    // alert may have moved or vanished.
    const int selected = SelectedId();
    // Blocks itemSelectionChanged while rows are replaced and reselected, so UpdateButtons runs
    // once at the end instead of on every intermediate selection.
    QSignalBlocker block(tvAlerts);
    tvAlerts->setRowCount(m_alerts.Count());
    int selectRow = -1;
    for (int i = 0; i < m_alerts.Count(); ++i) {
        const TPriceAlert& a = m_alerts.At(i);
        QString state;
        // Disabled wins over the other states; an enabled alert that is not armed has fired and
        // shows when and at what price.
        if (!a.Enabled)
            state = ResText(m_res, "TNxPriceAlertPanel", "StateOff", "已关闭");
        else if (a.Armed)
            state = ResText(m_res, "TNxPriceAlertPanel", "StateWaiting", "等待中");
        else
            state = ResText(m_res, "TNxPriceAlertPanel", "StateFired", "已触发 %1 @ %2")
                        .arg(QDateTime::fromSecsSinceEpoch(a.FiredAt).toString(QStringLiteral("MM-dd HH:mm:ss")),
                             PriceText(a.Symbol, a.FiredPrice));
        QString name;
        {
            // The products lock is taken only around the name lookup; PriceText takes it itself,
            // so it is not held when PriceText is called.
            std::lock_guard lock(m_products.Mutex());
            name = GbkQ(m_products.GetProductName(a.Symbol));
        }
        const QString cells[colCount] = {QString::fromStdString(a.Symbol), name, SideText(a.Side),
                                         PriceText(a.Symbol, a.Level), state};
        for (int c = 0; c < colCount; ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            if (c == colSymbol)
                item->setData(Qt::UserRole, a.Id);
            // Grey marks a disabled alert and red a fired one; waiting alerts keep the table's
            // colour.
            if (!a.Enabled)
                item->setForeground(QColor(128, 128, 128));
            else if (!a.Armed)
                item->setForeground(QColor(200, 0, 0));
            tvAlerts->setItem(i, c, item);
        }
        if (a.Id == selected)
            selectRow = i;
    }
    // A column grows to show its longest value whole (a level of many digits);
    // it never shrinks below the width it has, which the user may have set.
    const QFontMetrics metrics = tvAlerts->fontMetrics();
    // The last column stretches with the table, so only the others are measured; a column 60 wide
    // whose longest text is 70 pixels becomes 82.
    for (int c = 0; c + 1 < colCount; ++c) {
        int width = tvAlerts->columnWidth(c);
        for (int r = 0; r < tvAlerts->rowCount(); ++r)
            width = std::max(width, metrics.horizontalAdvance(tvAlerts->item(r, c)->text()) + kCellPadding);
        tvAlerts->setColumnWidth(c, width);
    }
    // With the remembered alert gone the selection is cleared, and the buttons follow in
    // UpdateButtons.
    if (selectRow >= 0)
        tvAlerts->selectRow(selectRow);
    else
        tvAlerts->clearSelection();
    block.unblock();
    UpdateButtons();
}

void TNxPriceAlertPanel::UpdateButtons()
{
    const int index = m_alerts.IndexOf(SelectedId());
    const bool any = index >= 0;
    btnEdit->setEnabled(any);
    btnToggle->setEnabled(any);
    btnDelete->setEnabled(any);
    // Short-circuiting keeps At from being called when index is -1; Rearm is offered only for an
    // alert that is not armed.
    btnRearm->setEnabled(any && !m_alerts.At(index).Armed);
    // The toggle reads Enable for a disabled alert and Disable otherwise, including when nothing
    // is selected.
    btnToggle->setText(any && !m_alerts.At(index).Enabled ? ResText(m_res, "TNxPriceAlertPanel", "Enable", "开启")
                                                          : ResText(m_res, "TNxPriceAlertPanel", "Disable", "关闭"));
}

void TNxPriceAlertPanel::AlertFired(int id)
{
    // An id no longer in the store adds no line.
    const int index = m_alerts.IndexOf(id);
    if (index < 0)
        return;
    const TPriceAlert& a = m_alerts.At(index);
    const QString text = ResText(m_res, "TNxPriceAlertPanel", "FiredLine", "%1 %2 触及 %3，现价 %4")
                             .arg(QString::fromStdString(a.Symbol), SideText(a.Side), PriceText(a.Symbol, a.Level),
                                  PriceText(a.Symbol, a.FiredPrice));
    // Newest firings go on top, each prefixed with its firing time.
    lbFired->insertItem(0, QDateTime::fromSecsSinceEpoch(a.FiredAt).toString(QStringLiteral("HH:mm:ss ")) + text);
    QApplication::beep();
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        // The tray icon is made once, on the first firing, with the application's window icon, and
        // reused for later messages.
        if (!m_tray) {
            m_tray = new QSystemTrayIcon(QApplication::windowIcon(), this);
            m_tray->show();
        }
        m_tray->showMessage(ResText(m_res, "TNxPriceAlertPanel", "TrayTitle", "价格提醒"), text);
    }
}
