/*
 * A frameless login window. BuildControls places a background picture, title pictures, a close
 * mark and two panels in the same area: the login fields and the proxy and server settings, one
 * visible at a time through TogglePanels. FormCreate loads the distribution's pictures and names,
 * the saved configuration and the language, whose handler reloads the resource table and
 * retranslates every text. BitBtn4Click checks the fields, writes the proxy settings, logs in
 * through the data module, saves the remembered choices and loads the session with a progress bar
 * before accepting. Label clicks arrive through eventFilter, and the top band drags the window.
 */
#include "frmLoginX.h"

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

#include "core/ClientConfig.h"
#include "core/TextUtils.h"
#include "core/ToolsUtils.h"
#include "records/SoftDistribution.h"
#include "records/SysResources.h"
#include "session/AppDM.h"
#include "terminal/QtTranslation.h"
#include "terminal/TextBridge.h"
#include "terminal/TranslateForm.h"
#include "terminal/UiTools.h"
#include "terminal/frmCustRegister.h"
#include "terminal/frmWarningDlg.h"

namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 380;
// In the same order as cmblanguage's items, so that combo's index selects the name passed to
// LanguageFileName.
const char* const kLanguageNames[3] = {"English", "Simplified", "Traditional"};

// A local helper taking the parent first; it only sets the object name.
QLabel* NewLabel(QWidget* parent, const char* name, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

// The picture of a title image as the distribution stores it; null for an
// unknown format or undecodable bytes.
QImage DecodeTitle(const TSoftDistribution::Image& image)
{
    // An empty image gives a null QImage, which ShowPictures treats as no picture.
    if (image.Empty())
        return {};
    const char* format = nullptr;
    // The stored format tag chooses the decoder. A tag other than these three gives a null image
    // instead of letting Qt guess the format.
    if (SameText(image.Format, "TGIFImage"))
        format = "GIF";
    else if (SameText(image.Format, "TJPEGImage"))
        format = "JPG";
    else if (SameText(image.Format, "TBitmap"))
        format = "BMP";
    else
        return {};
    // The byte count is narrowed to int, as fromData takes it.
    return QImage::fromData(reinterpret_cast<const uchar*>(image.Bytes.data()), static_cast<int>(image.Bytes.size()),
                            format);
}

QPixmap DefaultBackground()
{
    // Painted at the window's exact size, though Image1 scales its contents anyway.
    QPixmap pm(kWidth, kHeight);
    QPainter p(&pm);
    QLinearGradient g(0, 0, 0, kHeight);
    g.setColorAt(0, QColor(22, 64, 112));
    // The stops at 0.16 and 0.17 lie so close together that they draw a sharp edge between a dark
    // top band and the light body.
    g.setColorAt(0.16, QColor(40, 96, 150));
    g.setColorAt(0.17, QColor(236, 242, 248));
    g.setColorAt(1, QColor(214, 226, 238));
    p.fillRect(pm.rect(), g);
    p.end();
    return pm;
}

QPixmap ClosePicture()
{
    QPixmap pm(18, 18);
    // Filled transparent before drawing, so only the two white strokes show over the background.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 2));
    p.drawLine(4, 4, 14, 14);
    p.drawLine(14, 4, 4, 14);
    p.end();
    return pm;
}

} // namespace

TfrmLoginX::TfrmLoginX(TAppDM& dm, QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog),
      m_dm(dm)
{
    setObjectName(QStringLiteral("frmLoginX"));
    BuildControls();
    FormCreate();
}

