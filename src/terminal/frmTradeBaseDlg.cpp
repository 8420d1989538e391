/*
 * Base of the trade dialogs: a header with product and type combos and a bid/ask label above
 * pcMain, whose tab bar is hidden and which starts with one entry page. The product combo lists
 * active products, with m_symbols holding their symbols in the same row order. Choosing a row
 * copies the product and the company parameters for the customer's company, then calls
 * ProductChanged, which here redraws the price line. Ticks for the selected symbol refresh the
 * copy's bid and ask and the label.
 */
#include "terminal/frmTradeBaseDlg.h"

#include <mutex>

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/TextUtils.h"
#include "core/ToolsUtils.h"
#include "records/Customers.h"
#include "records/TickRecord.h"
#include "session/AppDM.h"
#include "terminal/TextBridge.h"

TfrmTradeBaseDlg::TfrmTradeBaseDlg(TAppDM& dm, QWidget* parent)
    : TfrmOrderPagedDlg(dm, parent)
{
    auto* root = new QVBoxLayout(this);
    auto* head = new QGridLayout;
    auto* lblPro = new QLabel(QStringLiteral("交易品种："), this);
    lblPro->setObjectName(QStringLiteral("lblPro"));
    cmbPro = new QComboBox(this);
    cmbPro->setObjectName(QStringLiteral("cmbPro"));
    auto* lblType = new QLabel(QStringLiteral("类型："), this);
    lblType->setObjectName(QStringLiteral("lblType"));
    cmbType = new QComboBox(this);
    cmbType->setObjectName(QStringLiteral("cmbType"));
    lblTickCaption = new QLabel(this);
    lblTickCaption->setObjectName(QStringLiteral("lblTickCaption"));
    head->addWidget(lblPro, 0, 0);
    head->addWidget(cmbPro, 0, 1);
    head->addWidget(lblTickCaption, 0, 2);
    head->addWidget(lblType, 1, 0);
    head->addWidget(cmbType, 1, 1);
    root->addLayout(head);

    // With the tab bar hidden, pages change only from code; the entry page is index 0.
    pcMain->tabBar()->hide();
    m_firstPage = new QWidget;
    m_firstPage->setObjectName(QStringLiteral("tbsMain"));
    AddEntryPage(m_firstPage, QString());
    pcMain->setCurrentIndex(0);
    root->addWidget(pcMain, 1);

    TProducts& products = Products();
    {
        const std::lock_guard<std::recursive_mutex> lock(products.Mutex());
        for (int i = 0; i < products.Count(); ++i) {
            const TProductItem* p = products.GetItem(i);
            // Only products with State 1 are listed, and a symbol is pushed for each row, so a
            // combo index is also an index into m_symbols.
            if (p->State != 1)
                continue;
            cmbPro->addItem(GbkQ(p->sName));
            m_symbols.push_back(p->Symbol);
        }
    }
    // No row is chosen until a product is picked or SelectProduct runs.
    cmbPro->setCurrentIndex(-1);
    // Attached after filling, so that filling selects nothing.
    connect(cmbPro, &QComboBox::currentIndexChanged, this, &TfrmTradeBaseDlg::cmbProChange);
    StartTickWatch();
}

TfrmTradeBaseDlg::~TfrmTradeBaseDlg() = default;

void TfrmTradeBaseDlg::cmbProChange(int index)
{
    // Ignores -1 from a cleared combo and any index past the symbol list.
    if (index < 0 || index >= static_cast<int>(m_symbols.size()))
        return;
    TProductItem* p = nullptr;
    // The product is copied so later code does not keep a pointer into the list; an unknown symbol
    // leaves the previous copy but marks nothing selected.
    m_selected = Products().FindProduct(m_symbols[static_cast<std::size_t>(index)], p);
    if (!m_selected)
        return;
    m_product = *p;
    TCompParamItem* c = nullptr;
    // Without parameters for this company and symbol, a default item is kept and m_hasCompParam is
    // false.
    m_hasCompParam = DM().CompParams().FindCompParam(Customer().CompId, m_product.Symbol, c);
    m_compParam = m_hasCompParam ? *c : TCompParamItem();
    ProductChanged();
}

void TfrmTradeBaseDlg::SelectProduct(const std::string& symbol)
{
    for (std::size_t i = 0; i < m_symbols.size(); ++i) {
        if (!SameText(m_symbols[i], symbol))
            continue;
        const int index = static_cast<int>(i);
        // Choosing the index that is already current emits no signal, so the change is run
        // directly to reload the product and parameters; a symbol not in the list changes nothing.
        if (cmbPro->currentIndex() == index)
            cmbProChange(index);
        else
            cmbPro->setCurrentIndex(index);
        return;
    }
}

void TfrmTradeBaseDlg::ProductChanged()
{
    ShowPriceLine();
}

void TfrmTradeBaseDlg::ShowPriceLine()
{
    if (!m_selected)
        return;
    const int d = m_product.Digit;
    lblTickCaption->setText(QStringLiteral(" %1 / %2")
                                .arg(QString::fromStdString(FormatPrice(d, false, "", m_product.Bid)),
                                     QString::fromStdString(FormatPrice(d, false, "", m_product.Ask))));
}

void TfrmTradeBaseDlg::TickArrived(const TTickRecord& tick)
{
    // Ticks for other symbols are ignored; bid and ask are then read from the product list, not
    // from the tick, and the other fields of the copy stay as they were at selection.
    if (!m_selected || !SameText(tick.SymbolView(), m_product.Symbol))
        return;
    TProductItem* p = nullptr;
    if (Products().FindProduct(m_product.Symbol, p)) {
        m_product.Bid = p->Bid;
        m_product.Ask = p->Ask;
    }
    ShowPriceLine();
}
