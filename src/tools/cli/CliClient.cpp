/*
 * Runs one orvo-cli command against the trading server. Run sets up the data module (Connect),
 * then either registers an account or logs in and loads the session, and dispatches on the command
 * name to a handler that returns the exit code. Read commands walk the session's lists or query
 * the server, printing one record per row through Emit. Trading commands copy the bill or product
 * they need, check it locally, send it through the order desk and block in AwaitResult, which
 * pumps the Qt event loop until the desk signals for that ticket. Each handler ends in Emit or
 * EmitText on success, or in Fail or Usage on failure.
 */
#include "tools/cli/CliClient.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <iostream>
#include <mutex>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include "core/ClientConfig.h"
#include "core/DebugMode.h"
#include "core/TextUtils.h"
#include "core/ToolsUtils.h"
#include "records/Companys.h"
#include "records/CustBills.h"
#include "records/CustFundQuery.h"
#include "records/CustFunds.h"
#include "records/CustHistorys.h"
#include "records/Customers.h"
#include "records/Products.h"
#include "records/SysParams.h"
#include "records/SysResources.h"
#include "records/TickRecord.h"
#include "records/TradeCodes.h"
#include "records/TradeRules.h"
#include "report/ReportData.h"
#include "report/ReportEngine.h"
#include "report/ReportExport.h"
#include "report/ReportTemplate.h"
#include "report/StatementTemplates.h"
#include "session/AppDM.h"
#include "session/OrderDesk.h"
#include "session/OrderTicket.h"
#include "session/StatementTables.h"
#include "session/TickWatch.h"

namespace {

// Upper bounds in milliseconds for event-loop waits: an order answer, a fresh tick before pricing,
// and the open list emptying after close-all.
constexpr int kAnswerWaitMs = 25000;
constexpr int kTickWaitMs = 1500;
constexpr int kCloseAllWaitMs = 10000;

// Runs the event loop until cond holds or ms pass.
bool WaitUntil(const std::function<bool()>& cond, int ms)
{
    QElapsedTimer t;
    t.start();
    // The condition is tested before the clock, so one that already holds returns true at once,
    // even with ms 0. Each round lets queued Qt events (network answers, signals) run for up to 20
    // ms, then sleeps half a millisecond.
    while (!cond()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::usleep(500);
    }
    return true;
}

std::string JsonString(const std::string& utf8)
{
    std::string out = "\"";
    for (unsigned char c : utf8) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

std::string Num(double x)
{
    // Used where no product digits are at hand, so formatting is left to the order ticket's price
    // text.
    return TOrderTicket::PriceText(x);
}

std::string Date(double t)
{
    // Zero is treated as no time and prints as an empty field rather than a formatted zero date.
    return t == 0 ? std::string() : FormatDateTime("yyyy-mm-dd hh:nn:ss", t);
}

std::string Gbk(const char* utf8)
{
    // Turns the UTF-8 fallback literals into the GBK that the resource lookups and output helpers
    // take.
    return Utf8ToGbk(utf8);
}

} // namespace

TCliClient::TCliClient(TCliArgs args)
    : m_args(std::move(args))
{
}

TCliClient::~TCliClient() = default;

// Field values are GBK and are turned into UTF-8 on output; keys are written as given. Text mode
// prints space-separated key=value pairs with values unquoted. JSON mode writes one object per
// line. Both flush, so a reader sees each record as soon as it is emitted.
void TCliClient::Emit(const TFields& fields)
{
    std::string line;
    if (m_args.Json) {
        line = "{";
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const bool flag = fields[i].first == "ok"; // a JSON Boolean, not a text
            // The ok value is copied raw, so callers must pass exactly true or false for the
            // object to parse.
            line += (i ? "," : "") + JsonString(fields[i].first) + ":" +
                    (flag ? fields[i].second : JsonString(GbkToUtf8(fields[i].second)));
        }
        line += "}";
    } else {
        for (std::size_t i = 0; i < fields.size(); ++i)
            line += (i ? " " : "") + fields[i].first + "=" + GbkToUtf8(fields[i].second);
    }
    std::cout << line << '\n' << std::flush;
}

