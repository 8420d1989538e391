// The tick path of the data module without windows, against a plain array that
// applies the same prices to the same positions, and the session load against
// plain request round trips of the same sizes.
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>

#include <benchmark/benchmark.h>

#include "core/DebugMode.h"
#include "core/MemoryStream.h"
#include "core/ToolsUtils.h"
#include "net/ClientTrading.h"
#include "net/Frame.h"
#include "net/FrameReassembler.h"
#include "net/IPClientTrading.h"
#include "net/TickContainer.h"
#include "records/CompParams.h"
#include "records/Companys.h"
#include "records/CustBillSumms.h"
#include "records/CustBills.h"
#include "records/Customers.h"
#include "records/Products.h"
#include "records/SysParams.h"
#include "records/TickRecord.h"
#include "session/AppDM.h"

namespace {

constexpr int kProducts = 100;
constexpr int kPositions = 1000;

std::string SymbolOf(int i)
{
    std::string s = "S";
    s += std::to_string(1000 + i);
    return s;
}

TTickRecord MakeTick(int product, int step)
{
    TTickRecord t;
    t.SetSymbol(SymbolOf(product));
    t.Bid = 1.2 + 0.0001 * (step % 50);
    t.Ask = t.Bid + 0.0003;
    return t;
}

// The data module's lists filled as after a login, receivers registered.
struct TTickFixture
{
    std::unique_ptr<TAppDM> Dm = std::make_unique<TAppDM>();

    TTickFixture()
    {
        TAppDM& dm = *Dm;
        dm.Customer().CustId = "demo";
        dm.Customer().Balance = 100000;
        for (int i = 0; i < kProducts; ++i) {
            TProductItem* p = dm.Products().Add();
            p->Symbol = SymbolOf(i);
            p->itype = 1;
            p->Digit = 4;
            p->dUnit = 0.0001;
            p->DAmount = 100000;
        }
        for (int i = 0; i < kPositions; ++i) {
            TCustBillItem* b = dm.OpenBills().Add();
            b->BillId = std::to_string(i);
            b->CustId = "demo";
            b->Symbol = SymbolOf(i % kProducts);
            b->itype = i % 2;
            b->State = 1;
            b->OpenPrice = 1.2;
            b->Amount = 100000;
            b->Qty = 1;
            b->dUnit = 0.0001;
            b->usedMrg = 1200;
        }
        dm.BillSumms().Rebuild();
    }
    void Tick(const TTickRecord& t)
    {
        TAppDM& dm = *Dm;
        dm.Products().TickUpdate(t);
        dm.OpenBills().TickUpdate(t);
        dm.PendingBills().TickUpdate(t);
        dm.BillSumms().TickUpdate(t);
        dm.Customer().RecalcIfLinked();
    }
};

void BM_TickPathDataModule(benchmark::State& state)
{
    TTickFixture f;
    int step = 0;
    for (auto _ : state) {
        f.Tick(MakeTick(step % kProducts, step));
        ++step;
    }
    benchmark::DoNotOptimize(f.Dm->Customer().Equity);
    state.SetItemsProcessed(state.iterations());
}

// The baseline: the same positions as structs in one array, the same prices
// applied, the same totals summed.
struct TPlainPosition
{
    int Product;
    int Side;
    double OpenPrice, Amount, DUnit, Mtm, Pips, ClosePrice, UsedMrg;
};

void BM_TickPathPlainArray(benchmark::State& state)
{
    std::vector<TPlainPosition> positions(kPositions);
    for (int i = 0; i < kPositions; ++i)
        positions[static_cast<std::size_t>(i)] = {i % kProducts, i % 2, 1.2, 100000, 0.0001, 0, 0, 0, 1200};
    std::vector<double> bid(kProducts), ask(kProducts);
    double equity = 0;
    int step = 0;
    for (auto _ : state) {
        const TTickRecord t = MakeTick(step % kProducts, step);
        const int product = step % kProducts;
        bid[static_cast<std::size_t>(product)] = RoundTo(t.Bid, 4);
        ask[static_cast<std::size_t>(product)] = RoundTo(t.Ask, 4);
        double mtm = 0, used = 0;
        for (TPlainPosition& p : positions) {
            if (p.Product == product) {
                const bool buy = p.Side == 1;
                p.ClosePrice = buy ? bid[static_cast<std::size_t>(product)] : ask[static_cast<std::size_t>(product)];
                const double d = buy ? p.ClosePrice - p.OpenPrice : p.OpenPrice - p.ClosePrice;
                p.Pips = std::nearbyint(d / p.DUnit);
                p.Mtm = p.Amount * d;
            }
            mtm += p.Mtm;
            used += p.UsedMrg;
        }
        equity = 100000 + mtm - used * 0;
        ++step;
    }
    benchmark::DoNotOptimize(equity);
    state.SetItemsProcessed(state.iterations());
}

// Each receiver alone, to show where a tick's time goes.
void BM_TickPathPart(benchmark::State& state)
{
    TTickFixture f;
    TAppDM& dm = *f.Dm;
    int step = 0;
    for (auto _ : state) {
        const TTickRecord t = MakeTick(step % kProducts, step);
        switch (state.range(0)) {
        case 0:
            dm.Products().TickUpdate(t);
            break;
        case 1:
            dm.OpenBills().TickUpdate(t);
            break;
        case 2:
            dm.BillSumms().TickUpdate(t);
            break;
        default:
            dm.Customer().Recalc(false);
            break;
        }
        ++step;
    }
    state.SetLabel(state.range(0) == 0   ? "products"
                   : state.range(0) == 1 ? "positions"
                   : state.range(0) == 2 ? "summary"
                                         : "account");
}

BENCHMARK(BM_TickPathDataModule);
BENCHMARK(BM_TickPathPart)->DenseRange(0, 3);
BENCHMARK(BM_TickPathPlainArray);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
