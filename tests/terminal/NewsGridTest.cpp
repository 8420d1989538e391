/*
 * Checks the news grid's text helpers directly and its live fetching against the practice server.
 * The first tests call static members: publication dates parsed part by part with fallbacks,
 * titles losing a leading DJ, RSS bytes turned into items or an error, and the feed address chosen
 * from the ini file, the distribution or the trading host. The NewsFeedTest fixture starts one
 * practice server for the whole suite and builds a fresh grid for each test. Fetches finish later
 * in the event loop, so each test waits on the grid's fetch counter or row count before it checks
 * cells, the status notice and the detail window.
 */
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>

#include "PracticeServer.h"
#include "QtTestSupport.h"
#include "TerminalTestSupport.h"
#include "core/ClientConfig.h"
#include "core/ToolsUtils.h"
#include "records/SoftDistribution.h"
#include "terminal/FormNewsDetail.h"
#include "terminal/NxRSSNewsGrid.h"

namespace {

// Parses a feed date and renders it as year.month.day hour:minute, so each case compares one fixed
// text; for example "March 5, 2013 10:20:00" becomes "2013.03.05 10:20".
std::string Shown(const char* pubDate)
{
    return UnixDateTimeText(TNxRSSNewsGrid::ParsePubDate(QString::fromUtf8(pubDate)), "yyyy.mm.dd hh:nn", '.');
}

TEST(NewsText, PublicationDatesFallBackPartByPart)
{
    TestApp();
    // The RFC 2822 case is also converted to local time here, so its expected text matches
    // whatever time zone the test machine runs in.
    const QDateTime rfc = QDateTime::fromString(QStringLiteral("Tue, 05 Mar 2013 10:20:00 +0000"), Qt::RFC2822Date);
    const std::string rfcLocal = rfc.toLocalTime().toString(QStringLiteral("yyyy.MM.dd HH:mm")).toStdString();
    // Each unreadable part falls back on its own while the other parts still count. The February
    // 30 case keeps its year, month and time but has its day clamped to 28, 1:05 PM becomes 13:05,
    // and 12:00 AM becomes 00:00.
    struct Case
    {
        const char* text;
        std::string shown;
    } cases[] = {
        {"March 5, 2013 10:20:00", "2013.03.05 10:20"},
        {"  march 5 ,  2013   10:20 ", "2013.03.05 10:20"},
        {"Maerz 5, 2013 10:20:00", "2013.01.05 10:20"},   // unknown month: January
        {"March x, 2013 10:20:00", "2013.03.01 10:20"},   // day not a number: 1
        {"March 5, MMXIII 10:20:00", "2011.03.05 10:20"}, // year not a number: 2011
        {"March 5, 2013 25:99", "2013.03.05 00:00"},      // unreadable time: midnight
        {"March 5, 2013 noon", "2013.03.05 00:00"},
        {"March 5, 2013", "2013.03.05 00:00"},             // no time at all
        {"February 30, 2013 1:05 PM", "2013.02.28 13:05"}, // a day the month lacks: its last
        {"December 31, 2026 12:00 AM", "2026.12.31 00:00"},
        {"Tue, 05 Mar 2013 10:20:00 +0000", rfcLocal}, // the feed standard's own form
    };
    for (const Case& c : cases)
        EXPECT_EQ(Shown(c.text), c.shown) << c.text;
}

TEST(NewsText, TitlesDropALeadingDJ)
{
    // Only an upper-case DJ at the very start, or after a few digits, is removed together with
    // what comes before it, and the space after it stays. "123DJ x" loses five characters, but
    // "12345DJ x", "Oil: DJ falls" and "dj lower case" come back unchanged, and an empty title
    // stays empty.
    struct Case
    {
        const char* title;
        const char* shown;
    } cases[] = {
        {"DJ Dollar firms", " Dollar firms"}, {"123DJ x", " x"},
        {"12345DJ x", "12345DJ x"},           {"Oil: DJ falls", "Oil: DJ falls"},
        {"dj lower case", "dj lower case"},   {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TNxRSSNewsGrid::DisplayTitle(QString::fromUtf8(c.title)), QString::fromUtf8(c.shown)) << c.title;
}

TEST(NewsText, FeedsParseOrSayWhyNot)
{
    // One feed that covers the decoding rules. The entities in the first item's title and
    // description are unescaped, the CDATA in the second item is kept as raw text, the second item
    // has no pubDate, and the channel's own title does not become an item.
    const QByteArray good = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss version=\"2.0\"><channel>"
                            "<title>ignored</title>"
                            "<item><title>欧元 &amp; 美元</title><pubDate>March 5, 2013 10:20:00</pubDate>"
                            "<description>&lt;b&gt;up&lt;/b&gt;</description></item>"
                            "<item><title><![CDATA[<i>two</i>]]></title><description><![CDATA[<p>x</p>]]>"
                            "</description></item></channel></rss>";
    std::vector<TNewsItem> items;
    QString error;
    ASSERT_TRUE(TNxRSSNewsGrid::ParseFeed(good, items, error)) << error.toStdString();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].Title, QStringLiteral("欧元 & 美元"));
    EXPECT_EQ(items[0].PubDate, QStringLiteral("March 5, 2013 10:20:00"));
    EXPECT_EQ(items[0].Description, QStringLiteral("<b>up</b>"));
    EXPECT_EQ(items[1].Title, QStringLiteral("<i>two</i>"));
    // A missing pubDate gives an empty string, not a parse failure.
    EXPECT_TRUE(items[1].PubDate.isEmpty());

