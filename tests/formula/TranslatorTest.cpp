/*
 * Exercises the formula translator through a TestEngine fed four fixed bars. Parameterised tables
 * check three things: the compiled lines each source splits into, the value every bar gets for
 * operator expressions, and the error text and user message for bad sources, which must leave the
 * previous formula in place. Standalone tests cover run-time failures, default line colours,
 * header statements, parameters, file compilation and sources built to break the parser. Each test
 * builds its own engine, so no state carries between cases.
 */
#include <cstdio>

#include <gtest/gtest.h>

#include "formula/FormulaText.h"

#include "FormulaTestSupport.h"

namespace {

// Close 2,2,4,3 and open 1,2,3,4 drive most expected series. For example, C+1 gives 3,3,5,4 and
// C+O*2 gives 2+2, 2+4, 4+6 and 3+8, that is 4,6,10,11.
const std::vector<std::pair<std::string, std::vector<double>>> kBars = {
    {"open", {1, 2, 3, 4}}, {"high", {3, 4, 5, 6}}, {"low", {0, 1, 2, 3}}, {"close", {2, 2, 4, 3}}};

struct CompileCase
{
    const char* source;
    std::vector<std::string> lines;
};

class CompiledLinesTest : public ::testing::TestWithParam<CompileCase>
{
};

TEST_P(CompiledLinesTest, TranslatesToTheseLines)
{
    TestEngine t(kBars);
    ASSERT_TRUE(t.engine.CompileText(GetParam().source)) << t.engine.ErrorText();
    // The vector is a copy, so stripping run names here leaves the engine's own lines untouched.
    std::vector<std::string> lines = t.engine.CompiledLines();
    // Unnamed calls receive their run name on the first run; compare the translation itself.
    for (auto& line : lines)
        if (line.rfind("@TT_", 0) == 0)
            line = line.substr(line.find(":=") + 2);
    EXPECT_EQ(lines, GetParam().lines);
}

// Extra operators are hoisted into temporaries, innermost first. 1+2*3 hoists 2*3, and 8-2-1
// hoists 8-2 (left to right). In A&B|C the B|C is hoisted, so | binds tighter than &. With "=",
// the last operation is hoisted too, while ":=" keeps it inline. Temporaries for arguments of
// unnamed calls use the L_ prefix. A repeated MA(C,5) in later statements reuses one temporary.
// The first number follows the 0-based source line, so UPPER on the third line yields @_2_ names.
INSTANTIATE_TEST_SUITE_P(
    Translator, CompiledLinesTest,
    ::testing::Values(
        CompileCase{"X:=1+2*3", {"@_0_0:=2*3", "X:=1+@_0_0"}}, CompileCase{"X:=8-2-1", {"@_0_0:=8-2", "X:=@_0_0-1"}},
        CompileCase{"X:=A&B|C", {"@_0_0:=B|C", "X:=A&@_0_0"}},
        CompileCase{"X=C+O*2", {"@_0_0:=O*2", "@_0_1:=C+@_0_0", "X=@_0_1"}}, CompileCase{"X=5", {"X=5"}},
        CompileCase{"X=MA(C,5)", {"X=MA(C,5)"}}, CompileCase{"C=O", {"C=O"}}, CompileCase{"Y:C+", {"Y:C+"}},
        CompileCase{"X:=-C", {"X:=-C"}}, CompileCase{"X:=REF(C,-1)", {"X:=REF(C,-1)"}},
        CompileCase{"ma5 : ma( close , 5 ) ; ", {"MA5:MA(CLOSE,5)"}},
        CompileCase{"X:=C>O AND C>REF(C,1)", {"@_0_0:=REF(C,1)", "@_0_1:=C>O", "@_0_2:=C>@_0_0", "X:=@_0_1&@_0_2"}},
        CompileCase{"X:=(C>O) or (C<O)", {"@_0_0:=C>O", "@_0_1:=C<O", "X:=@_0_0|@_0_1"}},
        CompileCase{"A:=MA(C,5)+1;B:=MA(C,5)*2", {"@_0_0:=MA(C,5)", "A:=@_0_0+1", "B:=@_0_0*2"}},
        CompileCase{"N:=INPUT(1,100,20,20)\nBOLL:EMA(CLOSE,N);\nUPPER:BOLL+2*STD(CLOSE,N);\nCLOSE,COLORRED;",
                    {"N:=INPUT(1,100,20,20)", "BOLL:EMA(CLOSE,N)", "@_2_2:=STD(CLOSE,N)", "@_2_3:=2*@_2_2",
                     "UPPER:BOLL+@_2_3", "CLOSE,COLORRED"}},
        CompileCase{"MA(C+O,5),COLORRED", {"L_0_0:=C+O", "MA(L_0_0,5),COLORRED"}},
        CompileCase{"DRAWTEXT(CROSS(C,O),L,'Buy here')", {"L_0_0:=CROSS(C,O)", "DRAWTEXT(L_0_0,L,'Buy here')"}},
        CompileCase{"X:=(C+O)/2", {"@_0_0:=C+O", "X:=@_0_0/2"}},
        CompileCase{"X:=MA((C+O)/2,3)", {"@_0_0:=C+O", "@_0_1:=@_0_0/2", "X:=MA(@_0_1,3)"}},
        CompileCase{"X:MA(C+O*2,5),LINETHICK2", {"@_0_0:=O*2", "@_0_0:=C+@_0_0", "X:MA(@_0_0,5),LINETHICK2"}},
        CompileCase{"* a remark\n# another\n\nX:=C", {"X:=C"}}, CompileCase{"X:=C;Y:=O;Z:=H", {"X:=C", "Y:=O", "Z:=H"}},
        CompileCase{"X:=A&&B", {"X:=A&&B"}}));

struct ValueCase
{
    const char* source;
    double expected;
};

class OperatorValueTest : public ::testing::TestWithParam<ValueCase>
{
};

// Every case either uses constants or cancels the bar data (C*0, 0-C+C), so all four bars must
// equal one value.
TEST_P(OperatorValueTest, ComputesOnEveryBar)
{
    TestEngine t(kBars);
    ASSERT_TRUE(t.engine.CompileText(GetParam().source));
    const auto x = t.Series("x");
    ASSERT_EQ(x.size(), 4u);
    for (double v : x)
        EXPECT_DOUBLE_EQ(v, GetParam().expected) << GetParam().source;
}

// & and | work bitwise on whole numbers: 2&1=0, 3|4=7, 6&&3 is 110&011=010=2. 0.5|0 gives 0, so
// fractions are dropped. Division by zero yields 0 rather than infinity.
INSTANTIATE_TEST_SUITE_P(Operators, OperatorValueTest,
                         ::testing::Values(ValueCase{"X:=1+2*3", 7}, ValueCase{"X:=8-2-1", 5}, ValueCase{"X:=2&1", 0},
                                           ValueCase{"X:=3|4", 7}, ValueCase{"X:=0.5|0", 0}, ValueCase{"X:=C/0", 0},
                                           ValueCase{"X:=2&1|1", 0},    // 2&(1|1)
                                           ValueCase{"X:=1|2&2", 2},    // (1|2)&2
                                           ValueCase{"X:=6&&3", 2},     // && is &
                                           ValueCase{"X:=C*0+3>=3", 1}, // comparisons after + and *
                                           ValueCase{"X:=1<2=1", 1},    // "<" before "="
                                           ValueCase{"X:=0-C+C", 0}, ValueCase{"X:=-2*-3", 6},
                                           ValueCase{"X:=10/4", 2.5}));

TEST(Translator, ComparisonsBindTighterThanAnd)
{
    TestEngine t(kBars);
    ASSERT_TRUE(t.engine.CompileText("X:=C>O&C>REF(C,1)"));
    // close 2,2,4,3 open 1,2,3,4: C>O = 1,0,1,0; C>REF(C,1) = 0,0,1,0
    EXPECT_EQ(t.Series("x"), (std::vector<double>{0, 0, 1, 0}));
}

// "=" assigns when run. A constant lands in the value table as the text "5". An expression becomes
// a series. An input name such as C is overwritten in place.
TEST(Translator, EqualsAssignsAtRunTime)
{
    TestEngine t(kBars);
    ASSERT_TRUE(t.engine.CompileText("X=5"));
    ASSERT_NE(t.engine.FindValue("x"), nullptr);
    EXPECT_EQ(*t.engine.FindValue("x"), "5");
    ASSERT_TRUE(t.engine.CompileText("X=C+O*2"));
    EXPECT_EQ(t.Series("x"), (std::vector<double>{4, 6, 10, 11}));
    // An unnamed C=O copies the open into the close input series.
    ASSERT_TRUE(t.engine.CompileText("C=O"));
    EXPECT_EQ(t.Series("close"), (std::vector<double>{1, 2, 3, 4}));
}

// Unlike an empty source, which fails, a source of only * and # remark lines succeeds and keeps
// both the previous lines and their series.
TEST(Translator, CommentOnlySourceKeepsThePreviousFormula)
{
    TestEngine t(kBars);
    ASSERT_TRUE(t.engine.CompileText("X:=C+1"));
    EXPECT_TRUE(t.engine.CompileText("* nothing\n# here"));
    EXPECT_EQ(t.engine.CompiledLines(), (std::vector<std::string>{"X:=C+1"}));
    EXPECT_EQ(t.Series("x"), (std::vector<double>{3, 3, 5, 4}));
}

struct FailureCase
{
    const char* source;
    const char* errorText;
    // Only the first character is tested, so an empty literal means the message list must stay
    // empty.
    const char* message; // shown to the user, or empty
};

class TranslationFailureTest : public ::testing::TestWithParam<FailureCase>
{
};

TEST_P(TranslationFailureTest, FailsAndKeepsThePreviousFormula)
{
    // Compiling OLD:C first lets every failure case prove that the lines and the draw list
    // survive.
    TestEngine t(kBars);
    ASSERT_TRUE(t.engine.CompileText("OLD:C"));
    EXPECT_FALSE(t.engine.CompileText(GetParam().source));
    EXPECT_EQ(t.engine.ErrorText(), GetParam().errorText);
    if (*GetParam().message)
        EXPECT_EQ(t.messages, (std::vector<std::string>{GetParam().message}));
    else
        EXPECT_TRUE(t.messages.empty());
    EXPECT_EQ(t.engine.CompiledLines(), (std::vector<std::string>{"OLD:C"}));
    // Draw-list entries are lower-cased, and the first output line takes the first default colour,
    // white.
    EXPECT_EQ(t.engine.DrawList(), (std::vector<std::string>{"syline=old::colorwhite"}));
}

INSTANTIATE_TEST_SUITE_P(
    Translator, TranslationFailureTest,
    ::testing::Values(FailureCase{"Y:MA(C", "第 1 行:括号不配匹", ""},
                      FailureCase{"X:=1\nY:=)C(", "第 2 行:括号不配匹", ""},
                      FailureCase{"Y:FOO(C,5)", "第1行 函数:FOO 尚不支持!", "第1行 函数:FOO 尚不支持!"},
                      FailureCase{"X:=C\n\nY:MA(FOO(C),5)", "第3行 函数:FOO 尚不支持!", "第3行 函数:FOO 尚不支持!"},
                      FailureCase{"Y:C+O*", "第 1 行:运算符不配匹!", ""},
                      FailureCase{"Y:C++O", "第 1 行:运算符不配匹!", ""}, FailureCase{"", "", "程序长度不能为空!"}));

// Each source compiles but fails when run. The message is the stock name, ":\r\n", then the
// failing statement's 1-based number (2, after A:=1) and its compiled line in lower case.
// Compiling clears the stock name, so the first message starts with a bare ":".
TEST(Translator, RunTimeFailureShowsTheCompiledLine)
{
    for (const char* source : {"Y:C+", "X:=-C", "X:=NOSUCH"}) {
        TestEngine t(kBars);
        ASSERT_TRUE(t.engine.CompileText(std::string("A:=1;") + source)) << source;
        const std::string line = formula::LowerAscii(t.engine.CompiledLines()[1]);
        EXPECT_EQ(t.messages, (std::vector<std::string>{":\r\n第2行发现错误:" + line})) << source;
        t.engine.SetStockName("EURUSD"); // compiling clears it; the chart sets it again
        EXPECT_EQ(t.engine.Run(), 1);
        EXPECT_EQ(t.messages.back(), "EURUSD:\r\n第2行发现错误:" + line);
    }
    // Binary 0-C succeeds where unary -C failed at run time: 0-2, 0-2, 0-4, 0-3.
    TestEngine ok(kBars);
    ASSERT_TRUE(ok.engine.CompileText("X:=0-C"));
    EXPECT_EQ(ok.Series("x"), (std::vector<double>{-2, -2, -4, -3}));
}

// A failing function sends no message. Statements before it still fill their series (a has four
// values), while later ones are not run (d stays empty).
TEST(Translator, FailingFunctionStopsTheRunSilently)
{
    TestEngine t(kBars);
    ASSERT_TRUE(t.engine.CompileText("A:=C+1;B:=MA(NOSUCH,2);D:=C+2"));
    EXPECT_TRUE(t.messages.empty());
    EXPECT_EQ(t.engine.ErrorText(), "nosuch未定义!");
    EXPECT_EQ(t.Series("a").size(), 4u);
    EXPECT_TRUE(t.Series("d").empty());
    EXPECT_EQ(t.engine.Run(), 1);
    // Each run appends the same text again, so the error text grows with every call.
    EXPECT_EQ(t.engine.ErrorText(), "nosuch未定义!nosuch未定义!"); // a run does not clear it
}

TEST(Translator, OutputLinesCycleTheSixDefaultColours)
{
    TestEngine t(kBars);
    ASSERT_TRUE(t.engine.CompileText("A:C;B:C;D:C,LINETHICK2;E:C,COLORRED;F:C;G:C;H:C;I:C;C"));
    EXPECT_EQ(
        t.engine.DrawList(),
        (std::vector<std::string>{"syline=a::colorwhite", "syline=b::coloryellow", "syline=d::colormagenta,linethick2",
                                  "syline=e::colorred", "syline=f::colorgreen", "syline=g::colorgray",
                                  "syline=h::colorblue", "syline=i::colorwhite", "syline=c::coloryellow"}));
}

// TECHNAME is stored lower-cased and TECHTITLE as written. DrawK is 1 for TRUE, 0 for FALSE and -1
// when absent, so each compile resets it.
TEST(Translator, HeadersSetNameTitleAndPriceBars)
{
    TestEngine t(kBars);
    ASSERT_TRUE(t.engine.CompileText("TECHNAME:=BOLL;TECHTITLE:=布林线;DRAWK:=TRUE;X:C"));
    EXPECT_EQ(t.engine.TechName(), "boll");
    EXPECT_EQ(t.engine.TechTitle(), "布林线");
    EXPECT_EQ(t.engine.DrawK(), 1);
    ASSERT_TRUE(t.engine.CompileText("DRAWK:=FALSE;X:C"));
    EXPECT_EQ(t.engine.DrawK(), 0);
    ASSERT_TRUE(t.engine.CompileText("X:C"));
    EXPECT_EQ(t.engine.DrawK(), -1);
}

// The STICKLINE condition is hoisted into L_0_1 and the call is named @TT_2. The draw list shows
// only the lower-cased arguments, without that name.
TEST(Translator, UnnamedCallsGetARunName)
{
    TestEngine t(kBars);
    ASSERT_TRUE(t.engine.CompileText("X:=C;STICKLINE(C>O,H,L,2,0);"));
    EXPECT_EQ(t.engine.CompiledLines(),
              (std::vector<std::string>{"X:=C", "L_0_1:=C>O", "@TT_2:=STICKLINE(L_0_1,H,L,2,0)"}));
    EXPECT_EQ(t.engine.DrawList(), (std::vector<std::string>{"stickline=l_0_1,h,l,2,0"}));
    t.engine.Run();
    // A further Run leaves the call's name unchanged.
    EXPECT_EQ(t.engine.CompiledLines()[2], "@TT_2:=STICKLINE(L_0_1,H,L,2,0)");
}

TEST(Translator, QuotedTextKeepsItsCaseAndBlanks)
{
    TestEngine t(kBars);
    // AND/OR rewriting comes first and reaches into quotes too.
    ASSERT_TRUE(t.engine.CompileText("drawtext(c>o, l, 'Buy; now and then')"));
    // Outside quotes, lower-case input is upper-cased. Inside quotes, the case, the ";" and the
    // blanks survive, but " and " has already become "&". The draw list lower-cases even the
    // quoted text.
    EXPECT_EQ(t.engine.CompiledLines()[0], "L_0_0:=C>O");
    EXPECT_EQ(t.engine.CompiledLines()[1], "@TT_1:=DRAWTEXT(L_0_0,L,'Buy; now&then')");
    EXPECT_EQ(t.engine.DrawList(), (std::vector<std::string>{"drawtext=l_0_0,l,'buy; now&then'"}));
}

TEST(Translator, ParametersAndConstants)
{
    TestEngine t(kBars);
    // INPUT takes minimum, maximum, default and current value, so N runs with 3.
    ASSERT_TRUE(t.engine.CompileText("N:=INPUT(1,100,20,3);M:=2;X:MA(C,N);Y:50"));
    const auto& slot = t.engine.ParamSlots()[0];
    EXPECT_EQ(slot.name, "n");
    EXPECT_EQ(slot.minimum, 1);
    EXPECT_EQ(slot.maximum, 100);
    EXPECT_EQ(slot.defaultValue, 20);
    EXPECT_EQ(slot.value, 3);
    // M:=2 is a plain constant, so the second slot has no name. The value table still lists m
    // along with the output constant y, but not the series X.
    EXPECT_TRUE(t.engine.ParamSlots()[1].name.empty());
    EXPECT_EQ(t.engine.ValueTable(), (TGS::ValueList{{"n", "3"}, {"m", "2"}, {"y", "50"}}));
    // MA over close 2,2,4,3 with N=3 averages the bars available so far: 2, (2+2)/2=2,
    // (2+2+4)/3=8/3, then (2+4+3)/3=3.
    EXPECT_EQ(t.Series("x"), (std::vector<double>{2, 2, 8.0 / 3, 3}));
    // A fractional current value throws EFormulaConvertError instead of returning false.
    EXPECT_THROW(t.engine.CompileText("N:=INPUT(1,100,20,2.5)"), EFormulaConvertError);
}

TEST(Translator, RunNeedsLinesAndBars)
{
    // Without bars, Run returns -1 both before and after a successful compile. With bars, the
    // two-line formula returns 2.
    TGS empty;
    EXPECT_EQ(empty.Run(), -1);
    EXPECT_TRUE(empty.CompileText("X:=C+1"));
    EXPECT_EQ(empty.Run(), -1);
    TestEngine t(kBars);
    ASSERT_TRUE(t.engine.CompileText("X:=C+1;Y:=X*2"));
    EXPECT_EQ(t.engine.Run(), 2);
}

TEST(Translator, CompileFileRemembersThePath)
{
    TestEngine t(kBars);
    const std::string missing = ::testing::TempDir() + "/no-such.wfc";
    // A missing file fails and sends a message naming the full path.
    EXPECT_FALSE(t.engine.CompileFile(missing));
    EXPECT_EQ(t.messages, (std::vector<std::string>{"公式文件: " + missing + " 不存在!"}));
    const std::string path = ::testing::TempDir() + "/ma.wfc";
    {
        // Binary mode keeps the "\r\n", so the stored source text must match byte for byte.
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("MA2:MA(C,2);\r\n", f);
        std::fclose(f);
    }
    ASSERT_TRUE(t.engine.CompileFile(path));
    EXPECT_EQ(t.engine.FormulaFileName(), path);
    EXPECT_EQ(t.engine.GetSourceText(), "MA2:MA(C,2);\r\n");
    ASSERT_TRUE(t.engine.CompileText("X:=C"));
    // CompileText clears the remembered path.
    EXPECT_EQ(t.engine.FormulaFileName(), "");
}

// Hostile sources end, fail or run without harm.
TEST(Translator, SurvivesHostileSources)
{
    // The only requirement is to finish without crashing. A compile may fail or throw
    // EFormulaConvertError, which is swallowed, and Run is called either way.
    std::vector<std::string> sources = {"((((",
                                        "))))",
                                        "X:=(",
                                        "'",
                                        "X:='abc",
                                        "X:=MA(C,'5)'",
                                        "+",
                                        "X:=*",
                                        "X:=C*",
                                        ";;;;",
                                        ",,,,",
                                        ":=:=:=",
                                        "X:=MA(,)",
                                        "X:=MA()",
                                        "X:=()",
                                        "X:=(C)",
                                        "X:=(C,O)",
                                        "X:=C^2",
                                        "X:=1<>2",
                                        "X:=--C",
                                        "X:=C+++O",
                                        "X:=@TT_0",
                                        "X:=REF(C,-100000)",
                                        "X:=MA(C,1e9)",
                                        "X:=MA(C,99999999999999999999)",
                                        "X:=C/0*0",
                                        "X:=MA(MA(MA(MA(MA(MA(MA(MA(MA(MA(C,2),2),2),2),2),2),2),2),2),2)"};
    // Builds 150 statements on one source line. Each X_i:=C+i keeps its one operator inline, so
    // each yields a single compiled line.
    std::string many;
    for (int i = 0; i < 150; ++i)
        many += "X" + std::to_string(i) + ":=C+" + std::to_string(i) + ";";
    sources.push_back(many);
    // These cases stress a 2000-character name, 300-deep parentheses and 200 nested ABS calls.
    sources.push_back("X:=" + std::string(2000, 'A'));
    sources.push_back(std::string(300, '(') + "C" + std::string(300, ')'));
    std::string nested = "C";
    for (int i = 0; i < 200; ++i)
        nested = "ABS(" + nested + "+1)";
    sources.push_back("X:=" + nested);
    for (const auto& source : sources) {
        TestEngine t(kBars);
        try {
            t.engine.CompileText(source);
        } catch (const EFormulaConvertError&) {
        }
        t.engine.Run();
    }
    TestEngine t(kBars);
    ASSERT_TRUE(t.engine.CompileText(many));
    EXPECT_EQ(t.engine.CompiledLines().size(), 100u); // at most 100 statements per line
}

} // namespace
