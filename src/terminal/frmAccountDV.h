#pragma once

#include <QTimer>

#include "terminal/frmBaseDlgEx.h"

class QDateEdit;
class QLabel;
class QPushButton;
class QTableWidget;
class QTimeEdit;
class TCustFunds;

// The account's dividend movements of a period, with their sum and the
// company's daily yield.
class TfrmAccountDV : public TfrmBaseDlgEx
{
    Q_OBJECT

public:
    // The first search runs this long after the dialog opens.
    static constexpr int kFirstSearchDelay = 500;

    explicit TfrmAccountDV(TAppDM& dm, QWidget* parent = nullptr);

    void InitDialog() override;
    // Asks the server for the period's dividends and shows them.
    void btnSearchClick();
    // Shows a list of movements (null: the search failed) and the labels below.
    void ShowFunds(const TCustFunds* funds);

    QDateEdit* dtStartDate;
    QTimeEdit* dtStartTime;
    QDateEdit* dtEndDate;
    QTimeEdit* dtEndTime;
    QPushButton* btnSearch;
    QTableWidget* grdFunds;
    QLabel* lblIncome;
    QLabel* lblYield;
    QPushButton* btnClose;

private:
    QTimer m_firstSearch;
};