    // A channel with no items succeeds with an empty list, unlike the malformed inputs below.
    ASSERT_TRUE(TNxRSSNewsGrid::ParseFeed("<rss><channel></channel></rss>", items, error));
    EXPECT_TRUE(items.empty());

    // Each input must fail and give a non-empty reason. The truncated copy of the good feed shows
    // that a document ending early is rejected rather than parsed up to the cut.
    const QByteArray bad[] = {
        good.left(good.size() / 2),                      // cut off
        "<html><body>Not found</body></html>",           // an error page
        "",                                              // nothing
        "<rss><channel><item><title>x</item></channel>", // tags crossed
    };
    for (const QByteArray& b : bad) {
        // Cleared each round so that a reason left by the previous input cannot pass the check.
        error.clear();
        EXPECT_FALSE(TNxRSSNewsGrid::ParseFeed(b, items, error)) << b.toStdString();
        EXPECT_TRUE(items.empty());
        EXPECT_FALSE(error.isEmpty()) << b.toStdString();
    }
}

TEST(NewsText, FeedAddressComesFromConfigDistributionOrTradingHost)
{
    TestApp();
    // The caller's ORVO_HOME is saved and put back at the end. A temporary home is set before the
    // developer file name is looked up below.
    const char* before = std::getenv("ORVO_HOME");
    const std::string saved = before ? before : "";
    QTemporaryDir home;
    setenv("ORVO_HOME", home.path().toUtf8().constData(), 1);
    TClientConfig config;
    config.ORVO_Host = "10.1.2.3";
    TSoftDistribution dist;
    // The flag picks the language segment of the path: true gives CHS and false gives EN.
    // Everything after that segment is the same fixed path.
    const auto address = [&](bool chinese) { return TNxRSSNewsGrid::FeedAddress(config, dist, chinese).toStdString(); };
    // Nothing named: the practice server's news port on the trading host.
    EXPECT_EQ(address(true), "http://10.1.2.3:4780/CHS/news/content/xml/rss.xml");
    EXPECT_EQ(address(false), "http://10.1.2.3:4780/EN/news/content/xml/rss.xml");
    dist.CompHomepage = "www.example.com"; // not a web address: not a feed host
    EXPECT_EQ(address(false), "http://10.1.2.3:4780/EN/news/content/xml/rss.xml");
    // An upper-case scheme is still accepted and kept as written, and the homepage's trailing
    // slash is not doubled before the path.
    dist.CompHomepage = "HTTPS://news.example.com/";
    EXPECT_EQ(address(true), "HTTPS://news.example.com/CHS/news/content/xml/rss.xml");
    // CntConfig.ini wins; an empty host there switches the news off.
    const QString ini = QString::fromStdString(TClientConfig::DeveloperFileName());
    struct Case
    {
        const char* content;
        std::string expected;
    } cases[] = {
        {"[Client]\nNewsHost=feeds.example.org:8080\n", "http://feeds.example.org:8080/EN/news/content/xml/rss.xml"},
        {"[Client]\nNewsHost=\n", ""},
        {"[Client]\nDebug=1\n", "HTTPS://news.example.com/EN/news/content/xml/rss.xml"},
    };
    // Each case truncates and rewrites the whole file, so no key from the previous case survives.
    for (const Case& c : cases) {
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.content);
        f.close();
        EXPECT_EQ(address(false), c.expected) << c.content;
    }
    // Restored exactly: the variable is unset if it was absent, because setting it to an empty
    // string would not be the same.
    if (before)
        setenv("ORVO_HOME", saved.c_str(), 1);
    else
        unsetenv("ORVO_HOME");
}

