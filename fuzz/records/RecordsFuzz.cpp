// Feeds arbitrary bytes to every record list, the language-file loader and the
// distribution-file loader. Whatever decodes must encode, and its encoding must
// decode and encode to the same bytes again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "ScratchFile.h"
#include "records/CompParams.h"
#include "records/Companys.h"
#include "records/CustBillSumms.h"
#include "records/CustBills.h"
#include "records/CustFundSumms.h"
#include "records/CustFunds.h"
#include "records/CustHistorys.h"
#include "records/CustTradeLogs.h"
#include "records/Customers.h"
#include "records/Mails.h"
#include "records/Products.h"
#include "records/SoftDistribution.h"
#include "records/SysParams.h"
#include "records/SysResources.h"

namespace {

std::unique_ptr<TCollectionEx> MakeList(unsigned kind)
{
    switch (kind) {
    case 0:
        return std::make_unique<TSYSParams>();
    case 1:
        return std::make_unique<TProducts>();
    case 2:
        return std::make_unique<TCompParams>();
    case 3:
        return std::make_unique<TCustomers>();
    case 4:
        return std::make_unique<TCompanys>();
    case 5:
        return std::make_unique<TMails>();
    case 6:
        return std::make_unique<TCustBills>();
    case 7:
        return std::make_unique<TCustTradeLogs>();
    case 8:
        return std::make_unique<TCustHistorys>();
    case 9:
        return std::make_unique<TCustFunds>();
    case 10:
        return std::make_unique<TCustFundSumms>();
    case 11:
        return std::make_unique<TCustBillSumms>();
    default:
        return std::make_unique<TSYSResources>();
    }
}
constexpr unsigned kListKinds = 13;

std::string Encode(TCollectionEx& list, std::size_t room)
{
    std::string out(room, '\0');
    std::size_t written = 0;
    if (!list.WriteToBuf(out.data(), out.size(), written))
        std::abort();
    out.resize(written);
    return out;
}

// A decoded list never grows on the way back: negative lengths shrink to 0.
void RoundTrip(unsigned kind, TCollectionEx& list, std::size_t inputLen)
{
    const std::string first = Encode(list, inputLen);
    auto again = MakeList(kind);
    again->Clear();
    if (!again->ReadFromBuf(first.data(), first.size(), true))
        std::abort();
    if (again->Count() != list.Count() || Encode(*again, first.size()) != first)
        std::abort();
}

// The loaders that read a file take the input through this one.
const TScratchFile& Scratch()
{
    static const TScratchFile file(".bin");
    return file;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Failed reads log a line each; a log that cannot be opened keeps the run fast.
    setenv("ORVO_HOME", "/nonexistent/orvo-fuzz", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const unsigned selector = data[0];
    ++data;
    --size;

    if (selector % 16 < kListKinds) {
        const unsigned kind = selector % 16;
        auto list = MakeList(kind);
        list->Clear();
        const bool atFront = (selector & 0x40) != 0;
        if (list->ReadFromBuf(data, size, true, atFront))
            RoundTrip(kind, *list, size);
        return 0;
    }
    if (selector % 16 == 13) {
        Scratch().Write(data, size);
        TSYSResources res;
        res.FileName = Scratch().Path();
        res.LoadFromFile();
        std::string text;
        res.GetTextById("", 10002, text, "x");
        res.GetText("Form", "Control", text, "y");
        return 0;
    }
    TSoftDistribution dist;
    if (selector % 16 == 14) {
        Scratch().Write(data, size);
        dist.LoadFromFile(Scratch().Path());
    } else {
        dist.LoadFromBuffer(data, size);
    }
    (void)dist.StatementText();
    return 0;
}
