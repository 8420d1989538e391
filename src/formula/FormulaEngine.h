#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "formula/Funclist.h"
#include "formula/Tbian.h"

// The chart period of the bars an engine holds.
enum class TWeekStyle
{
    wsMin1,
    wsMin5,
    wsMin10,
    wsMin15,
    wsMin30,
    wsH1,
    wsH4,
    wsDay,
    wsWeek,
    wsMonth,
    wsFenBi,
    wsNone
};

// A parameter declared with INPUT during a run.
struct TParam
{
    std::string name;
    int32_t minimum = 0;
    int32_t maximum = 0;
    int32_t defaultValue = 0;
    int32_t value = 0;
};

// Market-index record the chart may supply (all zero in this system).
struct TMarketIndex
{
    int32_t amount = 0;
    int32_t advances = 0;
    int32_t declines = 0;
    int32_t close = 0;
    int32_t high = 0;
    int32_t low = 0;
    int32_t open = 0;
    int32_t volume = 0;
};

// Raised when an INPUT argument is not an integer; the engine lets it reach the caller,
// which shows what() to the user.
class EFormulaConvertError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Named series in list order, looked up by lower-case name.
class TSeriesList
{
public:
    Tbian* Find(std::string_view lowerName) const;
    // Appends a zero-filled series; the name must not be present.
    Tbian& Add(std::string_view lowerName, int count);
    void Clear();
    std::size_t Size() const { return m_items.size(); }
    bool Empty() const { return m_items.empty(); }
    Tbian& At(std::size_t i) const { return *m_items[i]; }

private:
    std::vector<std::unique_ptr<Tbian>> m_items;
    std::unordered_map<std::string, Tbian*> m_index;
};

// The indicator formula engine: input series (possibly shared with another engine), the
// translator of formula text into compiled lines, the run over all bars and its results.
// Text is UTF-8; only ASCII letters change case.
class TGS
{
public:
    using MessageHandler = std::function<void(const std::string&)>;
    using ValueList = std::vector<std::pair<std::string, std::string>>;

    static constexpr int kParamSlots = 51;
    static constexpr int kMarketValues = 101;
    static constexpr double kNoPrevClose = -10000000.0;

    // shareFrom: an engine whose input series, market information and price adjustment this
    // engine reads; it must outlive this engine.
    explicit TGS(TGS* shareFrom = nullptr);
    ~TGS();
    TGS(const TGS&) = delete;
    TGS& operator=(const TGS&) = delete;

    // Where the messages that the engine shows to the user go (a message box, standard error).
    void SetMessageHandler(MessageHandler handler) { m_onMessage = std::move(handler); }
    void ShowMessage(const std::string& text) const;

    // Translation and run.
    bool CompileText(std::string_view source);
    bool CompileFile(const std::string& path);
    int Run();
    std::string GetSourceText() const;

    // Translator steps, usable on their own; lines receives the compiled statements.
    bool TranslateSource(std::string_view source, std::vector<std::string>& lines);
    bool TranslateStatement(std::string_view statement, int lineIndex, std::vector<std::string>& lines);
    bool FlattenExpression(const std::string& head, const std::string& expression, const std::string& attributes,
                           int lineIndex, std::vector<std::string>& lines);
    static std::string FindTemporary(std::string_view expression, const std::vector<std::string>& lines);

    // Input data.
    int BarCount() const;
    bool AppendSeriesValues(std::string_view name, const double* values, int count);
    bool PutSeriesValue(std::string_view name, double value, bool append);
    Tbian* FindSeries(std::string_view name) const;
    Tbian* ResolveSeries(std::string_view name);
    bool ResolveScalar(std::string_view text, double& value);
    void ClearResults();
    void ClearAll();
    bool ApplyPriceAdjustment(int mode);
    int PriceAdjustment() const;

    // Data dump file and text export.
    bool LoadDumpFile(const std::string& path);
    bool SaveDumpFile(const std::string& path) const;
    bool ExportTable(const std::string& path) const;
    // The text ExportTable writes.
    std::string FormatTable() const;
    // Why the last LoadDumpFile failed.
    const std::string& LastFileError() const { return m_fileError; }

    // Market information from the chart; referenced, not owned (null: not supplied).
    void SetMarketInfo(const float* finance, const float* dynaInfo, const TMarketIndex* index);
    const float* Finance() const;
    const float* DynaInfo() const;
    const TMarketIndex* MarketIndex() const;

    // State left by translation and run.
    const std::vector<std::string>& SourceText() const { return m_sourceText; }
    const std::vector<std::string>& CompiledLines() const { return m_compiledLines; }
    const TSeriesList& RawSeries() const;
    const TSeriesList& ResultSeries() const { return m_results; }
    const ValueList& ValueTable() const { return m_valueTable; }
    const std::vector<std::string>& DrawList() const { return m_drawList; }
    std::vector<std::string>& DrawList() { return m_drawList; }
    const std::array<TParam, kParamSlots>& ParamSlots() const { return m_params; }
    std::string& ErrorText() { return m_errorText; }
    const std::string& ErrorText() const { return m_errorText; }
    const std::string& TechName() const { return m_techName; }
    const std::string& TechTitle() const { return m_techTitle; }
    int DrawK() const { return m_drawK; }
    const std::string& FormulaFileName() const { return m_formulaFileName; }
    const TFunclist& Funclist() const { return m_funcs; }

    const std::string& StockName() const { return m_stockName; }
    void SetStockName(std::string name) { m_stockName = std::move(name); }
    const std::string& StockLabel() const { return m_stockLabel; }
    void SetStockLabel(std::string label) { m_stockLabel = std::move(label); }
    const std::string& PeriodText() const { return m_periodText; }
    void SetPeriodText(std::string text) { m_periodText = std::move(text); }
    TWeekStyle Period() const { return m_period; }
    void SetPeriod(TWeekStyle period) { m_period = period; }
    double PrevClose() const { return m_prevClose; }
    void SetPrevClose(double value) { m_prevClose = value; }

    // For the function library.
    // The series a function writes: an existing one of that name (input or computed) or a
    // new zero-filled computed one; its count becomes count.
    Tbian& OutputSeries(std::string_view name, int count);
    void AddValue(std::string_view name, std::string value);
    const std::string* FindValue(std::string_view name) const;
    void AddParam(const std::string& name, const FormulaArgs& args);

private:
    struct Inputs;
    struct Statement;

    bool Compile(std::string_view source, const std::string& fileName);
    TSeriesList& MutableRawSeries();
    bool RunBinary(const std::string& name, const std::string& expression);
    std::string NextDefaultColor();
    Tbian* BuildDerived(const std::string& name);

    MessageHandler m_onMessage;
    std::shared_ptr<Inputs> m_inputs;
    bool m_ownsInputs;
    TSeriesList m_results;
    TFunclist m_funcs;

    std::vector<std::string> m_sourceText;
    std::vector<std::string> m_compiledLines;
    ValueList m_valueTable;
    std::vector<std::string> m_drawList;
    std::array<TParam, kParamSlots> m_params{};
    std::string m_errorText;
    std::string m_techName;
    std::string m_techTitle;
    int m_drawK = -1;
    std::string m_formulaFileName;
    int m_defaultColorCursor = 0;
    std::string m_stockName;
    std::string m_stockLabel;
    std::string m_periodText;
    TWeekStyle m_period = TWeekStyle::wsNone;
    double m_prevClose = kNoPrevClose;
    std::string m_fileError;
};

// Registers the built-in functions in an engine's table (done by the constructor).
void RegisterFormulaFunctions(TFunclist& funcs, TGS* owner);
