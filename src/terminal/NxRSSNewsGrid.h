#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <QByteArray>
#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QThread>

#include "terminal/NxColGrid.h"

class TClientConfig;
class TFormNewsDetail;
class TNxRSSNewsGrid;
class TSoftDistribution;

// One item of a feed as it was read: texts already decoded.
struct TNewsItem
{
    QString PubDate;
    QString Title;
    QString Description;
};

// What one fetch brought.
struct TFeedResult
{
    enum class TKind
    {
        NoAddress, // nothing was fetched
        Items,
        Failed,
    };
    TKind Kind = TKind::NoAddress;
    std::vector<TNewsItem> Items;
    QString Error;
};

// Downloads the news grid's feed at start and then every 15 minutes on a
// thread of its own; the parsed items go to the grid on the user-interface thread.
class TMarketGetThread : public QThread
{
    Q_OBJECT

public:
    static constexpr int kRefreshSeconds = 900;
    // Larger feeds are refused rather than read into memory.
    static constexpr qint64 kMaxFeedBytes = 4 * 1024 * 1024;

    explicit TMarketGetThread(TNxRSSNewsGrid* grid);
    ~TMarketGetThread() override;

    // Thread-safe: a download in progress is abandoned.
    void StopDownload() { emit StopRequested(); }
    // Thread-safe: fetches now unless a download is in progress.
    void FetchNow() { emit FetchRequested(); }
    // Ends the thread and waits for it.
    void Finish();

signals:
    void StopRequested();
    void FetchRequested();

protected:
    void run() override;

private:
    TNxRSSNewsGrid* m_grid;
    bool m_firstRun = true;
};

// The market news tab: one row per feed item with its time and title; a
// double-click shows the item's text in the detail window.
class TNxRSSNewsGrid : public TNxColGrid
{
    Q_OBJECT

public:
    static constexpr int kFetchTimeoutMs = 15000;
    // The practice server's news port, used when nothing names another host.
    static constexpr int kDefaultNewsPort = 4780;
    static constexpr const char* kChinesePath = "/CHS/news/content/xml/rss.xml";
    static constexpr const char* kEnglishPath = "/EN/news/content/xml/rss.xml";

    explicit TNxRSSNewsGrid(QWidget* parent);
    ~TNxRSSNewsGrid() override;

    // The feed's address; empty: nothing is downloaded. Any thread may read it.
    QString FeedUrl() const;
    void SetFeedUrl(const QString& url);
    int FetchTimeoutMs() const { return m_fetchTimeoutMs.load(); }
    void SetFetchTimeoutMs(int ms) { m_fetchTimeoutMs = ms; }

    // true: the fetch thread runs (started on first use); false: a download in progress stops.
    void StartNews(bool run);
    // Fetches again now, off the user-interface thread.
    void RefreshNews();
    // Refills the rows from the last good list.
    void ShowFeed();
    void ShowNewsDetail(int dataRow);
    // Takes a fetch's outcome on the user-interface thread.
    void FeedArrived(const TFeedResult& result);

    const std::vector<TNewsItem>& Items() const { return m_items; }
    // Empty while the last fetch went well; else what went wrong and what is shown.
    const QString& FeedStatus() const { return m_feedStatus; }
    int FetchCount() const { return m_fetchCount; }
    TFormNewsDetail* DetailWindow() const;

    void ApplyDefaultLook() override;
    void LoadTitles() override;
    void DataCellDblClick(int dataRow, int dataCol) override;

    // Feed text helpers.
    static int64_t ParsePubDate(const QString& text);
    static QString DisplayTitle(const QString& title);
    static bool ParseFeed(const QByteArray& xml, std::vector<TNewsItem>& items, QString& error);
    // The feed's address: the [Client] NewsHost of CntConfig.ini when given
    // (empty there: no news), else the distribution's company home page when
    // it is a web address, else the practice server's news port on the trading host.
    static QString FeedAddress(const TClientConfig& config, const TSoftDistribution& distribution, bool chinese);

signals:
    void FeedStatusChanged(const QString& status);

protected:
    int CellTextIndent(int dataRow, int dataCol) override;
    void DrawCellExtra(QPainter* painter, const QRect& rect, int dataRow, int dataCol) override;

private:
    void SetFeedStatus(const QString& status);

    mutable std::mutex m_urlLock;
    QString m_feedUrl;
    std::atomic<int> m_fetchTimeoutMs{kFetchTimeoutMs};
    TMarketGetThread* m_thread;
    QPointer<TFormNewsDetail> m_detail;
    std::vector<TNewsItem> m_items;
    QDateTime m_lastGood;
    QString m_feedStatus;
    int m_fetchCount = 0;
};
