#pragma once

#include <string>
#include <vector>

#include "records/CompParams.h"
#include "records/Products.h"
#include "terminal/frmOrderPagedDlg.h"

class QComboBox;
class QLabel;

// A trade dialog with a product selector and a live price line above one
// entry page, its tab hidden.
class TfrmTradeBaseDlg : public TfrmOrderPagedDlg
{
    Q_OBJECT

public:
    explicit TfrmTradeBaseDlg(TAppDM& dm, QWidget* parent = nullptr);
    ~TfrmTradeBaseDlg() override;

    // After those of the base: the selected product changed.
    virtual void ProductChanged();
    void TickArrived(const TTickRecord& tick) override;

    // Selects the product of that symbol when it is listed.
    void SelectProduct(const std::string& symbol);
    bool ProductSelected() const { return m_selected; }
    // Copies: the product list is refilled when the server sends new products.
    const TProductItem& SelectedProduct() const { return m_product; }
    const TCompParamItem& SelectedCompParam() const { return m_compParam; }
    bool HasCompParam() const { return m_hasCompParam; }
    const std::vector<std::string>& ProductSymbols() const { return m_symbols; }

    QComboBox* cmbPro;
    QComboBox* cmbType;
    QLabel* lblTickCaption;

protected:
    // The content area of the first page, for the derived dialog's controls.
    QWidget* FirstPage() const { return m_firstPage; }

private:
    void cmbProChange(int index);
    void ShowPriceLine();

    QWidget* m_firstPage;
    std::vector<std::string> m_symbols;
    TProductItem m_product;
    TCompParamItem m_compParam;
    bool m_selected = false;
    bool m_hasCompParam = false;
};
