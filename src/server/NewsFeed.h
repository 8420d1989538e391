#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

class TPriceFeed;

// Market news written from the practice market's own moves: a report when a
// product has moved noticeably since its last report, and an hourly summary.
// Served as RSS 2.0 in Simplified Chinese and in English.
class TNewsFeed
{
public:
    static constexpr std::size_t kMaxItems = 50;

    struct TItem
    {
        int Id = 0;
        int64_t Time = 0; // wall-clock seconds
        std::string TitleEn;
        std::string TitleZh;
        std::string TextEn; // HTML
        std::string TextZh;
    };

    // Display names in UTF-8, in the feed's product order.
    void SetNames(std::vector<std::string> names);
    // The first items: each product's move over the last day of its history.
    void Seed(const TPriceFeed& feed, int64_t now);
    // Looks at the current prices and writes the items they call for.
    void Observe(const TPriceFeed& feed, int64_t now);

    std::string Rss(bool chinese, const std::string& link) const;
    const std::deque<TItem>& Items() const { return m_items; }

    // "March 5, 2013 10:20:00": the publication date form the client reads.
    static std::string PubDate(int64_t t);
    static std::string XmlEscape(const std::string& s);

private:
    void AddItem(int64_t time, std::string titleEn, std::string titleZh, std::string textEn, std::string textZh);
    void Report(const TPriceFeed& feed, int index, double from, int64_t now);
    std::string Name(int index, bool chinese, const TPriceFeed& feed) const;

    std::deque<TItem> m_items; // newest first
    std::vector<std::string> m_names;
    std::vector<double> m_reference;
    int64_t m_lastSummary = 0;
    int m_nextId = 1;
};
