/*
 * Tests the indicator definitions: parsing a definition's source into name, title, group, window,
 * parameters, program and remark, and building the source back. TIndicators holds the list and
 * saves and loads it as XML, and a failed load must leave the list and its file name as they were.
 * The last test loads the shipped definitions file and runs every indicator through a TestEngine
 * on 600 generated bars, checking that each drawn series is complete and finite.
 */
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "formula/FormulaText.h"
#include "formula/Indicators.h"

#include "FormulaTestSupport.h"

namespace {

// Header keywords come first, INPUT lines become parameters, the remaining lines form the program,
// and text after a blank line becomes the remark.
const char* const kBollSource = "TECHNAME:=BOLL;\r\n"
                                "TECHTITLE:=布林线;\r\n"
                                "TECHGROUP:=压力支撑指标;\r\n"
                                "TECHWIN:=0;\r\n"
                                "N:=INPUT(1,100,20,20);\r\n"
                                "P:=INPUT(1,10,2,3);\r\n"
                                "BOLL:MA(CLOSE,N);\r\n"
                                "UB:BOLL+P*STD(CLOSE,N);\r\n"
                                "\r\n"
                                "* upper and lower bands\r\n"
                                "\r\n";

// Reads the whole file in binary mode so line ends and UTF-8 bytes come back unchanged; a missing
// file gives an empty string.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Writes the data in binary mode, replacing any earlier content of the file.
void WriteFile(const std::string& path, const std::string& data)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << data;
}

// TECHNAME sets the name, so the name passed to AddIndicator is overridden. TECHWIN:=0 means the
// main window. The program keeps only the lines that are neither header nor INPUT. An INPUT line
// holds range start, range end, default and current value, and lookups by name ignore case.
TEST(Indicators, ParseSourceFillsTheDefinition)
{
    TIndicators list;
    TIndicator& ind = list.AddIndicator("ignored", kBollSource);
    EXPECT_EQ(ind.SName, "BOLL");
    EXPECT_EQ(ind.STitle, "布林线");
    EXPECT_EQ(ind.GroupName, "压力支撑指标");
    EXPECT_TRUE(ind.MainWin);
    EXPECT_EQ(ind.SProgram, "BOLL:MA(CLOSE,N);\r\nUB:BOLL+P*STD(CLOSE,N);\r\n");
    EXPECT_EQ(ind.Remark, "* upper and lower bands\r\n");
    ASSERT_EQ(ind.Parameters.Count(), 2u);
    const TIndPara& n = ind.Parameters.Items[0];
    EXPECT_EQ(n.SName, "N");
    EXPECT_EQ(n.STitle, "N");
    EXPECT_EQ(n.VRangeS, "1");
    EXPECT_EQ(n.VRangeE, "100");
    EXPECT_EQ(n.VDefault, "20");
    EXPECT_EQ(n.Value, "20");
    EXPECT_EQ(n.FormatInputLine(), "N:=INPUT(1,100,20,20);");
    EXPECT_EQ(ind.Parameters.FindParameter("p")->Value, "3");
    EXPECT_EQ(list.IndexOfIndicator("boll"), 0);
    EXPECT_EQ(list.FindIndicator("nosuch"), nullptr);
    EXPECT_EQ(list.IndexOfIndicator("nosuch"), -1);

    // The formula source keeps TECHNAME, TECHTITLE, one INPUT line per parameter with its current
    // value and the program, then a blank line; the group, window and remark are left out.
    EXPECT_EQ(ind.BuildFormulaSource(), "TECHNAME:=BOLL;\r\nTECHTITLE:=布林线;\r\nN:=INPUT(1,100,20,20);\r\n"
                                        "P:=INPUT(1,10,2,3);\r\nBOLL:MA(CLOSE,N);\r\nUB:BOLL+P*STD(CLOSE,N);\r\n\r\n");
}

// Rebuilding from the full source must give the same text, program and remark; series entries are
// not written into the source, so the reparsed copy has none.
TEST(Indicators, FullSourceRoundTrips)
{
    TIndicators list;
    TIndicator ind = list.AddIndicator("", kBollSource);
    ind.Serieses.Add().SName = "BOLL";
    TIndicator again;
    again.ParseSource(ind.BuildFullSource());
    EXPECT_EQ(again.BuildFullSource(), ind.BuildFullSource());
    EXPECT_EQ(again.SProgram, ind.SProgram);
    EXPECT_EQ(again.Remark, ind.Remark);
    EXPECT_EQ(again.Serieses.Count(), 0u); // not derived from the source
}

