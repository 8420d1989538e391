#pragma once

#include <string>

#include <QWidget>

#include "session/PriceAlerts.h"

class QListWidget;
class QPushButton;
class QSystemTrayIcon;
class QTableWidget;
class TProducts;
class TSYSResources;

// The "价格提醒" tab: the account's alerts, editable, switchable and
// deletable, and a line for every alert that fired. A firing also beeps and,
// where the desktop has a tray, shows a notification.
class TNxPriceAlertPanel : public QWidget
{
    Q_OBJECT

public:
    // Texts come from res (Simplified without a table).
    TNxPriceAlertPanel(TPriceAlerts& alerts, TProducts& products, QWidget* parent = nullptr,
                       TSYSResources* res = nullptr);
    ~TNxPriceAlertPanel() override;

    // Opens the alert dialog for a new alert on the symbol (any product when
    // empty) at the level (the current price when 0).
    void NewAlert(const std::string& symbol, double level = 0);
    void EditSelected();
    void ToggleSelected();
    void RearmSelected();
    void DeleteSelected();
    // The id of the selected row's alert, 0 when none.
    int SelectedId() const;

    QTableWidget* tvAlerts;
    QListWidget* lbFired;
    QPushButton* btnNew;
    QPushButton* btnEdit;
    QPushButton* btnToggle;
    QPushButton* btnRearm;
    QPushButton* btnDelete;

private:
    void Reload();
    void UpdateButtons();
    void AlertFired(int id);
    QString PriceText(const std::string& symbol, double price) const;
    QString SideText(TAlertSide side) const;

    TPriceAlerts& m_alerts;
    TProducts& m_products;
    TSYSResources* m_res;
    QSystemTrayIcon* m_tray = nullptr;
};
