// orvo-fuzz-seeds: writes the seed corpora (fuzz/seeds/<target>) and dictionaries
// (fuzz/dict/<target>.dict) of the fuzz targets. The trading bodies are what the
// practice server's trading engine answers and pushes to a session that logs in,
// trades, queries and is stopped out; the requests are the ones that session sent.
// The data dump files are left to orvo-formula: this writes their formulas and bars
// into the work folder (see fuzz/make-seeds.sh).
//
// usage: orvo-fuzz-seeds CHART.ind FUZZ_FOLDER WORK_FOLDER

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ServerFuzzInput.h"
#include "core/TextUtils.h"
#include "core/ToolsUtils.h"
#include "formula/FormulaEngine.h"
#include "formula/Indicators.h"
#include "net/ClientTrading.h"
#include "net/Frame.h"
#include "net/Inflater.h"
#include "net/TickContainer.h"
#include "records/CompParams.h"
#include "records/Companys.h"
#include "records/CustBillQuery.h"
#include "records/CustBillSumms.h"
#include "records/CustBills.h"
#include "records/CustFundQuery.h"
#include "records/CustFundSumms.h"
#include "records/CustFunds.h"
#include "records/CustHistorys.h"
#include "records/CustTradeLogs.h"
#include "records/Customers.h"
#include "records/Mails.h"
#include "records/OrderResult.h"
#include "records/Products.h"
#include "records/Serializer.h"
#include "records/SysParams.h"
#include "records/SysResources.h"
#include "records/TickRecord.h"
#include "records/TradeCodes.h"
#include "records/WireBytes.h"
#include "server/DemoContent.h"
#include "server/DistributionFile.h"
#include "server/PriceFeed.h"
#include "server/RecordStore.h"
#include "server/TradingEngine.h"

namespace fs = std::filesystem;

namespace {

// Lists in the seeds keep this many records: enough to show a list, small enough to mutate.
constexpr int kMaxListItems = 3;
// The net target's mode byte: bit 0 compressed, bit 1 tick records, bit 2 bodies framed by
// the target; the high nibble sets the read size (15: 556 bytes at a time).
constexpr uint8_t kWhole = 0xF0;
// The mode bits combine with kWhole by OR: kWhole | kTickRecords | kCompressed is 0xF3, a
// compressed stream of tick records that the net target reads 556 bytes at a time.
constexpr uint8_t kCompressed = 1;
constexpr uint8_t kTickRecords = 2;
constexpr uint8_t kFramedHere = 4;

// Prints the reason with the program's name and ends the process with status 1; being [[noreturn]]
// lets callers such as the payloadOf lambda stop after calling it without returning a value.
[[noreturn]] void Fail(const std::string& why)
{
    std::cerr << "orvo-fuzz-seeds: " << why << "\n";
    std::exit(1);
}

// Parent folders are made first, so any seed path may be written into a new folder; the file is
// truncated. A failed open also leaves the stream bad, so the single check after the write catches
// both.
void Put(const fs::path& file, std::string_view bytes)
{
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        Fail("cannot write " + file.string());
}

// The signed code is cast to uint16_t so negative values keep their bit pattern; the two bytes
// come out in the order WireBytes::PutUInt16 stores them.
std::string Le16(int16_t v)
{
    unsigned char b[2];
    WireBytes::PutUInt16(b, static_cast<uint16_t>(v));
    return std::string(reinterpret_cast<const char*>(b), 2);
}

// Four bytes in the order StoreLE writes them; Le32(0xFFFFFFFFu) gives four 0xFF bytes whatever
// that order is.
std::string Le32(uint32_t v)
{
    unsigned char b[4];
    WireBytes::StoreLE<uint32_t>(b, v);
    return std::string(reinterpret_cast<const char*>(b), 4);
}

// A string field as records carry it: its length, then its bytes.
std::string Field(std::string_view text)
{
    // For "EUR" the field is seven bytes, Le32(3) followed by the three letters; an empty text is
    // only the four length bytes.
    return Le32(static_cast<uint32_t>(text.size())) + std::string(text);
}

std::string Encode(const TPersistentEx& record)
{
    // The size is asked for before writing so the buffer holds exactly one encoded record; npos
    // stops the run rather than leaving a seed that would not decode.
    const std::size_t size = TSerializer::EncodedSize(record);
    if (size == TSerializer::npos)
        Fail("a record does not encode");
    std::string out(size, '\0');
    TSerializer::EncodeObject(record, reinterpret_cast<unsigned char*>(out.data()));
    return out;
}

// The first records of an encoded list, encoded again.
std::string Shorten(TCollectionEx& list, std::string_view bytes)
{
    // Clearing first makes the list hold only what these bytes decode to, since the same list
    // object may be reused for a second payload.
    list.Clear();
    if (!list.ReadFromBuf(bytes.data(), bytes.size(), true))
        Fail("a recorded list does not decode as " + list.ClassName());
    // Records are dropped from the end, so the first kMaxListItems survive: five decoded records
    // lose indexes 4 and then 3, leaving three.
    while (list.Count() > kMaxListItems)
        list.Delete(list.Count() - 1);
    // The output gets as much room as the recorded bytes; if the shortened list does not fit,
    // WriteToBuf reports failure and the run stops.
    std::string out(bytes.size(), '\0');
    std::size_t written = 0;
    if (!list.WriteToBuf(out.data(), out.size(), written))
        Fail("a shortened list does not encode");
    // The buffer is cut to what was written, so the seed carries no trailing zero bytes.
    out.resize(written);
    return out;
}

// Each byte that is not an ASCII letter, digit, '-' or '_' becomes '_', so "MACD 2" gives
// "MACD_2"; a name with no bytes becomes "unnamed" so the seed file still has a name.
std::string SafeName(std::string_view name)
{
    std::string out;
    for (char c : name)
        out += std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' ? c : '_';
    return out.empty() ? "unnamed" : out;
}

// ---------------------------------------------------------------- dictionaries

class TDictionary
{
public:
    // Empty entries are ignored and repeats are dropped through m_seen; entries keep the order of
    // their first Add.
    void Add(std::string_view bytes)
    {
        if (!bytes.empty() && m_seen.insert(std::string(bytes)).second)
            m_entries.emplace_back(bytes);
    }
    // Comments go into m_entries only and never into m_seen, so the same heading may appear more
    // than once.
    void Comment(const std::string& text) { m_entries.push_back("#" + text); }