// Cases for a single source line, checked for the name, window flag and parameter count it yields.
TEST(Indicators, ParsingEdgeCases)
{
    const struct
    {
        const char* line;
        const char* name;
        bool mainWin;
        std::size_t params;
    } cases[] = {
        {"TECHNAME:=BOLL", "", false, 0}, // no final ";"
        {"TECHWIN:=0;", "", true, 0},     //
        {"TECHWIN:=X;", "", true, 0},     // not a number counts as 0
        {"TECHWIN:=1;", "", false, 0},    //
        {"INPUTX:=C;", "", false, 1},     // any line with INPUT is a parameter
        {"techname:=low;", "", false, 0}, // keywords are case-sensitive: body
    };
    for (const auto& c : cases) {
        TIndicator ind;
        ind.ParseSource(c.line);
        EXPECT_EQ(ind.SName, c.name) << c.line;
        EXPECT_EQ(ind.MainWin, c.mainWin) << c.line;
        EXPECT_EQ(ind.Parameters.Count(), c.params) << c.line;
    }
    // Spaces around the name and arguments are trimmed, and missing arguments stay empty.
    TIndPara p;
    p.ParseInputLine("M := INPUT( 1 , 9 )");
    EXPECT_EQ(p.SName, "M");
    EXPECT_EQ(p.VRangeS, "1");
    EXPECT_EQ(p.VRangeE, "9");
    EXPECT_EQ(p.VDefault, "");
    // A line without ":=" keeps the whole line as the name, and the fourth argument still becomes
    // the value.
    p.ParseInputLine("INPUT(1,2,3,4)");
    EXPECT_EQ(p.SName, "INPUT(1,2,3,4)");
    EXPECT_EQ(p.Value, "4");
}

// Saves two indicators with characters that need escaping, checks the file's form, loads it back
// and compares every field that round-trips, then saves and loads again through the remembered
// path.
TEST(Indicators, XmlRoundTrip)
{
    const std::string path = ::testing::TempDir() + "/round.ind";
    TIndicators list;
    TIndicator& a = list.AddIndicator("", kBollSource);
    TIndSerie& s = a.Serieses.Add();
    s.SName = "UB";
    s.STitle = "上轨 <&>";
    a.Parameters.Items[0].Remark = "窗口";
    TIndicator& b = list.AddIndicator("W&R", "WR:100*(HHV(H,10)-C)/(HHV(H,10)-LLV(L,10));\r\n");
    b.MainWin = false;
    std::string error;
    ASSERT_TRUE(list.SaveToXml(path, &error)) << error;
    const std::string xml = ReadFile(path);
    // rfind with position 0 matches only at the start, so this checks that the file begins with
    // the XML declaration.
    EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);
    EXPECT_NE(xml.find("<Parameters>(TIndParas)"), std::string::npos);
    EXPECT_NE(xml.find("<Serieses>(TIndSeries)"), std::string::npos);
    EXPECT_NE(xml.find("<MainWin>False</MainWin>"), std::string::npos);
    // Empty strings are omitted on save, so loading must treat a missing element as an empty
    // string.
    EXPECT_EQ(xml.find("<GroupName></GroupName>"), std::string::npos); // empty strings are left out

    TIndicators loaded;
    ASSERT_TRUE(loaded.LoadFromXml(path, &error)) << error;
    EXPECT_EQ(loaded.DefinitionsFileName, path);
    ASSERT_EQ(loaded.Count(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const TIndicator& x = list.Items[i];
        const TIndicator& y = loaded.Items[i];
        EXPECT_EQ(y.BuildFullSource(), x.BuildFullSource());
        EXPECT_EQ(y.SProgram, x.SProgram);
        EXPECT_EQ(y.Serieses.Count(), x.Serieses.Count());
    }
    EXPECT_EQ(loaded.Items[0].Serieses.Items[0].STitle, "上轨 <&>");
    EXPECT_EQ(loaded.Items[0].Parameters.Items[0].Remark, "窗口");
    // An empty path means the remembered one.
    loaded.Items[1].STitle = "威廉";
    ASSERT_TRUE(loaded.SaveToXml(""));
    TIndicators again;
    again.DefinitionsFileName = path;
    ASSERT_TRUE(again.LoadFromXml(""));
    EXPECT_EQ(again.Items[1].STitle, "威廉");
}

