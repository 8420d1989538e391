// Byte streams from a hostile or broken server through the client's receive
// path: frame reassembly, inflate, the TIPClientX header, tick decoding into the
// store, and the trading channel's answer/push dispatch into the session lists.
//
// Byte 0 selects: bit 0 compression, bit 1 tick-record or raw-quote mode,
// bit 2 whether the rest is a raw stream or bodies separated by 0xFE that are
// framed (and compressed) here so the inflate succeeds; bits 4-7 the read size.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <QCoreApplication>

#include "core/ToolsUtils.h"
#include "net/ClientTrading.h"
#include "net/Frame.h"
#include "net/IPClientTrading.h"
#include "net/IPClientX.h"
#include "net/Inflater.h"
#include "net/TickContainer.h"
#include "net/TickUpdateObserver.h"
#include "records/CustBillSumms.h"
#include "records/CustBills.h"
#include "records/Customers.h"
#include "records/Products.h"

namespace {

struct TSession
{
    TSession()
    {
        store.AddSymbol("EURUSD", "EUR", 0.0001, 2);
        store.AddSymbol("XAUUSD", "GOLD", 0.01, 50);
        store.AddObserver(&observer);
        store.AddObserver(&products);
        products.WantAllTicks = true;
        observer.OnTickUpdate = [this](TTickUpdateObserver*, const TTickRecord& t) { sum += t.Bid; };
        summs.Bills = &openBills;
        trading.Customer = &customer;
        trading.Products = &products;
        trading.TickStore = &store;
        trading.OpenBills = &openBills;
        trading.PendingBills = &pendingBills;
        trading.BillSumms = &summs;
    }

    TTickContainer store;
    TTickUpdateObserver observer;
    TProducts products;
    TCustomerItem customer;
    TCustBills openBills{TBillListKind::Positions};
    TCustBills pendingBills{TBillListKind::Pending};
    TCustBillSumms summs;
    TClientTrading trading;
    double sum = 0;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Each session's tick link fails to connect and logs it; a log that cannot be opened
    // keeps that from filling a file beside the program.
    ::setenv("ORVO_HOME", "/nonexistent/orvo-fuzz", 1);
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t mode = data[0];
    const bool compress = mode & 1;
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string stream;
    if (mode & 4) {
        // One compressor for the whole run: setting one up per body would cost more than
        // the receive path it feeds.
        static TDeflater deflater;
        std::size_t start = 0;
        for (;;) {
            const std::size_t sep = rest.find('\xFE', start);
            const std::string body = rest.substr(start, sep == std::string::npos ? std::string::npos : sep - start);
            if (!compress)
                stream += body;
            else if (!deflater.Deflate(body.data(), body.size(), stream))
                return 0;
            stream += kFrameTerminator;
            if (sep == std::string::npos)
                break;
            start = sep + 1;
        }
    } else {
        stream = rest;
    }
    const std::size_t chunk = 1 + (mode >> 4) * 37;

    // A fresh session per input keeps every run reproducible on its own.
    TSession session;
    TTickContainer& store = session.store;
    // Ticks are processed only while the store is active; no server is needed for replays.
    store.SetActive(true);
    store.TickRecordMode = mode & 2;
    TIPClientX& ticks = store.Connection();
    ticks.Compress = compress;
    TIPClientTrading& channel = session.trading.Channel();
    channel.Compress = compress;
    for (std::size_t at = 0; at < stream.size(); at += chunk) {
        const std::size_t n = std::min(chunk, stream.size() - at);
        ticks.ReceiveBytes(stream.data() + at, n);
        channel.ReceiveBytes(stream.data() + at, n);
    }
    return 0;
}
