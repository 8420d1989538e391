/*
 * Checks that a record's wire order is its property names sorted by ComparePropNames, whatever the
 * order of declaration. The comparison folds case and ranks digits before letters and letters
 * before underscore. Each record class's property list is then pinned against a full table, so
 * renaming or adding a property shows up here as a changed wire layout. A worked encoding of one
 * small record shows how strings and ints are laid out.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "records/CompParams.h"
#include "records/Companys.h"
#include "records/CustBillQuery.h"
#include "records/CustBills.h"
#include "records/CustFundQuery.h"
#include "records/CustFundSumms.h"
#include "records/CustFunds.h"
#include "records/CustHistorys.h"
#include "records/CustTradeLogs.h"
#include "records/Customers.h"
#include "records/Mails.h"
#include "records/Products.h"
#include "records/Serializer.h"
#include "records/SoftDistribution.h"
#include "records/SysParams.h"
#include "records/SysResources.h"

namespace {

using Names = std::vector<std::string>;

// Walks the list in its stored order, which is the order fields go on the wire.
Names WireOrder(const TPropertyList& list)
{
    Names names;
    for (const TPropInfo& p : list)
        names.emplace_back(p.Name);
    return names;
}

// Six reserved names that fall together inside many tables: for example "RefSymbol" sorts before
// "reserved_1" because 'f' < 's', and "reserved_6" sorts before "Seq".
Names Reserved()
{
    return {"reserved_1", "reserved_2", "reserved_3", "reserved_4", "reserved_5", "reserved_6"};
}

// Joins the parts in the given order, so a table can be written as the names before the reserved
// block, the reserved block, then the names after it.
Names Join(std::initializer_list<Names> parts)
{
    Names all;
    for (const Names& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

TEST(PropertyOrder, ComparisonFoldsCaseAndPutsDigitsBeforeLettersBeforeUnderscore)
{
    // Each chain must be strictly ascending. "Comm" before "COMMCLOSE" shows that a prefix sorts
    // first whatever its case, and "Digit" < "DSymbol" < "dUnit" shows that case is ignored.
    const std::vector<Names> ascending = {
        {"Ask", "bCanClose", "bCanOpen", "Bid"},
        {"Comm", "COMMCLOSE"},
        {"RefSymbol", "reserved_1", "reserved_2", "Seq"},
        {"Digit", "DSymbol", "dUnit"},
        {"A1", "AB", "A_"},
    };
    for (const Names& chain : ascending) {
        for (std::size_t i = 1; i < chain.size(); ++i)
            EXPECT_LT(ComparePropNames(chain[i - 1], chain[i]), 0) << chain[i - 1] << " < " << chain[i];
    }
    // Names that differ only in case compare equal.
    EXPECT_EQ(ComparePropNames("itype", "ITYPE"), 0);
}

TEST(PropertyOrder, DeclarationOrderDoesNotMatter)
{
    struct Probe : TPersistentEx
    {
        const TPropertyList& Properties() const override { return *list; }
        int32_t a = 0, b = 0, c = 0;
        const TPropertyList* list = nullptr;
    };
    // Declared as Seq, reserved_1, RefSymbol, yet Finish returns them in sorted order.
    const TPropertyList list = TPropertyBuilder<Probe>("Probe")
                                   .Int("Seq", &Probe::a)
                                   .Int("reserved_1", &Probe::b)
                                   .Int("RefSymbol", &Probe::c)
                                   .Finish();
    EXPECT_EQ(WireOrder(list), (Names{"RefSymbol", "reserved_1", "Seq"}));
}

TEST(PropertyOrder, EveryRecordClassMatchesItsPublishedTable)
{
    const std::vector<std::pair<const TPropertyList*, Names>> cases = {
        {&TSYSParamItem::ClassProperties(), {"ParamId", "ParamValue", "State"}},
        {&TProductItem::ClassProperties(),
         Join({{"Ask",        "bCanClose",  "bCanOpen",      "Bid",         "CanTrade",   "Comm",      "COMMCLOSE",
                "Currency",   "CurrImgIdx", "CurrRefSymbol", "DAmount",     "DesCurency", "DesImgIdx", "Digit",
                "DSymbol",    "dUnit",      "FCOMMCAL",      "FMarginInit", "FMrgCal",    "FMrgRate",  "FPipValue",
                "FProfitCal", "HangPips",   "itype",         "LimitPips",   "MRate",      "Pips",      "PrmBuy",
                "PRMCAL",     "PrmSell",    "Rate",          "RefSymbol"},
               Reserved(),
               {"Seq", "sName", "State", "StopPips", "Symbol"}})},
        {&TCompParamItem::ClassProperties(),
         Join({{"CanTrade", "Comm", "COMMCLOSE", "CompId", "FCOMMCAL", "PrmBuy", "PRMCAL", "PrmSell"},
               Reserved(),
               {"Symbol"}})},
        {&TCustomerItem::ClassProperties(),
         Join({{"Address",   "Amount",   "Area",   "Balance",   "BankCode",   "BankName", "bCanFund",  "bCanTrade",
                "bOnline",   "Checksum", "Comm",   "CommScale", "CompId",     "Currency", "CustId",    "DefaultQty",
                "dtLogin",   "dtLogout", "dtOpen", "Email",     "Equity",     "Fax",      "FirstName", "iCustId",
                "IDCard",    "IPLogin",  "itype",  "LastName",  "Leverage",   "MC",       "MinMC",     "Mnmt",
                "MnmtScale", "Mobile",   "MTMpl",  "Netpl",     "OpenTrades", "password", "Prms",      "Qty"},
               Reserved(),
               {"Sale", "State", "Tel", "UnitSize", "usblMrg", "usblMrgScale", "usedMrg", "usedMrgScale"}})},
        {&TCompanyItem::ClassProperties(),
         Join({{"AccountId",     "Address",        "CheckSum",  "CName",    "Comm",          "COMMRATE", "CompId",
                "CType",         "CustIdPrefix",   "dtLogin",   "dtLogout", "dtOpen",        "Email",    "Fax",
                "Grade",         "HomePage",       "IPLogin",   "Linker",   "Mnmt",          "Mobile",   "MrgLimit",
                "MrgLimitRate",  "MRGRATE",        "MTMPLRATE", "Online",   "OrderIdPrefix", "Password", "PCompID",
                "PCustIdPrefix", "POrderIdPrefix", "PostCode",  "QtyList"},
               Reserved(),
               {"ShortName", "state", "TAXRATE", "Tel"}})},
        {&TMailItem::ClassProperties(),
         {"content", "cType", "dt", "dtEnd", "dtStart", "FId", "itype", "mailfrom", "mailto", "remark", "sendok",
          "state", "subject"}},
        {&TCustBill_Query::ClassProperties(),
         {"BillState", "CompId", "CustId", "CustiType", "dtEnd", "dtStart", "subCust", "Symbol"}},
        {&TCustBillItem::ClassProperties(),
         Join({{"AlertAlias", "AlertEmail", "Amount",   "BillId",    "Checksum", "CloseAmount", "ClosePrice",
                "CloseQty",   "Comm",       "CompId",   "CustId",    "CustName", "dtOpen",      "dUnit",
                "FId",        "itype",      "Leverage", "Limit",     "MTMpl",    "OpenPrice",   "pips",
                "Price",      "Prms",       "Qty",      "RefBillId", "ReOpenDt"},
               Reserved(),
               {"State", "Stop", "StopMPips", "stype", "Symbol", "UnitSize", "usedMrg", "validDt"}})},
        {&TCustTradeLogItem::ClassProperties(),
         Join({{"AMOUNT", "BILLID", "CompId", "CUSTID", "CustName", "DTOPEN", "FID", "ITYPE", "MESSAGE", "PRICE"},
               Reserved(),
               {"STYPE", "SYMBOL"}})},
        {&TCustHistoryItem::ClassProperties(),
         Join({{"AMOUNT", "Checksum",   "CLOSEBILLID", "CLOSEDT",   "CLOSEPRICE", "Comm",     "CommSett", "CompId",
                "CUSTID", "CustName",   "DUNIT",       "FID",       "ITYPE",      "LEVERAGE", "Limit",    "MTMPL",
                "Netpl",  "OPENBILLID", "OPENDT",      "OPENPRICE", "PIPS",       "Prms",     "QTY"},
               Reserved(),
               {"STATE", "Stop", "SYMBOL", "UNITSIZE"}})},
        {&TCustFund_Query::ClassProperties(),
         {"CompId", "CustId", "CustiType", "dtEnd", "dtStart", "ProState", "stype", "SubCust"}},
        {&TCustFundItem::ClassProperties(),
         {"ACTIVE", "AMOUNT",     "AUTODO",    "BEFAMOUNT", "BILLID", "BILLTYPE", "CLOSEPRICE", "CompId",
          "CUSTID", "CustName",   "DES",       "DTCLOSE",   "DTLOG",  "DTOPEN",   "FID",        "FUNDTYPE",
          "ITYPE",  "LASTAMOUNT", "OPENPRICE", "QTY",       "STYPE",  "SYMBOL"}},
        {&TCustFundSummItem::ClassProperties(),
         {"Amount_AD", "Amount_CF", "Amount_DP",   "Amount_DV",     "Amount_FC",   "Amount_PF", "Amount_PL",
          "Amount_WH", "Balance",   "Balance_End", "Balance_Start", "compid",      "CompName",  "CustId",
          "custname",  "dtEnd",     "dtStart",     "Equity",        "HBillAmount", "HBillNum",  "HBillQty",
          "iCustId",   "MTMpl",     "Sale",        "usedMrg"}},
        {&TResItem::ClassProperties(), {"ClassId", "ResID", "Resource"}},
        {&TSoftDistribution::ClassProperties(),
         {"AdminUpdateFile",
          "ClientUpdateFile",
          "CompanyName",
          "CompHomepage",
          "CompShortName",
          "CustPayType",
          "CustPayUrl",
          "DataHost",
          "DataHost2",
          "DataPort",
          "DataPort2",
          "ImgCompTitleClassName",
          "ImgSoftTitleClassName",
          "ManageUpdateFile",
          "SoftHelpUrl",
          "SoftName",
          "SoftStatement",
          "TickHPort",
          "TickHPort2",
          "TickHPort3",
          "TickHPort4",
          "TickHPort5",
          "TickPort",
          "TickPort2",
          "TickPort3",
          "TickPort4",
          "TickPort5",
          "TradeHost",
          "TradeHost2",
          "TradeHost2B",
          "TradeHost3",
          "TradeHost3B",
          "TradeHost4",
          "TradeHost4B",
          "TradeHost5",
          "TradeHost5B",
          "TradeHostB",
          "TradeHostName",
          "TradeHostName2",
          "TradeHostName3",
          "TradeHostName4",
          "TradeHostName5",
          "TradePort",
          "TradePort2",
          "TradePort3",
          "TradePort4",
          "TradePort5",
          "UpdateHost",
          "UpdatePort",
          "UserRegType",
          "UserRegUrl"}},
    };
    for (const auto& [list, expected] : cases)
        EXPECT_EQ(WireOrder(*list), expected) << list->ClassName();
}

// ParamId "A", an empty ParamValue and State 1 go in sorted order. The layout is a 4-byte length 1
// and the byte "A", then length 0 for the empty string, then the int32 State, which is 4 + 1 + 4 +
// 4 = 13 bytes.
TEST(PropertyOrder, WorkedExampleEncodesToThirteenBytes)
{
    TSYSParamItem item;
    item.ParamId = "A";
    item.State = 1;
    unsigned char buf[32] = {};
    std::size_t written = 0;
    ASSERT_TRUE(item.WriteToBuf(buf, sizeof buf, written));
    const std::string expected = HandBytes().I32(1).Raw("A").I32(0).I32(1).Bytes();
    ASSERT_EQ(written, 13u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), written), expected);
}

} // namespace
