// Any formula text: the translator and the run end without harm on a small data set that
// holds ordinary values, NaN and infinities.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

#include "formula/FormulaEngine.h"
#include "formula/Tbian.h"

namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr int kBars = 20;
const double kClose[] = {1.30, 1.31, 1.29, kNan, 1.32,  1.33, kInf, 1.30, -kInf, 1.28,
                         1.27, 1.29, 0.0,  1.30, 1e300, 1.31, 1.32, -1.0, 1.33,  1.34};
const double kDate[] = {20240101, 20240102, 20240103, 20240104, 20240105, 20240108, 20240109,
                        20240110, 20240111, 20240112, 20240115, 20240116, 20240117, 20240118,
                        20240119, 20240122, 20240123, 20240124, 20240125, 0};
const double kTime[] = {930,  1000, 1015, 1030, 1100,  1130, 1300, 1330, 1400, 1430,
                        1500, 2359, 0,    -5,   99999, 1015, 1016, 1017, 1018, 1019};

struct TInputSeries
{
    const char* Name;
    const double* Values;
    int Count;
};
const TInputSeries kInputs[] = {
    {"close", kClose, kBars}, {"open", kClose + 1, kBars - 1}, {"vol", kClose, kBars},
    {"date", kDate, kBars},   {"time", kTime, kBars},
};

// The input series are made once (each holds room for the longest chart) and lent to the
// engine of every input; a formula may write into them (C=O), so each input starts from
// the original values again.
TGS& Inputs()
{
    static TGS inputs;
    return inputs;
}

void ResetInputs()
{
    for (const TInputSeries& in : kInputs) {
        Tbian* series = Inputs().FindSeries(in.Name);
        series->SetValues(in.Values, in.Count);
        std::fill(series->Values() + in.Count, series->Values() + Tbian::kCapacity, 0.0);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    for (const TInputSeries& in : kInputs)
        Inputs().AppendSeriesValues(in.Name, in.Values, in.Count);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ResetInputs();
    TGS engine(&Inputs());
    const std::string_view source(reinterpret_cast<const char*>(data), size);
    try {
        engine.CompileText(source);
        engine.Run();
    } catch (const EFormulaConvertError&) {
        // INPUT with a non-integer argument reaches the caller by design.
    }
    return 0;
}
