/*
 * Provides the one-click trading panel shown over a chart: a sell button, a quantity list and a
 * buy button, with a result line below them. SetActive makes the panel depend on the order
 * source's risk acceptance and refills the quantity list. A button click goes through Send to the
 * source, and ShowResult shows first a placeholder and then the source's answer. A single-shot
 * timer hides the result line again.
 */
#include "chart/OneClickPanel.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>

#include "chart/ChartOrderLines.h"
#include "chart/GP.h"
#include "terminal/TextBridge.h"

void TOneClickButton::mouseDoubleClickEvent(QMouseEvent* e)
{
    // The press that completes a double click starts nothing; its release finds the
    // button up and so sends no click.
    e->accept();
}

// The panel's parent is the chart widget, so move() positions are in chart coordinates, and
// Retranslate finds the text table through that parent.
TOneClickPanel::TOneClickPanel(QWidget* chart)
    : QFrame(chart),
      m_sell(new TOneClickButton(QString(), this)),
      m_qty(new QComboBox(this)),
      m_buy(new TOneClickButton(QString(), this)),
      m_result(new QLabel(this))
{
    setObjectName(QStringLiteral("OneClickPanel"));
    m_sell->setObjectName(QStringLiteral("btnOneClickSell"));
    m_buy->setObjectName(QStringLiteral("btnOneClickBuy"));
    m_qty->setObjectName(QStringLiteral("cmbOneClickQty"));
    m_result->setObjectName(QStringLiteral("lblOneClickResult"));
    Retranslate();
    setAutoFillBackground(true);
    setFrameShape(QFrame::StyledPanel);
    // Grey while the panel is off (no live prices): a coloured button invites a click.
    m_sell->setStyleSheet(QStringLiteral("QPushButton{background:#c0392b;color:white;font-weight:bold;padding:3px 10px}"
                                         "QPushButton:disabled{background:#909090;color:#d8d8d8}"));
    m_buy->setStyleSheet(QStringLiteral("QPushButton{background:#2060c0;color:white;font-weight:bold;padding:3px 10px}"
                                        "QPushButton:disabled{background:#909090;color:#d8d8d8}"));
    m_qty->setMinimumContentsLength(5);
    m_result->setWordWrap(true);
    m_result->setMaximumWidth(260);
    m_result->hide();
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(3, 3, 3, 3);
    grid->setSpacing(3);
    grid->addWidget(m_sell, 0, 0);
    grid->addWidget(m_qty, 0, 1);
    grid->addWidget(m_buy, 0, 2);
    grid->addWidget(m_result, 1, 0, 1, 3);
    connect(m_sell, &QPushButton::clicked, this, [this] { Send(0); });
    connect(m_buy, &QPushButton::clicked, this, [this] { Send(1); });
    m_resultTimer.setSingleShot(true);
    m_resultTimer.setInterval(kResultMs);
    // Each new result restarts the timer, so the label stays kResultMs after the latest text.
    // Hiding it shrinks the panel back to the button row.
    connect(&m_resultTimer, &QTimer::timeout, this, [this] {
        m_result->hide();
        adjustSize();
    });
    hide();
}

void TOneClickPanel::Retranslate()
{
    auto* chart = qobject_cast<TGP*>(parentWidget());
    TSYSResources* res = chart ? chart->Resources : nullptr;
    m_sell->setText(ResText(res, "TOneClickPanel", "Sell", "卖出"));
    m_buy->setText(ResText(res, "TOneClickPanel", "Buy", "买入"));
    adjustSize();
}

// Turning the panel on fails, and it stays hidden, when there is no source or the risk statement
// is declined. The return value is the state the caller should show as checked.
bool TOneClickPanel::SetActive(bool on)
{
    if (on && (!Source || !Source->AcceptOneClickRisk(parentWidget())))
        on = false;
    m_active = on;
    if (on) {
        // The order dialog's list, fresh each time: the account's may have changed.
        const QString current = m_qty->currentText();
        m_qty->clear();
        m_qty->addItems(Source->QuantityList());
        // The previous choice survives the refill only if the new list has the same text.
        // Otherwise the first item stays selected, or none if the list is empty.
        const int index = m_qty->findText(current);
        if (index >= 0)
            m_qty->setCurrentIndex(index);
        m_result->hide();
        adjustSize();
        // Inside the price pane, under its title line.
        auto* chart = qobject_cast<TGP*>(parentWidget());
        move((chart ? chart->Painter(0).PlotLeft : 0) + 4, 20);
        raise();
    }
    setVisible(on);
    return on;
}

// side 0 sells and side 1 buys. A quantity that does not parse as a positive number sends nothing.
void TOneClickPanel::Send(int side)
{
    if (!m_active || !Source || Symbol.empty() || m_qty->currentIndex() < 0)
        return;
    bool ok = false;
    const double lots = m_qty->currentText().toDouble(&ok);
    if (!ok || lots <= 0)
        return;
    // The QPointer lets the answer callback return quietly if the panel has been deleted by the
    // time the answer comes.
    QPointer<TOneClickPanel> self(this);
    ShowResult(QStringLiteral("..."));
    Source->OneClickOrder(Symbol, side, lots, [self](const QString& text) {
        if (!self)
            return;
        self->ShowResult(text);
    });
}

void TOneClickPanel::ShowResult(const QString& text)
{
    m_result->setText(text);
    m_result->show();
    adjustSize();
    m_resultTimer.start();
}