// The practice server's news port, and the grid reading it.
class NewsFeedTest : public ::testing::Test
{
protected:
    // One server is shared by every test in the suite, and a failed start is reported together
    // with the server's output.
    static void SetUpTestSuite()
    {
        TestApp();
        s_data = new QTemporaryDir;
        s_server = new TPracticeServer;
        ASSERT_TRUE(s_server->Start()) << s_server->Output();
    }

    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
        delete s_data;
        s_data = nullptr;
    }

    // Builds a loopback address on the port the server reports for news, so no test depends on a
    // fixed port.
    static QString Url(const char* path)
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(s_server->NewsPort()).arg(QString::fromLatin1(path));
    }

    // Fetches once and waits for the outcome on this thread.
    bool Fetch(int ms = 8000)
    {
        // Returning true only means that one more fetch finished, whether it loaded items or
        // failed. Callers check FeedStatus to tell which.
        const int before = grid->FetchCount();
        grid->RefreshNews();
        return WaitFor([&] { return grid->FetchCount() > before; }, ms);
    }

    void SetUp() override
    {
        // A new grid for each test, so fetch counts, rows and the detail window never carry over.
        grid = std::make_unique<TNxRSSNewsGrid>(nullptr);
        grid->ApplyDefaultLook();
        grid->resize(700, 300);
    }

    TTestAppScope app;
    static QTemporaryDir* s_data;
    static TPracticeServer* s_server;
    std::unique_ptr<TNxRSSNewsGrid> grid;
};

QTemporaryDir* NewsFeedTest::s_data = nullptr;
TPracticeServer* NewsFeedTest::s_server = nullptr;

TEST_F(NewsFeedTest, EmptyAddressNeverDownloads)
{
    QTcpServer listener; // would see any connection the grid made
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
    // No SetFeedUrl here, so the grid's address stays empty. StartNews still counts one finished
    // fetch, and that is what the wait checks for.
    grid->StartNews(true);
    ASSERT_TRUE(WaitFor([&] { return grid->FetchCount() == 1; }, 5000));
    EXPECT_EQ(grid->DataRowCount(), 0);
    // An empty address is not an error: the status stays blank and no rows appear.
    EXPECT_TRUE(grid->FeedStatus().isEmpty());
    EXPECT_FALSE(listener.hasPendingConnections());
    // With true passed to StartNews, the headers are the Chinese titles shown.
    EXPECT_EQ(grid->ColumnTitle(0), QStringLiteral("时间"));
    EXPECT_EQ(grid->ColumnTitle(1), QStringLiteral("标题"));
}

