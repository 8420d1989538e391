#pragma once

#include <functional>
#include <string>

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QWidget;
class TAppDM;

// The frameless login window: language, account type, account and password on
// the main panel; proxy, network line and server on the settings panel. It runs
// the data module's login and session load and closes with OK once the session
// is loaded.
class TfrmLoginX : public QDialog
{
    Q_OBJECT

public:
    // Pixels at the top of the window that move it like a title bar.
    static constexpr int kDragHeight = 50;

    explicit TfrmLoginX(TAppDM& dm, QWidget* parent = nullptr);

    // Shows the window modally; true when the session was loaded.
    bool ShowLogin();

    // The agreement and registration dialogs; the window sets the terminal's own,
    // which a caller may replace.
    std::function<void(QWidget* owner)> OnShowAgreement;
    std::function<bool(QWidget* owner, std::string& newCustId)> OnRegisterAccount;

    void cmblanguageChange();
    void BitBtn4Click();
    void Label4Click();
    void lblConfirmClick();
    void TogglePanels();

    // Controls, named as the text table knows them.
    QWidget* pnMain = nullptr;
    QWidget* pnOption = nullptr;
    QComboBox* cmblanguage = nullptr;
    QComboBox* cmbUser = nullptr;
    QLineEdit* edtPwd = nullptr;
    QLabel* Label10 = nullptr;
    QComboBox* cmbtype = nullptr;
    QCheckBox* chbRemind = nullptr;
    QCheckBox* chbConfirm = nullptr;
    QLabel* lblConfirm = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* lblHomePage = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn4 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QLineEdit* Edit3 = nullptr;
    QLineEdit* Edit4 = nullptr;
    QLabel* lblProxyPort = nullptr;
    QComboBox* cmbNet = nullptr;
    QComboBox* cmbServer = nullptr;
    QPushButton* AdvGlowButton1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QLabel* Image1 = nullptr;
    QLabel* Image2 = nullptr;
    QLabel* ImgSoftTitle = nullptr;
    QLabel* ImgCompTitle = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildControls();
    void FormCreate();
    void ShowPictures();
    bool InDragArea(const QPoint& pos) const;
    void ApplyFieldColour(QLabel* label, bool error);
    // The account type the user in the box last logged in with, when known.
    void FollowUserType();

    TAppDM& m_dm;
    bool m_dragging = false;
    QPoint m_dragOffset;
};