void TfrmLoginX::BuildControls()
{
    // A fixed size, because every child is placed at absolute coordinates computed from kWidth and
    // kHeight.
    setFixedSize(kWidth, kHeight);
    // Placed before it is shown: the window manager then puts it where Qt
    // believes it is, and pop-up lists and message boxes open over it.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(kWidth / 2, kHeight / 2));
    setWindowTitle(QStringLiteral("登录"));

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    // Image1 covers the whole window. Later widgets are created after it and so lie above it.
    Image1->setGeometry(0, 0, kWidth, kHeight);
    Image1->setScaledContents(true);
    Image1->setPixmap(DefaultBackground());

    ImgSoftTitle = new QLabel(this);
    ImgSoftTitle->setObjectName(QStringLiteral("ImgSoftTitle"));
    ImgSoftTitle->setGeometry(12, 6, 300, 40);
    // Mouse events pass through the title picture, so a press there reaches the dialog and can
    // start a drag.
    ImgSoftTitle->setAttribute(Qt::WA_TransparentForMouseEvents);
    ImgCompTitle = new QLabel(this);
    ImgCompTitle->setObjectName(QStringLiteral("ImgCompTitle"));
    ImgCompTitle->setGeometry(kWidth - 170, kHeight - 52, 160, 36);
    ImgCompTitle->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    Image2 = new QLabel(this);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setGeometry(kWidth - 28, 8, 20, 20);
    Image2->setPixmap(ClosePicture());
    Image2->setCursor(Qt::PointingHandCursor);
    // Image2 serves as the close button. Its release is handled in eventFilter.
    Image2->installEventFilter(this);

    // Main panel.
    pnMain = new QWidget(this);
    pnMain->setObjectName(QStringLiteral("pnMain"));
    pnMain->setGeometry(3, 60, kWidth - 6, kHeight - 75);
    auto* g = new QGridLayout(pnMain);
    g->setContentsMargins(70, 10, 70, 6);
    g->setVerticalSpacing(8);
    cmblanguage = new QComboBox(pnMain);
    cmblanguage->setObjectName(QStringLiteral("cmblanguage"));
    cmblanguage->addItems({QStringLiteral("English"), QStringLiteral("简体中文"), QStringLiteral("繁體中文")});
    cmbUser = new QComboBox(pnMain);
    cmbUser->setObjectName(QStringLiteral("cmbUser"));
    cmbUser->setEditable(true);
    // NoInsert keeps typed names out of the list, so the list holds only the users from the
    // configuration.
    cmbUser->setInsertPolicy(QComboBox::NoInsert);
    // textEdited fires only for the user's own typing, so the setText below does not trigger this
    // again. The cursor is put back because setText moves it to the end.
    connect(cmbUser->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        const QString upper = text.toUpper();
        if (upper != text) {
            const int pos = cmbUser->lineEdit()->cursorPosition();
            cmbUser->lineEdit()->setText(upper);
            cmbUser->lineEdit()->setCursorPosition(pos);
        }
    });
    edtPwd = new QLineEdit(pnMain);
    edtPwd->setObjectName(QStringLiteral("edtPwd"));
    edtPwd->setEchoMode(QLineEdit::Password);
    Label10 = NewLabel(pnMain, "Label10", QStringLiteral("用户密码"));
    cmbtype = new QComboBox(pnMain);
    cmbtype->setObjectName(QStringLiteral("cmbtype"));
    cmbtype->addItems({QString(), QString()}); // texts from the table (cmblanguageChange)
    chbRemind = new QCheckBox(QStringLiteral("记住我?"), pnMain);
    chbRemind->setObjectName(QStringLiteral("chbRemind"));
    chbRemind->setChecked(true);
    chbConfirm = new QCheckBox(pnMain);
    chbConfirm->setObjectName(QStringLiteral("chbConfirm"));
    lblConfirm = NewLabel(pnMain, "lblConfirm", QStringLiteral("同意入市协议"));
    // QLabel has no click signal, so the clickable labels are watched by eventFilter.
    lblConfirm->installEventFilter(this);
    Label4 = NewLabel(pnMain, "Label4", QStringLiteral("注册模拟帐号"));
    Label4->installEventFilter(this);
    lblHomePage = new QLabel(pnMain);
    lblHomePage->setObjectName(QStringLiteral("lblHomePage"));
    lblHomePage->setCursor(Qt::PointingHandCursor);
    lblHomePage->setStyleSheet(QStringLiteral("color: #1a4f8a; text-decoration: underline;"));
    lblHomePage->installEventFilter(this);
    // The distribution's texts: shown as they come.
    SetTag(lblHomePage, kNoTranslateTag);
    SetTag(ImgSoftTitle, kNoTranslateTag);
    BitBtn1 = new QPushButton(QStringLiteral("设置"), pnMain);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    // Not auto-default, so Enter keeps going to the login button, which is made the default.
    BitBtn1->setAutoDefault(false);
    BitBtn4 = new QPushButton(QStringLiteral("登录"), pnMain);
    BitBtn4->setObjectName(QStringLiteral("BitBtn4"));
    BitBtn4->setDefault(true);

    int row = 0;
    g->addWidget(NewLabel(pnMain, "Label1", QStringLiteral("选择语言")), row, 0);
    g->addWidget(cmblanguage, row++, 1, 1, 2);
    g->addWidget(NewLabel(pnMain, "Label2", QStringLiteral("用户账户")), row, 0);
    g->addWidget(cmbUser, row++, 1, 1, 2);
    g->addWidget(Label10, row, 0);
    g->addWidget(edtPwd, row++, 1, 1, 2);
    g->addWidget(NewLabel(pnMain, "Label3", QStringLiteral("帐号类型")), row, 0);
    g->addWidget(cmbtype, row++, 1, 1, 2);
    auto* confirmRow = new QHBoxLayout;
    confirmRow->addWidget(chbConfirm);
    confirmRow->addWidget(lblConfirm);
    confirmRow->addStretch();
    // One per row: side by side the English texts did not fit the window's width.
    g->addWidget(chbRemind, row++, 1, 1, 2);
    g->addLayout(confirmRow, row++, 1, 1, 2);
    g->addWidget(Label4, row++, 1, 1, 2);
    g->addWidget(lblHomePage, row++, 1, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn4);
    g->addLayout(buttons, row++, 0, 1, 3);
    // The stretch row after the buttons keeps the fields packed at the top of the panel.
    g->setRowStretch(row, 1);
    // The labels keep their width; the fields take the rest in every language.
    g->setColumnStretch(1, 1);
    g->setColumnStretch(2, 1);

    // Settings panel, in the same place, hidden at first.
    pnOption = new QWidget(this);
    pnOption->setObjectName(QStringLiteral("pnOption"));
    // Lower and shorter than pnMain. Only one of the two panels is visible at a time.
    pnOption->setGeometry(3, 120, kWidth - 6, kHeight - 140);
    auto* o = new QGridLayout(pnOption);
    o->setContentsMargins(60, 4, 60, 6);
    ComboBox1 = new QComboBox(pnOption);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    // The first item's text comes from the table (cmblanguageChange); the protocols are names.
    ComboBox1->addItems({QString(), QStringLiteral("HTTP"), QStringLiteral("SOCKS4"), QStringLiteral("SOCKS5")});
    Edit1 = new QLineEdit(pnOption);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit2 = new QLineEdit(pnOption);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setMaximumWidth(70);
    Edit3 = new QLineEdit(pnOption);
    Edit3->setObjectName(QStringLiteral("Edit3"));
    Edit4 = new QLineEdit(pnOption);
    Edit4->setObjectName(QStringLiteral("Edit4"));
    Edit4->setEchoMode(QLineEdit::Password);
    lblProxyPort = NewLabel(pnOption, "lblProxyPort", QStringLiteral("端口"));
    cmbNet = new QComboBox(pnOption);
    cmbNet->setObjectName(QStringLiteral("cmbNet"));
    cmbNet->addItems({QString(), QString(), QString()}); // texts from the table (cmblanguageChange)
    cmbServer = new QComboBox(pnOption);
    cmbServer->setObjectName(QStringLiteral("cmbServer"));
    AdvGlowButton1 = new QPushButton(QStringLiteral("确定"), pnOption);
    AdvGlowButton1->setObjectName(QStringLiteral("AdvGlowButton1"));
    AdvGlowButton1->setAutoDefault(false);
    row = 0;
    o->addWidget(NewLabel(pnOption, "Label5", QStringLiteral("代理类型")), row, 0);
    o->addWidget(ComboBox1, row++, 1, 1, 3);
    o->addWidget(NewLabel(pnOption, "Label6", QStringLiteral("主机名称")), row, 0);
    o->addWidget(Edit1, row, 1);
    o->addWidget(lblProxyPort, row, 2);
    o->addWidget(Edit2, row++, 3);
    o->addWidget(NewLabel(pnOption, "Label7", QStringLiteral("用户名称")), row, 0);
    o->addWidget(Edit3, row++, 1, 1, 3);
    o->addWidget(NewLabel(pnOption, "Label8", QStringLiteral("用户密码")), row, 0);
    o->addWidget(Edit4, row++, 1, 1, 3);
    o->addWidget(NewLabel(pnOption, "Label9", QStringLiteral("网络线路")), row, 0);
    o->addWidget(cmbNet, row++, 1, 1, 3);
    o->addWidget(NewLabel(pnOption, "Label11", QStringLiteral("服务器")), row, 0);
    o->addWidget(cmbServer, row++, 1, 1, 3);
    o->addWidget(AdvGlowButton1, row++, 3);
    o->setRowStretch(row, 1);
    pnOption->hide();

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(0, kHeight - 12, kWidth, 12);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->hide();

    // FormCreate sets the saved language with this signal blocked, then calls the handler once
    // itself.
    connect(cmblanguage, &QComboBox::currentIndexChanged, this, [this] { cmblanguageChange(); });
    connect(BitBtn4, &QPushButton::clicked, this, &TfrmLoginX::BitBtn4Click);
    // Both the settings button and the OK on the settings panel toggle, so OK returns to the login
    // panel.
    connect(BitBtn1, &QPushButton::clicked, this, &TfrmLoginX::TogglePanels);
    connect(AdvGlowButton1, &QPushButton::clicked, this, &TfrmLoginX::TogglePanels);
}