TEST_F(NewsFeedTest, ShowsThePracticeServersNewsAndKeepsThemWhenAFetchFails)
{
    grid->SetFeedUrl(Url("/CHS/news/content/xml/rss.xml"));
    grid->StartNews(true);
    // Waits on rows rather than on the fetch count. The status is printed so that a failed first
    // fetch says why.
    ASSERT_TRUE(WaitFor([&] { return grid->DataRowCount() > 0; }, 8000)) << grid->FeedStatus().toStdString();
    EXPECT_TRUE(grid->FeedStatus().isEmpty());
    const int rows = grid->DataRowCount();
    // Every time cell must have the grid's fixed date form, such as 2013.03.05 10:20.
    const QRegularExpression when(QStringLiteral("^\\d{4}\\.\\d{2}\\.\\d{2} \\d{2}:\\d{2}$"));
    for (int r = 0; r < rows; ++r) {
        EXPECT_TRUE(when.match(grid->GetDataCell(0, r)).hasMatch()) << grid->GetDataCell(0, r).toStdString();
        EXPECT_FALSE(grid->GetDataCell(1, r).isEmpty());
    }
    const QString firstTitle = grid->GetDataCell(1, 0);

    // A wrong path, a port nobody listens on, a server that never answers:
    // each leaves the list as it was and says so.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    std::vector<std::unique_ptr<QTcpSocket>> held;
    // Accepted sockets are collected and never written to, so the grid's request gets no answer.
    // The list also proves, after the loop, that a connection really was made.
    QObject::connect(&silent, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* s = silent.nextPendingConnection())
            held.emplace_back(s);
    });
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    // The port is read while the server listens and then released, so nothing listens on it
    // afterwards.
    const quint16 closedPort = closed.serverPort();
    closed.close();
    // A short timeout makes the fetch to the silent server end after about half a second, well
    // inside the 5000 ms bound checked below.
    grid->SetFetchTimeoutMs(500);
    const QString bad[] = {
        Url("/no/such/feed.xml"),
        QStringLiteral("http://127.0.0.1:%1/CHS/news/content/xml/rss.xml").arg(closedPort),
        QStringLiteral("http://127.0.0.1:%1/CHS/news/content/xml/rss.xml").arg(silent.serverPort()),
    };
    // Each failure must end its fetch, set a notice and leave the earlier rows and first title
    // untouched.
    for (const QString& url : bad) {
        grid->SetFeedUrl(url);
        QElapsedTimer took;
        took.start();
        ASSERT_TRUE(Fetch()) << url.toStdString();
        EXPECT_LT(took.elapsed(), 5000) << url.toStdString();
        EXPECT_FALSE(grid->FeedStatus().isEmpty()) << url.toStdString();
        EXPECT_EQ(grid->DataRowCount(), rows) << url.toStdString();
        EXPECT_EQ(grid->GetDataCell(1, 0), firstTitle);
    }
    EXPECT_FALSE(held.empty()); // the silent server was really asked

    // The next good fetch clears the notice.
    grid->SetFeedUrl(Url("/EN/news/content/xml/rss.xml"));
    ASSERT_TRUE(Fetch());
    EXPECT_TRUE(grid->FeedStatus().isEmpty());
    EXPECT_GT(grid->DataRowCount(), 0);
}

TEST_F(NewsFeedTest, DoubleClickShowsTheItemInOneReusedWindow)
{
    grid->SetFeedUrl(Url("/EN/news/content/xml/rss.xml"));
    grid->show();
    grid->StartNews(true);
    ASSERT_TRUE(WaitFor([&] { return grid->DataRowCount() > 0; }, 8000));
    // The first column opens the item too.
    emit grid->doubleClicked(grid->model()->index(0, 0));
    TFormNewsDetail* detail = grid->DetailWindow();
    ASSERT_NE(detail, nullptr);
    EXPECT_TRUE(detail->isVisible());
    // The title is the time cell, two spaces, then the headline cell of the opened row.
    EXPECT_EQ(detail->windowTitle(), grid->GetDataCell(0, 0) + QStringLiteral("  ") + grid->GetDataCell(1, 0));
    EXPECT_EQ(detail->size(), QSize(557, 373));
    EXPECT_FALSE(detail->Viewer()->toPlainText().isEmpty());
    // The description is rendered as rich text, so the tag characters from the feed do not reach
    // the plain text.
    EXPECT_FALSE(detail->Viewer()->toPlainText().contains(QLatin1Char('<'))); // rendered, not shown as tags

    const int last = grid->DataRowCount() - 1;
    // Opening another row must reuse the same window and give it a new title.
    emit grid->doubleClicked(grid->model()->index(last, 1));
    EXPECT_EQ(grid->DetailWindow(), detail);
    EXPECT_TRUE(detail->windowTitle().endsWith(grid->GetDataCell(1, last)));

    // A double-click in the text hides the window.
    QWidget* view = detail->Viewer()->viewport();
    // A double-click event sent straight to the viewer's viewport is enough to hide the window.
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(20, 20), view->mapToGlobal(QPointF(20, 20)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &dbl);
    EXPECT_FALSE(detail->isVisible());
    // ShowNewsDetail shows the existing window again, for row 0.
    grid->ShowNewsDetail(0);
    EXPECT_TRUE(detail->isVisible());
    // An item's text may name local files; none is read.
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("local.png"));
    QImage(4, 4, QImage::Format_RGB32).save(picture);
    // An invalid result means the viewer refused to load the local image, even though the file
    // exists.
    EXPECT_FALSE(detail->Viewer()->loadResource(QTextDocument::ImageResource, QUrl::fromLocalFile(picture)).isValid());
    detail->close();
    EXPECT_FALSE(detail->isVisible());
    EXPECT_EQ(grid->DetailWindow(), detail); // closing only hides it
}

} // namespace
