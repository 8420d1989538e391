/*
 * Edits a copy of one price alert in a form dialog. The constructor lists every product under the
 * product list's lock, loads the alert's fields into the widgets and only then connects the combos
 * to SymbolChanged. SymbolChanged gives the level the chosen product's decimals and step, shows
 * its current price for the chosen side and, for a new alert, starts the level at that price.
 * Alert() writes the widgets back over the stored copy, and OK stays disabled while the level is
 * zero.
 */
#include "terminal/frmPriceAlertDlg.h"

#include <algorithm>
#include <cmath>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>

#include "core/TextUtils.h"
#include "core/ToolsUtils.h"
#include "records/Products.h"
#include "terminal/TextBridge.h"

TfrmPriceAlertDlg::TfrmPriceAlertDlg(TProducts& products, const TPriceAlert& alert, QWidget* parent, TSYSResources* res)
    : QDialog(parent),
      m_products(products),
      m_alert(alert),
      m_res(res)
{
    setObjectName(QStringLiteral("frmPriceAlertDlg"));
    setWindowTitle(ResText(res, "TfrmPriceAlertDlg", "Caption", "价格提醒"));
    auto* form = new QFormLayout(this);
    cbSymbol = new QComboBox(this);
    cbSymbol->setObjectName(QStringLiteral("cbSymbol"));
    {
        // The list is read under its mutex so its items cannot change during the walk; each row's
        // data is the bare symbol, which SymbolChanged and Alert() read back.
        std::lock_guard lock(products.Mutex());
        for (int i = 0; i < products.Count(); ++i) {
            const TProductItem* p = products.GetItem(i);
            cbSymbol->addItem(QString::fromStdString(p->Symbol) + QStringLiteral("  ") + GbkQ(p->sName),
                              QString::fromStdString(p->Symbol));
        }
    }
    cbSide = new QComboBox(this);
    cbSide->setObjectName(QStringLiteral("cbSide"));
    cbSide->addItem(ResText(res, "TfrmPriceAlertDlg", "SideBid", "卖价"));
    cbSide->addItem(ResText(res, "TfrmPriceAlertDlg", "SideAsk", "买价"));
    edLevel = new QDoubleSpinBox(this);
    edLevel->setObjectName(QStringLiteral("edLevel"));
    edLevel->setRange(0, 1e9);
    ckEnabled = new QCheckBox(ResText(res, "TfrmPriceAlertDlg", "Enabled", "启用"), this);
    ckEnabled->setObjectName(QStringLiteral("ckEnabled"));
    lblPrice = new QLabel(this);
    lblPrice->setObjectName(QStringLiteral("lblPrice"));
    form->addRow(ResText(res, "TfrmPriceAlertDlg", "Symbol", "商品:"), cbSymbol);
    form->addRow(ResText(res, "TfrmPriceAlertDlg", "Side", "价格:"), cbSide);
    form->addRow(ResText(res, "TfrmPriceAlertDlg", "Level", "提醒价:"), edLevel);
    form->addRow(QString(), lblPrice);
    form->addRow(QString(), ckEnabled);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(ResText(res, "TfrmPriceAlertDlg", "OK", "确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(ResText(res, "TfrmPriceAlertDlg", "Cancel", "取消"));
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // When the alert's symbol is not listed, findData gives -1 and std::max turns that into the
    // first product.
    cbSymbol->setCurrentIndex(std::max(0, cbSymbol->findData(QString::fromStdString(alert.Symbol))));
    // Index 0 is the bid entry and index 1 the ask entry, in the order they were added; Alert()
    // maps them back the same way.
    cbSide->setCurrentIndex(alert.Side == TAlertSide::Ask ? 1 : 0);
    // Called by hand because the index was set before the signal is connected below.
    SymbolChanged();
    if (alert.Level > 0)
        edLevel->setValue(alert.Level);
    ckEnabled->setChecked(alert.Enabled);
    // A change of side also reruns SymbolChanged, so the price label and a new alert's start level
    // follow the watched side.
    connect(cbSymbol, &QComboBox::currentIndexChanged, this, &TfrmPriceAlertDlg::SymbolChanged);
    connect(cbSide, &QComboBox::currentIndexChanged, this, &TfrmPriceAlertDlg::SymbolChanged);
    // A level of zero is no alert.
    auto check = [this, buttons] { buttons->button(QDialogButtonBox::Ok)->setEnabled(edLevel->value() > 0); };
    connect(edLevel, &QDoubleSpinBox::valueChanged, this, check);
    // Run once now so that OK starts disabled when the level is still zero.
    check();
}

TPriceAlert TfrmPriceAlertDlg::Alert() const
{
    // Starting from the stored copy keeps the fields the form does not show, such as the id.
    TPriceAlert a = m_alert;
    a.Symbol = cbSymbol->currentData().toString().toStdString();
    a.Side = cbSide->currentIndex() == 1 ? TAlertSide::Ask : TAlertSide::Bid;
    a.Level = edLevel->value();
    a.Enabled = ckEnabled->isChecked();
    return a;
}

void TfrmPriceAlertDlg::SymbolChanged()
{
    // The level takes the product's decimals; the current price is shown beside it
    // and, for a new alert, is where the level starts.
    const std::string symbol = cbSymbol->currentData().toString().toStdString();
    std::lock_guard lock(m_products.Mutex());
    const TProductItem* p = m_products.ProductBySymbol(symbol);
    // For a symbol not in the list, the decimals, step and price label keep their previous values.
    if (!p)
        return;
    // Digits are kept within 0..8; for example Digit 5 gives 5 decimals and a step of 0.00001.
    const int digits = std::clamp(p->Digit, 0, 8);
    edLevel->setDecimals(digits);
    edLevel->setSingleStep(std::pow(10.0, -digits));
    // True is passed when the first, bid, entry is selected.
    const double price = p->GetSidePrice(cbSide->currentIndex() == 0);
    lblPrice->setText(ResText(m_res, "TfrmPriceAlertDlg", "CurrentPrice", "当前价: %1")
                          .arg(QString::fromStdString(FormatPrice(digits, true, "", price))));
    // Only an alert opened with no level follows the market: each change of symbol or side then
    // moves the level to the new price, unless that price is not positive. An alert with a level
    // keeps it.
    if (m_alert.Level <= 0 && price > 0)
        edLevel->setValue(price);
}
