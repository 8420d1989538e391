/*
 * Tests the language resource table and the distribution record. A fresh TSYSResources holds
 * built-in texts, looks keys up by class and id without regard to case, and adds any missing key
 * with its default text. Loading a .lng file from the scratch home replaces the table, merges the
 * built-ins back and sorts it, and the language index comes from the file's base name.
 * TSoftDistribution loads its record followed by up to two length-prefixed images.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "core/TextUtils.h"
#include "records/SoftDistribution.h"
#include "records/SysResources.h"

namespace {

// One resource record as three length-prefixed strings: class, id, then text.
std::string ResRecord(const std::string& classId, const std::string& resId, const std::string& text)
{
    return HandBytes().Str(classId).Str(resId).Str(text).Bytes();
}

TEST(SysResources, FreshTableHasTheDefaultsInOrder)
{
    TSYSResources res;
    // 29 named entries come first, followed by 45 numbered ones.
    ASSERT_EQ(res.Count(), 29 + 45);
    EXPECT_EQ(res.GetItem(0)->ResID, "PRACTICE");
    EXPECT_EQ(res.GetItem(28)->ResID, "RegistCustSuccess");
    EXPECT_EQ(res.GetItem(29)->ResID, "10001");
    std::vector<std::string> tail;
    // The last ids are not in numeric order, which shows a fresh table keeps its built-in order
    // unsorted.
    for (int i = res.Count() - 13; i < res.Count(); ++i)
        tail.push_back(res.GetItem(i)->ResID);
    EXPECT_EQ(tail, (std::vector<std::string>{"40001", "30015", "50001", "50002", "60001", "60002", "60003", "60004",
                                              "60005", "60006", "60007", "60008", "60009"}));
    EXPECT_EQ(res.GetItem(res.Count() - 1)->Resource, "60009");

    const int count = res.Count();
    std::string text;
    // A numeric id finds its built-in text, so the default is not used and the table does not
    // grow.
    res.GetTextById("", 10002, text, "unused");
    EXPECT_EQ(text, Utf8ToGbk("网络连接无效或操作超时"));
    EXPECT_EQ(res.Count(), count);
    EXPECT_EQ(res.GetText("", "buy", "x"), Utf8ToGbk("买入")); // keys ignore case
}

// A missing key is added with the caller's default, so the text first asked for wins over later
// defaults. A hit on a built-in text is never listed among the learned keys.
TEST(SysResources, MissingKeysAreLearnedOnce)
{
    TSYSResources res;
    const int count = res.Count();
    EXPECT_EQ(res.GetText("TfrmLogin", "btnOk", "OK"), "OK");
    EXPECT_EQ(res.Count(), count + 1);
    EXPECT_EQ(res.GetText("TFRMLOGIN", "BTNOK", "other"), "OK");
    EXPECT_EQ(res.Count(), count + 1);
    // Learnt once, under the spelling first asked for; a built-in text is no learnt key.
    res.GetText("", "Buy", "x");
    using TKeys = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(res.LearnedKeys(), (TKeys{{"TfrmLogin", "btnOk"}}));

    // AddText with false leaves an existing text in place, while true overwrites it.
    res.AddText("TfrmLogin", "btnOk", false, "kept?");
    EXPECT_EQ(res.GetText("TfrmLogin", "btnOk", ""), "OK");
    res.AddTextById("", 99999, false, "new");
    res.AddText("TfrmLogin", "btnOk", true, "replaced");
    EXPECT_EQ(res.GetText("TfrmLogin", "btnOk", ""), "replaced");
    EXPECT_EQ(res.GetTextById("", 99999, ""), "new");
}

// Texts from the file override built-ins with the same key. Built-ins absent from the file are
// still added, and the whole table ends sorted by ClassId and then ResID. A saved table reloads
// with the same count, and a missing file loads as success with only the defaults.
TEST(SysResources, LoadKeepsFileTextsAddsDefaultsAndSorts)
{
    ScratchHome home;
    home.WriteFile("Simplified.lng", ResRecord("TfrmMain", "Caption", "Main") + ResRecord("", "Buy", "BUY!") +
                                         ResRecord("Afrm", "b", "x"));
    TSYSResources res;
    res.GetText("Learned", "Key", "drop me");
    res.FileName = TSYSResources::LanguageFileName("Simplified");
    EXPECT_EQ(res.FileName, home.Path("Simplified.lng"));
    ASSERT_TRUE(res.LoadFromFile());
    EXPECT_EQ(res.GetText("", "Buy", "x"), "BUY!");
    EXPECT_EQ(res.GetText("", "Sell", "x"), Utf8ToGbk("卖出"));
    EXPECT_EQ(res.GetText("TfrmMain", "Caption", "x"), "Main");
    for (int i = 1; i < res.Count(); ++i) {
        const TResItem& a = *res.GetItem(i - 1);
        const TResItem& b = *res.GetItem(i);
        EXPECT_TRUE(a.ClassId < b.ClassId || (a.ClassId == b.ClassId && a.ResID <= b.ResID)) << i;
    }
    EXPECT_EQ(res.GetItem(res.Count() - 1)->ClassId, "TfrmMain");
    TResItem* learned = nullptr;
    for (int i = 0; i < res.Count(); ++i) {
        if (res.GetItem(i)->ClassId == "Learned")
            learned = res.GetItem(i);
    }
    EXPECT_EQ(learned, nullptr);            // loading empties the table first
    EXPECT_TRUE(res.LearnedKeys().empty()); // and forgets what it had learnt

    ASSERT_TRUE(res.SaveToFile());
    TSYSResources again;
    again.FileName = res.FileName;
    ASSERT_TRUE(again.LoadFromFile());
    EXPECT_EQ(again.Count(), res.Count());

    TSYSResources missing;
    missing.FileName = home.Path("English.lng");
    const int defaults = missing.Count();
    EXPECT_TRUE(missing.LoadFromFile());
    EXPECT_EQ(missing.Count(), defaults);
}

// Only the file's base name counts, never a directory name: Simplified gives 1, English gives 0,
// and anything else, including an empty name, gives 2.
TEST(SysResources, LanguageIndexFollowsTheFileName)
{
    const std::vector<std::pair<std::string, int>> cases = {
        {"/x/Simplified.lng", 1},       {"/x/English.lng", 0},        {"/x/Traditional.lng", 2},
        {"/English/Simplified.lng", 1}, {"/Simplified/other.lng", 2}, {"", 2},
    };
    for (const auto& [file, index] : cases) {
        TSYSResources res;
        res.FileName = file;
        EXPECT_EQ(res.LanguageIndex(), index) << file;
    }
}

// Encodes a distribution record with the given image class names and statement. The buffer grows
// with the statement so the write itself never runs short.
std::string DistRecord(const std::string& softFormat, const std::string& compFormat, const std::string& statement)
{
    TSoftDistribution d;
    d.SoftName = "Orvo";
    d.TradeHost = "127.0.0.1";
    d.TradePort = 4791;
    d.TickPort = 4792;
    d.CompShortName = "ACME";
    d.SoftStatement = statement;
    d.ImgSoftTitleClassName = softFormat;
    d.ImgCompTitleClassName = compFormat;
    std::string out(16384 + statement.size(), '\0');
    std::size_t written = 0;
    EXPECT_TRUE(d.WriteToBuf(out.data(), out.size(), written));
    out.resize(written);
    return out;
}

// After the record, each image is a length-prefixed block. Zero or absent lengths, or a negative
// one, leave that image empty. An image whose class name is not recognised is read and then
// dropped. A truncated image, an oversized record or an empty file makes the load fail.
TEST(SoftDistribution, LoadsTheRecordAndItsImages)
{
    ScratchHome home;
    struct Case
    {
        const char* what;
        std::string file;
        bool ok;
        std::string soft, comp;
    };
    const std::string rec = DistRecord("TGIFImage", "TBitmap", "(c) <compshortname>, <CompShortName>");
    const std::string recOdd = DistRecord("TPngImage", "TJPEGImage", "");
    const std::vector<Case> cases = {
        {"no images", rec + HandBytes().I32(0).I32(0).Bytes(), true, "", ""},
        {"no length fields", rec, true, "", ""},
        {"two images", rec + HandBytes().Str("GIF89a").Str("BM").Bytes(), true, "GIF89a", "BM"},
        {"negative length", rec + HandBytes().I32(-4).Str("BM").Bytes(), true, "", "BM"},
        {"unknown format skipped", recOdd + HandBytes().Str("PNG").Str("JFIF").Bytes(), true, "", "JFIF"},
        {"truncated image", rec + HandBytes().I32(1000).Raw("GIF").Bytes(), false, "", ""},
        {"record over the window", DistRecord("TGIFImage", "TBitmap", std::string(9000, 's')), false, "", ""},
        {"empty file", "", false, "", ""},
    };
    for (const Case& c : cases) {
        home.WriteFile("Distribution.dst", c.file);
        TSoftDistribution d;
        EXPECT_EQ(d.LoadFromFile(home.Path("Distribution.dst")), c.ok) << c.what;
        EXPECT_EQ(d.SoftTitle.Bytes, c.soft) << c.what;
        EXPECT_EQ(d.CompTitle.Bytes, c.comp) << c.what;
        if (c.ok) {
            EXPECT_EQ(d.TradePort, 4791) << c.what;
            EXPECT_EQ(d.SoftName, "Orvo") << c.what;
        }
    }
    TSoftDistribution d;
    EXPECT_FALSE(d.LoadFromFile(home.Path("absent.dst")));
    ASSERT_TRUE(d.LoadFromBuffer(rec.data(), rec.size()));
    // The placeholder is replaced with CompShortName wherever it appears, whatever its case.
    EXPECT_EQ(d.StatementText(), "(c) ACME, ACME");
}

} // namespace