void TCliClient::EmitText(const std::string& gbk, const TFields& extra)
{
    // In JSON the text becomes an ok object with the extra fields after it. In text mode the extra
    // fields are dropped and only the sentence is printed.
    if (m_args.Json) {
        TFields fields = {{"ok", "true"}, {"text", gbk}};
        fields.insert(fields.end(), extra.begin(), extra.end());
        Emit(fields);
        return;
    }
    std::cout << GbkToUtf8(gbk) << '\n' << std::flush;
}

int TCliClient::Fail(const std::string& gbkText)
{
    // The message always goes to stderr. JSON mode also writes an ok:false object on stdout, so a
    // reader that parses only stdout still sees the failure.
    std::cerr << GbkToUtf8(gbkText) << '\n' << std::flush;
    if (m_args.Json)
        Emit({{"ok", "false"}, {"error", gbkText}});
    return kExitFailed;
}

int TCliClient::Usage(const std::string& message)
{
    // Returns exit code 2, distinct from 1, so scripts can tell a wrong command line from a failed
    // operation.
    std::cerr << "orvo-cli: " << message << '\n' << TCliArgs::Usage();
    return kExitUsage;
}

bool TCliClient::Connect()
{
    // Without a distribution the client goes straight to the given server, as in debug mode.
    DebugMode = m_args.Distribution.empty();
    m_dm = std::make_unique<TAppDM>();
    TClientConfig& cfg = m_dm->Config();
    // In debug mode the host and ports come from the command line. Otherwise the distribution
    // supplies them, and LoadSettings runs only after the distribution was read.
    if (DebugMode) {
        cfg.ORVO_Host = m_args.Host;
        cfg.Trade_Port = m_args.TradePort;
        cfg.Tick_Port = m_args.TickPort;
    } else if (!m_dm->LoadDistribution(m_args.Distribution)) {
        std::cerr << "orvo-cli: cannot read the distribution " << m_args.Distribution << '\n';
        return false;
    } else {
        m_dm->LoadSettings();
    }
    // The language file name comes from the configuration, so it is resolved only after the branch
    // above has filled cfg.
    TSYSResources& res = m_dm->Resources();
    res.FileName = TSYSResources::LanguageFileName(cfg.SYSResourceFile);
    res.LoadFromFile();
    return true;
}

int TCliClient::Run()
{
    // Register needs no account, so it runs before login. Every other command needs a logged-in,
    // loaded session.
    if (!Connect())
        return kExitFailed;
    if (m_args.Command == "register")
        return Register();

    std::string error;
    int serverIndex = 0;
    int netLine = 0;
    // serverIndex and netLine are out values this tool does not read. --live passes 1 as the last
    // argument, otherwise 0.
    if (!m_dm->Login(m_args.User, m_args.Password, error, serverIndex, netLine, m_args.Live ? 1 : 0))
        return Fail(error);
    if (!m_dm->LoadSession(error))
        return Fail(error);

    const std::string& c = m_args.Command;
    if (c == "account")
        return Account();
    if (c == "products")
        return Products();
    if (c == "positions" || c == "pending")
        return Bills(c == "pending");
    if (c == "history")
        return History();
    if (c == "funds")
        return Funds();
    if (c == "statement")
        return Statement();
    if (c == "quotes")
        return Quotes();
    if (c == "buy" || c == "sell")
        return MarketOrder(c == "buy" ? 1 : 0);
    if (c == "pend")
        return PendingOrder();
    if (c == "close")
        return Close();
    if (c == "modify")
        return Modify();
    if (c == "cancel")
        return Cancel();
    if (c == "close-all")
        return CloseAll();
    if (c == "password")
        return Password();
    // A command name not matched above is a usage error, exit 2.
    return Usage("unknown command " + c);
}

