/*
 * Tests the language-table generator. It reads tab-separated lines of group, key, Simplified text
 * and English text, and it rejects malformed lines, bad escapes, mismatched placeholders and keys
 * repeated across files. It then takes the Traditional column from converter output plus term
 * overrides and writes .lng files, which TSYSResources loads back. Errors are gathered as strings
 * of the form "file:line: reason".
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "core/TextUtils.h"
#include "records/SysResources.h"
#include "tools/lang/LangTable.h"

namespace {

namespace fs = std::filesystem;

// Each bad line and the reason the generator must give for it.
TEST(LangTable, RefusesMalformedLines)
{
    struct TCase
    {
        const char* line;
        const char* reason;
    };
    // Printf-style placeholders must match in order and in format, so "%s ... %d" against "%d ...
    // %s" fails and so do differing precisions.
    const TCase cases[] = {
        {"TfrmA\tKey\t文字", "expected 4 columns"},
        {"TfrmA\tKey\t文字\tText\textra", "expected 4 columns"},
        {"\tKey\t文字\tText", "empty ClassId"},
        {"TfrmA\tKey\t\tText", "empty text"},
        {"TfrmA\tKey\t文字\\r\tText", "unknown escape \\r"},
        {"TfrmA\tKey\t文字\tText\\", "a backslash ends"},
        {"TfrmA\tKey\t共 %d 手\tTotal lots", "placeholders differ: Simplified %d, English none"},
        {"TfrmA\tKey\t%s 的 %d\t%d of %s", "placeholders differ"},
        {"TfrmA\tKey\t%1 到 %2\t%1 to %3", "placeholders differ"},
        {"TfrmA\tKey\t%.2f 点\t%.1f pips", "placeholders differ"},
    };
    for (const TCase& c : cases) {
        TLangTable table;
        std::vector<std::string> errors;
        EXPECT_FALSE(table.ReadText(std::string("# comment\n\n") + c.line + "\n", "x.tsv", errors)) << c.line;
        ASSERT_EQ(errors.size(), 1u) << c.line;
        EXPECT_EQ(errors[0].rfind("x.tsv:3: ", 0), 0u) << errors[0];
        EXPECT_NE(errors[0].find(c.reason), std::string::npos) << errors[0];
        // A rejected read adds no entries at all, not even the good ones.
        EXPECT_TRUE(table.Entries().empty()) << c.line;
    }
}

TEST(LangTable, ReadsEscapesPlaceholdersAndTheBuiltInGroup)
{
    TLangTable table;
    std::vector<std::string> errors;
    ASSERT_TRUE(table.ReadText("-\tBuy\t买入\tBuy\r\n"
                               "TfrmA\tNote\t第一行\\n第二\\t\\\\ 100%% %s\tline\\nnext\\t\\\\ 100%% %s\n"
                               "TfrmA\tSwap\t%2 从 %1\t%1 to %2\n"
                               "TfrmA\tRate\t%-8.2f%%\t%-8.2f%%\n",
                               "a.tsv", errors))
        << errors[0];
    ASSERT_EQ(table.Entries().size(), 4u);
    EXPECT_EQ(table.Entries()[0].ClassId, "");
    EXPECT_EQ(table.Entries()[0].English, "Buy"); // a Windows line end is no part of the text
    EXPECT_EQ(table.Entries()[1].Simplified, "第一行\n第二\t\\ 100%% %s");
    EXPECT_EQ(table.Entries()[1].RawSimplified, "第一行\\n第二\\t\\\\ 100%% %s");
    // "%%" and a lone "%" yield nothing. Printf placeholders come in source order, followed by the
    // numbered ones in sorted order.
    EXPECT_EQ(LangPlaceholders("%2 从 %1 %s %5.1lf 100%% % 时"),
              (std::vector<std::string>{"%s", "%5.1lf", "%1", "%2"}));
}

TEST(LangTable, AKeyTwiceAcrossFilesIsAnError)
{
    TLangTable table;
    std::vector<std::string> errors;
    EXPECT_TRUE(table.ReadText("TfrmA\tKey\t文字\tText\n", "a.tsv", errors));
    // The key check ignores case across successive reads into one table. The error gives the
    // second spelling and the first location.
    EXPECT_FALSE(table.ReadText("# other\ntfrma\tKEY\t别的\tOther\n", "b.tsv", errors));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "b.tsv:2: duplicate key tfrma/KEY, first at a.tsv:1");
}

// The Traditional column: the converter's lines, the overrides applied, then the three
// files written as the text table reads them.
TEST(LangTable, WritesTheThreeLanguagesAsTheTableLoadsThem)
{
    TLangTable table;
    std::vector<std::string> errors;
    ASSERT_TRUE(table.ReadText("-\tPRACTICE\t模拟账户\tPractice account\n"
                               "TfrmA\tTwoLines\t账户\\n余额\tAccount\\nBalance\n",
                               "a.tsv", errors));
    // Escapes stay raw, so each entry is exactly one line for the converter.
    EXPECT_EQ(table.SimplifiedLines(), "模拟账户\n账户\\n余额\n");
    std::vector<std::pair<std::string, std::string>> overrides;
    ASSERT_TRUE(ReadLangOverrides("# terms\n賬\t帳\n", "o.txt", overrides, errors));
    // One converted line for two entries is refused.
    EXPECT_FALSE(table.SetTraditional("模擬賬戶\n", overrides, errors)); // a line short
    ASSERT_EQ(errors.size(), 1u);
    errors.clear();
    ASSERT_TRUE(table.SetTraditional("模擬賬戶\n賬戶\\n餘額\n", overrides, errors));
    // The override has turned 賬 into 帳, and the \n escape is decoded.
    EXPECT_EQ(table.Entries()[1].Traditional, "帳戶\n餘額");

    const fs::path dir = fs::temp_directory_path() / ("orvo_lang_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    struct TFile
    {
        TLangTable::TColumn Column;
        std::string Practice;
        std::string TwoLines;
    };
    const TFile files[] = {{TLangTable::kSimplified, "模拟账户", "账户\n余额"},
                           {TLangTable::kTraditional, "模擬帳戶", "帳戶\n餘額"},
                           {TLangTable::kEnglish, "Practice account", "Account\nBalance"}};
    // Each column is written to the same path and loaded back. The empty group is reached through
    // GetText, and the stored text is GBK, so it is converted before comparing.
    for (const auto& [column, practice, twoLines] : files) {
        const std::string path = (dir / "x.lng").string();
        ASSERT_TRUE(table.WriteLanguage(column, path, errors));
        TSYSResources res;
        res.Clear();
        res.FileName = path;
        ASSERT_TRUE(res.TCollectionEx::LoadFromFile());
        ASSERT_EQ(res.Count(), 2);
        EXPECT_EQ(GbkToUtf8(res.GetText("", "PRACTICE", "")), practice);
        EXPECT_EQ(res.GetItem(1)->ClassId, "TfrmA");
        EXPECT_EQ(GbkToUtf8(res.GetItem(1)->Resource), twoLines);
    }
    fs::remove_all(dir);
}

TEST(LangTable, ATextGbkCannotHoldFailsTheFile)
{
    TLangTable table;
    std::vector<std::string> errors;
    // U+20AC is in GBK (as 0x80); U+1F600 is not.
    ASSERT_TRUE(table.ReadText("TfrmA\tEuro\t€\t€\nTfrmA\tFace\t笑\t\xF0\x9F\x98\x80\n", "a.tsv", errors));
    const fs::path path = fs::temp_directory_path() / ("orvo_lang_gbk_" + std::to_string(::getpid()) + ".lng");
    // The Simplified column holds only GBK characters, so it is written. The English one fails,
    // citing the source line, and leaves no file behind.
    EXPECT_TRUE(table.WriteLanguage(TLangTable::kSimplified, path.string(), errors));
    fs::remove(path);
    EXPECT_FALSE(table.WriteLanguage(TLangTable::kEnglish, path.string(), errors));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("a.tsv:2: GBK cannot hold"), std::string::npos) << errors[0];
    EXPECT_FALSE(fs::exists(path));
}

} // namespace
