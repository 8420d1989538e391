/*
 * Turns the price movements of a TPriceFeed into news items in English and Chinese and serves them
 * as an RSS 2.0 channel in either language. Seed reports each product's move since the previous
 * daily close. Observe, called repeatedly, reports a product whenever it has moved half its daily
 * sigma from the price of its last report, and adds a summary once per interval. Items are kept
 * newest first up to kMaxItems, with increasing ids that are never reused; times are Unix seconds.
 */
#include "server/NewsFeed.h"

#include <cmath>
#include <cstdio>

#include "core/ToolsUtils.h"
#include "server/PriceFeed.h"

namespace {

// In seconds, the unit of the times passed to Seed and Observe.
constexpr int64_t kSummaryInterval = 3600;
const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};

std::string Price(double x, int digits)
{
    char buf[64];
    // Fixed decimals: 1.08 with 4 digits prints 1.0800.
    std::snprintf(buf, sizeof buf, "%.*f", digits, x);
    return buf;
}

std::string Percent(double change)
{
    char buf[32];
    // The sign is dropped because the text already says rise or fall: -0.0042 prints 0.42%.
    std::snprintf(buf, sizeof buf, "%.2f%%", std::fabs(change) * 100);
    return buf;
}

} // namespace

void TNewsFeed::SetNames(std::vector<std::string> names)
{
    m_names = std::move(names);
}

std::string TNewsFeed::Name(int index, bool chinese, const TPriceFeed& feed) const
{
    // The Chinese name applies only when SetNames gave a non-empty one at that index; otherwise
    // both languages show the symbol.
    if (chinese && index < static_cast<int>(m_names.size()) && !m_names[static_cast<std::size_t>(index)].empty())
        return m_names[static_cast<std::size_t>(index)];
    return feed.Product(index).Symbol;
}

std::string TNewsFeed::PubDate(int64_t t)
{
    int y, m, d, h, n, s, z;
    DecodeDateTime(UnixToDateTime(t), y, m, d, h, n, s, z);
    char buf[64];
    // English month name, then day, year and a zero-padded time, whichever channel language is
    // asked for.
    std::snprintf(buf, sizeof buf, "%s %d, %d %02d:%02d:%02d", kMonths[(m - 1) % 12], d, y, h, n, s);
    return buf;
}

std::string TNewsFeed::XmlEscape(const std::string& s)
{
    std::string out;
    out.reserve(s.size() + 16);
    for (char ch : s) {
        // Escapes four characters; the HTML in item texts therefore travels as plain text inside
        // description.
        switch (ch) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += ch;
        }
    }
    return out;
}

void TNewsFeed::AddItem(int64_t time, std::string titleEn, std::string titleZh, std::string textEn, std::string textZh)
{
    TItem item;
    item.Id = m_nextId++;
    item.Time = time;
    item.TitleEn = std::move(titleEn);
    item.TitleZh = std::move(titleZh);
    item.TextEn = std::move(textEn);
    item.TextZh = std::move(textZh);
    // Newest at the front; the oldest falls off the back once the list passes kMaxItems.
    m_items.push_front(std::move(item));
    while (m_items.size() > kMaxItems)
        m_items.pop_back();
}

void TNewsFeed::Report(const TPriceFeed& feed, int index, double from, int64_t now)
{
    const TPriceFeed::TProductWalk& p = feed.Product(index);
    // Without a reference price the change is 0, which reads as a rise.
    const double change = from > 0 ? p.Bid / from - 1 : 0;
    const bool up = change >= 0;
    const std::string price = Price(p.Bid, p.Digit);
    const std::string range = Price(p.Low, p.Digit) + " - " + Price(p.High, p.Digit);
    const std::string en = Name(index, false, feed);
    const std::string zh = Name(index, true, feed);
    AddItem(now, en + (up ? " rises " : " falls ") + Percent(change) + " to " + price,
            zh + (up ? " 上涨 " : " 下跌 ") + Percent(change) + "，报 " + price,
            "<p><b>" + en + "</b> " + (up ? "rose " : "fell ") + Percent(change) + " from " + Price(from, p.Digit) +
                " to <b>" + price + "</b>.</p><p>Day range: " + range + ".</p>",
            "<p><b>" + zh + "</b> 由 " + Price(from, p.Digit) + (up ? " 上涨 " : " 下跌 ") + Percent(change) +
                " 至 <b>" + price + "</b>。</p><p>日内区间：" + range + "。</p>");
}

