// The built-in functions of the formula language. Each handler resolves its argument texts,
// then computes a whole result series (all bars), a ValueTable entry or a DrawList entry.
//
// Cases the language leaves open are decided here as follows:
// - a window formula that divides by zero (MA with N = 0, EMA with N = -1, SMA with N = 0,
//   STD/VAR with N <= 2, SLOPE with N = 1, XMA with an empty window) yields 0 on that bar,
//   as the "/" operator does;
// - SQRT, LOG, LN, ASIN, ACOS and POW outside their domain yield 0 (NaN data stays NaN);
// - BARSLAST, BARSSINCE, BARSLASTCOUNT, UPNDAY and DOWNNDAY given a number treat it as a
//   constant series;
// - MOD by zero yields 0; a negative window reads later bars as 0 past the data.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "formula/FormulaEngine.h"
#include "formula/FormulaMessages.h"
#include "formula/FormulaText.h"

using namespace formula;

namespace {

// Used only by Radians, which turns every trigonometric argument from degrees into radians.
constexpr double kPi = 3.14159265358979323846;
// Start value of the running extreme in Extreme: LLV starts here and HHV at its negative, so a
// window with no value strictly beyond it (for example LLV over bars all at or above 1000000)
// yields the start value itself, and the bar-number variants then give 0.
constexpr double kExtreme = 1000000.0;

// Only an exact zero divisor is caught: SafeDiv(5, 0) is 0, while a NaN divisor still gives NaN
// because NaN == 0 is false.
double SafeDiv(double a, double b)
{
    return b == 0 ? 0.0 : a / b;
}

// Adds "text is not defined" to the error text, in the words of message (by default
// the engine's Undefined).
bool Undefined(TGS& e, const std::string& text, const std::string* message = nullptr)
{
    // Appends rather than replaces, so several undefined arguments in one call accumulate in the
    // error text; the false result lets callers return it directly.
    e.ErrorText() += FormatMessage(message ? *message : FormulaMessages().Undefined, text);
    return false;
}

// A series argument; reports text as undefined when missing (unless quiet).
const Tbian* SeriesArg(TGS& e, const std::string& text, bool quiet = false)
{
    // quiet is set by SMA and IF, which then fail without adding any error text.
    const Tbian* s = e.ResolveSeries(text);
    if (!s && !quiet)
        Undefined(e, text);
    return s;
}

// A scalar argument; a missing one is reported in the words of message (default: the
// engine's Undefined).
bool ScalarArg(TGS& e, const std::string& text, double& value, const std::string* message = nullptr)
{
    if (e.ResolveScalar(text, value))
        return true;
    return Undefined(e, text, message);
}

// Resolves a window length as a scalar and converts it with TruncInt64; the optional message is
// passed on to ScalarArg for the not-a-scalar case.
bool WindowArg(TGS& e, const std::string& text, int64_t& n, const std::string* message = nullptr)
{
    double v = 0;
    if (!ScalarArg(e, text, v, message))
        return false;
    n = TruncInt64(v);
    return true;
}

// A value-or-series argument.
struct Operand
{
    // Null when the argument is a plain number; operator[] then returns value for every bar index.
    const Tbian* series = nullptr;
    double value = 0;

    double operator[](int i) const { return series ? (*series)[i] : value; }
};

// Tries a series first, so a text that resolves both ways is read as a series; a failure adds no
// error text, leaving any report to the caller.
bool OperandArg(TGS& e, const std::string& text, Operand& out)
{
    out.series = e.ResolveSeries(text);
    return out.series || e.ResolveScalar(text, out.value);
}

// Where a handler writes its result: the series of the result name (created, or reused with
// its count set). When that series is also an argument, the handler writes into a copy that
// replaces the series at the end, so that it reads its arguments unchanged.
class ResultBuffer
{
public:
    // The test compares series addresses, so only an argument resolving to the very output series
    // triggers the copy; empty argument texts are skipped and one match is enough.
    ResultBuffer(TGS& e, const std::string& name, int count, const FormulaArgs& args)
        : m_series(e.OutputSeries(name, count))
    {
        for (const auto& arg : args) {
            if (!arg.empty() && e.ResolveSeries(arg) == &m_series) {
                // The whole capacity is copied, not just the bars the handler writes, so the
                // write-back in the destructor leaves untouched slots as they were.
                m_copy.assign(m_series.Values(), m_series.Values() + Tbian::kCapacity);
                break;
            }
        }
    }
    // Copying is forbidden because each object writes its copy back once, in its destructor.
    ResultBuffer(const ResultBuffer&) = delete;
    ResultBuffer& operator=(const ResultBuffer&) = delete;
    ~ResultBuffer()
    {
        // The write-back happens when the buffer leaves scope, after the handler has finished
        // reading its arguments; until then the output series still holds its old values.
        if (!m_copy.empty())
            std::copy(m_copy.begin(), m_copy.end(), m_series.Values());
    }

