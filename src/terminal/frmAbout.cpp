/*
 * Builds the about dialog from a distribution record. It shows a logo decoded from the record's
 * picture bytes, the product and company names, a version line from the compiled-in version, and
 * the statement HTML with the company name filled in. Texts from the record are GBK and are
 * decoded before display. VersionLine and StatementHtml are static and can be used without a
 * dialog.
 */
#include "terminal/frmAbout.h"

#include <cstdio>

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "core/ToolsUtils.h"
#include "records/SoftDistribution.h"
#include "terminal/OrderDialogTools.h"
#include "terminal/TextBridge.h"

TfrmAbout::TfrmAbout(const TSoftDistribution& dist, QWidget* parent, TSYSResources* res)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QApplication::applicationDisplayName());
    imgLogo = NewLabel("imgLogo", QString(), this);
    const std::string& bytes = dist.SoftTitle.Bytes;
    // Qt recognises the distribution's picture formats by their bytes.
    const QImage logo = QImage::fromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()));
    // Bytes that do not decode, including empty ones, hide the logo. Otherwise the picture is
    // fitted inside 300 by 60 with its aspect kept; for example, 600×100 becomes 300×50.
    if (!logo.isNull())
        imgLogo->setPixmap(QPixmap::fromImage(logo.scaled(300, 60, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    else
        imgLogo->hide();
    lblSoftName = NewLabel("lblSoftName", GbkQ(dist.SoftName), this);
    QFont big = lblSoftName->font();
    big.setPointSizeF(big.pointSizeF() * 1.5);
    big.setBold(true);
    lblSoftName->setFont(big);
    lblCompName = NewLabel("lblCompName", GbkQ(dist.CompShortName), this);
    // The version block compiled into this program is what its file carries; reading
    // it back from the file would scan the whole executable on every opening.
    lblVersion = NewLabel("lblVersion", VersionLine(ProgramVersion()), this);
    // Selectable so the version text can be copied.
    lblVersion->setTextInteractionFlags(Qt::TextSelectableByMouse);
    htmStatement = Named(new QTextBrowser(this), "htmStatement");
    // Links in the statement open in the system browser rather than inside the box.
    htmStatement->setOpenExternalLinks(true);
    htmStatement->setHtml(StatementHtml(GbkQ(dist.SoftStatement), GbkQ(dist.CompShortName)));
    btnExit = Named(new QPushButton(ResText(res, "TfrmAbout", "Exit", "退出"), this), "btnExit");
    // As the default button with focus, it closes the box on Return or Space.
    btnExit->setDefault(true);

    auto* v = new QVBoxLayout(this);
    v->addWidget(imgLogo);
    v->addWidget(lblSoftName);
    v->addWidget(lblCompName);
    v->addWidget(lblVersion);
    v->addWidget(htmStatement, 1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(btnExit);
    v->addLayout(row);
    resize(440, 320);
    connect(btnExit, &QPushButton::clicked, this, &QDialog::accept);
    btnExit->setFocus();
}

QString TfrmAbout::VersionLine(const std::string& fileVersion)
{
    int major = 0, minor = 0, release = 0, build = 0;
    char tail = 0;
    if (std::sscanf(fileVersion.c_str(), "%d.%d.%d.%d%c", &major, &minor, &release, &build, &tail) != 4)
        return {};
    // Minor and release run together, as the company's version numbers are read.
    return QStringLiteral("Version: %1.%2%3 Build %4").arg(major).arg(minor).arg(release).arg(build);
}

QString TfrmAbout::StatementHtml(const QString& statement, const QString& compShortName)
{
    QString html = statement;
    // The placeholder is matched case-insensitively. The name is HTML-escaped, so characters such
    // as & or < in it show as text.
    html.replace(QRegularExpression(QStringLiteral("<CompShortName>"), QRegularExpression::CaseInsensitiveOption),
                 compShortName.toHtmlEscaped());
    return html;
}