void TfrmLoginX::FormCreate()
{
    TSoftDistribution& dist = m_dm.Distribution();
    TClientConfig& config = m_dm.Config();

    // A login.png next to the program replaces the painted background when it exists and loads.
    const QString background = QString::fromStdString(CombinePath({GetAppPath(), "login.png"}));
    if (QFile::exists(background)) {
        const QPixmap pm(background);
        if (!pm.isNull())
            Image1->setPixmap(pm);
    }
    ShowPictures();
    // UserRegType 2 hides the register link entirely, while 1 makes Label4Click open the
    // registration page.
    if (dist.UserRegType == 2)
        Label4->hide();
    if (!dist.SoftName.empty())
        QApplication::setApplicationDisplayName(GbkQ(dist.SoftName));
    lblHomePage->setText(GbkQ(dist.CompHomepage));

    // Index 0 is the automatic entry, and the named servers follow in distribution order with
    // empty names skipped. So the server at a given index depends on which names are filled.
    cmbServer->addItem(QString()); // "automatic", from the table (cmblanguageChange)
    for (const std::string* name :
         {&dist.TradeHostName, &dist.TradeHostName2, &dist.TradeHostName3, &dist.TradeHostName4, &dist.TradeHostName5})
        if (!name->empty())
            cmbServer->addItem(GbkQ(*name));
    cmbServer->setCurrentIndex(0);
    // An out-of-range saved index keeps the automatic entry. Example: LastServer 4 with two names
    // filled (count 3) stays at 0.
    if (config.LastServer >= 0 && config.LastServer < cmbServer->count())
        cmbServer->setCurrentIndex(config.LastServer);

    // The configuration holds the language by its displayed text, as BitBtn4Click writes it. An
    // unknown text falls back to index 1.
    const int language = cmblanguage->findText(GbkQ(config.SYSResourceFile), Qt::MatchExactly);
    {
        // Blocked so the change handler runs once, explicitly below, and not a second time from
        // the signal.
        const QSignalBlocker quiet(cmblanguage);
        cmblanguage->setCurrentIndex(language >= 0 ? language : 1);
    }
    // Loads the resource table, translates the form and fills the item texts left empty in
    // BuildControls. It changes texts only, so the indexes set afterwards are unaffected.
    cmblanguageChange();

    // Clamped to cmbtype's two entries, so a saved value outside 0..1 picks the nearer one.
    cmbtype->setCurrentIndex(std::clamp(config.LastUserType, 0, 1));
    for (const std::string& user : config.UserList)
        cmbUser->addItem(GbkQ(user));
    Edit1->setText(GbkQ(config.ProxyHost));
    Edit2->setText(QString::number(config.ProxyPort));
    Edit3->setText(GbkQ(config.ProxyUser));
    Edit4->setText(GbkQ(config.ProxyPassword));
    // The saved proxy kind is shown with its host and port, so that a login does
    // not quietly write "None" over it.
    ComboBox1->setCurrentIndex(std::clamp(config.ProxyIs, 0, 3));
    cmbNet->setCurrentIndex(0);

    // The last user is preselected only when it is still in the list, matched by SameText.
    // Otherwise the edit text is cleared, so no entry appears chosen.
    if (!config.UserList.empty()) {
        const auto known = std::find_if(config.UserList.begin(), config.UserList.end(),
                                        [&](const std::string& u) { return SameText(u, config.LastUser); });
        if (known != config.UserList.end() && !config.LastUser.empty())
            cmbUser->setCurrentIndex(static_cast<int>(known - config.UserList.begin()));
        else
            cmbUser->setEditText(QString());
    } else {
        cmbUser->setEditText(QString());
    }

    // A remembered user logs in with the type of that account, and only the password is missing.
    FollowUserType();
    if (cmbUser->currentText().trimmed().isEmpty())
        cmbUser->setFocus();
    else
        edtPwd->setFocus();
    // Connected only now, so the setup above does not trigger it. From here on, each user picked
    // from the list brings that user's type with it.
    connect(cmbUser, &QComboBox::currentIndexChanged, this, &TfrmLoginX::FollowUserType);

    // Without confirm.rtf next to the program, the agreement box and its link are hidden, and
    // BitBtn4Click then skips the agreement check.
    if (!QFile::exists(QString::fromStdString(CombinePath({GetAppPath(), "confirm.rtf"})))) {
        lblConfirm->hide();
        chbConfirm->hide();
    }
    Label4->setCursor(Qt::PointingHandCursor);
    Label4->setStyleSheet(lblHomePage->styleSheet());
    // Default handlers. Each builds its dialog on the stack, runs it modally and destroys it on
    // return.
    OnRegisterAccount = [this](QWidget* owner, std::string& newCustId) {
        TfrmCustRegister dlg(m_dm, owner);
        return dlg.ShowRegister(newCustId);
    };
    OnShowAgreement = [this](QWidget* owner) {
        TfrmWarningDlg dlg(m_dm, owner);
        dlg.exec();
    };
}

