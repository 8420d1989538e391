/*
 * Fills empty record lists with the starting content of a practice database, and answers
 * volatility lookups from the same product table. kProducts feeds both FillProducts and
 * DailySigma, so a row added there appears as a product and also gets its own sigma. Chinese texts
 * are written as UTF-8 literals and pass through Gbk before they enter a record. FillCompParams
 * reads the products back, so it must run after FillProducts. FillCompanies creates the member
 * company that the company parameters and the customers all point to through kMemberCompany.
 */
#include "server/DemoContent.h"

#include "core/TextUtils.h"
#include "core/ToolsUtils.h"
#include "records/CompParams.h"
#include "records/Companys.h"
#include "records/CustFunds.h"
#include "records/Customers.h"
#include "records/Mails.h"
#include "records/Products.h"
#include "records/SysParams.h"

namespace DemoContent {

namespace {

// One row of the product table; FillProducts copies each field into a product record and derives
// Ask from Bid, Spread, Unit and Digit.
struct TDemoProduct
{
    const char* Symbol;
    const char* Name; // UTF-8; records keep GBK
    // Copied into the record's itype; only the rows of kind 3 carry RefSymbol and CurrRefSymbol.
    int Kind;
    int Digit;
    // Price size of one pip; together with Digit it fixes how far Spread moves the ask.
    double Unit;
    // Distance from bid to ask, counted in steps of Unit.
    int Spread;
    int Amount;
    const char* Currency;
    const char* DesCurrency;
    const char* RefSymbol;
    const char* CurrRefSymbol;
    double Bid;
    // Standard deviation of the daily log return, handed out by DailySigma for a matching symbol.
    double Sigma;
    // One value used for the stop, limit and pending distances alike.
    int StopPips;
    double CommOpen;
    double CommClose;
    double PrmBuy;
    double PrmSell;
};

// Prices and spreads of a quiet trading day.
constexpr TDemoProduct kProducts[] = {
    {"EURUSD", "欧元/美元", 1, 4, 0.0001, 3, 100000, "EUR", "USD", "", "", 1.0850, 0.006, 10, 3, 3, -1.8, 0.6},
    {"GBPUSD", "英镑/美元", 1, 4, 0.0001, 4, 100000, "GBP", "USD", "", "", 1.2700, 0.007, 10, 3, 3, -0.9, -0.3},
    {"AUDUSD", "澳元/美元", 1, 4, 0.0001, 3, 100000, "AUD", "USD", "", "", 0.6600, 0.008, 10, 3, 3, -0.6, -0.6},
    {"USDJPY", "美元/日元", 2, 2, 0.01, 3, 100000, "USD", "JPY", "", "", 150.20, 0.007, 10, 3, 3, 1.5, -3.0},
    {"USDCHF", "美元/瑞郎", 2, 4, 0.0001, 4, 100000, "USD", "CHF", "", "", 0.8800, 0.006, 10, 3, 3, 0.8, -2.2},
    {"USDCNY", "美元/人民币", 2, 4, 0.0001, 20, 100000, "USD", "CNY", "", "", 7.2300, 0.0015, 40, 3, 3, -0.5, -0.5},
    {"EURJPY", "欧元/日元", 3, 2, 0.01, 5, 100000, "EUR", "JPY", "USDJPY", "EURUSD", 162.96, 0.008, 15, 3, 3, -0.5,
     -0.5},
    {"GBPJPY", "英镑/日元", 3, 2, 0.01, 6, 100000, "GBP", "JPY", "USDJPY", "GBPUSD", 190.75, 0.009, 15, 3, 3, -0.5,
     -0.5},
    {"XAUUSD", "伦敦金", 4, 2, 0.01, 50, 100, "XAU", "USD", "", "", 2030.00, 0.011, 100, 5, 5, -2.0, -1.0},
    {"XAGUSD", "伦敦银", 4, 3, 0.001, 30, 5000, "XAG", "USD", "", "", 23.000, 0.018, 50, 5, 5, -2.0, -1.0},
    {"USDX", "美元指数", 4, 2, 0.01, 5, 1000, "USD", "", "", "", 104.00, 0.004, 10, 2, 2, -0.5, -0.5},
};

// Used for every literal that holds Chinese, and for the mail texts, so no record receives the
// UTF-8 form.
std::string Gbk(const char* utf8)
{
    return Utf8ToGbk(utf8);
}

// Appends one parameter already switched on (State 1); every value travels as text, so numbers are
// passed as their decimal strings.
void AddParam(TSYSParams& params, const char* id, const std::string& value)
{
    TSYSParamItem* p = params.Add();
    p->ParamId = id;
    p->ParamValue = value;
    p->State = 1;
}

} // namespace

void FillSysParams(TSYSParams& params)
{
    // The zone offset is read from the machine at fill time, so the database carries the hours of
    // the host that built it.
    AddParam(params, "ServerTimeZone", std::to_string(LocalZoneHours()));
    AddParam(params, "PendBillUseMrg", "0");
    AddParam(params, "BatchCloseAll", "1");
    AddParam(params, "DisablePendBill", "0");
    AddParam(params, "Account_ForceSell", "70");
    AddParam(params, "SYSBalancePF", "1");
    // The practice server's own order checks (0 turns each off).
    AddParam(params, "Order_MaxDeviationPips", "20");
    AddParam(params, "Order_PriceBandPct", "50");
}

void FillCompanies(TCompanys& companies)
{
    // One time stamp serves both companies, so their opening times match exactly.
    const double now = NowDateTime();
    TCompanyItem* root = companies.Add();
    root->CompId = kRootCompany;
    root->CName = "Orvo Markets";
    root->ShortName = "Orvo";
    root->Grade = 0;
    root->CType = 0;
    root->OrderIdPrefix = "RT";
    root->CustIdPrefix = "9";
    root->HomePage = "http://127.0.0.1/";
    root->QtyList = "1;2;3;5;10;20;50";
    root->dtOpen = now;
    root->state = 1;
    // The digest is taken over a text that ends in the current Unix time, so each fill stores a
    // different root password.
    root->Password = PasswordDigest("root-not-for-login-" + std::to_string(NowUnixTime()));

    TCompanyItem* member = companies.Add();
    member->CompId = kMemberCompany;
    // Links the member under the root; the P prefixes below repeat the root's own customer and
    // order prefixes, 9 and RT.
    member->PCompID = kRootCompany;
    member->CName = Gbk("Orvo 模拟交易会员");
    member->ShortName = "Orvo Practice";
    member->Grade = 1;
    member->CType = 1;
    member->CustIdPrefix = "8";
    member->OrderIdPrefix = "MA";
    member->PCustIdPrefix = "9";
    member->POrderIdPrefix = "RT";
    member->QtyList = "1;2;3;5;10;20;50";
    member->Linker = "Service desk";
    member->Tel = "400-000-0000";
    member->Email = "service@orvo.invalid";
    member->dtOpen = now;
    member->state = 1;
    member->Password = PasswordDigest(kMemberPassword);
}

void FillProducts(TProducts& products)
{
    // seq starts at 1, follows table order and sets the display order and both image indexes.
    int seq = 1;
    for (const TDemoProduct& d : kProducts) {
        TProductItem* p = products.Add();
        p->Symbol = d.Symbol;
        p->DSymbol = d.Symbol;
        p->sName = Gbk(d.Name);
        p->itype = d.Kind;
        p->Digit = d.Digit;
        p->dUnit = d.Unit;
        p->Pips = d.Spread;
        p->DAmount = d.Amount;
        p->Currency = d.Currency;
        p->DesCurency = d.DesCurrency;
        p->RefSymbol = d.RefSymbol;
        p->CurrRefSymbol = d.CurrRefSymbol;
        p->Bid = d.Bid;
        // Ask is Bid plus the spread in price units, rounded to the product's digits: EURUSD gives
        // 1.0850 + 3 × 0.0001 = 1.0853, XAUUSD gives 2030.00 + 50 × 0.01 = 2030.50.
        p->Ask = RoundTo(d.Bid + d.Spread * d.Unit, d.Digit);
        p->StopPips = d.StopPips;
        // Stop, limit and pending distances all take the row's single StopPips value.
        p->LimitPips = d.StopPips;
        p->HangPips = d.StopPips;
        p->CanTrade = 1;
        p->bCanOpen = 1;
        p->bCanClose = 1;
        p->FCOMMCAL = 1;
        p->Comm = d.CommOpen;
        p->COMMCLOSE = d.CommClose;
        p->PRMCAL = 1;
        p->PrmBuy = d.PrmBuy;
        p->PrmSell = d.PrmSell;
        p->FMrgCal = 0;
        p->FMrgRate = 100;
        p->FProfitCal = 1;
        // Two image slots per product: the first row takes 2 and 3, the eleventh 22 and 23.
        p->CurrImgIdx = seq * 2;
        p->DesImgIdx = seq * 2 + 1;
        p->Seq = seq++;
        p->State = 1;
    }
}

// Gives the member company one parameter row per product, copying that product's commission and
// premium settings and allowing trade; the product list must already be filled.
void FillCompParams(TCompParams& params, const TProducts& products)
{
    // Walks the products in their list order, so the parameter rows line up with the products one
    // for one.
    for (int i = 0; i < products.Count(); ++i) {
        const TProductItem* p = products.GetItem(i);
        TCompParamItem* c = params.Add();
        c->CompId = kMemberCompany;
        c->Symbol = p->Symbol;
        c->CanTrade = 1;
        c->Comm = p->Comm;
        c->COMMCLOSE = p->COMMCLOSE;
        c->FCOMMCAL = p->FCOMMCAL;
        c->PrmBuy = p->PrmBuy;
        c->PrmSell = p->PrmSell;
        c->PRMCAL = p->PRMCAL;
    }
}

// Creates each demo account with its balance already set and a matching deposit movement, so the
// balance and the fund history agree from the start.
void FillCustomers(TCustomers& customers, TCustFunds& deposits)
{
    const double now = NowDateTime();
    struct TDemoAccount
    {
        const char* Login;
        int Kind;
        int Id;
        const char* FirstName;
        double Deposit;
    };
    // Kind 0 is the practice account and kind 1 the live one; Id becomes the numeric customer id.
    const TDemoAccount accounts[] = {
        {kPracticeLogin, 0, 1, "模拟用户", 50000},
        {kLiveLogin, 1, 2, "真实用户", 10000},
    };
    for (const TDemoAccount& a : accounts) {
        TCustomerItem* c = customers.Add();
        c->CustId = a.Login;
        c->iCustId = a.Id;
        c->itype = a.Kind;
        // Both accounts get the same demo password, stored only as its digest.
        c->password = PasswordDigest(kDemoPassword);
        c->CompId = kMemberCompany;
        c->FirstName = Gbk(a.FirstName);
        c->LastName = "";
        c->Currency = "USD";
        c->UnitSize = 100000;
        c->Leverage = 100;
        c->DefaultQty = 1;
        c->bCanTrade = 1;
        c->bCanFund = 1;
        c->State = 1;
        c->dtOpen = now;
        c->Area = Gbk("上海");
        // The mail address is built from the login, so each account gets its own.
        c->Email = std::string(a.Login) + "@orvo.invalid";
        c->Balance = a.Deposit;

        // The deposit copies id, company and name from the customer record just filled, so it must
        // come after those assignments.
        TCustFundItem* f = deposits.Add();
        f->CUSTID = c->CustId;
        f->CompId = c->CompId;
        f->CustName = c->FirstName;
        f->FUNDTYPE = "DP";
        f->DES = Gbk("入金");
        f->AMOUNT = a.Deposit;
        // Balance before is zero and after is the full deposit, as for a first payment into an
        // empty account.
        f->BEFAMOUNT = 0;
        f->LASTAMOUNT = a.Deposit;
        f->DTLOG = now;
        f->AUTODO = 1;
        f->ACTIVE = 1;
    }
}

// Adds the three notices in table order with ids 1, 2 and 3, each active and marked as sent by
// root.
void FillMails(TMails& mails)
{
    const double now = NowDateTime();
    const char* texts[][2] = {
        {"欢迎使用 Orvo 模拟交易", "<p>欢迎使用 Orvo 模拟交易服务器。模拟账户的资金仅供练习。</p>"},
        {"交易时间", "<p>模拟市场全天开放，报价由服务器随机生成。</p>"},
        {"Practice server", "<p>Prices are generated by the practice server; no real orders are placed.</p>"},
    };
    int id = 1;
    for (const auto& t : texts) {
        TMailItem* m = mails.Add();
        m->FId = id++;
        // The English mail goes through Gbk as well; GBK keeps ASCII bytes as they are, so its
        // text is unchanged.
        m->subject = Gbk(t[0]);
        m->content = Gbk(t[1]);
        m->cType = 1;
        m->itype = 0;
        m->mailfrom = "root";
        m->dt = now;
        m->dtStart = now;
        // The end lies 3650 after now, in the units that NowDateTime returns.
        m->dtEnd = now + 3650;
        m->state = 1;
        m->sendok = 1;
    }
}

// Looks the symbol up in the product table with SameText; an unknown symbol falls back by kind,
// 0.012 for kind 4 and 0.007 for any other kind.
double DailySigma(const std::string& symbol, int itype)
{
    for (const TDemoProduct& d : kProducts)
        if (SameText(symbol, d.Symbol))
            return d.Sigma;
    return itype == 4 ? 0.012 : 0.007;
}

} // namespace DemoContent