    // Handlers must write results only through this pointer, so that an argument sharing the
    // output series keeps its old values while it is read.
    double* Values() { return m_copy.empty() ? m_series.Values() : m_copy.data(); }

private:
    // A reference into the engine's series store, so the buffer must not outlive the handler call
    // that made it.
    Tbian& m_series;
    std::vector<double> m_copy;
};

// ---------------------------------------------------------------------------------------------
// Moving averages

void MovingAverage(const Tbian& x, double* y, int n, int64_t N)
{
    // Running sum over the window: for the first N - 1 bars the average is taken over the bars
    // seen so far; e.g. N = 3 and x = 2, 4, 6, 8 give 2, 3, 4, then 18 / 3 = 6 once bar 0 has left
    // the sum.
    const double dn = static_cast<double>(N);
    double s = 0;
    for (int i = 0; i < n; ++i) {
        s += x[i];
        if (i < N - 1) {
            y[i] = s / (i + 1);
        } else {
            // Removes the bar that has just left the window, so the sum spans bars i - N + 1 .. i.
            if (i >= N)
                s -= x.At(i - N);
            y[i] = SafeDiv(s, dn);
        }
    }
}

void WeightedAverage(const Tbian& x, double* y, int n, int64_t N)
{
    // Sum of the weights 1..N, e.g. 6 for N = 3.
    const double divisor = static_cast<double>(N) * static_cast<double>(N + 1) / 2.0;
    double partial = 0;
    for (int i = 0; i < n; ++i) {
        if (i < N) {
            // During warm-up bar i gets weight i + 1, so the newest bar weighs most and the
            // divisor is 1 + 2 + ... + (i + 1); e.g. bar 1 gives (x0 + 2 x1) / 3.
            partial += (i + 1) * x[i];
            y[i] = partial / ((i + 1.0) * (i + 2.0) / 2.0);
        } else {
            double s = 0;
            for (int64_t k = 0; k < N; ++k)
                s += static_cast<double>(N - k) * x[static_cast<int>(i - k)];
            y[i] = SafeDiv(s, divisor);
        }
    }
}

// The window (a[1]) is resolved before the series (a[0]), so a bad window is reported and the
// series never looked up; x and N are usable only when this returns true.
bool WindowFunction(TGS& e, const FormulaArgs& a, const Tbian*& x, int64_t& N)
{
    if (!WindowArg(e, a[1], N))
        return false;
    x = SeriesArg(e, a[0]);
    return x != nullptr;
}

bool FnMA(TGS& e, const std::string& r, const std::string&, const FormulaArgs& a)
{
    const Tbian* x;
    int64_t N;
    if (!WindowFunction(e, a, x, N))
        return false;
    // The result takes the argument's count while the average covers BarCount() bars.
    ResultBuffer out(e, r, x->Count(), a);
    MovingAverage(*x, out.Values(), e.BarCount(), N);
    return true;
}

bool FnEMA(TGS& e, const std::string& r, const std::string&, const FormulaArgs& a)
{
    const Tbian* x;
    int64_t N;
    if (!WindowFunction(e, a, x, N))
        return false;
    ResultBuffer out(e, r, x->Count(), a);
    double* y = out.Values();
    const int n = e.BarCount();
    // Without this return y[0] below would be written even when there are no bars.
    if (n <= 0)
        return true;
    // Past the warm-up the divisor is fixed: multiplying by the weights keeps the division
    // off the bar-to-bar dependency chain.
    const double divisor = static_cast<double>(N + 1);
    // With N = 3 both weights are 2/4; with N = -1 the divisor is 0, both weights become 0 and,
    // since the warm-up loop does not run, every bar after bar 0 is 0.
    const double newWeight = SafeDiv(2, divisor);
    const double oldWeight = SafeDiv(static_cast<double>(N - 1), divisor);
    const double* xv = x->Values();
    y[0] = xv[0];
    int i = 1;
    // Warm-up for bars 1..N-1 uses the same rule with the bar number in place of N, so bar 1
    // equals x1 and bar 2 is (2 x2 + y1) / 3.
    for (; i < n && i < N; ++i)
        y[i] = (2 * xv[i] + (i - 1) * y[i - 1]) / (i + 1);
    for (; i < n; ++i)
        y[i] = newWeight * xv[i] + oldWeight * y[i - 1];
    return true;
}

bool FnSMA(TGS& e, const std::string& r, const std::string&, const FormulaArgs& a)
{
    int64_t N;
    int64_t M;
    // Both parameters are reported in the NotDefined wording, and the series is looked up quietly,
    // so a missing series fails without error text.
    if (!WindowArg(e, a[1], N, &FormulaMessages().NotDefined) || !WindowArg(e, a[2], M, &FormulaMessages().NotDefined))
        return false;
    const Tbian* x = SeriesArg(e, a[0], true);
    if (!x)
        return false;
    ResultBuffer out(e, r, x->Count(), a);
    double* y = out.Values();
    const int n = e.BarCount();
    // The fixed divisor becomes two weights, keeping the division off the dependency chain.
    const double dn = static_cast<double>(N);
    // M / N weighs the new bar and (N - M) / N the previous result; e.g. N = 3, M = 1 gives 1/3
    // and 2/3.
    const double newWeight = SafeDiv(static_cast<double>(M), dn);
    const double oldWeight = SafeDiv(static_cast<double>(N - M), dn);
    const double* xv = x->Values();
    if (n > 0)
        y[0] = SafeDiv(xv[0], dn);
    for (int i = 1; i < n; ++i)
        y[i] = newWeight * xv[i] + oldWeight * y[i - 1];
    return true;
}

bool FnDMA(TGS& e, const std::string& r, const std::string&, const FormulaArgs& a)
{
    double A;
    // A is used as given, not converted to an integer, and is read before the series, so a bad A
    // is reported first.
    if (!ScalarArg(e, a[1], A))
        return false;
    const Tbian* x = SeriesArg(e, a[0]);
    if (!x)
        return false;
    ResultBuffer out(e, r, x->Count(), a);
    double* y = out.Values();
    const int n = e.BarCount();
    for (int i = 0; i < n; ++i)
        y[i] = i == 0 ? (*x)[0] : A * (*x)[i] + (1 - A) * y[i - 1];
    return true;
}

bool FnWMA(TGS& e, const std::string& r, const std::string&, const FormulaArgs& a)
{
    const Tbian* x;
    int64_t N;
    if (!WindowFunction(e, a, x, N))
        return false;
    ResultBuffer out(e, r, x->Count(), a);
    WeightedAverage(*x, out.Values(), e.BarCount(), N);
    return true;
}

bool FnXMA(TGS& e, const std::string& r, const std::string&, const FormulaArgs& a)
{
    const Tbian* x;
    int64_t N;
    if (!WindowFunction(e, a, x, N))
        return false;
    ResultBuffer out(e, r, x->Count(), a);
    double* y = out.Values();
    const int n = e.BarCount();
    // The window is centred on bar i and reaches reach bars either side: N = 5 gives h = 3, reach
    // = 2 and bars i-2..i+2; N = 4 gives reach = 1, three bars.
    const int64_t h = N / 2 + 1;
    const int64_t reach = N - h;
    for (int i = 0; i < n; ++i) {
        // Edges are clipped to the data, so bars near either end average only the bars that exist;
        // because later bars are read, a bar's value can change when new bars arrive.
        const int64_t lo = std::max<int64_t>(0, i - reach);
        const int64_t hi = std::min<int64_t>(n - 1, i + reach);
        double s = 0;
        for (int64_t j = lo; j <= hi; ++j)
            s += (*x)[static_cast<int>(j)];
        // N = 0 gives reach = -1, so lo passes hi and the empty window yields 0.
        y[i] = SafeDiv(s, hi >= lo ? static_cast<double>(hi - lo + 1) : 0.0);
    }
    return true;
}

bool FnFORECAST(TGS& e, const std::string& r, const std::string&, const FormulaArgs& a)
{
    const Tbian* x;
    int64_t N;
    if (!WindowFunction(e, a, x, N))
        return false;
    const int n = e.BarCount();
    // At least one slot is kept so data() points to storage even with no bars.
    std::vector<double> wma(static_cast<std::size_t>(std::max(n, 1)));
    std::vector<double> ma(wma.size());
    WeightedAverage(*x, wma.data(), n, N);
    MovingAverage(*x, ma.data(), n, N);
    // Both averages are computed into temporaries before the output buffer is set up.
    ResultBuffer out(e, r, x->Count(), a);
    double* y = out.Values();
    // The result is 3 WMA - 2 MA bar by bar, e.g. WMA 10 and MA 9 give 12.
    for (int i = 0; i < n; ++i)
        y[i] = 3 * wma[static_cast<std::size_t>(i)] - 2 * ma[static_cast<std::size_t>(i)];
    return true;
}

// Sum of (f - j)^2 for j = first..last, exact in integers for the bar counts involved.
double SquaredDistances(int64_t f, int64_t first, int64_t last)
{
    // e.g. f = 2 over j = 1..3 gives 1 + 0 + 1 = 2.
    double s = 0;
    for (int64_t j = first; j <= last; ++j)
        s += static_cast<double>((f - j) * (f - j));
    return s;
}

bool FnSLOPE(TGS& e, const std::string& r, const std::string&, const FormulaArgs& a)
{
    const Tbian* x;
    int64_t N;
    if (!WindowFunction(e, a, x, N))
        return false;
    ResultBuffer out(e, r, x->Count(), a);
    double* y = out.Values();
    const int n = e.BarCount();
    // The full-window centre is (N + 1) / 2 in integer division, e.g. 2 for N = 4 with fullD = 1 +
    // 0 + 1 + 4 = 6; fullD is 0 for N below 1, and for N = 1 its only distance is 0, so those
    // full-window bars give 0.
    const int64_t fullF = (N + 1) / 2;
    const double fullD = N >= 1 && N <= n ? SquaredDistances(fullF, 1, N) : 0.0;
    double partialSum = 0;
    for (int i = 0; i < n; ++i) {
        if (i < N) {
            partialSum += (*x)[i];
            // During warm-up the centre f is (i + 2) / 2 over bars 0..i and the result is f times
            // the running sum over d; e.g. i = 2 gives f = 2 and d = 3*4 - 2*2*3 + 5 = 5, matching
            // 4 + 1 + 0, while bar 0 gives d = 1 and so x0.
            const int64_t f = (i + 2) / 2;
            // sum of (f - j)^2 for j = 0..i in closed form
            const int64_t k = i;
            const int64_t sumJ = k * (k + 1) / 2;
            const int64_t sumJ2 = k * (k + 1) * (2 * k + 1) / 6;
            const double d = static_cast<double>((k + 1) * f * f - 2 * f * sumJ + sumJ2);
            y[i] = SafeDiv(static_cast<double>(f) * partialSum, d);
        } else {
            double s = 0;
            // The full-window sum takes the N bars before bar i (k = 1..N), so bar i itself is not
            // included here.
            for (int64_t k = 1; k <= N; ++k)
                s += (*x)[static_cast<int>(i - k)];
            y[i] = SafeDiv(static_cast<double>(fullF) * s, fullD);
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Window extremes

template <bool Lowest> bool Extreme(TGS& e, const std::string& r, const FormulaArgs& a, bool barNumber)
{
    const Tbian* x;
    int64_t N;
    if (!WindowFunction(e, a, x, N))
        return false;
    ResultBuffer out(e, r, x->Count(), a);
    double* y = out.Values();
    const int n = e.BarCount();
    const double start = Lowest ? kExtreme : -kExtreme;
    // The comparison is strict, so on ties the earlier bar keeps its place.
    auto better = [](double v, double best) { return Lowest ? v < best : v > best; };
    // Windows that start at bar 0 grow by one bar each time: keep their extreme running.
    double runBest = start;
    int runPos = 0;
    for (int i = 0; i < n; ++i) {
        if (better((*x)[i], runBest)) {
            runBest = (*x)[i];
            runPos = i;
        }
        // The window is lo..i: with N = 3 at bar 5 the scan covers bars 2..5; for N = 0 the value
        // variant uses bar i alone while the bar-number variant keeps lo at 0 and so the extreme
        // of all bars so far, and a negative N makes the value variant's lo pass i, leaving the
        // start value.
        int64_t lo;
        if (barNumber)
            lo = (i > N && N > 0) ? i - N : 0;
        else
            lo = i > N ? std::max<int64_t>(0, i - N) : 0;
        double best = start;
        int pos = 0;
        if (lo == 0) {
            best = runBest;
            pos = runPos;
        } else {
            // Windows not starting at bar 0 are rescanned from scratch, costing up to N + 1 steps
            // per bar.
            for (int64_t j = lo; j <= i; ++j) {
                if (better((*x)[static_cast<int>(j)], best)) {
                    best = (*x)[static_cast<int>(j)];
                    pos = static_cast<int>(j);
                }
            }
        }
        // The bar-number variants store pos, the index of the extreme counted from bar 0, not its
        // distance back from bar i.
        y[i] = barNumber ? pos : best;
    }
    return true;
}

bool FnLLV(TGS& e, const std::string& r, const std::string&, const FormulaArgs& a)
{
    return Extreme<true>(e, r, a, false);
}

bool FnHHV(TGS& e, const std::string& r, const std::string&, const FormulaArgs& a)
{
    return Extreme<false>(e, r, a, false);
}

bool FnLLVBARS(TGS& e, const std::string& r, const std::string&, const FormulaArgs& a)
{
    return Extreme<true>(e, r, a, true);
}

bool FnHHVBARS(TGS& e, const std::string& r, const std::string&, const FormulaArgs& a)
{
    return Extreme<false>(e, r, a, true);
}

// ---------------------------------------------------------------------------------------------
// Sums and counts

bool FnSUM(TGS& e, const std::string& r, const std::string&, const FormulaArgs& a)
{
    const Tbian* x;
    int64_t N;
    if (!WindowFunction(e, a, x, N))
        return false;
    ResultBuffer out(e, r, x->Count(), a);
    double* y = out.Values();
    const int n = e.BarCount();
    double s = 0;
    for (int i = 0; i < n; ++i) {
        s += (*x)[i];
        // With N <= 0 nothing is removed and the result is the running total from bar 0; e.g. N =
        // 2 on 1, 2, 3 gives 1, 3, 5.
        if (N > 0 && i > N - 1)
            s -= (*x)[static_cast<int>(i - N)];
        y[i] = s;
    }
    return true;
}

bool FnCOUNT(TGS& e, const std::string& r, const std::string&, const FormulaArgs& a)
{
    const Tbian* x;
    int64_t N;
    if (!WindowFunction(e, a, x, N))
        return false;
    ResultBuffer out(e, r, x->Count(), a);
    double* y = out.Values();
    const int n = e.BarCount();
    double c = 0;
    for (int i = 0; i < n; ++i) {
        // Only positive values count, so negative ones are not counted; the bar leaving the window
        // is subtracted only if it was counted.
        if ((*x)[i] > 0)
            c += 1;
        if (N > 0 && i >= N && (*x)[static_cast<int>(i - N)] > 0)
            c -= 1;
        y[i] = c;
    }
    return true;
}

bool FnSUMBARS(TGS& e, const std::string& r, const std::string&, const FormulaArgs& a)
{
    const Tbian* x = SeriesArg(e, a[0]);
    if (!x)
        return false;
    double A;
    // A is read after the series, the reverse of the window functions' order.
    if (!ScalarArg(e, a[1], A))
        return false;
    ResultBuffer out(e, r, x->Count(), a);
    double* y = out.Values();
    const int n = e.BarCount();
    // For each bar values are summed backwards until the total exceeds A, and the result is how
    // many bars back that happened; e.g. x = 5, 5, 5 with A = 8 gives 1 on bar 2, and a total that
    // never exceeds A gives i. The work grows with the square of the bar count.
    for (int i = 0; i < n; ++i) {
        double total = 0;
        int result = i;
        for (int j = i; j >= 0; --j) {
            total += (*x)[j];
            if (total > A) {
                result = i - j;
                break;
            }
        }
        y[i] = result;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Statistics over the M = N - 1 bars up to the current one

enum class Stat
{
    Std,
    StdP,
    Var,
    VarP,
    DevSq,
    AveDev
};

template <Stat Kind> bool Statistic(TGS& e, const std::string& r, const std::string&, const FormulaArgs& a)
{
    const Tbian* x;
    int64_t N;
    if (!WindowFunction(e, a, x, N))
        return false;
    ResultBuffer out(e, r, x->Count(), a);
    double* y = out.Values();
    const int n = e.BarCount();
    // The window holds M = N - 1 bars, i - M + 1 .. i; e.g. N = 4 measures the three bars ending
    // at bar i.
    const int64_t M = N - 1;
    const double dm = static_cast<double>(M);
    double s = 0;
    for (int i = 0; i < n; ++i) {
        s += (*x)[i];
        // Bars before the first full window are filled later, from that window's result.
        if (i < M)
            continue;
        // When i == M this removes bar 0, and each later removal drops the bar one step behind the
        // window, so s always sums exactly the window.
        s -= x->At(i - M);
        const double mean = SafeDiv(s, dm);
        double ss = 0;
        double ad = 0;
        // A second pass measures deviations from the mean just found, costing M steps per bar.
        for (int64_t j = i - M + 1; j <= i; ++j) {
            const double d = (*x)[static_cast<int>(j)] - mean;
            if constexpr (Kind == Stat::AveDev)
                ad += std::fabs(d);
            else
                ss += d * d;
        }
        double v;
        switch (Kind) {
        case Stat::Std:
            // STD and VAR divide by M - 1, STDP and VARP by M; N = 3 gives M = 2 and a divisor of
            // 1 for STD.
            v = std::sqrt(SafeDiv(ss, dm - 1));
            break;
        case Stat::StdP:
            v = std::sqrt(SafeDiv(ss, dm));
            break;
        case Stat::Var:
            v = SafeDiv(ss, dm - 1);
            break;
        case Stat::VarP:
            v = SafeDiv(ss, dm);
            break;
        case Stat::DevSq:
            v = ss;
            break;
        default:
            v = ad;
            break;
        }
        y[i] = v;
        // The first full window's value is copied back over bars 0..M-1; with no more than M bars
        // nothing at all is written.
        if (i == M)
            std::fill(y, y + i, v);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Reference and bar counting

bool FnREF(TGS& e, const std::string& r, const std::string&, const FormulaArgs& a)
{
    const Tbian* x = SeriesArg(e, a[0]);
    if (!x)
        return false;
    int64_t N;
    if (!WindowArg(e, a[1], N))
        return false;
    const int n = e.BarCount();
    const int count = x->Count();
    ResultBuffer out(e, r, count, a);
    double* y = out.Values();
    for (int i = 0; i < n; ++i) {
        // Bars before the offset repeat bar 0: N = 2 gives x0, x0, x0, x1, ...; a negative N reads
        // later bars, and any index at or past the argument's count gives 0.
        if (i < N) {
            y[i] = (*x)[0];
        } else {
            const int64_t j = i - N;
            y[i] = j < count ? (*x)[static_cast<int>(j)] : 0.0;
        }
    }
    return true;
}

bool FnREFDATE(TGS& e, const std::string& r, const std::string&, const FormulaArgs& a)
{
    // The raw date series is required before any argument is read; its absence replaces the error
    // text.
    const Tbian* date = e.RawSeries().Find("date");
    if (!date) {
        e.ErrorText() = FormulaMessages().NoDateData;
        return false;
    }
    const Tbian* x = SeriesArg(e, a[0]);
    if (!x)
        return false;
    double D;
    if (!ScalarArg(e, a[1], D))
        return false;
    // The date argument is offset by 19000000 and compared for exact equality with the raw date
    // values.
    const double target = D + 19000000;
    const int n = std::min(e.BarCount(), date->Count());
    // Only the first matching bar is used, stored as text with three decimals in the value table;
    // no match adds nothing and still succeeds.
    for (int i = 0; i < n; ++i) {
        if ((*date)[i] == target) {
            e.AddValue(r, FormatFixed((*x)[i], 3));
            break;
        }
    }
    return true;
}

bool FnCONST(TGS& e, const std::string& r, const std::string&, const FormulaArgs& a)
{
    const Tbian* x = SeriesArg(e, a[0]);
    if (!x)
        return false;
    const int n = e.BarCount();
    // Takes the last bar's value, or 0 with no bars, and stores it as text with three decimals
    // rather than as a series.
    e.AddValue(r, FormatFixed(n > 0 ? (*x)[n - 1] : 0.0, 3));
    return true;
}

// Functions over one value-or-series argument with a result of n bars.
template <class F> bool PerBar(TGS& e, const std::string& r, const FormulaArgs& a, F f)
{
    Operand x;
    if (!OperandArg(e, a[0], x))
        return false;
    // The result count is the bar count, not the argument's count, since the argument may be a
    // number.
    const int n = e.BarCount();
    ResultBuffer out(e, r, n, a);
    double* y = out.Values();
    for (int i = 0; i < n; ++i)
        y[i] = f(x[i]);
    return true;
}

bool FnBARSCOUNT(TGS& e, const std::string& r, const std::string&, const FormulaArgs& a)
{
    Operand x;
    if (!OperandArg(e, a[0], x))
        return false;
    const int n = e.BarCount();
    ResultBuffer out(e, r, n, a);
    double* y = out.Values();
    // The result is the 1-based bar number, e.g. 1 on bar 0, whatever the argument holds; the
    // argument only has to resolve.
    for (int i = 0; i < n; ++i)
        y[i] = i + 1;
    return true;
}

// Bar-counting functions: a series, or a number taken as a constant series.
bool CountingArg(TGS& e, const std::string& text, Operand& x, int& count, bool report)
{
    if (!OperandArg(e, text, x)) {
        if (report)
            Undefined(e, text);
        return false;
    }
    // A number has no count of its own, so the bar count stands in for it.
    count = x.series ? x.series->Count() : e.BarCount();
    return true;
}

bool FnBARSLAST(TGS& e, const std::string& r, const std::string&, const FormulaArgs& a)
{
    Operand x;
    int count;
    // report is false here, so an unresolved argument fails without error text; BARSSINCE does the
    // same.
    if (!CountingArg(e, a[0], x, count, false))
        return false;
    const int n = e.BarCount();
    ResultBuffer out(e, r, n, a);
    double* y = out.Values();
    int last = -1;
    for (int i = 0; i < n; ++i) {
        const double v = x[i];
        // The result is written before last is updated, so a true bar reports its distance to the
        // previous true bar: x = 1, 0, 0, 1, 0 gives 0, 1, 2, 3, 1, and bars before the first true
        // bar give 0.
        y[i] = last < 0 ? 0 : i - last;
        if (v > 0)
            last = i;
    }
    return true;
}

bool FnBARSSINCE(TGS& e, const std::string& r, const std::string&, const FormulaArgs& a)
{
    Operand x;
    int count;
    if (!CountingArg(e, a[0], x, count, false))
        return false;
    const int n = e.BarCount();
    ResultBuffer out(e, r, n, a);
    double* y = out.Values();
    int first = -1;
    for (int i = 0; i < n; ++i) {
        const double v = x[i];
        // Gives the index of the first true bar, written before first is set, so that bar itself
        // and all before it give 0: x = 0, 0, 1, 0 gives 0, 0, 0, 2.
        y[i] = first < 0 ? 0 : first;
        if (first < 0 && v > 0)
            first = i;
    }
    return true;
}

bool FnBARSLASTCOUNT(TGS& e, const std::string& r, const std::string&, const FormulaArgs& a)
{
    Operand x;
    int count;
    if (!CountingArg(e, a[0], x, count, true))
        return false;
    const int n = e.BarCount();
    ResultBuffer out(e, r, count, a);
    double* y = out.Values();
    double k = 0;
    for (int i = 0; i < n; ++i) {
        // Any non-zero value, negative included, extends the run: 1, 1, 0, -1 gives 1, 2, 0, 1.
        k = x[i] != 0 ? k + 1 : 0;
        y[i] = k;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Conditions and patterns

bool FnIF(TGS& e, const std::string& r, const std::string&, const FormulaArgs& a)
{
    // The condition must be a series, looked up quietly; the two branches may be numbers.
    const Tbian* x = SeriesArg(e, a[0], true);
    Operand A;
    Operand B;
    if (!x || !OperandArg(e, a[1], A) || !OperandArg(e, a[2], B))
        return false;
    const int n = e.BarCount();
    ResultBuffer out(e, r, n, a);
    double* y = out.Values();
    // Any non-zero condition, NaN included, picks A.
    for (int i = 0; i < n; ++i)
        y[i] = (*x)[i] != 0 ? A[i] : B[i];
    return true;
}

bool FnCROSS(TGS& e, const std::string& r, const std::string&, const FormulaArgs& a)
{
    Operand A;
    Operand B;
    if (!OperandArg(e, a[0], A) || !OperandArg(e, a[1], B))
        return false;
    const int n = e.BarCount();
    ResultBuffer out(e, r, n, a);
    double* y = out.Values();
    for (int i = 0; i < n; ++i)
        y[i] = (i > 0 && A[i - 1] < B[i - 1] && A[i] > B[i]) ? 1 : 0;
    return true;
}

bool FnNOT(TGS& e, const std::string& r, const std::string&, const FormulaArgs& a)
{
    // NaN gives 0 because NaN == 0 is false.
    return PerBar(e, r, a, [](double v) { return v == 0 ? 1.0 : 0.0; });
}

bool FnBETWEEN(TGS& e, const std::string& r, const std::string&, const FormulaArgs& a)
{
    Operand A;
    Operand B;
    Operand C;
    if (!OperandArg(e, a[0], A) || !OperandArg(e, a[1], B) || !OperandArg(e, a[2], C))
        return false;
    const int n = e.BarCount();
    ResultBuffer out(e, r, n, a);
    double* y = out.Values();
    for (int i = 0; i < n; ++i) {
        const double va = A[i];
        const double vb = B[i];
        const double vc = C[i];
        // A must lie strictly between B and C in either order: 5 with 3 and 7 gives 1, while 3
        // with 3 and 7 gives 0.
        y[i] = ((vb > va && va > vc) || (vb < va && va < vc)) ? 1 : 0;
    }
    return true;
}

bool FnRANGE(TGS&, const std::string&, const std::string&, const FormulaArgs&)
{
    return true;
}

bool FnEXIST(TGS& e, const std::string& r, const std::string&, const FormulaArgs& a)
{
    const Tbian* x = SeriesArg(e, a[0]);
    if (!x)
        return false;
    int64_t N;
    if (!WindowArg(e, a[1], N))
        return false;
    // A window below 1 replaces the error text instead of appending to it.
    if (N < 1) {
        e.ErrorText() = FormulaMessages().ExistWindow;
        return false;
    }
    ResultBuffer out(e, r, x->Count(), a);
    double* y = out.Values();
    const int n = e.BarCount();
    float sum = 0; // single precision, as the running total has always been kept
    for (int i = 0; i < n; ++i) {
        sum = ToSingle(static_cast<double>(sum) + (*x)[i]);
        if (i >= N)
            sum = ToSingle(static_cast<double>(sum) - (*x)[static_cast<int>(i - N)]);
        // The result is 1 when the sum of the last N bars is positive, so negative values can
        // cancel positive ones.
        y[i] = sum > 0 ? 1 : 0;
    }
    return true;
}

// Runs of bars whose value is exactly 1.
void RunLengthTest(const Tbian& x, double* y, int n, int64_t firstBar, int64_t wanted)
{
    int64_t k = 0;
    for (int i = 0; i < n; ++i) {
        // k counts consecutive bars equal to 1; the test needs k to equal wanted exactly, so a run
        // longer than wanted gives 0 after its wanted-th bar, and no bar before firstBar gives 1.
        k = x[i] == 1 ? k + 1 : 0;
        y[i] = (i >= firstBar && k == wanted) ? 1 : 0;
    }
}

bool FnEVERY(TGS& e, const std::string& r, const std::string&, const FormulaArgs& a)
{
    const Tbian* x = SeriesArg(e, a[0]);
    if (!x)
        return false;
    int64_t N;
    if (!WindowArg(e, a[1], N))
        return false;
    ResultBuffer out(e, r, x->Count(), a);
    // Both the first eligible bar and the run length are N.
    RunLengthTest(*x, out.Values(), e.BarCount(), N, N);
    return true;
}

bool FnLAST(TGS& e, const std::string& r, const std::string&, const FormulaArgs& a)
{
    const Tbian* x = SeriesArg(e, a[0]);
    if (!x)
        return false;
    int64_t A;
    int64_t B;
    if (!WindowArg(e, a[1], A) || !WindowArg(e, a[2], B))
        return false;
    ResultBuffer out(e, r, x->Count(), a);
    // Runs only for 0 < B < A, testing runs of exactly A - B bars from bar A on; otherwise the
    // handler writes nothing into the output.
    if (0 < B && B < A)
        RunLengthTest(*x, out.Values(), e.BarCount(), A, A - B);
    return true;
}

template <bool Up> bool DirectionDays(TGS& e, const std::string& r, const FormulaArgs& a)
{
    Operand x;
    int count;
    if (!CountingArg(e, a[0], x, count, true))
        return false;
    int64_t N;
    if (!WindowArg(e, a[1], N))
        return false;
    ResultBuffer out(e, r, count, a);
    double* y = out.Values();
    const int n = e.BarCount();
    int64_t k = 0;
    // Starts at bar 1 because each bar is compared with the one before, so bar 0 is not written;
    // the up test needs a strict rise, the down test a strict fall, and an equal bar resets either
    // run.
    for (int i = 1; i < n; ++i) {
        if (Up)
            k = x[i] > x[i - 1] ? k + 1 : 0;
        else
            k = x[i] >= x[i - 1] ? 0 : k + 1;
        // 1 once the run reaches N bars: N = 2 on 1, 2, 3 gives 1 on bar 2; a number as argument
        // never changes, so k stays 0 and only N <= 0 gives 1.
        y[i] = k >= N ? 1 : 0;
    }
    return true;
}

bool FnUPNDAY(TGS& e, const std::string& r, const std::string&, const FormulaArgs& a)
{
    return DirectionDays<true>(e, r, a);
}

bool FnDOWNNDAY(TGS& e, const std::string& r, const std::string&, const FormulaArgs& a)
{
    return DirectionDays<false>(e, r, a);
}

bool FnNDAY(TGS& e, const std::string& r, const std::string&, const FormulaArgs& a)
{
    const Tbian* x = SeriesArg(e, a[0]);
    if (!x)
        return false;
    const Tbian* yv = SeriesArg(e, a[1]);
    if (!yv)
        return false;
    int64_t N;
    if (!WindowArg(e, a[2], N))
        return false;
    ResultBuffer out(e, r, x->Count(), a);
    double* y = out.Values();
    const int n = e.BarCount();
    int64_t c = 0;
    for (int i = 0; i < n; ++i) {
        // c counts bars of the last N where x exceeds the second series; the result is 1 only when
        // all N of them do.
        if ((*x)[i] > (*yv)[i])
            ++c;
        if (i >= N) {
            const int64_t j = i - N;
            if (x->At(j) > yv->At(j))
                --c;
        }
        y[i] = c == N ? 1 : 0;
    }
    return true;
}

bool FnFILTER(TGS& e, const std::string& r, const std::string&, const FormulaArgs& a)
{
    const Tbian* x = SeriesArg(e, a[0]);
    if (!x)
        return false;
    int64_t N;
    if (!WindowArg(e, a[1], N))
        return false;
    ResultBuffer out(e, r, x->Count(), a);
    double* y = out.Values();
    const int n = e.BarCount();
    int64_t suppressedThrough = -1;
    for (int i = 0; i < n; ++i) {
        // After a signal the next N bars give 0 whatever their value: N = 2 on all-positive bars
        // gives 1, 0, 0, 1; a negative N is taken as 0.
        if (i > suppressedThrough && (*x)[i] > 0) {
            y[i] = 1;
            suppressedThrough = i + std::max<int64_t>(N, 0);
        } else {
            y[i] = 0;
        }
    }
    return true;
}

bool FnBACKSET(TGS& e, const std::string& r, const std::string&, const FormulaArgs& a)
{
    const Tbian* x = SeriesArg(e, a[0]);
    if (!x)
        return false;
    int64_t N;
    if (!WindowArg(e, a[1], N))
        return false;
    ResultBuffer out(e, r, x->Count(), a);
    double* y = out.Values();
    const int n = e.BarCount();
    // Later windows start later, so bars already set never need setting again.
    int64_t setThrough = -1;
    for (int i = 0; i < n; ++i) {
        // Only bars exactly equal to 1 trigger; each sets itself and the N bars before it to 1,
        // and no bar is ever cleared here.
        if ((*x)[i] != 1)
            continue;
        // e.g. N = 3 with triggers on bars 4 and 5: the first sets bars 1..4, the second starts at
        // 5.
        for (int64_t j = std::max<int64_t>({0, i - N, setThrough + 1}); j <= i; ++j)
            y[j] = 1;
        setThrough = i;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Mathematics

double Radians(double degrees)
{
    // All trigonometric functions here treat their arguments as degrees, the inverse ones
    // included.
    return degrees * kPi / 180.0;
}

// Out-of-domain arguments give 0; NaN stays NaN.
double Domain(double result, double argument)
{
    // e.g. ASIN of 90 becomes about 1.57 radians, outside asin's domain, so the NaN result is
    // turned into 0.
    return (std::isnan(result) && !std::isnan(argument)) ? 0.0 : result;
}

double Log10(double v)
{
    // Zero and negatives give 0; NaN fails the test and stays NaN.
    if (v <= 0)
        return 0;
    return std::log10(v);
}

bool FnSIN(TGS& e, const std::string& r, const std::string&, const FormulaArgs& a)
{
    return PerBar(e, r, a, [](double v) { return std::sin(Radians(v)); });
}

bool FnCOS(TGS& e, const std::string& r, const std::string&, const FormulaArgs& a)
{
    return PerBar(e, r, a, [](double v) { return std::cos(Radians(v)); });
}

bool FnTAN(TGS& e, const std::string& r, const std::string&, const FormulaArgs& a)
{
    return PerBar(e, r, a, [](double v) { return std::tan(Radians(v)); });
}

bool FnASIN(TGS& e, const std::string& r, const std::string&, const FormulaArgs& a)
{
    return PerBar(e, r, a, [](double v) { return Domain(std::asin(Radians(v)), v); });
}

bool FnACOS(TGS& e, const std::string& r, const std::string&, const FormulaArgs& a)
{
    return PerBar(e, r, a, [](double v) { return Domain(std::acos(Radians(v)), v); });
}

bool FnATAN(TGS& e, const std::string& r, const std::string&, const FormulaArgs& a)
{
    return PerBar(e, r, a, [](double v) { return std::atan(Radians(v)); });
}

bool FnABS(TGS& e, const std::string& r, const std::string&, const FormulaArgs& a)
{
    return PerBar(e, r, a, [](double v) { return std::fabs(v); });
}

bool FnSQRT(TGS& e, const std::string& r, const std::string&, const FormulaArgs& a)
{
    // Negative arguments give 0 before sqrt is called; NaN passes through.
    return PerBar(e, r, a, [](double v) { return v < 0 ? 0.0 : std::sqrt(v); });
}

bool FnLOG(TGS& e, const std::string& r, const std::string&, const FormulaArgs& a)
{
    // LN has always been the base-10 logarithm as well.
    return PerBar(e, r, a, [](double v) { return Log10(v); });
}

bool FnEXP(TGS& e, const std::string& r, const std::string&, const FormulaArgs& a)
{
    return PerBar(e, r, a, [](double v) { return std::exp(v); });
}

bool FnREVERSE(TGS& e, const std::string& r, const std::string&, const FormulaArgs& a)
{
    return PerBar(e, r, a, [](double v) { return -v; });
}

bool FnCEILING(TGS& e, const std::string& r, const std::string&, const FormulaArgs& a)
{
    return PerBar(e, r, a, [](double v) { return static_cast<double>(TruncInt32(std::ceil(v))); });
}

bool FnFLOOR(TGS& e, const std::string& r, const std::string&, const FormulaArgs& a)
{
    return PerBar(e, r, a, [](double v) { return static_cast<double>(TruncInt32(std::floor(v))); });
}

bool FnINTPART(TGS& e, const std::string& r, const std::string&, const FormulaArgs& a)
{
    return PerBar(e, r, a, [](double v) { return static_cast<double>(TruncInt64(v)); });
}

bool FnSGN(TGS& e, const std::string& r, const std::string&, const FormulaArgs& a)
{
    // NaN gives -1, as it is neither above nor equal to 0.
    return PerBar(e, r, a, [](double v) { return v > 0 ? 1.0 : v == 0 ? 0.0 : -1.0; });
}

template <class F> bool PerBar2(TGS& e, const std::string& r, const FormulaArgs& a, F f)
{
    Operand A;
    Operand B;
    if (!OperandArg(e, a[0], A) || !OperandArg(e, a[1], B))
        return false;
    const int n = e.BarCount();
    ResultBuffer out(e, r, n, a);
    double* y = out.Values();
    for (int i = 0; i < n; ++i)
        y[i] = f(A[i], B[i]);
    return true;
}

bool FnMAX(TGS& e, const std::string& r, const std::string&, const FormulaArgs& a)
{
    // With a NaN operand the comparison is false, so MAX returns its second operand and MIN its
    // first.
    return PerBar2(e, r, a, [](double x, double y) { return x > y ? x : y; });
}

bool FnMIN(TGS& e, const std::string& r, const std::string&, const FormulaArgs& a)
{
    return PerBar2(e, r, a, [](double x, double y) { return x > y ? y : x; });
}

bool FnPOW(TGS& e, const std::string& r, const std::string&, const FormulaArgs& a)
{
    return PerBar2(e, r, a, [](double x, double y) {
        const double v = std::pow(x, y);
        // e.g. POW(-8, 0.5) gets NaN from std::pow and so yields 0.
        return (std::isnan(v) && !std::isnan(x) && !std::isnan(y)) ? 0.0 : v;
    });
}

bool FnMOD(TGS& e, const std::string& r, const std::string&, const FormulaArgs& a)
{
    return PerBar2(e, r, a, [](double x, double y) {
        // Both operands go through TruncInt64; the % operator keeps the dividend's sign, so
        // integer operands -7 and 3 give -1.
        const int64_t d = TruncInt64(y);
        return d == 0 ? 0.0 : static_cast<double>(TruncInt64(x) % d);
    });
}

// ---------------------------------------------------------------------------------------------
// Values, parameters and drawing

bool FnINPUT(TGS& e, const std::string& r, const std::string&, const FormulaArgs& a)
{
    // Stores the fourth argument text as the value under r, then passes all arguments to AddParam.
    e.AddValue(r, a[3]);
    e.AddParam(r, a);
    return true;
}

bool FnRGB(TGS& e, const std::string& r, const std::string&, const FormulaArgs& a)
{
    double rgb[3];
    for (std::size_t k = 0; k < 3; ++k)
        if (!ScalarArg(e, a[k], rgb[k]))
            return false;
    char text[64];
    // The components are printed in reverse order, third first, each as at least two hex digits:
    // RGB(255, 0, 16) gives "COLOR1000FF".
    std::snprintf(text, sizeof text, "COLOR%.02X%.02X%.02X", static_cast<unsigned>(TruncInt32(rgb[2])),
                  static_cast<unsigned>(TruncInt32(rgb[1])), static_cast<unsigned>(TruncInt32(rgb[0])));
    e.AddValue(r, text);
    return true;
}

bool MarketValue(TGS& e, const std::string& r, const FormulaArgs& a, const float* values)
{
    double v;
    if (!values || !e.ResolveScalar(a[0], v))
        return false;
    const int64_t index = TruncInt64(v);
    // Indices 1..64 are accepted, so values must hold at least 65 entries; a null table, an
    // unresolved index or one out of range fails without error text.
    if (index < 1 || index > 64)
        return false;
    e.AddValue(r, FormatFixed(values[index], 3));
    return true;
}

bool FnDYNAINFO(TGS& e, const std::string& r, const std::string&, const FormulaArgs& a)
{
    return MarketValue(e, r, a, e.DynaInfo());
}

bool FnFINANCE(TGS& e, const std::string& r, const std::string&, const FormulaArgs& a)
{
    return MarketValue(e, r, a, e.Finance());
}

bool FnDraw(TGS& e, const std::string&, const std::string& function, const FormulaArgs& a)
{
    // Builds "name=arg1,arg2,..." in lower case and stops at the first empty argument text; e.g.
    // DRAWTEXT with C and 1 gives "drawtext=c,1". No series is written.
    std::string entry = LowerAscii(function) + "=";
    for (std::size_t k = 0; k < a.size() && !a[k].empty(); ++k)
        entry += (k ? "," : "") + LowerAscii(a[k]);
    e.DrawList().push_back(std::move(entry));
    return true;
}

bool FnUnsupported(TGS& e, const std::string&, const std::string& function, const FormulaArgs&)
{
    // Replaces, rather than appends to, the error text.
    e.ErrorText() = FormatMessage(FormulaMessages().Unsupported, function);
    return false;
}

struct Registration
{
    const char* name;
    FormulaHandler handler;
};

// Each name is registered with its handler; EXPMA shares EMA's handler and LN shares LOG's, and
// names with a null handler are registered with no handler attached.
const Registration kFunctions[] = {
    {"drawk", nullptr},
    {"techname", nullptr},
    {"techtitle", nullptr},
    {"IndexA", nullptr},
    {"IndexADV", nullptr},
    {"IndexDEC", nullptr},
    {"IndexC", nullptr},
    {"IndexH", nullptr},
    {"IndexL", nullptr},
    {"IndexO", nullptr},
    {"IndexV", nullptr},
    {"capital", nullptr},
    {"totalcapital", nullptr},
    {"advance", nullptr},
    {"decline", nullptr},
    {"h", nullptr},
    {"l", nullptr},
    {"o", nullptr},
    {"c", nullptr},
    {"v", nullptr},
    {"high", nullptr},
    {"low", nullptr},
    {"open", nullptr},
    {"close", nullptr},
    {"vol", nullptr},
    {"amount", nullptr},
    {"year", nullptr},
    {"month", nullptr},
    {"day", nullptr},
    {"week", nullptr},
    {"hour", nullptr},
    {"minute", nullptr},
    {"fromopen", nullptr},
    {"BARSLASTCOUNT", FnBARSLASTCOUNT},
    {"RGB", FnRGB},
    {"EXIST", FnEXIST},
    {"DOWNNDAY", FnDOWNNDAY},
    {"UPNDAY", FnUPNDAY},
    {"NDAY", FnNDAY},
    {"EVERY", FnEVERY},
    {"CONST", FnCONST},
    {"REFDATE", FnREFDATE},
    {"FINANCE", FnFINANCE},
    {"DYNAINFO", FnDYNAINFO},
    {"EMA", FnEMA},
    {"WMA", FnWMA},
    {"XMA", FnXMA},
    {"EXPMA", FnEMA},
    {"HHV", FnHHV},
    {"LLV", FnLLV},
    {"MA", FnMA},
    {"SMA", FnSMA},
    {"DMA", FnDMA},
    {"REF", FnREF},
    {"IF", FnIF},
    {"VAR", Statistic<Stat::Var>},
    {"VARP", Statistic<Stat::VarP>},
    {"STD", Statistic<Stat::Std>},
    {"STDP", Statistic<Stat::StdP>},
    {"DEVSQ", Statistic<Stat::DevSq>},
    {"AVEDEV", Statistic<Stat::AveDev>},
    {"MAX", FnMAX},
    {"MIN", FnMIN},
    {"SUM", FnSUM},
    {"POW", FnPOW},
    {"MOD", FnMOD},
    {"CROSS", FnCROSS},
    {"SIN", FnSIN},
    {"ABS", FnABS},
    {"COS", FnCOS},
    {"SQRT", FnSQRT},
    {"LOG", FnLOG},
    {"TAN", FnTAN},
    {"EXP", FnEXP},
    {"REVERSE", FnREVERSE},
    {"ACOS", FnACOS},
    {"SGN", FnSGN},
    {"LN", FnLOG},
    {"NOT", FnNOT},
    {"ATAN", FnATAN},
    {"ASIN", FnASIN},
    {"PLOYLINE", FnDraw},
    {"STICKLINE", FnDraw},
    {"DRAWKLINE", FnDraw},
    {"DRAWICON", FnDraw},
    {"DRAWTEXT", FnDraw},
    {"PARTLINE", FnDraw},
    {"COLORSTICK", FnDraw},
    {"VOLSTICK", FnDraw},
    {"TWR", FnDraw},
    {"BTX", FnDraw},
    {"BACKSET", FnBACKSET},
    {"BARSCOUNT", FnBARSCOUNT},
    {"BARSLAST", FnBARSLAST},
    {"BARSSINCE", FnBARSSINCE},
    {"COUNT", FnCOUNT},
    {"HHVBARS", FnHHVBARS},
    {"LLVBARS", FnLLVBARS},
    {"FILTER", FnFILTER},
    {"SUMBARS", FnSUMBARS},
    {"RANGE", FnRANGE},
    {"CEILING", FnCEILING},
    {"FLOOR", FnFLOOR},
    {"INTPART", FnINTPART},
    {"BETWEEN", FnBETWEEN},
    {"LAST", FnLAST},
    {"INPUT", FnINPUT},
    {"FORECAST", FnFORECAST},
    {"SLOPE", FnSLOPE},
    {"WINNER", FnUnsupported},
    {"COST", FnUnsupported},
    {"PEAK", FnUnsupported},
    {"TROUGH", FnUnsupported},
};

} // namespace

void RegisterFormulaFunctions(TFunclist& funcs, TGS* owner)
{
    // Registers every table entry in order, each with an empty second argument and the same owner.
    for (const auto& f : kFunctions)
        funcs.RegisterFunction(f.name, {}, f.handler, owner);
}
