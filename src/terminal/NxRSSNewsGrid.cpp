/*
 * Shows the items of an RSS or RDF news feed as a two-column grid of time and title, and opens an
 * item's description in a detail window on double click. A TMarketGetThread runs its own event
 * loop holding the network manager and a one-second timer: it downloads the address the grid gives
 * through FeedUrl at start, on request and on each refresh interval, parses the reply with
 * ParseFeed on that thread and posts the result to the grid's thread, where FeedArrived replaces
 * the list or reports the failure. The feed address is shared between the two threads under
 * m_urlLock; FeedAddress builds it from a developer file, the distribution's homepage or the
 * server host.
 */
#include "NxRSSNewsGrid.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <utility>

#include <QApplication>
#include <QHeaderView>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QXmlStreamReader>

#include "core/ClientConfig.h"
#include "core/IniFile.h"
#include "core/SysDebugLog.h"
#include "core/ToolsUtils.h"
#include "records/SoftDistribution.h"
#include "terminal/FormNewsDetail.h"
#include "terminal/NxPictures.h"
#include "terminal/TextBridge.h"

namespace {

// At most this many items are kept from one feed; later items are skipped.
constexpr int kMaxItems = 1000;
// Pixels between the news picture and the time text in the first column.
constexpr int kPictureGap = 4;

// Full English month names, compared without case, for dates not in RFC 2822 form.
const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};

// The part of s before sep, trimmed; s keeps the rest. Without sep the part is
// empty and s stays whole.
QString TakePart(QString& s, QChar sep)
{
    // For example s "March 5, 2013" with sep ' ' returns "March" and leaves "5, 2013".
    const qsizetype at = s.indexOf(sep);
    if (at < 0)
        return {};
    QString part = s.left(at).trimmed();
    s = s.mid(at + 1).trimmed();
    return part;
}

int NumberOr(const QString& text, int fallback)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    return ok ? v : fallback;
}

// h:mm or h:mm:ss, optionally followed by AM or PM; false when unreadable.
bool ParseTimeOfDay(const QString& text, int& hour, int& minute, int& second)
{
    QString s = text.trimmed();
    int shift = -1; // -1: 24-hour clock
    const QString upper = s.toUpper();
    for (const char* mark : {"AM", "PM"}) {
        const qsizetype at = upper.indexOf(QLatin1String(mark));
        // The mark must follow something (at > 0); "10:20 PM" gives shift 12 and leaves "10:20".
        if (at > 0) {
            shift = mark[0] == 'P' ? 12 : 0;
            s = s.left(at).trimmed();
            break;
        }
    }
    // What follows the time (a zone name) is not read.
    s = s.section(QLatin1Char(' '), 0, 0);
    const QStringList parts = s.split(QLatin1Char(':'));
    if (parts.size() < 2 || parts.size() > 3)
        return false;
    bool okH = false, okM = false, okS = true;
    hour = parts[0].toInt(&okH);
    minute = parts[1].toInt(&okM);
    second = parts.size() == 3 ? parts[2].toInt(&okS) : 0;
    if (!okH || !okM || !okS || minute < 0 || minute > 59 || second < 0 || second > 59)
        return false;
    if (shift >= 0) {
        if (hour < 1 || hour > 12)
            return false;
        // 12 AM becomes 0 and 12 PM stays 12; 10 PM becomes 10 % 12 + 12 = 22.
        hour = hour % 12 + shift;
    }
    // A 24-hour reading such as "25:00" fails here.
    return hour >= 0 && hour <= 23;
}

int64_t LocalSeconds(int year, int month, int day, int hour, int minute, int second)
{
    // Built with the project's EncodeDateTime and DateTimeToUnix helpers.
    return DateTimeToUnix(EncodeDateTime(year, month, day, hour, minute, second));
}

} // namespace

// ---------------------------------------------------------------------------
// Fetch thread

TMarketGetThread::TMarketGetThread(TNxRSSNewsGrid* grid)
    : m_grid(grid)
{
}

TMarketGetThread::~TMarketGetThread()
{
    // The thread is stopped and joined before its object goes away.
    Finish();
}

