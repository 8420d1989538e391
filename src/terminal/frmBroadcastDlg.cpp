/*
 * Shows the shared list of system broadcasts in a dialog that does not block the main window.
 * ShowMail is the one place that reads the list: under the list's own mutex it clamps the
 * requested index and refreshes subject, sender, body, position text and arrows. The arrows call
 * ShowMail with the current index minus or plus one. ShowLatest jumps to the last mail and brings
 * the window forward. m_index is -1 exactly when the list is empty.
 */
#include "terminal/frmBroadcastDlg.h"

#include <algorithm>
#include <mutex>

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBrowser>
#include <QTextDocument>
#include <QVBoxLayout>

#include "records/Mails.h"
#include "terminal/AccountDialogTools.h"
#include "terminal/OrderDialogTools.h"
#include "terminal/TextBridge.h"
#include "terminal/TranslateForm.h"

TfrmBroadcastDlg::TfrmBroadcastDlg(TAppDM& dm, TMails& mails, QWidget* parent)
    : TfrmBaseDlgEx(dm, parent),
      m_mails(mails)
{
    setObjectName(QStringLiteral("frmBroadcastDlg"));
    setWindowTitle(QStringLiteral("系统广播"));
    // Non-modal, so the main window keeps working while broadcasts are read.
    setModal(false);
    edtSubject = NewReadOnly("edtSubject", this);
    edtFrom = NewReadOnly("edtFrom", this);
    memContent = Named(new QTextBrowser(this), "memContent");
    memContent->setOpenExternalLinks(true);
    lblPosition = NewLabel("lblPosition", QString(), this);
    // The position text is generated, so it is kept out of the form's translation.
    SetTag(lblPosition, kNoTranslateTag);
    btnPrev = Named(new QPushButton(QStringLiteral("<<"), this), "btnPrev");
    btnNext = Named(new QPushButton(QStringLiteral(">>"), this), "btnNext");
    btnExit = Named(new QPushButton(QStringLiteral("退出"), this), "btnExit");
    // Not auto-default, so Enter goes to the exit button, which is made the default below, rather
    // than stepping through mails.
    for (QPushButton* b : {btnPrev, btnNext})
        b->setAutoDefault(false);

    QFormLayout* form = NewFormLayout();
    form->addRow(NewLabel("lblSubject", QStringLiteral("主题"), this), edtSubject);
    form->addRow(NewLabel("lblFrom", QStringLiteral("发送人"), this), edtFrom);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnPrev);
    buttons->addWidget(btnNext);
    buttons->addWidget(lblPosition);
    buttons->addStretch(1);
    buttons->addWidget(btnExit);
    btnExit->setDefault(true);
    auto* v = new QVBoxLayout(this);
    v->addLayout(form);
    v->addWidget(memContent, 1);
    v->addLayout(buttons);
    resize(480, 340);

    connect(btnPrev, &QPushButton::clicked, this, [this] { ShowMail(m_index - 1); });
    connect(btnNext, &QPushButton::clicked, this, [this] { ShowMail(m_index + 1); });
    connect(btnExit, &QPushButton::clicked, this, &QDialog::close);
    FormCreate();
    // -1 clamps to the first mail when there are any. With none it clears the fields and disables
    // both arrows.
    ShowMail(-1);
}

void TfrmBroadcastDlg::ShowLatest()
{
    int count = 0;
    {
        // Only the count is read under this lock. ShowMail takes the lock itself, so it is called
        // after this scope has released it.
        std::lock_guard lock(m_mails.Mutex());
        count = m_mails.Count();
    }
    // With no mails the dialog is neither shown nor changed.
    if (count == 0)
        return;
    ShowMail(count - 1);
    show();
    raise();
    activateWindow();
}

void TfrmBroadcastDlg::ShowMail(int index)
{
    std::lock_guard lock(m_mails.Mutex());
    const int count = m_mails.Count();
    // Example: with 5 mails, index 7 becomes 4 and -3 becomes 0, while an empty list gives -1.
    m_index = count == 0 ? -1 : std::clamp(index, 0, count - 1);
    // The mail pointer is used only while the lock is held.
    const TMailItem* mail = m_index >= 0 ? m_mails.GetItem(m_index) : nullptr;
    edtSubject->setText(mail ? GbkQ(mail->subject) : QString());
    edtFrom->setText(mail ? GbkQ(mail->mailfrom) : QString());
    // Plain mails keep their lines as the sender wrote them; the server's own
    // mails are HTML and are shown as such, not as tags.
    QString content = mail ? GbkQ(mail->content) : QString();
    // CRLF is turned into LF before the rich-text test, so plain text shows single line breaks.
    content.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (Qt::mightBeRichText(content))
        memContent->setHtml(content);
    else
        memContent->setPlainText(content);
    // Shown one-based: index 0 of 5 mails reads "1 / 5".
    lblPosition->setText(count == 0 ? QString() : QStringLiteral("%1 / %2").arg(m_index + 1).arg(count));
    btnPrev->setEnabled(m_index > 0);
    // Next is disabled on the last mail, and also on an empty list, where count - 1 is -1.
    btnNext->setEnabled(m_index >= 0 && m_index < count - 1);
}