int TCliClient::Register()
{
    std::string error;
    if (!m_dm->ConnectFirstServer(error))
        return Fail(error);
    // A missing option becomes an empty string. A present value is converted from UTF-8
    // command-line text to GBK, the encoding the record fields hold.
    auto opt = [this](const char* name) {
        const auto it = m_args.Options.find(name);
        return it == m_args.Options.end() ? std::string() : Utf8ToGbk(it->second);
    };
    TCustomerItem c;
    c.FirstName = Trim(opt("--name"));
    c.itype = 0;
    c.IDCard = opt("--id");
    c.Area = opt("--area");
    c.Address = opt("--address");
    c.Tel = opt("--phone");
    c.Mobile = opt("--mobile");
    c.Email = opt("--email");
    c.bCanFund = 1;
    c.bCanTrade = 1;
    TSYSResources& res = m_dm->Resources();
    if (!m_dm->RegisterCustomer(c, error))
        return Fail(res.GetText("", "RegistCustFailed", Gbk("注册账户失败,请稍后再试.")) + " " + error);
    std::string text = res.GetText("", "RegistCustSuccess", Gbk("注册账户成功, 登录名: %s  密码: %s"));
    // The template holds two %s, login name and password. Each round replaces the first one left
    // with c.CustId as it stands after RegisterCustomer, and a template without them is printed as
    // is.
    for (int i = 0; i < 2; ++i) {
        const auto at = text.find("%s");
        if (at != std::string::npos)
            text.replace(at, 2, c.CustId);
    }
    // JSON reports the same c.CustId value under both custId and password.
    EmitText(text, {{"custId", c.CustId}, {"password", c.CustId}});
    return kExitOk;
}

int TCliClient::Account()
{
    TCustomerItem& c = m_dm->Customer();
    // Recalc(false) runs before any figure is read, so the printed values come from the recomputed
    // state.
    c.Recalc(false);
    // warning is true when RiskWarning holds for the Account_ForceSell system parameter, taken as
    // 70 when the parameter is unset.
    Emit({{"custId", c.CustId},
          {"name", c.FirstName + c.LastName},
          {"type", c.itype == 1 ? "live" : "practice"},
          {"balance", FormatAmount(2, false, "", c.Balance)},
          {"equity", FormatAmount(2, false, "", c.Equity)},
          {"floating", FormatAmount(2, false, "", c.MTMpl)},
          {"usedMargin", FormatAmount(2, false, "", c.usedMrg)},
          {"freeMargin", FormatAmount(2, false, "", c.usblMrg)},
          {"riskRate", FormatAmount(2, false, "", c.RiskRate())},
          {"openTrades", std::to_string(c.OpenTrades)},
          {"warning", c.RiskWarning(m_dm->SysParams().GetParamInt("Account_ForceSell", 70)) ? "true" : "false"}});
    return kExitOk;
}

int TCliClient::Products()
{
    TProducts& products = m_dm->Products();
    // The list is walked under its own recursive mutex, so code that takes the same mutex cannot
    // change it while rows are printed.
    std::lock_guard<std::recursive_mutex> guard(products.Mutex());
    for (int i = 0; i < products.Count(); ++i) {
        const TProductItem& p = *products.GetItem(i);
        Emit({{"symbol", p.Symbol},
              {"name", p.sName},
              {"bid", FormatPrice(p.Digit, false, "", p.Bid)},
              {"ask", FormatPrice(p.Digit, false, "", p.Ask)},
              {"digits", std::to_string(p.Digit)},
              {"contract", std::to_string(p.DAmount)}});
    }
    return kExitOk;
}

int TCliClient::Bills(bool pending)
{
    // positions and pending share this routine; only the list read differs.
    TCustBills& bills = pending ? m_dm->PendingBills() : m_dm->OpenBills();
    TProducts& products = m_dm->Products();
    std::lock_guard<std::recursive_mutex> guard(bills.Mutex());
    for (int i = 0; i < bills.Count(); ++i) {
        const TCustBillItem& b = *bills.GetItem(i);
        const TProductItem* p = products.ProductBySymbol(b.Symbol);
        // A bill whose symbol is no longer in the product list prints its prices with 5 decimals.
        const int digit = p ? p->Digit : 5;
        // Lots and amount show the part still open, Amount minus CloseAmount, so a partly closed
        // position reports only its remainder.
        Emit({{"billId", b.BillId},
              {"symbol", b.Symbol},
              {"side", b.itype == 1 ? "buy" : "sell"},
              {"type", b.stype},
              {"lots", FormatAmount(2, false, "", products.LotsOfAmount(b.Symbol, b.Amount - b.CloseAmount))},
              {"amount", std::to_string(b.Amount - b.CloseAmount)},
              {"openPrice", FormatPrice(digit, false, "", b.OpenPrice)},
              {"price", FormatPrice(digit, false, "", b.ClosePrice)},
              {"stop", FormatPrice(digit, false, "", b.Stop)},
              {"limit", FormatPrice(digit, false, "", b.Limit)},
              {"profit", FormatAmount(2, false, "", b.MTMpl)},
              {"opened", Date(b.dtOpen)}});
    }
    return kExitOk;
}