void TfrmLoginX::FollowUserType()
{
    // Any answer from UserType other than 0 or 1 leaves the chosen type as it is.
    const int type = TClientConfig::UserType(QGbk(cmbUser->currentText().trimmed()));
    if (type == 0 || type == 1)
        cmbtype->setCurrentIndex(type);
}

void TfrmLoginX::ShowPictures()
{
    const TSoftDistribution& dist = m_dm.Distribution();
    // Each picture is scaled to its label's size, keeping its aspect ratio.
    const QImage soft = DecodeTitle(dist.SoftTitle);
    if (!soft.isNull())
        ImgSoftTitle->setPixmap(
            QPixmap::fromImage(soft.scaled(ImgSoftTitle->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    else {
        // No picture: the product's name in the title band.
        ImgSoftTitle->setText(GbkQ(dist.SoftName));
        ImgSoftTitle->setStyleSheet(QStringLiteral("color: white; font-size: 18px; font-weight: bold;"));
    }
    const QImage comp = DecodeTitle(dist.CompTitle);
    // The company title has no text fallback: with no picture, its label stays empty.
    if (!comp.isNull())
        ImgCompTitle->setPixmap(
            QPixmap::fromImage(comp.scaled(ImgCompTitle->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

bool TfrmLoginX::ShowLogin()
{
    return exec() == QDialog::Accepted;
}

void TfrmLoginX::cmblanguageChange()
{
    // Clamped so that even a -1 index names one of the three language files.
    const int index = std::clamp(cmblanguage->currentIndex(), 0, 2);
    TSYSResources& res = m_dm.Resources();
    res.FileName = TSYSResources::LanguageFileName(kLanguageNames[index]);
    res.LoadFromFile();
    // Order matters: the table is loaded first, then Qt's own translation for that language, then
    // this form's texts.
    UseQtTranslation(res.LanguageIndex());
    TranslateForm(res, this);
    // setItemText does not change the selection. The index is still saved and restored, so the
    // chosen type survives the retitling.
    const int type = cmbtype->currentIndex();
    cmbtype->setItemText(0, ResText(&res, "", "PRACTICE", "模拟账户"));
    cmbtype->setItemText(1, ResText(&res, "", "LIVE", "真实账户"));
    cmbtype->setCurrentIndex(type);
    // Item texts only: the chosen indexes stay.
    ComboBox1->setItemText(0, ResText(&res, "TfrmLoginX", "ProxyNone", "不使用代理"));
    cmbNet->setItemText(0, ResText(&res, "TfrmLoginX", "NetAuto", "自动选择"));
    cmbNet->setItemText(1, ResText(&res, "TfrmLoginX", "NetTelecom", "电信线路"));
    cmbNet->setItemText(2, ResText(&res, "TfrmLoginX", "NetUnicom", "联通线路"));
    // Guarded so the text is set only once the automatic server entry exists.
    if (cmbServer->count() > 0)
        cmbServer->setItemText(0, ResText(&res, "TfrmLoginX", "ServerAuto", "自动选择"));
}

void TfrmLoginX::ApplyFieldColour(QLabel* label, bool error)
{
    // An empty style sheet returns the label to its normal look.
    label->setStyleSheet(error ? QStringLiteral("color: #FF0000;") : QString());
}

void TfrmLoginX::BitBtn4Click()
{
    // All three marks are cleared first, so only the field refused by this attempt turns red.
    ApplyFieldColour(Label10, false);
    ApplyFieldColour(lblConfirm, false);
    ApplyFieldColour(lblProxyPort, false);

    const std::string password = QGbk(edtPwd->text().trimmed());
    if (password.empty()) {
        ApplyFieldColour(Label10, true);
        edtPwd->setFocus();
        return;
    }
    // isHidden rather than isVisible: the box is hidden explicitly only when confirm.rtf is
    // missing. isVisible would also be false whenever the settings panel hides pnMain.
    if (!chbConfirm->isHidden() && !chbConfirm->isChecked()) {
        ApplyFieldColour(lblConfirm, true);
        chbConfirm->setFocus();
        return;
    }
    // An empty port means none; anything else must be a number, or nothing is sent.
    const QString portText = Edit2->text().trimmed();
    bool portOk = true;
    // Example: "" gives 0, "1080" gives 1080, and "10a" sets portOk to false and stops the login.
    const int port = portText.isEmpty() ? 0 : portText.toInt(&portOk);
    if (!portOk) {
        // The port field is on the settings panel, so that panel is shown before the field takes
        // the focus.
        if (pnOption->isHidden())
            TogglePanels();
        ApplyFieldColour(lblProxyPort, true);
        Edit2->setFocus();
        return;
    }

    // Proxy settings go into the configuration before the login and stay there even if it fails.
    // Save writes them to disk only after a successful login.
    TClientConfig& config = m_dm.Config();
    config.ProxyIs = ComboBox1->currentIndex();
    config.ProxyHost = QGbk(Edit1->text());
    config.ProxyPort = port;
    config.ProxyUser = QGbk(Edit3->text());
    config.ProxyPassword = QGbk(Edit4->text());

    // Disabled during the login call so a second click cannot start a second attempt.
    BitBtn4->setEnabled(false);
    // The guard's destructor turns the button back on at every return below, early ones included.
    struct TReenable
    {
        QPushButton* button;
        ~TReenable() { button->setEnabled(true); }
    } reenable{BitBtn4};

    const std::string account = QGbk(cmbUser->currentText().trimmed());
    std::string errorText;
    // serverIndex starts at 0 and netLine at the chosen line. Whatever they hold after Login is
    // what gets saved.
    int serverIndex = 0;
    int netLine = cmbNet->currentIndex();
    if (!m_dm.Login(account, password, errorText, serverIndex, netLine, cmbtype->currentIndex())) {
        ShowInfo(this, errorText);
        edtPwd->setFocus();
        return;
    }

    // The language is stored by its displayed text, which FormCreate looks up by exact match.
    config.SYSResourceFile = QGbk(cmblanguage->currentText());
    config.LastUserType = cmbtype->currentIndex();
    // An unchecked remember box stores an empty LastUser, so the next FormCreate preselects no
    // user.
    config.LastUser = chbRemind->isChecked() ? account : std::string();
    config.LastServer = serverIndex;
    config.LastNet = netLine;
    config.Save();

    // Three callbacks: the first sets the bar's value, the second hides the bar, and the third
    // sets its maximum, resets it to 0 and shows it.
    const bool loaded = m_dm.LoadSession(
        errorText, [this](TAppDM*, int step) { ProgressBar1->setValue(step); },
        [this](TAppDM*) { ProgressBar1->hide(); },
        [this](TAppDM*, int max) {
            ProgressBar1->setRange(0, max);
            ProgressBar1->setValue(0);
            ProgressBar1->show();
        });
    if (loaded)
        accept();
    else
        ShowInfo(this, errorText);
}

void TfrmLoginX::Label4Click()
{
    // A disabled link ignores clicks, because eventFilter forwards them regardless of state.
    if (!Label4->isEnabled())
        return;
    const TSoftDistribution& dist = m_dm.Distribution();
    if (dist.UserRegType == 1) {
        OpenUrl(dist.UserRegUrl);
        return;
    }
    std::string newId;
    // After a successful registration, the type switches to cmbtype's first entry, and both user
    // and password are filled with the new login, which is also its first password.
    if (OnRegisterAccount && OnRegisterAccount(this, newId)) {
        cmbtype->setCurrentIndex(0);
        cmbUser->setEditText(GbkQ(newId));
        edtPwd->setText(GbkQ(newId));
    }
}

void TfrmLoginX::lblConfirmClick()
{
    if (OnShowAgreement)
        OnShowAgreement(this);
}

void TfrmLoginX::TogglePanels()
{
    // Whichever panel is hidden becomes visible, and the other one is hidden.
    const bool toOptions = pnOption->isHidden();
    pnOption->setVisible(toOptions);
    pnMain->setVisible(!toOptions);
}

bool TfrmLoginX::eventFilter(QObject* watched, QEvent* event)
{
    // Handled on release. Returning true stops the watched label from processing the event any
    // further.
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == Image2) {
            reject();
            return true;
        }
        if (watched == lblHomePage) {
            OpenUrl(m_dm.Distribution().CompHomepage);
            return true;
        }
        if (watched == Label4) {
            Label4Click();
            return true;
        }
        if (watched == lblConfirm) {
            lblConfirmClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool TfrmLoginX::InDragArea(const QPoint& pos) const
{
    // The drag band is the top kDragHeight pixels minus the close mark. The mark's area is widened
    // by one pixel on each side, so a click on its edge closes rather than drags.
    return pos.y() >= 0 && pos.y() < kDragHeight && !Image2->geometry().adjusted(-1, -1, 1, 1).contains(pos);
}

void TfrmLoginX::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && InDragArea(event->position().toPoint())) {
        // The window manager moves the window where it can; elsewhere we follow the mouse.
        if (windowHandle() && windowHandle()->startSystemMove())
            return;
        // Fallback drag: the offset from the window's corner is kept so the window follows the
        // mouse.
        m_dragging = true;
        // Example: a press at global (500, 300) with the frame at (400, 280) keeps (100, 20), so
        // moving to (520, 310) puts the frame at (420, 290).
        m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
        return;
    }
    QDialog::mousePressEvent(event);
}

void TfrmLoginX::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging) {
        move(event->globalPosition().toPoint() - m_dragOffset);
        return;
    }
    QDialog::mouseMoveEvent(event);
}

void TfrmLoginX::mouseReleaseEvent(QMouseEvent* event)
{
    // Always cleared, so any release ends a manual drag.
    m_dragging = false;
    QDialog::mouseReleaseEvent(event);
}

void TfrmLoginX::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // Keeps the background covering the whole window and lowest in the stacking order, so the
    // panels and pictures stay above it.
    Image1->setGeometry(rect());
    Image1->lower();
}
