#pragma once

#include <QDialog>

#include "session/PriceAlerts.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class TProducts;
class TSYSResources;

// Sets up one price alert: the product, the side whose price is watched, the
// level and whether it is on.
class TfrmPriceAlertDlg : public QDialog
{
    Q_OBJECT

public:
    // Texts come from res (Simplified without a table).
    TfrmPriceAlertDlg(TProducts& products, const TPriceAlert& alert, QWidget* parent = nullptr,
                      TSYSResources* res = nullptr);

    // The alert as edited; the id stays the one it was opened with.
    TPriceAlert Alert() const;

    QComboBox* cbSymbol;
    QComboBox* cbSide;
    QDoubleSpinBox* edLevel;
    QCheckBox* ckEnabled;
    QLabel* lblPrice;

private:
    void SymbolChanged();

    TProducts& m_products;
    TPriceAlert m_alert;
    TSYSResources* m_res;
};