void TMarketGetThread::Finish()
{
    // The interruption flag makes run skip its event loop if it has not entered it yet; quit ends
    // the loop if it has; wait blocks until run returns.
    requestInterruption();
    quit();
    wait();
}

void TMarketGetThread::run()
{
    // These objects are created inside run, so they belong to the worker thread and their handlers
    // and the timer run there.
    QNetworkAccessManager network;
    // current turns null once its reply is deleted, which is what lets the next fetch start.
    QPointer<QNetworkReply> current;
    QTimer clock;
    int seconds = 0;
    TNxRSSNewsGrid* grid = m_grid;

    const auto deliver = [grid](TFeedResult result) {
        // The queued call runs FeedArrived on the grid's thread with its own copy of the result.
        QMetaObject::invokeMethod(
            grid, [grid, result = std::move(result)] { grid->FeedArrived(result); }, Qt::QueuedConnection);
    };
    const auto fetch = [&] {
        if (current)
            return; // one download at a time
        const QString url = grid->FeedUrl();
        if (url.isEmpty()) {
            // No address means no request: a default result is delivered at once.
            deliver(TFeedResult{});
            return;
        }
        QNetworkRequest request{QUrl(url)};
        request.setTransferTimeout(grid->FetchTimeoutMs());
        // Redirects are followed at most five times and never from https to http.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        request.setMaximumRedirectsAllowed(5);
        request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Orvo"));
        QNetworkReply* reply = network.get(request);
        current = reply;
        QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
            // total is -1 while the size is unknown; the download stops as soon as either the
            // bytes received or the announced size pass kMaxFeedBytes.
            if (received > kMaxFeedBytes || total > kMaxFeedBytes)
                reply->abort();
        });
        QObject::connect(reply, &QNetworkReply::finished, reply, [reply, deliver] {
            // deleteLater keeps the reply valid for the rest of this handler.
            reply->deleteLater();
            TFeedResult result;
            if (reply->error() != QNetworkReply::NoError) {
                result.Kind = TFeedResult::TKind::Failed;
                // An abort, whether from the size cap or from StopRequested, reports as
                // cancellation and gets its own text.
                result.Error = reply->error() == QNetworkReply::OperationCanceledError
                                   ? QStringLiteral("download stopped or too large")
                                   : reply->errorString();
            } else if (TNxRSSNewsGrid::ParseFeed(reply->readAll(), result.Items, result.Error)) {
                result.Kind = TFeedResult::TKind::Items;
            } else {
                result.Kind = TFeedResult::TKind::Failed;
                // A parse failure keeps only the error, which ParseFeed has already set.
                result.Items.clear();
            }
            if (result.Kind == TFeedResult::TKind::Failed)
                WriteLogFmt("News feed %s: %s", reply->url().toString().toUtf8().constData(),
                            result.Error.toUtf8().constData());
            deliver(std::move(result));
        });
    };

    // With network as context object, these signals emitted from the grid's thread are queued to
    // this thread.
    connect(this, &TMarketGetThread::StopRequested, &network, [&] {
        if (current)
            current->abort();
    });
    connect(this, &TMarketGetThread::FetchRequested, &network, [&] { fetch(); });
    // Counted in seconds, so that the refresh keeps its rhythm across a slow download.
    connect(&clock, &QTimer::timeout, &network, [&] {
        // seconds counts ticks since the last fetch, so a fetch comes on tick kRefreshSeconds + 1;
        // m_firstRun forces one at the next tick.
        if (m_firstRun || ++seconds > kRefreshSeconds) {
            m_firstRun = false;
            seconds = 0;
            fetch();
        }
    });
    clock.start(1000);
    // The first download starts at once instead of a second later.
    if (m_firstRun) {
        m_firstRun = false;
        fetch();
    }
    // A Finish that came before the loop started ends run here.
    if (!isInterruptionRequested())
        exec();
    // A download still open when the loop ends is aborted.
    if (current)
        current->abort();
}

// ---------------------------------------------------------------------------
// Grid