    std::string Text() const
    {
        std::string out;
        for (const std::string& e : m_entries) {
            // An entry starting with '#' counts as a comment only if Add never saw it; an added
            // entry that begins with '#' is in m_seen and is written as a quoted entry instead.
            if (e[0] == '#' && m_seen.count(e) == 0) {
                out += "\n# " + e.substr(1) + "\n";
                continue;
            }
            // Binary entries are written byte by byte, texts as they read.
            const bool binary = std::any_of(e.begin(), e.end(), [](char c) { return c < 0x20 || c > 0x7E; });
            out += '"';
            for (unsigned char c : e) {
                // In a binary entry every byte becomes \xNN; in a text only '"' and '\' are
                // escaped, so a"b is written as a\x22b. A Field's length bytes make the entry
                // binary, so its letters are escaped too.
                if (binary || c == '"' || c == '\\') {
                    // Five bytes hold the four characters of "\xNN" and the terminating zero.
                    char hex[5];
                    std::snprintf(hex, sizeof hex, "\\x%02X", c);
                    out += hex;
                } else {
                    out += static_cast<char>(c);
                }
            }
            out += "\"\n";
        }
        return out;
    }

private:
    // Output order for Text: added entries and comments interleaved as they were pushed.
    std::vector<std::string> m_entries;
    // Every non-empty entry ever added, used both to drop repeats and to tell added '#' entries
    // from comments.
    std::set<std::string> m_seen;
};

// Values the records carry as text, in their wire form.
void AddRecordTexts(TDictionary& dict)
{
    dict.Comment("texts the records carry, with their length in front");
    // Symbols, quote names, logins, order kinds and parameter names, each wrapped by Field so the
    // dictionary entry matches a string field as records encode it.
    const char* const kRecordTexts[] = {"EURUSD",
                                        "GBPUSD",
                                        "USDJPY",
                                        "XAUUSD",
                                        "USDX",
                                        "EUR",
                                        "USD",
                                        "XAU",
                                        "demo01",
                                        "live01",
                                        "root",
                                        "M01",
                                        "MO",
                                        "CT",
                                        "EL",
                                        "ES",
                                        "AD",
                                        "CF",
                                        "DP",
                                        "DV",
                                        "FC",
                                        "PF",
                                        "PL",
                                        "WH",
                                        "ServerTimeZone",
                                        "PendBillUseMrg",
                                        "Account_ForceSell",
                                        "Order_PriceBandPct"};
    for (const char* text : kRecordTexts)
        dict.Add(Field(text));
    // The digest of the demo password, as it sits in the password field of a login record.
    dict.Add(Field(PasswordDigest(DemoContent::kDemoPassword)));
    // A field of length zero: four length bytes and nothing after them.
    dict.Add(Field(""));
    // All four length bytes set, the largest length the field can state.
    dict.Add(Le32(0xFFFFFFFFu));
}

// ---------------------------------------------------------------- the trading engine

class TRecorder : public TTradingEngine::TOutput
{
public:
    // One body the engine sent, kept with the session it went to and its code so seeds can be
    // picked by either.
    struct TBody
    {
        int Session = 0;
        int16_t Code = 0;
        std::string Bytes; // request id, code, payload: the body as the link carries it
        // Skips the first six bytes, the four-byte request id and two-byte code that Send puts in
        // front; every body Send makes is at least that long.
        std::string_view Payload() const { return std::string_view(Bytes).substr(6); }
    };

    // Called by the engine for each body it sends; the body is rebuilt with its request id and
    // code in front and appended in sending order.
    void Send(int session, uint32_t requestId, int16_t code, const char* data, std::size_t len) override
    {
        TBody body{session, code, Le32(requestId) + Le16(code)};
        body.Bytes.append(data, len);
        Bodies.push_back(std::move(body));
    }
    // Ended sessions are ignored; the recording keeps every session's bodies.
    void EndSession(int) override {}

    // All bodies sent to any session, in order; Request and Answer index into it.
    std::vector<TBody> Bodies;
};

// Drives the engine as clients do; every request is also kept as a chunk of the server
// target's input, which maps the customer's session to its logged-in session and the
// others to its anonymous one.
class TPracticeServer
{
public:
    // Session numbers opened in the constructor; kCustomer and kSecondLogin are written as the
    // server target's logged-in session, the other two as its anonymous one.
    static constexpr int kCustomer = 1;
    static constexpr int kCompany = 2;
    static constexpr int kNewcomer = 3;
    static constexpr int kSecondLogin = 4;

    // Output and m_store are declared before m_engine, so both exist when the engine is built with
    // them. The store is in memory, so no file is left behind; a failed open or load ends the
    // program.
    TPracticeServer()
        : m_engine(m_store, Output)
    {
        if (!m_store.Open(":memory:") || !m_engine.Load())
            Fail("the trading engine does not start");
        for (int s : {kCustomer, kCompany, kNewcomer, kSecondLogin})
            m_engine.OpenSession(s, "127.0.0.1");
    }

    TTradingEngine& Engine() { return m_engine; }

    // The bodies sent in answer, from the first one sent after the request.
    std::size_t Request(int session, int16_t cmd, const std::string& payload)
    {
        // The count before the request marks where its answers start in Output.Bodies, which only
        // grows.
        const std::size_t first = Output.Bodies.size();
        // Request ids count up from 1, one per request, in the body's first four bytes.
        const std::string body = Le32(++m_nextRid) + Le16(cmd) + payload;
        m_engine.HandleBody(session, body.data(), body.size());
        std::size_t index = 0;
        // Finds the command's position in ServerFuzzInput::kCommands; that position, not the code,
        // goes into the chunk, so every command sent here has to be in that list for the loop to
        // stop.
        while (ServerFuzzInput::kCommands[index] != cmd)
            ++index;
        // The chunk header stores the payload length in two bytes, so 65535 is the most a chunk
        // can carry.
        if (payload.size() > 0xFFFF)
            Fail("a request payload is too long for a chunk");
        // Four bytes: session (0 logged in, 1 anonymous), command index, then the length low byte
        // and high byte; a 300-byte payload gives 0x2C, 0x01.
        const char header[ServerFuzzInput::kChunkHeader] = {
            static_cast<char>(session == kCustomer || session == kSecondLogin ? 0 : 1), static_cast<char>(index),
            static_cast<char>(payload.size() & 0xFF), static_cast<char>(payload.size() >> 8)};
        Chunks.append(header, sizeof header);
        Chunks += payload;
        return first;
    }