bool TCliClient::ParseDate(const std::string& option, double& t)
{
    // operator[] inserts an empty value for a missing option, and sscanf cannot match that, so a
    // missing date fails like a malformed one.
    const std::string& text = m_args.Options[option];
    int y = 0, m = 0, d = 0;
    char tail = 0;
    // The trailing %c makes sscanf return 4 when anything follows the day, as in YYYY-MM-DDx, so
    // only an exact date returns 3. The fields are only range-checked (month 1 to 12, day 1 to 31)
    // before encoding.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3 || m < 1 || m > 12 || d < 1 || d > 31)
        return false;
    t = EncodeDateTime(y, m, d);
    return true;
}

int TCliClient::History()
{
    double from = 0, to = 0;
    if (!ParseDate("--from", from) || !ParseDate("--to", to))
        return Usage("dates are YYYY-MM-DD");
    // Date values count days, so 1/86400000 is one millisecond. For example, --to at midnight plus
    // 1 minus that ends the range at 23:59:59.999 of the --to day.
    TCustHistorys& h = m_dm->Historys();
    // The end date counts whole.
    if (!m_dm->QueryHistory(from, to + 1 - 1.0 / 86400000))
        return Fail(m_dm->NetworkErrorText());
    // h is read only after QueryHistory succeeded, so the rows are those of this query.
    for (int i = 0; i < h.Count(); ++i) {
        const TCustHistoryItem& r = *h.GetItem(i);
        Emit({{"closeBillId", r.CLOSEBILLID},
              {"openBillId", r.OPENBILLID},
              {"symbol", r.SYMBOL},
              {"side", r.ITYPE == 1 ? "buy" : "sell"},
              {"lots", FormatAmount(2, false, "", m_dm->Products().LotsOfAmount(r.SYMBOL, r.AMOUNT))},
              {"openPrice", Num(r.OPENPRICE)},
              {"closePrice", Num(r.CLOSEPRICE)},
              {"opened", Date(r.OPENDT)},
              {"closed", Date(r.CLOSEDT)},
              {"pips", std::to_string(r.PIPS)},
              {"profit", FormatAmount(2, false, "", r.MTMPL)},
              {"net", FormatAmount(2, false, "", r.Netpl)}});
    }
    return kExitOk;
}

int TCliClient::Funds()
{
    double from = 0, to = 0;
    if (!ParseDate("--from", from) || !ParseDate("--to", to))
        return Usage("dates are YYYY-MM-DD");
    // The query fills a local list. The end is stretched to the last millisecond of the --to day,
    // as in History.
    TCustFund_Query q;
    q.CustId = m_dm->Customer().CustId;
    q.CustiType = -1;
    q.SubCust = 1;
    q.dtStart = from;
    q.dtEnd = to + 1 - 1.0 / 86400000;
    TCustFunds funds;
    if (!m_dm->QueryFunds(q, funds))
        return Fail(m_dm->NetworkErrorText());
    for (int i = 0; i < funds.Count(); ++i) {
        const TCustFundItem& f = *funds.GetItem(i);
        Emit({{"time", Date(f.DTLOG)},
              {"type", f.FUNDTYPE},
              {"description", f.DES},
              {"before", FormatAmount(2, false, "", f.BEFAMOUNT)},
              {"amount", FormatAmount(2, false, "", f.AMOUNT)},
              {"after", FormatAmount(2, false, "", f.LASTAMOUNT)},
              {"billId", f.BILLID}});
    }
    return kExitOk;
}