TNxRSSNewsGrid::TNxRSSNewsGrid(QWidget* parent)
    : TNxColGrid(parent, "TNxRSSNewsGrid"),
      m_thread(new TMarketGetThread(this))
{
    SetDataColCount(2);
    // Column widths in pixels; the grid width is their sum plus two.
    const int widths[] = {100, 400};
    for (int i = 0; i < 2; ++i) {
        TGridColumnItemEx& c = Column(i);
        c.Alignment = Qt::AlignLeft;
        c.HeaderAlignment = Qt::AlignHCenter;
        c.Width = widths[i];
    }
    SetGridWidth(100 + 400 + 2);
    ApplyColumnWidths();
    LoadTitles();
    // The first column opens the item too (the grid base keeps it for itself).
    connect(this, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid() && index.column() == 0)
            ShowNewsDetail(index.row());
    });
}

TNxRSSNewsGrid::~TNxRSSNewsGrid()
{
    // The worker reads the grid through FeedUrl and posts to FeedArrived, so it is stopped before
    // the grid is torn down.
    m_thread->Finish();
    delete m_thread;
    delete m_detail;
}

QString TNxRSSNewsGrid::FeedUrl() const
{
    // The worker thread reads the address while the grid thread may set it.
    std::lock_guard lock(m_urlLock);
    return m_feedUrl;
}

void TNxRSSNewsGrid::SetFeedUrl(const QString& url)
{
    std::lock_guard lock(m_urlLock);
    m_feedUrl = url;
}

void TNxRSSNewsGrid::ApplyDefaultLook()
{
    // The base look resets the header alignment, so the headers are centred again afterwards.
    TNxColGrid::ApplyDefaultLook();
    for (int i = 0; i < DataColCount(); ++i)
        Column(i).HeaderAlignment = Qt::AlignHCenter;
    ApplyFonts();
}

void TNxRSSNewsGrid::LoadTitles()
{
    LoadTitlesFrom({ResText(Resources, "TNxRSSNewsGrid", "TNxRSSNewsGrid_GridTitle(0)", "时间"),
                    ResText(Resources, "TNxRSSNewsGrid", "TNxRSSNewsGrid_GridTitle(1)", "标题")});
}

void TNxRSSNewsGrid::StartNews(bool run)
{
    if (run) {
        if (!m_thread->isRunning())
            m_thread->start();
    } else {
        // Stopping aborts the current download only; the thread, its timer and the refresh keep
        // running.
        m_thread->StopDownload();
    }
}

void TNxRSSNewsGrid::RefreshNews()
{
    // A running thread fetches now unless a download is open; a stopped one is started and fetches
    // through its first-run path when m_firstRun is set.
    if (m_thread->isRunning())
        m_thread->FetchNow();
    else
        m_thread->start();
}

void TNxRSSNewsGrid::FeedArrived(const TFeedResult& result)
{
    // Counts every result delivered, success or not.
    ++m_fetchCount;
    switch (result.Kind) {
    case TFeedResult::TKind::NoAddress:
        SetFeedStatus({});
        break;
    case TFeedResult::TKind::Items:
        // A good feed replaces the list whole and clears any status.
        m_items = result.Items;
        m_lastGood = QDateTime::currentDateTime();
        SetFeedStatus({});
        break;
    case TFeedResult::TKind::Failed:
        // The last good list stays; the tab says why it is not newer.
        if (m_lastGood.isValid())
            SetFeedStatus(
                ResText(Resources, "TNxRSSNewsGrid", "FeedFailed", "新闻未能更新（%1），显示的是 %2 取得的新闻。")
                    .arg(result.Error, m_lastGood.toString(QStringLiteral("HH:mm"))));
        else
            SetFeedStatus(ResText(Resources, "TNxRSSNewsGrid", "FeedUnavailable", "未能取得新闻（%1），稍后自动重试。")
                              .arg(result.Error));
        break;
    }
    ShowFeed();
}