// The reader accepts any element name for an indicator, reads MainWin without regard to case,
// drops a parameter with no SName and drops the empty series element; an empty indicator element
// falls back to MainWin false.
TEST(Indicators, XmlReaderRules)
{
    const std::string path = ::testing::TempDir() + "/rules.ind";
    WriteFile(path, "<StyleSheets><ChartIndicators>"
                    "<Anything><SName>A</SName><MainWin>true</MainWin>"
                    "<Parameters>(TIndParas)<TIndPara><STitle>no name</STitle></TIndPara>"
                    "<TIndPara><SName>N</SName></TIndPara></Parameters>"
                    "<Serieses>(TIndSeries)<TIndSerie/></Serieses></Anything>"
                    "<TIndicator/></ChartIndicators></StyleSheets>");
    TIndicators list;
    ASSERT_TRUE(list.LoadFromXml(path));
    ASSERT_EQ(list.Count(), 2u);
    EXPECT_EQ(list.Items[0].SName, "A");
    EXPECT_TRUE(list.Items[0].MainWin);
    ASSERT_EQ(list.Items[0].Parameters.Count(), 1u);
    EXPECT_EQ(list.Items[0].Parameters.Items[0].SName, "N");
    EXPECT_EQ(list.Items[0].Serieses.Count(), 0u);
    EXPECT_FALSE(list.Items[1].MainWin);
}

// Each bad input must fail with an error text while leaving the existing indicator and the
// remembered file name as they were.
TEST(Indicators, BadXmlChangesNothing)
{
    const std::string path = ::testing::TempDir() + "/bad.ind";
    TIndicators list;
    list.AddIndicator("", kBollSource);
    list.DefinitionsFileName = "kept";
    for (const char* data : {"", "<StyleSheets>", "<StyleSheets><ChartIndicators><TIndicator></StyleSheets>",
                             "<Other/>", "not xml at all", "<StyleSheets><ChartIndicators/></StyleSheets><x/>"}) {
        WriteFile(path, data);
        std::string error;
        EXPECT_FALSE(list.LoadFromXml(path, &error)) << data;
        EXPECT_FALSE(error.empty()) << data;
        ASSERT_EQ(list.Count(), 1u);
        EXPECT_EQ(list.Items[0].SName, "BOLL");
        EXPECT_EQ(list.DefinitionsFileName, "kept");
    }
    // A missing file is not treated as an error: the load returns true and the list stays as it
    // was.
    EXPECT_TRUE(list.LoadFromXml(::testing::TempDir() + "/missing.ind")); // ignored
    EXPECT_EQ(list.Count(), 1u);
}

// Every definition we ship compiles and runs cleanly on realistic data.
TEST(ChartInd, EveryShippedIndicatorRuns)
{
    // Loads the shipped definitions file; at least 24 indicators are expected, and 24 names are
    // checked below.
    TIndicators list;
    std::string error;
    ASSERT_TRUE(list.LoadFromXml(ORVO_CHART_IND, &error)) << error;
    ASSERT_GE(list.Count(), 24u);
    std::set<std::string> names;
    std::set<std::string> groups;
    for (const TIndicator& ind : list.Items) {
        names.insert(ind.SName);
        groups.insert(ind.GroupName);
        EXPECT_FALSE(ind.Remark.empty()) << ind.SName;
        // Each indicator gets a fresh engine with 600 generated bars, so results never mix between
        // indicators.
        TestEngine t(MakeBars(600));
        ASSERT_TRUE(t.engine.CompileText(ind.BuildFormulaSource())) << ind.SName << ": " << t.engine.ErrorText();
        EXPECT_EQ(t.engine.Run(), static_cast<int>(t.engine.CompiledLines().size())) << ind.SName;
        EXPECT_EQ(t.engine.ErrorText(), "") << ind.SName;
        EXPECT_TRUE(t.messages.empty()) << ind.SName;
        EXPECT_EQ(t.engine.TechName(), formula::LowerAscii(ind.SName));
        for (const std::string& entry : t.engine.DrawList()) {
            // Draw entries start with a seven-character tag such as "syline=", and the series name
            // runs from there up to "::".
            const std::string name = entry.substr(7, entry.find("::") - 7);
            const Tbian* s = t.engine.ResolveSeries(name);
            ASSERT_NE(s, nullptr) << ind.SName << " " << entry;
            EXPECT_EQ(s->Count(), 600) << ind.SName << " " << entry;
            // The first 100 bars are skipped because long averages are still warming up; after
            // that every value must be finite.
            for (int i = 100; i < 600; ++i)
                ASSERT_TRUE(std::isfinite((*s)[i])) << ind.SName << " " << entry << " bar " << i;
        }
    }
    for (const char* name : {"BOLL",  "DMI", "KDJ", "W&R",  "BIAS", "MACD", "CCI", "CR",  "MA",   "RSI",  "ROC", "PSY",
                             "EXPMA", "VOL", "OBV", "TRIX", "DMA",  "ASI",  "EMV", "MTM", "WVAD", "BRAR", "VR",  "ENE"})
        EXPECT_EQ(names.count(name), 1u) << name;
    // The group set must match exactly, so a new or misspelled group name also fails.
    EXPECT_EQ(groups, (std::set<std::string>{"趋向类指标", "反趋向类指标", "能量类指标", "压力支撑指标", "其他指标"}));
}

} // namespace
