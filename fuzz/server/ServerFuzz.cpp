// Feeds arbitrary request bodies to the trading engine: a practice account is
// logged in on session 1, session 2 stays anonymous. ServerFuzzInput.h describes
// the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "ServerFuzzInput.h"
#include "core/ToolsUtils.h"
#include "records/Customers.h"
#include "records/Serializer.h"
#include "records/TradeCodes.h"
#include "server/RecordStore.h"
#include "server/TradingEngine.h"

namespace {

class TDiscard : public TTradingEngine::TOutput
{
public:
    void Send(int, uint32_t, int16_t, const char*, std::size_t) override {}
    void EndSession(int) override {}
};

std::string Body(uint32_t rid, int16_t cmd, const uint8_t* payload, std::size_t n)
{
    std::string b(6, '\0');
    std::memcpy(b.data(), &rid, 4);
    std::memcpy(b.data() + 4, &cmd, 2);
    b.append(reinterpret_cast<const char*>(payload), n);
    return b;
}

struct TEngine
{
    TDiscard Out;
    TRecordStore Store;
    std::unique_ptr<TTradingEngine> Engine;

    TEngine()
    {
        // The debug log goes nowhere that could fill up.
        ::setenv("ORVO_HOME", "/nonexistent-orvo-fuzz", 1);
        if (!Store.Open(":memory:"))
            std::abort();
        Engine = std::make_unique<TTradingEngine>(Store, Out);
        if (!Engine->Load())
            std::abort();
        Engine->OpenSession(1, "127.0.0.1");
        Engine->OpenSession(2, "127.0.0.1");
        TCustomerItem c;
        c.CustId = "demo01";
        c.password = PasswordDigest("123456");
        const std::string login = TSerializer::Encode(c);
        const std::string body =
            Body(1, TradeCode::LoginCustomer, reinterpret_cast<const uint8_t*>(login.data()), login.size());
        Engine->HandleBody(1, body.data(), body.size());
    }
};

// The engine keeps what earlier inputs did: open positions, closed trades and fund
// movements in its database, new accounts. Each of them makes every later request that
// walks them slower (seeded runs fell from 7,500 to 1,500 inputs a second within a
// minute), and an account whose margin is spent refuses the orders that reach deepest.
// After this many inputs the engine starts afresh from the demo content.
constexpr int kInputsPerEngine = 2000;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    static std::unique_ptr<TEngine> fresh;
    static int inputs = 0;
    if (!fresh || inputs == kInputsPerEngine) {
        fresh.reset();
        fresh = std::make_unique<TEngine>();
        inputs = 0;
    }
    ++inputs;
    TEngine& engine = *fresh;
    uint32_t rid = 100;
    std::size_t pos = 0;
    while (pos + ServerFuzzInput::kChunkHeader <= size) {
        const int session = 1 + data[pos] % 2;
        const int16_t cmd = ServerFuzzInput::kCommands[data[pos + 1] % ServerFuzzInput::kCommandCount];
        std::size_t n = static_cast<std::size_t>(data[pos + 2]) | static_cast<std::size_t>(data[pos + 3]) << 8;
        pos += ServerFuzzInput::kChunkHeader;
        n = std::min(n, size - pos);
        const std::string body = Body(++rid, cmd, data + pos, n);
        engine.Engine->HandleBody(session, body.data(), body.size());
        pos += n;
    }
    // Raw bodies too, unframed by the scheme above.
    engine.Engine->HandleBody(2, reinterpret_cast<const char*>(data), size);
    return 0;
}