void TNxRSSNewsGrid::SetFeedStatus(const QString& status)
{
    // FeedStatusChanged fires only when the text changes, so repeated identical failures emit
    // once.
    if (status == m_feedStatus)
        return;
    m_feedStatus = status;
    emit FeedStatusChanged(m_feedStatus);
}

void TNxRSSNewsGrid::ShowFeed()
{
    const int n = static_cast<int>(m_items.size());
    // The whole grid is rewritten from m_items on every result, including failures.
    SetDataRowCount(n);
    for (int i = 0; i < n; ++i) {
        const TNewsItem& item = m_items[static_cast<std::size_t>(i)];
        SetDataCell(0, i,
                    QString::fromStdString(UnixDateTimeText(ParsePubDate(item.PubDate), "yyyy.mm.dd hh:nn", '.')));
        SetDataCell(1, i, DisplayTitle(item.Title));
    }
    FitColumnsToContents();
    RepaintAll();
}

void TNxRSSNewsGrid::DataCellDblClick(int dataRow, int)
{
    ShowNewsDetail(dataRow);
}

TFormNewsDetail* TNxRSSNewsGrid::DetailWindow() const
{
    return m_detail.data();
}

void TNxRSSNewsGrid::ShowNewsDetail(int dataRow)
{
    // A row outside the grid or outside the list does nothing.
    if (dataRow < 0 || dataRow >= DataRowCount() || dataRow >= static_cast<int>(m_items.size()))
        return;
    // The detail window is made once, parented to the top-level window, and reused for every item.
    if (!m_detail)
        m_detail = new TFormNewsDetail(window());
    // The caption repeats the row's shown time and title.
    const QString caption = QStringLiteral("%1  %2").arg(GetDataCell(0, dataRow), GetDataCell(1, dataRow));
    m_detail->ShowNews(caption, m_items[static_cast<std::size_t>(dataRow)].Description);
}

int TNxRSSNewsGrid::CellTextIndent(int dataRow, int dataCol)
{
    // Only data rows of the first column reserve room for the picture.
    if (dataCol != 0 || dataRow >= DataRowCount())
        return 0;
    return NewsPicture().width() + kPictureGap;
}

void TNxRSSNewsGrid::DrawCellExtra(QPainter* painter, const QRect& rect, int dataRow, int dataCol)
{
    if (dataCol != 0 || dataRow >= DataRowCount())
        return;
    const QImage& pic = NewsPicture();
    // The picture sits 3 pixels from the cell's left edge, centred vertically.
    painter->drawImage(rect.left() + 3, rect.top() + (rect.height() - pic.height()) / 2, pic);
}

int64_t TNxRSSNewsGrid::ParsePubDate(const QString& text)
{
    QString s = text.trimmed();
    // The standard form of the format ("Tue, 05 Mar 2013 10:20:00 GMT"), shown in local time.
    const QDateTime rfc = QDateTime::fromString(s, Qt::RFC2822Date);
    if (rfc.isValid()) {
        const QDateTime local = rfc.toLocalTime();
        const QDate d = local.date();
        const QTime t = local.time();
        return LocalSeconds(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second());
    }

    // Otherwise the form "Month day, year time" is read piece by piece: "March 5, 2013 10:20 PM"
    // gives month 3, day 5, year 2013 and 22:20.
    const QString monthText = TakePart(s, QLatin1Char(' '));
    // An unknown month name counts as January.
    int month = 1;
    for (int i = 0; i < 12; ++i)
        if (monthText.compare(QLatin1String(kMonths[i]), Qt::CaseInsensitive) == 0)
            month = i + 1;
    int day = NumberOr(TakePart(s, QLatin1Char(',')), 1);
    // A date without a time of day is all year.
    const QString yearText = s.contains(QLatin1Char(' ')) ? TakePart(s, QLatin1Char(' ')) : std::exchange(s, {});
    const int year = std::clamp(NumberOr(yearText, 2011), 1, 9999);
    // The day is held inside its month, so "February 30, 2013" becomes the 28th; a missing year
    // reads as 2011.
    day = std::clamp(day, 1, QDate(year, month, 1).daysInMonth());
    int hour = 0, minute = 0, second = 0;
    // An unreadable time of day counts as midnight: the date alone still orders the news.
    if (!s.isEmpty() && !ParseTimeOfDay(s, hour, minute, second))
        hour = minute = second = 0;
    return LocalSeconds(year, month, day, hour, minute, second);
}

