/*
 * Tests how the formula engine stores data: resolving input names and derived date and time
 * series, appending and overwriting values under a length cap, the series helpers, clearing,
 * sharing inputs with a child engine, market values, the binary dump file and the exported text
 * table. A dump load or append that fails must leave the engine's series and results as they were.
 */
#include <cstdio>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "FormulaTestSupport.h"

namespace {

// Reads the whole file in binary mode so the dump bytes come back exactly.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Writes exactly data.size() bytes in binary mode, including any zero or 0xff bytes in the data.
void WriteFile(const std::string& path, const std::string& data)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(data.data(), static_cast<std::streamsize>(data.size()));
}

// With only close loaded, the high, low and open names and their short forms resolve to the close
// series, while other names give null.
TEST(Store, CloseStandsInForHighLowOpen)
{
    TestEngine t({{"close", {1, 2, 3}}});
    for (const char* name : {"HIGH", "H", "LOW", "L", "OPEN", "O", "C", "close", "Close", "CLOSE"})
        EXPECT_EQ(t.engine.ResolveSeries(name), t.engine.FindSeries("close")) << name;
    EXPECT_EQ(t.engine.ResolveSeries("v"), nullptr);
    EXPECT_EQ(t.engine.ResolveSeries("year"), nullptr);
}

// Date series come from the packed date and time: time 1015 gives hour 10 and minute 15, and
// fromopen gives 45 for 1015 and 0 for 930, so it counts minutes from 9:30.
TEST(Store, DerivedDateAndTimeSeries)
{
    TestEngine t({{"close", {1, 2}}, {"date", {20120105, 19901220}}, {"time", {1015, 930}}});
    const std::pair<const char*, std::vector<double>> cases[] = {
        {"year", {2012, 1990}}, {"month", {1, 12}},   {"day", {5, 20}},      {"week", {5, 5}},
        {"hour", {10, 9}},      {"minute", {15, 30}}, {"fromopen", {45, 0}}, {"datetoday", {7687, 1}}};
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(t.Series(name), expected) << name;
    ASSERT_TRUE(t.engine.CompileText("X:=YEAR*0+WEEK"));
    EXPECT_EQ(t.Series("x"), (std::vector<double>{5, 5}));
}

// PutSeriesValue appends when its flag is true or the series is empty and otherwise overwrites the
// last bar; names ignore case.
TEST(Store, PutAndAppendValues)
{
    TestEngine t;
    EXPECT_EQ(t.engine.BarCount(), 0);
    t.engine.PutSeriesValue("Close", 1, false); // empty: appends
    t.engine.PutSeriesValue("close", 2, true);
    t.engine.PutSeriesValue("close", 3, false); // overwrites the last bar
    EXPECT_EQ(t.Series("close"), (std::vector<double>{1, 3}));
    const double more[] = {4, 5};
    EXPECT_TRUE(t.engine.AppendSeriesValues("CLOSE", more, 2));
    EXPECT_EQ(t.Series("close"), (std::vector<double>{1, 3, 4, 5}));
    // The first series appended gives the bar count, not the longest.
    const double vol[] = {1, 2, 3, 4, 5, 6};
    EXPECT_TRUE(t.engine.AppendSeriesValues("vol", vol, 6));
    EXPECT_EQ(t.engine.BarCount(), 4);

    // The cap covers a series' total length: 19999 at once fails and creates no series, 19998 then
    // 2 more reach 20000, and one value beyond that is refused.
    std::vector<double> big(19999, 1.0);
    EXPECT_FALSE(t.engine.AppendSeriesValues("open", big.data(), 19999));
    EXPECT_EQ(t.engine.ErrorText(), "数据长度大于 15000 溢出!");
    EXPECT_EQ(t.engine.FindSeries("open"), nullptr);
    EXPECT_TRUE(t.engine.AppendSeriesValues("open", big.data(), 19998));
    EXPECT_TRUE(t.engine.AppendSeriesValues("open", big.data(), 2));
    EXPECT_FALSE(t.engine.AppendSeriesValues("open", big.data(), 1));
    EXPECT_EQ(t.engine.FindSeries("open")->Count(), 20000);
    // ErrorText returns a reference, so clearing it here resets the engine's error before the next
    // check.
    t.engine.ErrorText().clear();
    std::vector<double> almost(19998, 1.0);
    EXPECT_TRUE(t.engine.AppendSeriesValues("high", almost.data(), 19998));
    // PutSeriesValue obeys the same cap: the value reaching 19999 is stored, and the next append
    // is refused.
    EXPECT_TRUE(t.engine.PutSeriesValue("high", 2, true));
    EXPECT_FALSE(t.engine.PutSeriesValue("high", 3, true));
    EXPECT_EQ(t.engine.ErrorText(), "数据长度大于 15000 溢出!");
    EXPECT_EQ(t.engine.FindSeries("high")->Count(), 19999);
}