    // Returns the first body with this code at or after index first, or nullptr. The pointer is
    // into Output.Bodies and holds only until another body is recorded.
    const TRecorder::TBody* Answer(std::size_t first, int16_t code) const
    {
        for (std::size_t i = first; i < Output.Bodies.size(); ++i)
            if (Output.Bodies[i].Code == code)
                return &Output.Bodies[i];
        return nullptr;
    }

    TRecorder Output;
    std::string Chunks; // requests since the last TakeChunks

    // Moves out the chunks gathered since the last call and leaves Chunks empty, so each seed
    // holds only its own requests.
    std::string TakeChunks() { return std::exchange(Chunks, {}); }

private:
    TRecordStore m_store;
    TTradingEngine m_engine;
    uint32_t m_nextRid = 0;
};

// Yields an empty id when there is no answer or its payload is shorter than an order result;
// callers treat the empty id as a refused order.
std::string OrderResultBillId(const TRecorder::TBody* body)
{
    if (body == nullptr || body->Payload().size() < TOrderResult::kSize)
        return {};
    TOrderResult r;
    r.Decode(reinterpret_cast<const unsigned char*>(body->Payload().data()), body->Payload().size());
    return std::string(r.BillIdView());
}

struct TTradingRecording
{
    // Keyed by seed name; std::map writes the server seeds in name order.
    std::map<std::string, std::string> Requests; // server seeds by name
    std::vector<TRecorder::TBody> Bodies;
    // Tick bodies built from the price feed, one per feed step.
    std::vector<std::string> TickBodies;
};

TTradingRecording RecordTrading()
{
    TTradingRecording rec;
    TPracticeServer server;
    TTradingEngine& engine = server.Engine();
    // Requests made since the previous keep go into the seed of this name, so a seed may hold
    // several requests in the order they were sent.
    auto keep = [&](const std::string& name) { rec.Requests[name] = server.TakeChunks(); };

    // Login and the queries of a session load.
    TCustomerItem login;
    login.CustId = DemoContent::kPracticeLogin;
    login.password = PasswordDigest(DemoContent::kDemoPassword);
    server.Request(TPracticeServer::kCustomer, TradeCode::LoginCustomer, Encode(login));
    keep("login-customer");
    server.Request(TPracticeServer::kCustomer, TradeCode::ReLoginCustomer, Encode(login));
    keep("relogin-customer");
    server.Request(TPracticeServer::kCustomer, TradeCode::SpeedTest, {});
    keep("speed-test");
    server.Request(TPracticeServer::kCustomer, TradeCode::SysParams, {});
    keep("sys-params");
    server.Request(TPracticeServer::kCustomer, TradeCode::Company, DemoContent::kMemberCompany);
    keep("company");
    server.Request(TPracticeServer::kCustomer, TradeCode::Customer, DemoContent::kPracticeLogin);
    keep("customer");
    server.Request(TPracticeServer::kCustomer, TradeCode::Products, {});
    keep("products");
    server.Request(TPracticeServer::kCustomer, TradeCode::CompParams, DemoContent::kMemberCompany);
    keep("comp-params");
    server.Request(TPracticeServer::kCustomer, TradeCode::Ready, {});
    keep("ready");
    // Bill state 1 is what the "query-positions" seed asks for; the pending query later copies
    // this and sets state 2.
    TCustBill_Query bills;
    bills.CustId = DemoContent::kPracticeLogin;
    bills.BillState = 1;
    server.Request(TPracticeServer::kCustomer, TradeCode::QueryBills, Encode(bills));
    keep("query-positions");

    // Ticks from the practice market, as the tick port sends them.
    TPriceFeed feed(7, 500, 1.0);
    TProducts& products = engine.Products();
    for (int i = 0; i < products.Count(); ++i) {
        const TProductItem* p = products.GetItem(i);
        // A product without a positive bid starts the feed at 1.0.
        feed.AddProduct(p->Symbol, p->Digit, p->dUnit, p->Pips, p->Bid > 0 ? p->Bid : 1.0,
                        DemoContent::DailySigma(p->Symbol, p->itype));
    }
    // A second pass, made once every product is in the feed, so IndexOf finds a type-3 product's
    // legs whatever order the products come in.
    for (int i = 0; i < products.Count(); ++i) {
        const TProductItem* p = products.GetItem(i);
        if (p->itype == 3)
            feed.SetLegs(i, feed.IndexOf(p->CurrRefSymbol), feed.IndexOf(p->RefSymbol));
    }
    const int64_t start = 1765600000;
    // Two feed steps, at start + 1 and start + 2 seconds, become the two tick seeds.
    for (uint16_t step = 1; step <= 2; ++step) {
        const std::vector<TTickRecord>& ticks = feed.Step(start + step);
        // A tick body is the tick message code, the step number and one zero byte, followed by the
        // encoded records.
        std::string body = Le16(static_cast<int16_t>(TTickContainer::kTickMessage)) + Le16(static_cast<int16_t>(step));
        body += '\0';
        for (const TTickRecord& t : ticks) {
            unsigned char record[TTickRecord::kSize];
            t.Encode(record);
            body.append(reinterpret_cast<const char*>(record), sizeof record);
        }
        rec.TickBodies.push_back(body);
        // The engine gets the same ticks, so the orders below are priced from what a client would
        // have seen.
        engine.ApplyTicks(ticks);
    }

    // A market order, changed, partly closed and closed.
    const TCustomerItem& customer = *engine.FindCustomer(DemoContent::kPracticeLogin);
    const TProductItem& eur = *products.ProductBySymbol("EURUSD");
    TCustBillItem order;
    order.Symbol = eur.Symbol;
    order.CustId = customer.CustId;
    order.itype = 1;
    order.stype = "MO";
    customer.NewOrderFigures(order, eur, 2);
    order.OpenPrice = eur.Ask;
    order.ClosePrice = eur.Bid;
    order.Price = order.OpenPrice;
    order.State = 1;
    // The market order's answers are looked for from index first onward; an OrderDone carries the
    // new position's bill id.
    std::size_t first = server.Request(TPracticeServer::kCustomer, TradeCode::SubmitOrder, Encode(order));
    const std::string position = OrderResultBillId(server.Answer(first, TradeCode::OrderDone));
    if (position.empty())
        Fail("the market order was refused");
    TCustBillItem change;
    change.BillId = position;
    // Stop and limit sit 200 units either side of the bid, rounded to the product's digits; with a
    // bid of 1.0850, a unit of 0.0001 and 4 digits they are 1.0650 and 1.1050.
    change.Stop = RoundTo(eur.Bid - 200 * eur.dUnit, eur.Digit);
    change.Limit = RoundTo(eur.Bid + 200 * eur.dUnit, eur.Digit);
    server.Request(TPracticeServer::kCustomer, TradeCode::ModifyBill, Encode(change));
    // A close order is a copy of the opening order with no bill id of its own, pointing at the
    // position through RefBillId.
    TCustBillItem close = order;
    close.BillId.clear();
    close.stype = "CT";
    close.itype = 0;
    close.Qty = order.Qty / 2;
    close.Amount = close.Qty * close.UnitSize;
    close.RefBillId = position;
    server.Request(TPracticeServer::kCustomer, TradeCode::CloseBill, Encode(close));
    // The second close takes what the first one left, so the two parts add up to the whole
    // quantity however the halving rounded.
    close.Qty = order.Qty - close.Qty;
    close.Amount = close.Qty * close.UnitSize;
    server.Request(TPracticeServer::kCustomer, TradeCode::CloseBill, Encode(close));
    keep("market-order-cycle");

    // A pending order, changed and cancelled; another one filled by the market.
    TCustBillItem pending = order;
    // The first pending order sits 50 units under the ask and is later moved to 60 units under and
    // cancelled, so it is never filled.
    pending.OpenPrice = RoundTo(eur.Ask - 50 * eur.dUnit, eur.Digit);
    pending.Price = eur.Ask;
    pending.stype = "EL";
    pending.State = 2;
    first = server.Request(TPracticeServer::kCustomer, TradeCode::SubmitOrder, Encode(pending));
    const std::string pendingId = OrderResultBillId(server.Answer(first, TradeCode::OrderDone));
    TCustBillItem move;
    // The modify and cancel requests both send only the bill id and the new open price in move.
    move.BillId = pendingId;
    move.OpenPrice = RoundTo(eur.Ask - 60 * eur.dUnit, eur.Digit);
    server.Request(TPracticeServer::kCustomer, TradeCode::ModifyBill, Encode(move));
    server.Request(TPracticeServer::kCustomer, TradeCode::CancelPending, Encode(move));
    TCustBill_Query pendingQuery = bills;
    pendingQuery.BillState = 2;
    server.Request(TPracticeServer::kCustomer, TradeCode::QueryBills, Encode(pendingQuery));
    keep("pending-order-cycle");
    // Only 10 units under the ask, so the tick below, 20 units lower, reaches it: with an ask of
    // 1.0852 the order waits at 1.0842 and the tick's ask is 1.0832.
    pending.OpenPrice = RoundTo(eur.Ask - 10 * eur.dUnit, eur.Digit);
    server.Request(TPracticeServer::kCustomer, TradeCode::SubmitOrder, Encode(pending));
    keep("pending-order");
    std::vector<TTickRecord> drop(1);
    drop[0].SetSymbol(eur.Symbol);
    drop[0].Bid = RoundTo(eur.Bid - 20 * eur.dUnit, eur.Digit);
    drop[0].Ask = RoundTo(eur.Ask - 20 * eur.dUnit, eur.Digit);
    drop[0].High = eur.Bid;
    drop[0].Low = drop[0].Bid;
    // start + 3 comes after the two feed steps, so the tick is the newest the engine has seen.
    drop[0].Time = static_cast<int32_t>(start + 3);
    engine.ApplyTicks(drop);

    // A position that the market stops out, and one closed with the rest.
    const TProductItem& gold = *products.ProductBySymbol("XAUUSD");
    // A copy of the market order, resized for gold; its NewOrderFigures call uses 20 where the
    // EURUSD order used 2.
    TCustBillItem big = order;
    big.Symbol = gold.Symbol;
    big.itype = 1;
    customer.NewOrderFigures(big, gold, 20);
    big.OpenPrice = gold.Ask;
    big.Price = gold.Ask;
    server.Request(TPracticeServer::kCustomer, TradeCode::SubmitOrder, Encode(big));
    // The same record is reused for a second EURUSD order opened at the bid with itype 0.
    big.itype = 0;
    customer.NewOrderFigures(big, eur, 1);
    big.Symbol = eur.Symbol;
    big.OpenPrice = eur.Bid;
    server.Request(TPracticeServer::kCustomer, TradeCode::SubmitOrder, Encode(big));
    server.Request(TPracticeServer::kCustomer, TradeCode::QueryBills, Encode(bills));
    keep("orders");
    std::vector<TTickRecord> crash(1);
    crash[0].SetSymbol(gold.Symbol);
    // Gold's bid and ask fall to 70 percent of their last values, a drop of 30 percent in one
    // tick.
    crash[0].Bid = RoundTo(gold.Bid * 0.7, gold.Digit);
    crash[0].Ask = RoundTo(gold.Ask * 0.7, gold.Digit);
    crash[0].High = gold.Bid;
    crash[0].Low = crash[0].Bid;
    crash[0].Time = static_cast<int32_t>(start + 4);
    engine.ApplyTicks(crash);
    // CloseAll carries only the customer id as its payload.
    server.Request(TPracticeServer::kCustomer, TradeCode::CloseAll, customer.CustId);
    keep("close-all");

    // Refusals.
    order.Symbol = "NOSUCH";
    server.Request(TPracticeServer::kCustomer, TradeCode::SubmitOrder, Encode(order));
    close.RefBillId = position;
    server.Request(TPracticeServer::kCustomer, TradeCode::CloseBill, Encode(close));
    keep("refused-orders");

    // The account's records.
    TCustBill_Query history = bills;
    // A start of 0 asks for history from the earliest time.
    history.dtStart = 0;
    server.Request(TPracticeServer::kCustomer, TradeCode::QueryHistory, Encode(history));
    keep("query-history");
    TCustFund_Query funds;
    funds.CustId = customer.CustId;
    server.Request(TPracticeServer::kCustomer, TradeCode::Funds, Encode(funds));
    keep("funds");
    server.Request(TPracticeServer::kCustomer, TradeCode::FundSumms, Encode(funds));
    keep("fund-summs");
    server.Request(TPracticeServer::kCustomer, TradeCode::RefreshAccount, customer.CustId);
    keep("refresh-account");

    // A company, a newcomer, a wrong password and a second login of the same account.
    TCompanyItem company;
    company.CompId = DemoContent::kMemberCompany;
    company.Password = PasswordDigest(DemoContent::kMemberPassword);
    // The company session logs in with its own digest and then queries a customer and its bills.
    server.Request(TPracticeServer::kCompany, TradeCode::ReLoginCompany, Encode(company));
    server.Request(TPracticeServer::kCompany, TradeCode::Customer, DemoContent::kPracticeLogin);
    server.Request(TPracticeServer::kCompany, TradeCode::QueryBills, Encode(bills));
    keep("company-session");
    TCustomerItem newcomer;
    newcomer.FirstName = "Fuzz";
    newcomer.LastName = "Seed";
    newcomer.CompId = DemoContent::kMemberCompany;
    newcomer.password = PasswordDigest("654321");
    server.Request(TPracticeServer::kNewcomer, TradeCode::RegisterCustomer, Encode(newcomer));
    keep("register");
    TCustomerItem wrong = login;
    wrong.password = PasswordDigest("wrong");
    server.Request(TPracticeServer::kNewcomer, TradeCode::LoginCustomer, Encode(wrong));
    keep("wrong-password");
    server.Request(TPracticeServer::kSecondLogin, TradeCode::LoginCustomer, Encode(login));
    // The second login is dropped from the chunks, so the change-password seed holds only the
    // ChangePassword request.
    server.TakeChunks();
    // The password "changes" to the one the account has, so that the server target, which
    // keeps its engine for the whole run, can still log in after replaying it. The request
    // holds the login and the digest in fields of 20 bytes with the password kind between.
    std::string password(41, '\0');
    std::memcpy(password.data(), login.CustId.data(), std::min<std::size_t>(login.CustId.size(), 20));
    const std::string digest = PasswordDigest(DemoContent::kDemoPassword);
    std::memcpy(password.data() + 21, digest.data(), std::min<std::size_t>(digest.size(), 20));
    server.Request(TPracticeServer::kSecondLogin, TradeCode::ChangePassword, password);
    keep("change-password");

    // Bodies of every session, in sending order; the net and records seeds are picked from these.
    rec.Bodies = server.Output.Bodies;
    return rec;
}

// ---------------------------------------------------------------- the seeds per target

void WriteServerSeeds(const fs::path& seeds, const TTradingRecording& rec)
{
    // One seed file per kept name, holding that name's request chunks.
    for (const auto& [name, chunks] : rec.Requests)
        Put(seeds / "server" / (name + ".bin"), chunks);
}

std::string Framed(const std::vector<std::string>& bodies, bool compress)
{
    // One compressor for every call, as in the net target; each body is compressed on its own and
    // followed by the frame terminator.
    static TDeflater deflater;
    std::string stream;
    for (const std::string& body : bodies) {
        if (!compress)
            stream += body;
        else if (!deflater.Deflate(body.data(), body.size(), stream))
            Fail("a body does not compress");
        stream += kFrameTerminator;
    }
    return stream;
}

void WriteNetSeeds(const fs::path& seeds, const TTradingRecording& rec)
{
    const fs::path dir = seeds / "net";
    // One seed per kind of body the sessions received, uncompressed so that mutations
    // reach the records.
    std::set<int16_t> seen;
    std::vector<std::string> login;
    for (const TRecorder::TBody& b : rec.Bodies) {
        // Bodies holding the terminator are skipped, since the receiver would split such a frame
        // in two when it is not compressed.
        if (b.Bytes.find(kFrameTerminator) != std::string::npos)
            continue;
        // The customer's first six bodies, whatever their codes, form the compressed login seed
        // below.
        if (b.Session == TPracticeServer::kCustomer && login.size() < 6)
            login.push_back(b.Bytes);
        // Only the first body of each code gets its own seed.
        if (!seen.insert(b.Code).second)
            continue;
        char name[32];
        std::snprintf(name, sizeof name, "trade-%d.bin", b.Code);
        // Mode kWhole: uncompressed, raw stream, 556-byte reads.
        Put(dir / name, std::string(1, static_cast<char>(kWhole)) + Framed({b.Bytes}, false));
    }
    // The start of the session as the link carries it: compressed frames.
    Put(dir / "trade-login-compressed.bin",
        std::string(1, static_cast<char>(kWhole | kCompressed)) + Framed(login, true));
    // Small bodies framed by the target, split at 0xFE, read a byte at a time.
    std::vector<std::string> small;
    std::string joined;
    for (const TRecorder::TBody& b : rec.Bodies) {
        // Up to four bodies of at most 40 bytes without 0xFE, joined with 0xFE for the target to
        // frame; a 0xFE inside a body would split it.
        if (b.Bytes.size() <= 40 && b.Bytes.find('\xFE') == std::string::npos && small.size() < 4) {
            small.push_back(b.Bytes);
            joined += (joined.empty() ? "" : "\xFE") + b.Bytes;
        }
    }
    // The high nibble is 0, so the target reads one byte at a time; bit 2 makes it compress and
    // frame each body itself.
    Put(dir / "trade-small-framed-here.bin", std::string(1, static_cast<char>(kFramedHere | kCompressed)) + joined);
    // Mode 0: the same bodies framed here, uncompressed, read one byte at a time.
    Put(dir / "trade-small-bytewise.bin", std::string(1, '\0') + Framed(small, false));

    for (std::size_t i = 0; i < rec.TickBodies.size(); ++i) {
        // Tick seeds alternate: the first is plain and the second compressed, both in tick-record
        // mode.
        const uint8_t mode = kWhole | kTickRecords | (i % 2 ? kCompressed : 0);
        Put(dir / ("ticks-" + std::to_string(i + 1) + ".bin"),
            std::string(1, static_cast<char>(mode)) + Framed({rec.TickBodies[i]}, mode & kCompressed));
    }
    // Raw quotes of the symbols the target's store knows by their quote names.
    std::string quotes = Le16(static_cast<int16_t>(TTickContainer::kTickMessage)) + Le16(1) + std::string(1, '\0');
    const struct
    {
        const char* Symbol;
        double Bid;
    } kQuotes[] = {{"EUR", 1.0852}, {"GOLD", 2031.25}, {"EUR", 1.0853}};
    for (const auto& q : kQuotes) {
        // Each raw quote: the symbol at byte 0, the bid at 8, two more prices at 16 and 24 made
        // from the bid, and a time at 32; unused bytes stay zero.
        unsigned char record[TTickContainer::kRawQuoteSize] = {};
        std::memcpy(record, q.Symbol, std::strlen(q.Symbol));
        WireBytes::PutDouble(record + 8, q.Bid);
        WireBytes::PutDouble(record + 16, q.Bid * 1.01);
        WireBytes::PutDouble(record + 24, q.Bid * 0.99);
        WireBytes::PutInt32(record + 32, 1765600000);
        quotes.append(reinterpret_cast<const char*>(record), sizeof record);
    }
    Put(dir / "raw-quotes.bin", std::string(1, static_cast<char>(kWhole)) + Framed({quotes}, false));
}

// The records target's first byte picks the list (0-12), the language file (13), the
// distribution file (14) or the distribution buffer (15).
void WriteRecordSeeds(const fs::path& seeds, const fs::path& work, const TTradingRecording& rec)
{
    const fs::path dir = seeds / "records";
    // The first recorded body with this code and a non-empty payload; there being none is fatal,
    // since the seed could not be made.
    auto payloadOf = [&](int16_t code) -> std::string_view {
        for (const TRecorder::TBody& b : rec.Bodies)
            if (b.Code == code && b.Payload().size() > 0)
                return b.Payload();
        Fail("no recorded body " + std::to_string(code) + " with records");
    };
    // A seed is the selector byte followed by the list decoded from the payload, cut to
    // kMaxListItems and encoded again.
    auto put = [&](unsigned selector, const std::string& name, TCollectionEx& list, std::string_view bytes) {
        Put(dir / name, std::string(1, static_cast<char>(selector)) + Shorten(list, bytes));
    };
    TSYSParams params;
    put(0, "sys-params.bin", params, payloadOf(TradeCode::SysParams));
    TProducts products;
    put(1, "products.bin", products, payloadOf(TradeCode::Products));
    TCompParams compParams;
    put(2, "comp-params.bin", compParams, payloadOf(TradeCode::CompParams));
    TCustomers customers;
    // The customer list comes from the login answer's payload.
    put(3, "customers.bin", customers, payloadOf(TradeCode::LoginOk));
    TCompanys companies;
    put(4, "companys.bin", companies, payloadOf(TradeCode::Company));
    TMails mails;
    put(5, "mails.bin", mails, payloadOf(TradeCode::Mails));
    TCustBills bills;
    put(6, "cust-bills.bin", bills, payloadOf(TradeCode::Positions));
    // 0x40 sets the records target's at-front flag; 0x46 % 16 is still 6, the bill list.
    put(6 | 0x40, "cust-bills-at-front.bin", bills, payloadOf(TradeCode::QueryBills));
    TCustHistorys historys;
    put(8, "cust-historys.bin", historys, payloadOf(TradeCode::QueryHistory));
    TCustFunds funds;
    put(9, "cust-funds.bin", funds, payloadOf(TradeCode::Funds));
    TCustFundSumms fundSumms;
    put(10, "cust-fund-summs.bin", fundSumms, payloadOf(TradeCode::FundSumms));

    // Lists that never travel as answers: made from what did.
    TCustTradeLogs logs;
    // bills now holds the query answer as shortened for the at-front seed; at most three of its
    // bills become trade log entries.
    for (int i = 0; i < bills.Count() && i < kMaxListItems; ++i) {
        const TCustBillItem* b = bills.GetItem(i);
        TCustTradeLogItem* log = logs.Add();
        log->FID = i + 1;
        log->AMOUNT = b->Amount;
        log->BILLID = b->BillId;
        log->CompId = b->CompId;
        log->CUSTID = b->CustId;
        log->DTOPEN = b->dtOpen;
        log->ITYPE = b->itype;
        // The first entry is marked as an opening, the others as partial closes.
        log->MESSAGE = i == 0 ? "open" : "partial close";
        log->PRICE = b->OpenPrice;
        log->STYPE = b->stype;
        log->SYMBOL = b->Symbol;
    }
    // A 64 KiB buffer shared by the lists written below.
    std::string bytes(64 * 1024, '\0');
    std::size_t written = 0;
    logs.WriteToBuf(bytes.data(), bytes.size(), written);
    Put(dir / "cust-trade-logs.bin", std::string(1, 7) + bytes.substr(0, written));
    TCustBillSumms summs;
    // The sums are built from the bills of the query answer; no sums at all stops the run.
    bills.ReadFromBuf(payloadOf(TradeCode::QueryBills).data(), payloadOf(TradeCode::QueryBills).size(), true);
    summs.Bills = &bills;
    summs.Rebuild();
    if (summs.Count() == 0)
        Fail("no bill sums to write");
    summs.WriteToBuf(bytes.data(), bytes.size(), written);
    Put(dir / "cust-bill-summs.bin", std::string(1, 11) + bytes.substr(0, written));

    TSYSResources texts;
    // Texts are stored converted from UTF-8 to GBK.
    texts.AddTextById("", 10002, true, Utf8ToGbk(kNetworkErrorText));
    texts.AddText("Form", "Control", true, "Caption");
    texts.AddText("frmLoginX", "btnOk", true, Utf8ToGbk("登录"));
    texts.WriteToBuf(bytes.data(), bytes.size(), written);
    Put(dir / "sys-resources.bin", std::string(1, 12) + bytes.substr(0, written));
    // The same encoded bytes serve as list 12 and as the language file, which the records target
    // writes to a file and loads.
    Put(dir / "language-file.bin", std::string(1, 13) + bytes.substr(0, written));

    const fs::path dst = work / "Distribution.dst";
    // A distribution file pointing at the loopback address with three ports, written into the work
    // folder and read back whole.
    if (!WriteDistributionFile(dst.string(), "127.0.0.1", 7001, 7002, 7003))
        Fail("cannot write a distribution file");
    std::ifstream in(dst, std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Put(dir / "distribution-file.bin", std::string(1, 14) + file);
    // The same file bytes seed both the file loader (14) and the buffer loader (15).
    Put(dir / "distribution-buffer.bin", std::string(1, 15) + file);
}

// ---------------------------------------------------------------- formulas

void WriteFormulaSeeds(const fs::path& chartInd, const fs::path& seeds, const fs::path& work, TDictionary& formulaDict)
{
    TIndicators all;
    std::string error;
    // A missing file, one that does not load, or one without indicators all end the run with the
    // loader's error text.
    if (!fs::exists(chartInd) || !all.LoadFromXml(chartInd.string(), &error) || all.Items.empty())
        Fail("cannot read " + chartInd.string() + ": " + error);
    // formula_xml already exists, since copy_file does not create folders; main makes it
    // beforehand.
    fs::copy_file(chartInd, seeds / "formula_xml" / "Chart.ind", fs::copy_options::overwrite_existing);

    std::set<std::string> tokens;
    for (std::size_t i = 0; i < all.Items.size(); ++i) {
        // A copy, since the first indicator gets an extra series that must not change all.
        TIndicator ind = all.Items[i];
        const std::string name = SafeName(ind.SName);
        const std::string source = ind.BuildFormulaSource();
        Put(seeds / "formula_translate" / (name + ".txt"), source);
        // The same source goes to the translate seeds and to the work folder, where the dump files
        // are made from it.
        Put(work / "formulas" / (name + ".txt"), source);

        // Each definition alone is a small file; one of them also carries a series.
        TIndicators one;
        // Only the first indicator carries a series, so one seed covers series handling without
        // all of them growing.
        if (i == 0) {
            TIndSerie serie;
            serie.SName = "S1";
            serie.STitle = "S1";
            serie.SProgram = "S1:MA(CLOSE,5);\r\n";
            serie.Remark = "* 5\r\n";
            ind.Serieses.Items.push_back(serie);
        }
        one.Items.push_back(ind);
        const fs::path file = seeds / "formula_xml" / (name + ".ind");
        if (!one.SaveToXml(file.string(), &error))
            Fail("cannot write " + file.string() + ": " + error);

        // The words of the shipped formulas: functions, series, colours and line styles.
        std::string word;
        // The appended newline ends the last word, so it is counted like the others.
        for (char c : source + "\n") {
            if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
                word += c;
                continue;
            }
            // Words of two or more characters not starting with a digit are kept: "MA" and "CLOSE"
            // stay, "5", "N" and "2ND" do not.
            if (word.size() >= 2 && !std::isdigit(static_cast<unsigned char>(word[0])))
                tokens.insert(word);
            word.clear();
        }
    }

    formulaDict.Comment("functions");
    // An engine is made only to list its functions; each is added upper-cased with its opening
    // parenthesis, as in "MA(".
    TGS engine;
    std::vector<std::string> names;
    engine.Funclist().ListFunctionNames(names);
    for (const std::string& n : names)
        formulaDict.Add(UpperCase(n) + "(");
    formulaDict.Comment("words of the shipped indicators");
    for (const std::string& t : tokens)
        formulaDict.Add(t);
    formulaDict.Comment("series, statements and attributes the translator knows");
    const char* const kFormulaWords[] = {"CLOSE",
                                         "OPEN",
                                         "HIGH",
                                         "LOW",
                                         "VOL",
                                         "DATE",
                                         "TIME",
                                         "C",
                                         "O",
                                         "H",
                                         "L",
                                         "V",
                                         "YEAR",
                                         "MONTH",
                                         "DAY",
                                         "WEEK",
                                         "HOUR",
                                         "MINUTE",
                                         "FROMOPEN",
                                         "DATETODAY",
                                         "CAPITAL",
                                         "TOTALCAPITAL",
                                         "ADVANCE",
                                         "DECLINE",
                                         "INDEXA",
                                         "INDEXADV",
                                         "INDEXDEC",
                                         "INDEXC",
                                         "INDEXH",
                                         "INDEXL",
                                         "INDEXO",
                                         "INDEXV",
                                         "TECHNAME",
                                         "TECHTITLE",
                                         "DRAWK",
                                         "TRUE",
                                         "COLORRED",
                                         "COLORBLUE",
                                         "COLORGRAY",
                                         "COLORGREEN",
                                         "COLORMAGENTA",
                                         "COLORWHITE",
                                         "COLORYELLOW",
                                         "INPUT(",
                                         "NAN",
                                         "INF",
                                         "-INF",
                                         "1e308",
                                         "-0",
                                         "-.5"};
    for (const char* word : kFormulaWords)
        formulaDict.Add(word);
    formulaDict.Comment("operators and separators");
    const char* const kOperators[] = {":=", ":", "=", "<>", "!=", "<",    "<=",  ">",     ">=",   "+", "-",
                                      "*",  "/", "^", "&&", "||", "&",    "|",   " AND ", " OR ", "(", ")",
                                      ",",  ";", "'", "{",  "}",  "\r\n", "{ }", "*  ",   "@"};
    for (const char* op : kOperators)
        formulaDict.Add(op);

    // Bars for the dump files: a month of hours, rising and falling.
    std::string bars = "date,time,open,high,low,close,vol\n";
    // 30 bars, 8 per date: dates run from 20241202 to 20241205 and times from 900 to 1600 by 100.
    // The first close is 1.08, and open, high and low sit a fixed offset from each close.
    for (int i = 0; i < 30; ++i) {
        const double close = 1.08 + 0.004 * std::sin(i / 3.0) + 0.0005 * i;
        char line[128];
        std::snprintf(line, sizeof line, "%d,%d,%.4f,%.4f,%.4f,%.4f,%d\n", 20241202 + i / 8, 900 + (i % 8) * 100,
                      close - 0.001, close + 0.002, close - 0.002, close, 100 + 37 * i);
        bars += line;
    }
    Put(work / "bars.csv", bars);
}

void WriteDictionaries(const fs::path& dicts, const TDictionary& formula)
{
    TDictionary net;
    net.Comment("frames");
    // The frame terminator and the keep-alive frame as whole entries.
    net.Add(std::string(kFrameTerminator));
    net.Add(std::string(kKeepAliveFrame));
    net.Add(std::string("\x78\x9C", 2));
    net.Add(std::string("\x78\xDA", 2));
    net.Comment("codes of the trading and tick links, little-endian; a push has request id 0");
    const int16_t codes[] = {
        TradeCode::ChangePassword,
        TradeCode::AnswerOk,
        TradeCode::LoginOk,
        TradeCode::QueryOk,
        TradeCode::Quit,
        TradeCode::Customer,
        TradeCode::RegisterCustomer,
        TradeCode::LoginCustomer,
        TradeCode::ReLoginCustomer,
        TradeCode::ReLoginCompany,
        TradeCode::RefreshAccount,
        TradeCode::Company,
        TradeCode::Products,
        TradeCode::SysParams,
        TradeCode::CompParams,
        TradeCode::Positions,
        TradeCode::Pending,
        TradeCode::History,
        TradeCode::CancelPending,
        TradeCode::ModifyBill,
        TradeCode::SubmitOrder,
        TradeCode::OrderDone,
        TradeCode::OrderRefused,
        TradeCode::CloseBill,
        TradeCode::CloseDone,
        TradeCode::CloseRefused,
        TradeCode::CloseAll,
        TradeCode::FundSumms,
        TradeCode::Funds,
        TradeCode::QueryBills,
        TradeCode::QueryHistory,
        TradeCode::AllPositions,
        TradeCode::AllPending,
        TradeCode::Ready,
        TradeCode::Mails,
        TradeCode::Notice,
        TradeCode::AnswerError,
        TradeCode::SpeedTest,
        static_cast<int16_t>(TTickContainer::kTickMessage),
    };
    // Each code alone and behind a zero request id, the form a push takes.
    for (int16_t code : codes) {
        net.Add(Le16(code));
        net.Add(Le32(0) + Le16(code));
    }
    net.Comment("order results and tick records");
    net.Add(std::string("\x89\x13", 2)); // 5001 carried out
    net.Add(std::string("\x8A\x13", 2)); // 5002 refused
    const char* const kTickSymbols[] = {"EURUSD", "XAUUSD", "EUR", "GOLD"};
    for (const char* symbol : kTickSymbols) {
        // Symbols padded with zero bytes to the tick record's symbol size, as they sit in a
        // record.
        std::string padded(TTickRecord::kSymbolSize, '\0');
        std::memcpy(padded.data(), symbol, std::strlen(symbol));
        net.Add(padded);
    }
    AddRecordTexts(net);
    Put(dicts / "net.dict", net.Text());

    TDictionary server;
    server.Comment("chunk heads: session (0 logged in, 1 anonymous) and command index");
    // The first two bytes of a chunk header as Request writes them: session 0 or 1 and then the
    // command index.
    for (std::size_t i = 0; i < ServerFuzzInput::kCommandCount; ++i)
        for (char session : {'\0', '\1'})
            server.Add(std::string{session, static_cast<char>(i)});
    AddRecordTexts(server);
    Put(dicts / "server.dict", server.Text());

    TDictionary records;
    AddRecordTexts(records);
    records.Comment("distribution file");
    const char* const kImageFormats[] = {"TGIFImage", "TJPEGImage", "TBitmap"};
    for (const char* text : kImageFormats)
        records.Add(Field(text));
    records.Add("<CompShortName>");
    records.Add(std::string("GIF89a"));
    records.Add(std::string("\xFF\xD8\xFF", 3));
    records.Add(std::string("BM"));
    Put(dicts / "records.dict", records.Text());

    Put(dicts / "formula_translate.dict", formula.Text());

    TDictionary dump;
    dump.Comment("dump files: the mark, series names with their length, a formula");
    dump.Add("TALPENIRO");
    const char* const kSeriesNames[] = {"close", "open", "high", "low", "vol", "date", "time", "advance", "decline"};
    for (const char* name : kSeriesNames)
        dump.Add(Field(name));
    // The formula dictionary's text is appended whole, so an entry in both parts appears twice in
    // the file.
    Put(dicts / "formula_dump.dict", dump.Text() + formula.Text());

    TDictionary xml;
    xml.Comment("Chart.ind");
    xml.Add("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    const char* const kXmlTags[] = {"StyleSheets", "ChartIndicators", "TIndicator", "GroupName",  "SName",    "STitle",
                                    "MainWin",     "SProgram",        "Remark",     "Parameters", "TIndPara", "VRangeS",
                                    "VRangeE",     "Value",           "VDefault",   "Serieses",   "TIndSerie"};
    // Each tag as an opening, closing and empty element.
    for (const char* tag : kXmlTags) {
        xml.Add(std::string("<") + tag + ">");
        xml.Add(std::string("</") + tag + ">");
        xml.Add(std::string("<") + tag + "/>");
    }
    const char* const kXmlTexts[] = {"(TIndParas)", "(TIndSeries)", "True", "False", "&#13;",    "&amp;",    "&lt;",
                                     "<![CDATA[",   "]]>",          "<!--", "-->",   ":=INPUT(", "MA(CLOSE,"};
    for (const char* text : kXmlTexts)
        xml.Add(text);
    Put(dicts / "formula_xml.dict", xml.Text());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::cerr << "usage: orvo-fuzz-seeds CHART.ind FUZZ_FOLDER WORK_FOLDER\n";
        // Exit status 2 for wrong usage, apart from Fail's 1.
        return 2;
    }
    const fs::path chartInd = argv[1];
    const fs::path fuzz = argv[2];
    const fs::path work = argv[3];
    const fs::path seeds = fuzz / "seeds";
    // Seed folders exist before any writer runs; the formula writer's copy_file needs formula_xml
    // to be there.
    const char* const kGeneratedTargets[] = {"formula_xml", "formula_translate", "records", "net", "server"};
    for (const char* target : kGeneratedTargets)
        fs::create_directories(seeds / target);
    fs::create_directories(work);

    // One recording feeds the server, net and records seeds; the formula dictionary is filled by
    // WriteFormulaSeeds before WriteDictionaries writes it into two of its files.
    const TTradingRecording rec = RecordTrading();
    WriteServerSeeds(seeds, rec);
    WriteNetSeeds(seeds, rec);
    WriteRecordSeeds(seeds, work, rec);
    TDictionary formula;
    WriteFormulaSeeds(chartInd, seeds, work, formula);
    WriteDictionaries(fuzz / "dict", formula);
    return 0;
}