QString TNxRSSNewsGrid::DisplayTitle(const QString& title)
{
    // "DJ" found within the first four characters is cut away with whatever precedes it; "DJ
    // Stocks rise" shows as " Stocks rise".
    const qsizetype at = title.indexOf(QLatin1String("DJ"));
    if (at >= 0 && at <= 3)
        return title.mid(at + 2);
    return title;
}

bool TNxRSSNewsGrid::ParseFeed(const QByteArray& xml, std::vector<TNewsItem>& items, QString& error)
{
    items.clear();
    QXmlStreamReader reader(xml);
    // The first start element is the document root; its absence means empty or broken XML.
    if (!reader.readNextStartElement()) {
        error = reader.hasError() ? reader.errorString() : QStringLiteral("empty feed");
        return false;
    }
    // RSS 2.0 has the root rss and RSS 1.0 the root RDF; any other root is refused.
    if (reader.name() != QLatin1String("rss") && reader.name() != QLatin1String("RDF")) {
        error = QStringLiteral("not a news feed (<%1>)").arg(reader.name().toString());
        return false;
    }
    // item points at the entry being filled; fields outside an item, such as the channel's own
    // title, are ignored.
    TNewsItem* item = nullptr;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QStringView name = reader.name();
            if (name == QLatin1String("item")) {
                if (static_cast<int>(items.size()) >= kMaxItems) {
                    reader.skipCurrentElement();
                    continue;
                }
                items.emplace_back();
                // The pointer is retaken after every emplace_back, so vector growth never leaves
                // it dangling for the item being read.
                item = &items.back();
            } else if (item && name == QLatin1String("title")) {
                item->Title = reader.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
            } else if (item && (name == QLatin1String("pubDate") || name == QLatin1String("date"))) {
                item->PubDate = reader.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
            } else if (item && name == QLatin1String("description")) {
                // The description is kept untrimmed, as the detail window receives it.
                item->Description = reader.readElementText(QXmlStreamReader::IncludeChildElements);
            }
        } else if (token == QXmlStreamReader::EndElement && reader.name() == QLatin1String("item")) {
            item = nullptr;
        }
    }
    // Any XML error drops the whole list, even items read before it.
    if (reader.hasError()) {
        error = QStringLiteral("XML line %1: %2").arg(reader.lineNumber()).arg(reader.errorString());
        items.clear();
        return false;
    }
    return true;
}

QString TNxRSSNewsGrid::FeedAddress(const TClientConfig& config, const TSoftDistribution& distribution, bool chinese)
{
    QString host;
    const std::string dev = TClientConfig::DeveloperFileName();
    std::error_code ec;
    bool named = false;
    // An existing developer file with a NewsHost key overrides everything; an empty value turns
    // news off.
    if (std::filesystem::exists(dev, ec)) {
        const TIniFile ini(dev);
        if (ini.ValueExists("Client", "NewsHost")) {
            named = true;
            host = QString::fromStdString(Trim(ini.ReadString("Client", "NewsHost", "")));
            if (host.isEmpty())
                return {}; // news switched off
        }
    }
    if (!named) {
        // Otherwise an http or https homepage is used, else the server host on kDefaultNewsPort,
        // else there is no address.
        const QString home = QString::fromStdString(Trim(distribution.CompHomepage));
        if (home.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
            home.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
            host = home;
        else if (!config.ORVO_Host.empty())
            host = QStringLiteral("%1:%2").arg(QString::fromStdString(config.ORVO_Host)).arg(kDefaultNewsPort);
        else
            return {};
    }
    if (!host.contains(QLatin1String("://")))
        host.prepend(QLatin1String("http://"));
    while (host.endsWith(QLatin1Char('/')))
        host.chop(1);
    return host + QLatin1String(chinese ? kChinesePath : kEnglishPath);
}
