/*
 * A top-level window that is reused for each news item and shows its HTML in a text browser that
 * loads no resources. ShowNews sets the caption and text, centres the window on the main form only
 * if it was hidden, and raises it. Clicking an http or https link passes the address to OpenUrl,
 * and double-clicking the text hides the window.
 */
#include "FormNewsDetail.h"

#include <QEvent>
#include <QScreen>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "terminal/UiTools.h"

namespace {

// Shows the item's own text only: pictures or style sheets it names, local
// files included, are not loaded.
class TNewsViewer : public QTextBrowser
{
public:
    using QTextBrowser::QTextBrowser;
    // Returning an empty variant for every request keeps images and style sheets out of the
    // rendered text.
    QVariant loadResource(int, const QUrl&) override { return {}; }
};

} // namespace

TFormNewsDetail::TFormNewsDetail(QWidget* mainForm)
    : QWidget(mainForm, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_mainForm(mainForm),
      m_viewer(new TNewsViewer(this))
{
    setObjectName(QStringLiteral("FormNewsDetail"));
    setWindowTitle(QStringLiteral("News"));
    resize(kWidth, kHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_viewer);
    m_viewer->setObjectName(QStringLiteral("NewsViewer"));
    m_viewer->setFrameShape(QFrame::NoFrame);
    QFont f = m_viewer->font();
    f.setPointSize(10);
    m_viewer->setFont(f);
    // Feed texts come from the network: links open in the user's browser, and
    // nothing else (local files, other schemes) is followed.
    m_viewer->setOpenLinks(false);
    // Links with any other scheme are ignored without any message.
    connect(m_viewer, &QTextBrowser::anchorClicked, this, [](const QUrl& url) {
        if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
            OpenUrl(url.toString().toStdString());
    });
    // The filter goes on the viewport because the browser's mouse events arrive there.
    m_viewer->viewport()->installEventFilter(this);
}

void TFormNewsDetail::ShowNews(const QString& caption, const QString& html)
{
    setWindowTitle(caption);
    m_viewer->setHtml(html);
    // A window that is already showing stays where the user last put it.
    if (!isVisible())
        CentreOnMainForm();
    show();
    raise();
}

void TFormNewsDetail::CentreOnMainForm()
{
    QRect area;
    // The main form's top-level window is used as the reference unless that window is this one;
    // otherwise the screen's available area is used.
    if (m_mainForm && m_mainForm->window() != this)
        area = m_mainForm->window()->frameGeometry();
    else if (screen())
        area = screen()->availableGeometry();
    if (area.isValid())
        move(area.center() - rect().center());
}

bool TFormNewsDetail::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true consumes the double click, so the browser does not receive it.
    if (watched == m_viewer->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        hide();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