int TCliClient::Statement()
{
    double from = 0, to = 0;
    if (!ParseDate("--from", from) || !ParseDate("--to", to))
        return Usage("dates are YYYY-MM-DD");
    // A missing --out reads as an empty name and goes through Supported like any other.
    const std::string out = m_args.Options["--out"];
    if (!ReportExport::Supported(out))
        return Usage("--out FILE ends in .pdf, .html, .csv, .xlsx, .txt, .png or .jpg");
    // Any --kind other than activity, or no --kind at all, builds the statement.
    const bool activity = m_args.Has("--kind") && m_args.Options["--kind"] == "activity";
    TStatementTables tables;
    // The end date counts whole.
    tables.Build(*m_dm, activity ? TStatementTables::TKind::Activity : TStatementTables::TKind::Statement, from,
                 to + 1 - 1.0 / 86400000);
    // Tables the server did not answer only cause a warning; the report is still produced with
    // them empty.
    for (const std::string& name : tables.Failed())
        std::fputs(("orvo-cli: " + name + ": the server did not answer; printed empty\n").c_str(), stderr);
    TReportTemplate report;
    std::string text, note;
    // A non-empty note means the stored template could not be used and report holds the built-in
    // one.
    StatementTemplates::Load(tables.ReportName(), report, text, note);
    if (!note.empty())
        std::fputs(("orvo-cli: " + note + "; the built-in template is used\n").c_str(), stderr);
    TReportData data;
    StatementTemplates::FillData(data, tables.DataSets(), tables.Start(), tables.End());
    TReportEngine engine;
    TPreparedReport pages;
    std::string error;
    // Write runs only when Prepare succeeded. Both leave UTF-8 text in error, which is converted
    // to GBK because Fail takes GBK.
    if (!engine.Prepare(report, data, pages, error) || !ReportExport::Write(pages, out, error))
        return Fail(Utf8ToGbk(error));
    Emit({{"file", out}, {"pages", std::to_string(pages.PageCount())}});
    return kExitOk;
}

int TCliClient::Quotes()
{
    // The default of 5 seconds stands when --seconds is absent. Zero is accepted and ends the
    // watch almost at once.
    double seconds = 5;
    std::string error;
    // error stays empty when the value parsed but is negative, which selects the second message.
    if (!m_args.Number("--seconds", seconds, error) || seconds < 0)
        return Usage(error.empty() ? "--seconds must not be negative" : error);
    // Bid and ask are read from the product list, not from the tick. The tick gives only the
    // symbol and the time, and ticks for symbols not in the list are skipped.
    auto print = [this](const TTickRecord& t) {
        const TProductItem* p = m_dm->Products().ProductBySymbol(t.SymbolView());
        if (p == nullptr)
            return;
        Emit({{"symbol", p->Symbol},
              {"bid", FormatPrice(p->Digit, false, "", p->Bid)},
              {"ask", FormatPrice(p->Digit, false, "", p->Ask)},
              {"time", UnixDateTimeText(t.Time, "yyyy-mm-dd hh:nn:ss", '-')}});
    };
    m_dm->WatchTicks();
    // The returned handle is kept in a local so it lives until the function returns, that is,
    // through the whole wait.
    const auto watch = m_dm->WatchTick(print);
    m_dm->SetTickFeed(true);
    // The condition never holds, so this is a timed pump of the event loop during which ticks
    // reach print. The false it returns is expected.
    WaitUntil([] { return false; }, static_cast<int>(seconds * 1000));
    m_dm->SetTickFeed(false);
    return kExitOk;
}

std::optional<TProductItem> TCliClient::LiveProduct(const std::string& symbol)
{
    const TProductItem* p = m_dm->Products().ProductBySymbol(symbol);
    if (p == nullptr)
        return std::nullopt;
    m_dm->WatchTicks();
    m_dm->SetTickFeed(true);
    // If no tick arrives within kTickWaitMs, the product is returned with the prices it already
    // had. nullopt comes only when the symbol is unknown before or after the wait.
    const int64_t before = p->LastTickTime;
    // Prices from the session load may be stale; the first tick brings today's.
    // A products push may refill the list during the wait: look the symbol up each time.
    WaitUntil(
        [&] {
            const TProductItem* q = m_dm->Products().ProductBySymbol(symbol);
            return q == nullptr || q->LastTickTime != before;
        },
        kTickWaitMs);
    p = m_dm->Products().ProductBySymbol(symbol);
    if (p == nullptr)
        return std::nullopt;
    return *p;
}

