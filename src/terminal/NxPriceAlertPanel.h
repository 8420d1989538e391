#pragma once

#include <string>

#include <QWidget>

class QListWidget;
class QPushButton;
class QSystemTrayIcon;
class QTableWidget;
class TPriceAlerts;
class TProducts;

// The "价格提醒" tab: the account's alerts, editable, switchable and
// deletable, and a line for every alert that fired. A firing also beeps and,
// where the desktop has a tray, shows a notification.
class TNxPriceAlertPanel : public QWidget
{
    Q_OBJECT

public:
    TNxPriceAlertPanel(TPriceAlerts& alerts, TProducts& products, QWidget* parent = nullptr);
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

    TPriceAlerts& m_alerts;
    TProducts& m_products;
    QSystemTrayIcon* m_tray = nullptr;
};
