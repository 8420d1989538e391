#pragma once

#include <functional>
#include <string>

#include "terminal/frmBaseDlgEx.h"

class QLabel;
class QLineEdit;
class QPushButton;

// The company's fund transfer page. This build has no embedded browser, so the
// page opens in the system's browser; the dialog is shown only when that fails,
// with the address to copy.
class TfrmCustFundInOut : public TfrmBaseDlgEx
{
    Q_OBJECT

public:
    explicit TfrmCustFundInOut(TAppDM& dm, QWidget* parent = nullptr);

    // Opens the address; true when the system's browser took it.
    bool ShowUrl(const std::string& url);
    // The hand-off to the browser; replaceable for tests.
    std::function<bool(const QString& url)> OpenInBrowser;

    QLabel* lblHint;
    QLineEdit* edtUrl;
    QPushButton* btnRetry;
    QPushButton* btnClose;
};