bool TCliClient::AwaitResult(const std::function<int(std::string&)>& send, std::string& errText)
{
    TOrderDesk& desk = m_dm->OrderDesk();
    int ticket = 0;
    bool answered = false;
    bool lost = false;
    // Both handlers are connected before send, so there is no gap between send returning and the
    // handlers being in place. They match only once ticket is non-zero and equal to the ticket of
    // this order.
    const auto finished = QObject::connect(&desk, &TOrderDesk::OrderFinished, [&](int t, const TOrderResult& r) {
        if (ticket != 0 && t == ticket) {
            // The answer is kept in m_result for the caller to read after a true return.
            m_result = r;
            answered = true;
        }
    });
    const auto gone =
        QObject::connect(&desk, &TOrderDesk::OrderLost, [&](int t) { lost = lost || (ticket != 0 && t == ticket); });
    ticket = send(errText);
    if (ticket != 0)
        WaitUntil([&] { return answered || lost; }, kAnswerWaitMs);
    // The lambdas capture locals by reference, so they are disconnected before the function
    // returns and those locals go away.
    QObject::disconnect(finished);
    QObject::disconnect(gone);
    // A zero ticket means send did not submit the order; errText then holds its message.
    if (ticket == 0)
        return false;
    // With no answer within kAnswerWaitMs, the ticket is abandoned with the desk unless the desk
    // already reported it lost. Either way the failure is reported as a network error.
    if (!answered) {
        if (!lost)
            desk.Abandon(ticket);
        errText = m_dm->NetworkErrorText();
        return false;
    }
    return true;
}

namespace {

// The refused field and the price it would pass at, in the product's digits.
std::string FieldText(TOrderTicket::TField f, const TPriceCheck& why, int digit)
{
    std::string text;
    // Only the stop, limit and price fields have a text; any other field gives an empty string.
    switch (f) {
    case TOrderTicket::fStop:
        text = Gbk("止损价格无效");
        break;
    case TOrderTicket::fLimit:
        text = Gbk("止盈价格无效");
        break;
    case TOrderTicket::fPrice:
        text = Gbk("委托价格无效");
        break;
    default:
        return {};
    }
    // The bound is appended only when finite, and AtLeast picks the direction. For example, a stop
    // bound of 1.2345 with AtLeast set prints (>= 1.2345), in the product's digits.
    if (std::isfinite(why.Bound))
        text += std::string(why.AtLeast ? " (>= " : " (<= ") + FormatPrice(digit, false, "", why.Bound) + ")";
    return text;
}

} // namespace

int TCliClient::MarketOrder(int side)
{
    // stop and limit stay 0 unless their options are given.
    double lots = 0, stop = 0, limit = 0;
    std::string error;
    // Words[0] is the symbol and Words[1] the lots. The lots word is copied into the options so
    // that Number parses it and reports errors the same way as --stop and --limit.
    m_args.Options["--lots"] = m_args.Words[1];
    if (!m_args.Number("--lots", lots, error) || !m_args.Number("--stop", stop, error) ||
        !m_args.Number("--limit", limit, error))
        return Usage(error);
    // The checks run in order: product, quantity in the allowed list, local price check, then the
    // server. Each refusal returns exit 1 before anything is sent.
    const std::optional<TProductItem> p = LiveProduct(m_args.Words[0]);
    if (!p)
        return Fail(m_dm->Resources().GetTextById("", TradeMsg::InvalidProduct, Gbk("无效的商品品种.")));
    TCustomerItem& c = m_dm->Customer();
    if (!TOrderTicket::QuantityListed(TOrderTicket::QuantityList(m_dm->Company(), c), lots))
        return Fail(m_dm->Resources().GetTextById("", TradeMsg::InvalidQty, Gbk("无效的交易数量.")));
    TCustBillItem order;
    TOrderTicket::BuildMarket(order, *p, c, side, lots, stop, limit);
    TPriceCheck why;
    // CheckOrder names the first refused field and fills why with the bound that field would pass
    // at.
    if (const auto f = TOrderTicket::CheckOrder(order, *p, m_dm->PriceBandPct, &why); f != TOrderTicket::fNone)
        return Fail(FieldText(f, why, p->Digit));
    if (!AwaitResult([&](std::string& e) { return m_dm->OrderDesk().Submit(order, e); }, error))
        return Fail(error);
    // A true AwaitResult only means an answer came; Done tells whether the server accepted or
    // refused the order.
    if (!m_result.Done())
        return Fail(TOrderTicket::RefusalText(m_dm->Resources(), m_result));
    EmitText(TOrderTicket::OrderDoneText(m_dm->Resources(), m_dm->Products(), order, m_result),
             {{"billId", std::string(m_result.BillIdView())}, {"price", Num(m_result.Price)}});
    return kExitOk;
}

