/*
 * Checks the formula engine's built-in functions with parameterised gtest suites: each
 * FunctionCase loads its input series into a TestEngine, compiles a one-line formula and compares
 * the series it assigns to X bar by bar within 1e-9. ScalarFunctionTest does the same for
 * functions whose result lands in the value table as text. The plain tests then cover error texts
 * that leave the run empty, lines that stop a run, drawing entries, reuse of series names, the
 * function table and its limits, and non-finite input data. Each row's expected vector is the
 * function's result on that small input, so the rows double as worked examples.
 */
#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "FormulaTestSupport.h"

namespace {

using Inputs = std::vector<std::pair<std::string, std::vector<double>>>;

// One row of a FunctionTest suite: a formula, the input series it reads and the values X must hold
// on each bar.
struct FunctionCase
{
    const char* source; // computes X
    Inputs inputs;
    std::vector<double> expected;
};

// gtest calls PrintTo to show a parameter in failure output; printing only the formula keeps
// messages short and readable.
void PrintTo(const FunctionCase& c, std::ostream* os)
{
    *os << c.source;
}

class FunctionTest : public ::testing::TestWithParam<FunctionCase>
{
};

// Compiles the row's formula and compares X with the expected values, failing first on a compile
// error or on a length mismatch.
TEST_P(FunctionTest, ComputesTheSeries)
{
    const FunctionCase& c = GetParam();
    TestEngine t(c.inputs);
    // CompileText also evaluates the formula, since the series is read afterwards without a
    // separate Run; on failure the engine's error text is shown.
    ASSERT_TRUE(t.engine.CompileText(c.source)) << t.engine.ErrorText();
    EXPECT_EQ(t.engine.ErrorText(), "");
    // The formula writes to X but the series is read as "x": names are looked up in lower case.
    const auto x = t.Series("x");
    // X must have one value per input bar; checking the size first keeps the loop below from
    // reading past either vector.
    ASSERT_EQ(x.size(), c.expected.size()) << c.source;
    for (std::size_t i = 0; i < x.size(); ++i)
        EXPECT_NEAR(x[i], c.expected[i], 1e-9) << c.source << " bar " << i;
}

// Builds the common input of a single close series.
Inputs Close(std::vector<double> close)
{
    return {{"close", std::move(close)}};
}

// Expected result of 1/3, showing that integer literals divide as doubles.
const double kThird = 1.0 / 3;

// Worked examples: MA averages only the bars so far, so MA(C,3) on 1,2,3,4 gives 1, 1.5, 2, then
// (2+3+4)/3 = 3. SMA(C,3,1) starts from 0, giving (1*3+2*0)/3 = 1, then (3+2*1)/3 = 5/3.
// DMA(C,0.5) gives 2, 0.5*4+0.5*2 = 3, then 0.5*8+0.5*3 = 5.5. WMA weights the bars so far 1,2,3,
// so bar 2 is (1+4+9)/6. A length of 0 or below gives zeros, except that EMA(C,-1) keeps the first
// bar.
INSTANTIATE_TEST_SUITE_P(
    Averages, FunctionTest,
    ::testing::Values(FunctionCase{"X:=MA(C,3)", Close({1, 2, 3, 4}), {1, 1.5, 2, 3}},
                      FunctionCase{"X:=MA(C,1)", Close({1, 2, 3}), {1, 2, 3}},
                      FunctionCase{"X:=MA(C,0)", Close({1, 2, 3}), {0, 0, 0}},
                      FunctionCase{"X:=EMA(C,3)", Close({1, 2, 3, 4}), {1, 2, 8.0 / 3, (8 + 2 * 8.0 / 3) / 4}},
                      FunctionCase{"X:=EXPMA(C,3)", Close({1, 2, 3, 4}), {1, 2, 8.0 / 3, (8 + 2 * 8.0 / 3) / 4}},
                      FunctionCase{"X:=EMA(C,-1)", Close({1, 2}), {1, 0}},
                      FunctionCase{"X:=SMA(C,3,1)", Close({3, 3}), {1, 5.0 / 3}},
                      FunctionCase{"X:=SMA(C,0,1)", Close({3, 3}), {0, 0}},
                      FunctionCase{"X:=DMA(C,0.5)", Close({2, 4, 8}), {2, 3, 5.5}},
                      FunctionCase{"X:=WMA(C,3)", Close({1, 2, 3, 4}), {1, 5.0 / 3, 14.0 / 6, 20.0 / 6}},
                      FunctionCase{"X:=XMA(C,3)", Close({1, 2, 3, 4, 10}), {1.5, 2, 3, 17.0 / 3, 7}},
                      FunctionCase{"X:=XMA(C,4)", Close({1, 2, 3, 4, 10}), {1.5, 2, 3, 17.0 / 3, 7}},
                      FunctionCase{"X:=FORECAST(C,3)", Close({1, 2, 3, 4}), {1, 2, 3, 4}},
                      FunctionCase{"X:=SLOPE(C,2)", Close({1, 2, 4, 8}), {1, 3, 3, 6}}));

// HHV and LLV look at the current bar plus N earlier ones, so LLV(C,2) on 4,5,2,3,6,7 gives 2 at
// bar 4 (min of 2,3,6) and 3 at bar 5 (min of 3,6,7). SUM(C,2) adds only two bars (2+3 = 5), and a
// length of 0 for SUM or COUNT means all bars so far. The LLVBARS and HHVBARS rows expect a bar
// position counted from the first bar: for LLVBARS(C,2) on 5,3,4,6,7 the last window is bars 2 to
// 4, so the result is 2.
INSTANTIATE_TEST_SUITE_P(
    Windows, FunctionTest,
    ::testing::Values(FunctionCase{"X:=HHV(C,2)", Close({1, 5, 2, 3, 1, 0}), {1, 5, 5, 5, 3, 3}},
                      FunctionCase{"X:=LLV(C,2)", Close({4, 5, 2, 3, 6, 7}), {4, 4, 2, 2, 2, 3}},
                      FunctionCase{"X:=LLV(C,0)", Close({4, 5, 2}), {4, 5, 2}},
                      FunctionCase{"X:=LLV(C,2)", Close({2e6, 3e6}), {1e6, 1e6}},
                      FunctionCase{"X:=HHV(C,2)", Close({-2e6, -3e6}), {-1e6, -1e6}},
                      FunctionCase{"X:=LLVBARS(C,0)", Close({5, 3, 4, 1, 2}), {0, 1, 1, 3, 3}},
                      FunctionCase{"X:=LLVBARS(C,2)", Close({5, 3, 4, 6, 7}), {0, 1, 1, 1, 2}},
                      FunctionCase{"X:=HHVBARS(C,1)", Close({5, 3, 4, 6, 2}), {0, 0, 2, 3, 3}},
                      FunctionCase{"X:=SUM(C,2)", Close({1, 2, 3, 4}), {1, 3, 5, 7}},
                      FunctionCase{"X:=SUM(C,0)", Close({1, 2, 3, 4}), {1, 3, 6, 10}},
                      FunctionCase{
                          "X:=COUNT(C>O,2)", Inputs{{"close", {2, 2, 2, 0}}, {"open", {1, 1, 1, 1}}}, {1, 2, 2, 1}},
                      FunctionCase{"X:=COUNT(C,0)", Close({1, 0, 1, 1}), {1, 1, 2, 3}},
                      FunctionCase{"X:=SUMBARS(C,250)", Close({100, 100, 100}), {0, 1, 2}},
                      FunctionCase{"X:=SUMBARS(C,150)", Close({200, 100, 100}), {0, 1, 1}},
                      FunctionCase{"X:=STD(C,5)",
                                   Close({1, 2, 4, 8, 16, 32}),
                                   {std::sqrt(115.0 / 3), std::sqrt(115.0 / 3), std::sqrt(115.0 / 3),
                                    std::sqrt(115.0 / 3), std::sqrt(115.0 / 3), std::sqrt(460.0 / 3)}},
                      FunctionCase{"X:=STDP(C,3)", Close({1, 3, 5}), {1, 1, 1}},
                      FunctionCase{"X:=VAR(C,3)", Close({1, 3, 5}), {2, 2, 2}},
                      FunctionCase{"X:=VARP(C,3)", Close({1, 3, 5}), {1, 1, 1}},
                      FunctionCase{"X:=DEVSQ(C,3)", Close({1, 3, 5}), {2, 2, 2}},
                      FunctionCase{"X:=AVEDEV(C,3)", Close({1, 3, 6}), {3, 3, 3}},
                      FunctionCase{"X:=STD(C,2)", Close({1, 3, 5}), {0, 0, 0}}));

// REF(C,1) repeats the first bar where no earlier one exists, giving 5,5,6, while a negative shift
// looks ahead and gives 0 past the last bar. BARSLASTCOUNT counts consecutive nonzero bars and
// restarts at 0 on a zero bar.
INSTANTIATE_TEST_SUITE_P(References, FunctionTest,
                         ::testing::Values(FunctionCase{"X:=REF(C,1)", Close({5, 6, 7}), {5, 5, 6}},
                                           FunctionCase{"X:=REF(C,0)", Close({5, 6, 7}), {5, 6, 7}},
                                           FunctionCase{"X:=REF(C,-1)", Close({5, 6, 7}), {6, 7, 0}},
                                           FunctionCase{"X:=BARSCOUNT(C)", Close({5, 6, 7}), {1, 2, 3}},
                                           FunctionCase{
                                               "X:=BARSLAST(C)", Close({0, 0, 1, 0, 0, 1, 0}), {0, 0, 0, 1, 2, 3, 1}},
                                           FunctionCase{"X:=BARSSINCE(C)", Close({0, 0, 1, 0, 1}), {0, 0, 0, 2, 2}},
                                           FunctionCase{"X:=BARSLASTCOUNT(C)", Close({1, 1, 0, 2, 3}), {1, 2, 0, 1, 2}},
                                           FunctionCase{"X:=BARSLASTCOUNT(1)", Close({5, 5, 5}), {1, 2, 3}}));

// CROSS(C,2) on 3,1,3,3,1,2.5 is 1 only at bars 2 and 5, where C moves from at most 2 to above it,
// and bar 0 has no earlier bar to cross from. BETWEEN is strict and takes its bounds in either
// order. FILTER(C,2) keeps a signal and clears the next two bars, and BACKSET(C,1) on 0,0,0,1,0
// marks the signal bar and the one before it.
INSTANTIATE_TEST_SUITE_P(
    Conditions, FunctionTest,
    ::testing::Values(
        FunctionCase{"X:=IF(C>2,C,0-C)", Close({1, 2, 3}), {-1, -2, 3}},
        FunctionCase{"X:=IF(C,1,2)", Close({1, 0, 3}), {1, 2, 1}},
        FunctionCase{"X:=CROSS(C,2)", Close({3, 1, 3, 3, 1, 2.5}), {0, 0, 1, 0, 0, 1}},
        FunctionCase{"X:=NOT(C)", Close({0, 2, 0}), {1, 0, 1}},
        FunctionCase{"X:=BETWEEN(C,1,3)", Close({1, 2, 3, 0}), {0, 1, 0, 0}},
        FunctionCase{"X:=BETWEEN(C,3,1)", Close({1, 2, 3, 0}), {0, 1, 0, 0}},
        FunctionCase{"X:=EXIST(C,2)", Close({0, 1, 0, 0, -1}), {0, 1, 1, 0, 0}},
        FunctionCase{"X:=EVERY(C,3)", Close({0, 1, 1, 1, 1}), {0, 0, 0, 1, 0}},
        FunctionCase{"X:=EVERY(C,3)", Close({1, 1, 1, 1, 1}), {0, 0, 0, 0, 0}},
        FunctionCase{"X:=LAST(C,3,1)", Close({0, 1, 1, 0, 1}), {0, 0, 0, 0, 0}},
        FunctionCase{"X:=LAST(C,3,1)", Close({1, 0, 1, 1, 0}), {0, 0, 0, 1, 0}},
        FunctionCase{"X:=UPNDAY(C,2)", Close({1, 2, 3, 2, 3, 4}), {0, 0, 1, 0, 0, 1}},
        FunctionCase{"X:=DOWNNDAY(C,2)", Close({5, 4, 3, 3, 2, 1}), {0, 0, 1, 0, 0, 1}},
        FunctionCase{"X:=NDAY(C,O,2)", Inputs{{"close", {2, 2, 0, 2, 2}}, {"open", {1, 1, 1, 1, 1}}}, {0, 1, 0, 0, 1}},
        FunctionCase{"X:=FILTER(C,2)", Close({1, 1, 1, 1, 1}), {1, 0, 0, 1, 0}},
        FunctionCase{"X:=BACKSET(C,1)", Close({0, 0, 0, 1, 0}), {0, 0, 1, 1, 0}},
        FunctionCase{"X:=BACKSET(C,2)", Close({0, 0, 1, 1, 0, 1}), {1, 1, 1, 1, 1, 1}}));

// Trigonometric functions take degrees: SIN(90) = 1, and ATAN(180) equals atan(pi). Inputs outside
// a function's domain give 0 rather than NaN: SQRT(-4), LOG(0), POW(-4,0.5) and MOD(C,0).
// MOD(7.9,3) = 1 shows the operands are truncated first, and MOD(-7,3) = -1 keeps the sign of the
// dividend. The last two rows show that a scalar combined with a series yields a series.
INSTANTIATE_TEST_SUITE_P(
    Mathematics, FunctionTest,
    ::testing::Values(
        FunctionCase{"X:=LN(C)", Close({100, 1000}), {2, 3}}, FunctionCase{"X:=LOG(C)", Close({100, 0.01}), {2, -2}},
        FunctionCase{"X:=SIN(C)", Close({90, 0, 30}), {1, 0, 0.5}}, FunctionCase{"X:=COS(C)", Close({0, 60}), {1, 0.5}},
        FunctionCase{"X:=TAN(C)", Close({45}), {1}},
        FunctionCase{"X:=ATAN(C)", Close({180}), {std::atan(std::numbers::pi)}},
        FunctionCase{"X:=ASIN(C)", Close({9}), {std::asin(std::numbers::pi / 20)}},
        FunctionCase{"X:=ABS(C)", Close({-2, 3}), {2, 3}}, FunctionCase{"X:=SQRT(C)", Close({9, -4}), {3, 0}},
        FunctionCase{"X:=LOG(C)", Close({0, -1}), {0, 0}},
        FunctionCase{"X:=EXP(C)", Close({0, 1}), {1, std::numbers::e}},
        FunctionCase{"X:=REVERSE(C)", Close({2, -3}), {-2, 3}},
        FunctionCase{"X:=CEILING(C)", Close({1.2, -1.2}), {2, -1}},
        FunctionCase{"X:=FLOOR(C)", Close({1.8, -1.2}), {1, -2}},
        FunctionCase{"X:=INTPART(C)", Close({1.8, -1.8}), {1, -1}},
        FunctionCase{"X:=SGN(C)", Close({3, 0, -2}), {1, 0, -1}}, FunctionCase{"X:=MAX(C,2)", Close({1, 3}), {2, 3}},
        FunctionCase{"X:=MIN(C,2)", Close({1, 3}), {1, 2}}, FunctionCase{"X:=POW(C,2)", Close({3, -2}), {9, 4}},
        FunctionCase{"X:=POW(C,0.5)", Close({4, -4}), {2, 0}},
        FunctionCase{"X:=MOD(C,3)", Close({-7, 7, 7.9}), {-1, 1, 1}}, FunctionCase{"X:=MOD(C,0)", Close({5}), {0}},
        FunctionCase{"X:=MA(C,2)*0+SIN(90)", Close({5, 6}), {1, 1}}, FunctionCase{"X:=C*0+1/3", Close({5}), {kThird}}));

// One row of ScalarFunctionTest: a formula, the lower-case name it defines and the text the value
// table should hold for it.
struct ScalarCase
{
    const char* source;
    const char* name;
    const char* value;
};

class ScalarFunctionTest : public ::testing::TestWithParam<ScalarCase>
{
};

// Checks that the function stores its single result as text under the given name; a missing entry
// reports the engine's error text.
TEST_P(ScalarFunctionTest, AddsToTheValueTable)
{
    TestEngine t({{"date", {20240102, 20240103, 20240104}}, {"close", {1.5, 2.25, 3.125}}});
    ASSERT_TRUE(t.engine.CompileText(GetParam().source));
    const std::string* value = t.engine.FindValue(GetParam().name);
    ASSERT_NE(value, nullptr) << GetParam().source << " " << t.engine.ErrorText();
    EXPECT_EQ(*value, GetParam().value);
}

// RGB puts red in the lowest byte, so RGB(1,2,3) reads COLOR030201. CONST(C) takes the last close,
// 3.125. REFDATE here picks the second bar, whose close of 2.25 is written with three decimals.
// INPUT(1,10,5,7) yields its fourth argument, 7.
INSTANTIATE_TEST_SUITE_P(Values, ScalarFunctionTest,
                         ::testing::Values(ScalarCase{"X:=RGB(255,0,0)", "x", "COLOR0000FF"},
                                           ScalarCase{"X:=RGB(1,2,3)", "x", "COLOR030201"},
                                           ScalarCase{"X:=CONST(C)", "x", "3.125"},
                                           ScalarCase{"X:=REFDATE(C,1240103)", "x", "2.250"},
                                           ScalarCase{"X:=INPUT(1,10,5,7)", "x", "7"}));

// Each source compiles but leaves its error text, with an empty text for some; every one of them
// then runs no lines, and none sends a message to the handler.
TEST(Functions, FailuresLeaveTheirTexts)
{
    const struct
    {
        const char* source;
        const char* errorText;
    } cases[] = {
        {"X:=EXIST(C,0)", "EXIST(X,N) N不能小于1!"},
        {"X:=MA(NOSUCH,2)", "nosuch未定义!"},
        {"X:=MA(C,NOSUCH)", "nosuch未定义!"},
        {"X:=SMA(C,NOSUCH,1)", "nosuch没有定义!"},
        {"X:=SMA(NOSUCH,3,1)", ""},
        {"X:=IF(1,C,C)", ""},
        {"X:=CROSS(C,NOSUCH)", ""},
        {"X:=MAX(NOSUCH,1)", ""},
        {"X:=REFDATE(C,1240103)", "没有Date原始数据,不能使用:REFDATE!"},
        {"X:=WINNER(C)", "尚不支持: winner函数 !"},
        {"X:=PEAK(C,5,1)", "尚不支持: peak函数 !"},
        {"X:=DYNAINFO(3)", ""},
    };
    // A fresh engine per case keeps an error text or partial result of one case from leaking into
    // the next.
    for (const auto& c : cases) {
        TestEngine t({{"close", {1, 2, 3}}});
        ASSERT_TRUE(t.engine.CompileText(c.source)) << c.source;
        EXPECT_EQ(t.engine.ErrorText(), c.errorText) << c.source;
        EXPECT_EQ(t.engine.Run(), 0) << c.source;
        EXPECT_TRUE(t.messages.empty()) << c.source;
    }
}

// Run returns how many lines finished: CAPITAL fails on the second line, so the count is 1 and the
// third line, Z, is never evaluated.
TEST(Functions, NamesWithoutHandlersStopTheRun)
{
    TestEngine t({{"close", {1, 2, 3}}});
    ASSERT_TRUE(t.engine.CompileText("X:=C+1;Y:=CAPITAL(1);Z:=C"));
    EXPECT_EQ(t.engine.Run(), 1);
    EXPECT_TRUE(t.Series("z").empty());
}

// RANGE is accepted and counted as a finished line but creates no series, so Run reports both
// lines while x does not exist.
TEST(Functions, RangeAcceptsAndComputesNothing)
{
    TestEngine t({{"close", {1, 2, 3}}});
    ASSERT_TRUE(t.engine.CompileText("X:=RANGE(C,1,2);Y:=C"));
    EXPECT_EQ(t.engine.Run(), 2);
    EXPECT_EQ(t.engine.FindSeries("x"), nullptr);
}

// Entries keep the order of the source and use lower-case names; X:C, a display line without a
// drawing call, adds a syline entry with the default colour.
TEST(Functions, DrawingFunctionsAddEntries)
{
    TestEngine t({{"close", {1, 2, 3}}, {"open", {2, 2, 2}}});
    ASSERT_TRUE(t.engine.CompileText("STICKLINE(C>O,C,O,2,0),COLORRED;DRAWICON(CROSS(C,O),C,1);X:C"));
    EXPECT_EQ(t.engine.DrawList(),
              (std::vector<std::string>{"stickline=l_0_0,c,o,2,0", "drawicon=l_0_2,c,1", "syline=x::colorwhite"}));
}

// Compiling into an engine that already holds series keeps them, so a later line can read or
// overwrite earlier results and inputs.
TEST(Functions, ResultsReuseExistingSeries)
{
    TestEngine t({{"close", {1, 2, 3, 4}}});
    // LAST with B >= A leaves the result unwritten: an earlier series of that name keeps its values.
    ASSERT_TRUE(t.engine.CompileText("X:=C*2;X:=LAST(C,1,3)"));
    EXPECT_EQ(t.Series("x"), (std::vector<double>{2, 4, 6, 8}));
    // Assigning to an input name overwrites the input, computed from the values before.
    ASSERT_TRUE(t.engine.CompileText("C:=MA(C,2)"));
    EXPECT_EQ(t.Series("close"), (std::vector<double>{1, 1.5, 2.5, 3.5}));
}

// A new engine registers 113 functions in a fixed order. Registration compares names without case
// and reports a duplicate through the handler instead of adding it. The table stops growing at
// kMaxNames, however many names are offered.
TEST(Functions, RegistrationOrderAndDuplicates)
{
    TGS engine;
    std::vector<std::string> names;
    engine.Funclist().ListFunctionNames(names);
    ASSERT_EQ(names.size(), 113u);
    EXPECT_EQ(names.front(), "drawk");
    EXPECT_EQ(names[3], "indexa");
    EXPECT_EQ(names[33], "barslastcount");
    EXPECT_EQ(names.back(), "trough");
    std::vector<std::string> messages;
    TFunclist list([&](const std::string& m) { messages.push_back(m); });
    list.RegisterFunction("MA", "", nullptr, nullptr);
    list.RegisterFunction("ma", "", nullptr, nullptr);
    EXPECT_EQ(messages, (std::vector<std::string>{"函数表已存在:ma"}));
    EXPECT_TRUE(list.Contains("Ma"));
    EXPECT_EQ(list.LookupFunction("").first, nullptr);
    // 500 extra names exceed the table, so Count settles at kMaxNames and no further entries are
    // taken.
    for (int i = 0; i < 500; ++i)
        list.RegisterFunction("f" + std::to_string(i), "", nullptr, nullptr);
    EXPECT_EQ(list.Count(), TFunclist::kMaxNames);
}

// NaN, both infinities and values near the double range are fed to many functions, including ones
// that take C as a length or shift; every compiled line must still finish.
TEST(Functions, NanAndInfinityInTheDataDoNoHarm)
{
    const double nan = std::nan("");
    const double inf = HUGE_VAL;
    TestEngine t({{"close", {1, nan, inf, -inf, 1e300, -1e300, 3}}});
    const char* source = "A:=MA(C,3);B:=EMA(C,2);D:=STD(C,3);E:=EXIST(C,2);F:=C|1;G:=C&1;H:=MOD(C,2);"
                         "I:=CEILING(C);J:=INTPART(C);K:=LLVBARS(C,2);M:=SLOPE(C,3);N:=SMA(C,3,1);"
                         "P:=MA(C,C);Q:=REF(C,C);R:=SUMBARS(C,C);S:=FILTER(C,C);T:=BACKSET(C,C);U:=XMA(C,C)";
    ASSERT_TRUE(t.engine.CompileText(source));
    // Run returning the full line count shows no line stopped on the bad values.
    EXPECT_EQ(t.engine.Run(), static_cast<int>(t.engine.CompiledLines().size()));
}

} // namespace