// At returns 0 for indexes out of range in either direction; CopyFrom takes the name as well as
// the values.
TEST(Store, SeriesHelpers)
{
    Tbian s("x", 3);
    EXPECT_EQ(s[0], 0);
    EXPECT_EQ(s.At(19999), 0);
    EXPECT_EQ(s.At(-1), 0);
    const double v[] = {1, 3, 5, 7};
    s.SetValues(v, 4);
    EXPECT_EQ(s.IndexOfValue(5), 2);
    EXPECT_EQ(s.IndexOfValue(4), -1);
    Tbian c("y", 0);
    c.CopyFrom(s);
    EXPECT_EQ(c.Name(), "x");
    EXPECT_EQ(c.Count(), 4);
    EXPECT_EQ(c[3], 7);
}

// ClearAll empties the data, drawing list and names but keeps the compiled lines, so new data can
// be run at once; ClearResults drops lines, values and result series but keeps the inputs.
TEST(Store, ClearResultsAndClearAll)
{
    TestEngine t({{"close", {1, 2, 3}}});
    ASSERT_TRUE(t.engine.CompileText("TECHNAME:=T;X:C*2;N:=5"));
    t.engine.SetStockName("EURUSD");
    t.engine.ClearAll();
    EXPECT_EQ(t.engine.BarCount(), 0);
    EXPECT_TRUE(t.engine.DrawList().empty());
    EXPECT_EQ(t.engine.TechName(), "");
    EXPECT_EQ(t.engine.StockName(), "");
    EXPECT_EQ(t.engine.CompiledLines().size(), 3u); // the formula stays
    const double close[] = {5, 6};
    t.engine.AppendSeriesValues("close", close, 2);
    EXPECT_EQ(t.engine.Run(), 3);
    EXPECT_EQ(t.Series("x"), (std::vector<double>{10, 12}));
    t.engine.ClearResults();
    EXPECT_TRUE(t.engine.CompiledLines().empty());
    EXPECT_TRUE(t.engine.ValueTable().empty());
    EXPECT_EQ(t.engine.FindSeries("x"), nullptr);
    EXPECT_EQ(t.engine.BarCount(), 2);
    // Applying adjustment 1 returns false and leaves the adjustment at 1.
    EXPECT_FALSE(t.engine.ApplyPriceAdjustment(1));
    EXPECT_EQ(t.engine.PriceAdjustment(), 1);
}

// An engine constructed with another engine reads that engine's inputs, so its bar count follows
// new bars there, while its own results stay local.
TEST(Store, EnginesShareInputSeries)
{
    TestEngine main({{"close", {1, 2, 3}}});
    TGS pane(&main.engine);
    ASSERT_TRUE(pane.CompileText("X:=C+1"));
    EXPECT_EQ(pane.BarCount(), 3);
    main.engine.PutSeriesValue("close", 4, true);
    EXPECT_EQ(pane.Run(), 1);
    EXPECT_EQ(pane.FindSeries("x")->Count(), 4);
    pane.ClearAll(); // leaves the shared input alone
    EXPECT_EQ(main.engine.BarCount(), 4);
    EXPECT_EQ(main.engine.FindSeries("x"), nullptr);
}

TEST(Store, MarketValues)
{
    TestEngine t({{"close", {1, 2}}});
    // The arrays are sized by kMarketValues; the formulas below read slots 7, 3 and 2 and the
    // index fields set here.
    float finance[TGS::kMarketValues] = {};
    float dyna[TGS::kMarketValues] = {};
    TMarketIndex index;
    finance[7] = 250;
    finance[3] = 1.5f;
    dyna[2] = 8;
    index.advances = 12;
    index.close = 3000;
    t.engine.SetMarketInfo(finance, dyna, &index);
    ASSERT_TRUE(t.engine.CompileText("A:=C*0+CAPITAL;B:=C*0+ADVANCE;D:=C*0+INDEXC;E:=FINANCE(3);F:=DYNAINFO(2)"));
    // CAPITAL reads finance slot 7: 250 becomes 2.5, so it is divided by 100.
    EXPECT_EQ(t.Series("a")[0], 2.5);
    EXPECT_EQ(t.Series("b")[0], 12);
    EXPECT_EQ(t.Series("d")[0], 3000);
    EXPECT_EQ(*t.engine.FindValue("e"), "1.500");
    EXPECT_EQ(*t.engine.FindValue("f"), "8.000");
    double v;
    EXPECT_FALSE(t.engine.ResolveScalar("indexv", v)); // zero values are not accepted
}