int TCliClient::PendingOrder()
{
    double lots = 0, price = 0, stop = 0, limit = 0;
    std::string error;
    // The positional words are side, symbol, lots and price. The last two are routed through
    // Number, like MarketOrder's lots.
    m_args.Options["--lots"] = m_args.Words[2];
    m_args.Options["--price"] = m_args.Words[3];
    if (!m_args.Number("--lots", lots, error) || !m_args.Number("--price", price, error) ||
        !m_args.Number("--stop", stop, error) || !m_args.Number("--limit", limit, error))
        return Usage(error);
    const std::optional<TProductItem> p = LiveProduct(m_args.Words[1]);
    if (!p)
        return Fail(m_dm->Resources().GetTextById("", TradeMsg::InvalidProduct, Gbk("无效的商品品种.")));
    TCustomerItem& c = m_dm->Customer();
    if (!TOrderTicket::QuantityListed(TOrderTicket::QuantityList(m_dm->Company(), c), lots))
        return Fail(m_dm->Resources().GetTextById("", TradeMsg::InvalidQty, Gbk("无效的交易数量.")));
    TCustBillItem order;
    // Any side word other than buy makes a sell (0).
    TOrderTicket::BuildPending(order, *p, c, m_args.Words[0] == "buy" ? 1 : 0, lots, price, stop, limit);
    TPriceCheck why;
    if (const auto f = TOrderTicket::CheckOrder(order, *p, m_dm->PriceBandPct, &why); f != TOrderTicket::fNone)
        return Fail(FieldText(f, why, p->Digit));
    if (!AwaitResult([&](std::string& e) { return m_dm->OrderDesk().Submit(order, e); }, error))
        return Fail(error);
    if (!m_result.Done())
        return Fail(TOrderTicket::RefusalText(m_dm->Resources(), m_result));
    EmitText(TOrderTicket::OrderDoneText(m_dm->Resources(), m_dm->Products(), order, m_result),
             {{"billId", std::string(m_result.BillIdView())}, {"price", Num(m_result.Price)}});
    return kExitOk;
}

int TCliClient::Close()
{
    TCustBillItem* bill = nullptr;
    if (!m_dm->OpenBills().FindBill(m_args.Words[0], bill))
        return Fail(m_dm->Resources().GetTextById("", TradeMsg::AlreadyClosed, Gbk("无效的订单号，订单已经被平仓.")));
    // The bill is copied before LiveProduct and AwaitResult run the event loop, so later steps do
    // not read through the list's pointer.
    const TCustBillItem position = *bill;
    TCustomerItem& c = m_dm->Customer();
    const int openQty = position.Qty - position.CloseQty;
    // Without a lots word the whole open quantity is closed: Qty minus CloseQty, times the
    // customer's LotFactor.
    double lots = openQty * c.LotFactor();
    std::string error;
    if (m_args.Words.size() > 1) {
        m_args.Options["--lots"] = m_args.Words[1];
        if (!m_args.Number("--lots", lots, error))
            return Usage(error);
    }
    // Unlike for new orders, the allowed quantity list is also built with openQty.
    if (!TOrderTicket::QuantityListed(TOrderTicket::QuantityList(m_dm->Company(), c, openQty), lots))
        return Fail(m_dm->Resources().GetTextById("", TradeMsg::InvalidQty, Gbk("无效的交易数量.")));
    // Called only to bring in fresh prices for the symbol. The returned copy is not used, and an
    // unknown symbol does not stop the close.
    LiveProduct(position.Symbol);
    TCustBillItem close;
    TOrderTicket::BuildClose(close, position, c, lots);
    if (!AwaitResult([&](std::string& e) { return m_dm->OrderDesk().Close(close, e); }, error))
        return Fail(error);
    if (!m_result.Done())
        return Fail(TOrderTicket::RefusalText(m_dm->Resources(), m_result));
    EmitText(TOrderTicket::CloseDoneText(m_dm->Resources(), m_dm->Products(), position, close, m_result),
             {{"billId", std::string(m_result.BillIdView())}, {"price", Num(m_result.Price)}});
    return kExitOk;
}