void TNewsFeed::Seed(const TPriceFeed& feed, int64_t now)
{
    m_reference.assign(static_cast<std::size_t>(feed.Count()), 0);
    for (int i = 0; i < feed.Count(); ++i) {
        const TPriceFeed::TProductWalk& p = feed.Product(i);
        m_reference[static_cast<std::size_t>(i)] = p.Bid;
        const auto& days = p.Bars[TPriceFeed::kLevels - 1];
        // Needs at least two daily bars, the second last giving the previous day's close.
        if (days.size() >= 2)
            Report(feed, i, days[days.size() - 2].Close, now - (feed.Count() - i) * 60);
    }
    m_lastSummary = now;
}

void TNewsFeed::Observe(const TPriceFeed& feed, int64_t now)
{
    // A changed product count restarts every reference at 0, so the next pass only records prices.
    if (m_reference.size() != static_cast<std::size_t>(feed.Count()))
        m_reference.assign(static_cast<std::size_t>(feed.Count()), 0);
    for (int i = 0; i < feed.Count(); ++i) {
        const TPriceFeed::TProductWalk& p = feed.Product(i);
        double& ref = m_reference[static_cast<std::size_t>(i)];
        if (ref <= 0) {
            ref = p.Bid;
            continue;
        }
        // Half a usual day's move makes news.
        if (std::fabs(p.Bid / ref - 1) >= p.DailySigma / 2) {
            // EURUSD with sigma 0.006 needs a 0.3% move: from 1.0850 a report comes at about
            // 1.0883 or 1.0817, and the reference then moves to the reported price.
            Report(feed, i, ref, now);
            ref = p.Bid;
        }
    }
    // At most one summary per interval, listing every product's bid.
    if (now - m_lastSummary >= kSummaryInterval) {
        m_lastSummary = now;
        std::string en = "<ul>", zh = "<ul>";
        for (int i = 0; i < feed.Count(); ++i) {
            const TPriceFeed::TProductWalk& p = feed.Product(i);
            en += "<li>" + Name(i, false, feed) + ": " + Price(p.Bid, p.Digit) + "</li>";
            zh += "<li>" + Name(i, true, feed) + "：" + Price(p.Bid, p.Digit) + "</li>";
        }
        AddItem(now, "Market summary", "市场综述", en + "</ul>", zh + "</ul>");
    }
}

std::string TNewsFeed::Rss(bool chinese, const std::string& link) const
{
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\">\n<channel>\n";
    out += chinese ? "<title>Orvo 市场新闻</title>\n" : "<title>Orvo market news</title>\n";
    out += "<link>" + XmlEscape(link) + "</link>\n";
    out += chinese ? "<description>模拟市场的行情动态</description>\n<language>zh-cn</language>\n"
                   : "<description>Moves of the practice market</description>\n<language>en</language>\n";
    for (const TItem& item : m_items) {
        out += "<item>\n<title>" + XmlEscape(chinese ? item.TitleZh : item.TitleEn) + "</title>\n";
        // The item link is the channel link with news/ and the id appended directly.
        out += "<link>" + XmlEscape(link) + "news/" + std::to_string(item.Id) + "</link>\n";
        out += "<guid isPermaLink=\"false\">orvo-news-" + std::to_string(item.Id) + "</guid>\n";
        out += "<pubDate>" + PubDate(item.Time) + "</pubDate>\n";
        out += "<description>" + XmlEscape(chinese ? item.TextZh : item.TextEn) + "</description>\n</item>\n";
    }
    out += "</channel>\n</rss>\n";
    return out;
}