// The dump holds the inputs, the source and the previous close; loading replaces the engine's
// series and recomputes the results.
TEST(Store, DumpFileRoundTrip)
{
    const std::string path = ::testing::TempDir() + "/engine.bin";
    TestEngine a({{"close", {1, 2, 3}}, {"open", {0.5, 1.5, 2.5}}});
    a.engine.SetPrevClose(0.75);
    ASSERT_TRUE(a.engine.CompileText("X:C-O;\nY:=MA(C,2)"));
    ASSERT_TRUE(a.engine.SaveDumpFile(path));

    TestEngine b({{"vol", {9}}});
    ASSERT_TRUE(b.engine.LoadDumpFile(path));
    EXPECT_EQ(b.engine.FindSeries("vol"), nullptr);
    EXPECT_EQ(b.Series("close"), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(b.Series("open"), (std::vector<double>{0.5, 1.5, 2.5}));
    // Line ends in the stored source are turned into CRLF, and a final one is added.
    EXPECT_EQ(b.engine.GetSourceText(), "X:C-O;\r\nY:=MA(C,2)\r\n");
    EXPECT_EQ(b.Series("x"), (std::vector<double>{0.5, 0.5, 0.5}));
    EXPECT_EQ(b.Series("y"), (std::vector<double>{1, 1.5, 2.5}));
    EXPECT_EQ(b.engine.PrevClose(), 0.75);

    // Without the final PrevClose the file is still accepted.
    std::string data = ReadFile(path);
    // Cutting the last eight bytes, one double, drops the previous close; the load still succeeds
    // and the previous close falls back to kNoPrevClose.
    WriteFile(path, data.substr(0, data.size() - 8));
    TestEngine c;
    ASSERT_TRUE(c.engine.LoadDumpFile(path));
    EXPECT_EQ(c.engine.PrevClose(), TGS::kNoPrevClose);
    EXPECT_EQ(c.Series("x").size(), 3u);

    TGS none;
    // An engine with no data and no formula refuses to write a dump.
    EXPECT_FALSE(none.SaveDumpFile(path)); // nothing to save
}

TEST(Store, BadDumpFilesChangeNothing)
{
    const std::string path = ::testing::TempDir() + "/good.bin";
    TestEngine a({{"close", {1, 2, 3}}});
    ASSERT_TRUE(a.engine.CompileText("X:C"));
    ASSERT_TRUE(a.engine.SaveDumpFile(path));
    const std::string good = ReadFile(path);
    std::string lowerMagic = good;
    // The leading nine-byte mark is rewritten in lower case; the load still passes.
    lowerMagic.replace(0, 9, "talpeniro");
    WriteFile(path, lowerMagic);
    TestEngine lower;
    EXPECT_TRUE(lower.engine.LoadDumpFile(path)); // the mark compares without case

    std::string badCount = good;
    // The offsets add up to 32; the byte there is overwritten with 0x7f so the stated count no
    // longer fits the data.
    badCount[9 + 4 + 6 + 4 + 4 + 5] = '\x7f'; // the value count of "close"
    // Bad files: empty, a cut-off mark, a wrong mark, a file cut early, a missing tail, a wrong
    // count, and a mark followed by 0xff bytes.
    const std::string bad[] = {"",
                               "TALPENIR",
                               "XALPENIRO" + good.substr(9),
                               good.substr(0, 20),
                               good.substr(0, good.size() - 12),
                               badCount,
                               std::string("TALPENIRO\xff\xff\xff\xff", 13)};
    // Each engine has its own data and result first, so the checks show that a failed load changed
    // neither.
    for (const auto& data : bad) {
        WriteFile(path, data);
        TestEngine t({{"close", {7, 8}}});
        ASSERT_TRUE(t.engine.CompileText("Y:=C*2"));
        EXPECT_FALSE(t.engine.LoadDumpFile(path));
        EXPECT_FALSE(t.engine.LastFileError().empty());
        EXPECT_EQ(t.Series("close"), (std::vector<double>{7, 8}));
        EXPECT_EQ(t.Series("y"), (std::vector<double>{14, 16}));
    }
    TestEngine t;
    EXPECT_FALSE(t.engine.LoadDumpFile(::testing::TempDir() + "/no-such.bin"));
}

// The table has the source line, a ruler of 6+1+21 dashes per column, then a header and rows with
// a six-wide index and values right-aligned in 20 characters with six decimals.
TEST(Store, ExportTable)
{
    const std::string path = ::testing::TempDir() + "/table.txt";
    TestEngine t({{"close", {1.5, 2}}});
    ASSERT_TRUE(t.engine.CompileText("X:=C*2"));
    ASSERT_TRUE(t.engine.ExportTable(path));
    const std::string header = "序号  |               close|                   x|";
    const std::string expected = "X:=C*2\n" + std::string(6 + 1 + 2 * 21, '-') + "\n" + header + "\n" +
                                 "1     |            1.500000|            3.000000|\n" +
                                 "2     |            2.000000|            4.000000|\n";
    EXPECT_EQ(ReadFile(path), expected);
}

} // namespace