int TCliClient::Modify()
{
    TCustBillItem* found = nullptr;
    // Open positions are searched first, then pending orders. The list that matched decides which
    // price check runs and which text is printed.
    const bool isPosition = m_dm->OpenBills().FindBill(m_args.Words[0], found);
    if (!isPosition && !m_dm->PendingBills().FindBill(m_args.Words[0], found))
        return Fail(m_dm->Resources().GetTextById("", TradeMsg::InvalidOrder, Gbk("无效的订单，操作失败.")));
    TCustBillItem bill = *found;
    // Options not given keep the bill's current values, so --stop alone leaves the limit as it is.
    double stop = bill.Stop, limit = bill.Limit;
    std::string error;
    if (!m_args.Number("--stop", stop, error) || !m_args.Number("--limit", limit, error))
        return Usage(error);
    const std::optional<TProductItem> p = LiveProduct(bill.Symbol);
    if (!p)
        return Fail(m_dm->Resources().GetTextById("", TradeMsg::InvalidProduct, Gbk("无效的商品品种.")));
    TPriceCheck why;
    const auto f = isPosition ? TOrderTicket::CheckModify(bill, *p, m_dm->PriceBandPct, stop, limit, &why)
                              : TOrderTicket::CheckPending(bill, *p, m_dm->PriceBandPct, stop, limit, &why);
    if (f != TOrderTicket::fNone)
        return Fail(FieldText(f, why, p->Digit));
    bill.Stop = stop;
    bill.Limit = limit;
    // Modify is sent without AwaitResult, so success here means only that Modify returned true.
    // The values printed are the ones sent.
    if (!m_dm->OrderDesk().Modify(bill, error))
        return Fail(error);
    const std::string text =
        isPosition ? m_dm->Resources().GetText("", "StopLimit", Gbk("止损止盈")) : Gbk("修改委托订单");
    EmitText(text + " #" + bill.BillId, {{"billId", bill.BillId}, {"stop", Num(stop)}, {"limit", Num(limit)}});
    return kExitOk;
}

int TCliClient::Cancel()
{
    TCustBillItem* found = nullptr;
    if (!m_dm->PendingBills().FindBill(m_args.Words[0], found))
        return Fail(
            m_dm->Resources().GetTextById("", TradeMsg::AlreadyDone, Gbk("无效的订单号，订单已经被取消或生效.")));
    // The bill is copied before Cancel, so the printed id does not depend on the pending list
    // after the call.
    const TCustBillItem bill = *found;
    std::string error;
    if (!m_dm->OrderDesk().Cancel(bill, error))
        return Fail(error);
    EmitText(Gbk("取消委托订单") + " #" + bill.BillId, {{"billId", bill.BillId}});
    return kExitOk;
}

int TCliClient::CloseAll()
{
    TCustBills& open = m_dm->OpenBills();
    // The count is taken before sending, and it is what the success line reports as closed.
    const int before = open.Count();
    std::string error;
    if (!m_dm->OrderDesk().CloseAll(error))
        return Fail(error);
    // When positions were open, the command waits up to kCloseAllWaitMs for the open list to
    // empty. If the list is not empty by then, it fails with the unknown-trade-error text.
    if (before > 0 && !WaitUntil([&] { return open.Count() == 0; }, kCloseAllWaitMs))
        return Fail(m_dm->Resources().GetTextById("", TradeMsg::TradeUnknown, Gbk("交易发生未知错误.")));
    EmitText(m_dm->Resources().GetText("", "SymbolCloseAll", Gbk("平仓所有开仓")) + " " + std::to_string(before),
             {{"closed", std::to_string(before)}});
    return kExitOk;
}

int TCliClient::Password()
{
    std::string error;
    // The new password from Words[0] is sent only as its digest.
    if (!m_dm->ChangePassword(0, PasswordDigest(m_args.Words[0]), error))
        return Fail(error);
    EmitText(m_dm->Resources().GetText("", "ChangePasswordSucc", Gbk("修改密码成功。")));
    return kExitOk;
}
