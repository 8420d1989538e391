/*
 * Adds the column layouts of six report tables to a data set: each function passes a fixed list of
 * name, type and size entries to Define, which hands them to AddField in the order listed. Nothing
 * here opens or checks the data set, so it must be closed first, as DataSet.h requires when fields
 * are defined.
 */
#include "records/DataSetLayouts.h"

#include <initializer_list>

#include "records/DataSet.h"

namespace {

// Size is the byte limit TField::Size reports for text, 0 meaning unlimited; every non-string
// entry in these layouts passes 0.
struct FieldDef
{
    const char* name;
    TFieldType type;
    int size;
};

// One-letter shorthands for the field types keep each layout table to a few aligned rows; Boolean
// has none because no layout here uses it.
constexpr TFieldType S = TFieldType::String;
constexpr TFieldType I = TFieldType::Integer;
constexpr TFieldType F = TFieldType::Float;
constexpr TFieldType D = TFieldType::DateTime;

// Each entry becomes one AddField call in list order; the returned field pointer is dropped, so
// later code reaches the fields through FindField or Field.
void Define(TDataSet& dataSet, std::initializer_list<FieldDef> defs)
{
    for (const FieldDef& d : defs)
        dataSet.AddField(d.name, d.type, d.size);
}

} // namespace

namespace DataSetLayouts {

// Customer table of 43 columns: text fields sized 20 to 100 bytes, then integer, float and
// date-time columns, all unsized.
void DefineCustomerFields(TDataSet& ds)
{
    Define(ds, {{"CustId", S, 20},      {"password", S, 20}, {"itype", I, 0},        {"CompId", S, 20},
                {"FirstName", S, 20},   {"LastName", S, 20}, {"IDCard", S, 20},      {"BankName", S, 50},
                {"BankCode", S, 50},    {"Tel", S, 50},      {"Fax", S, 50},         {"Email", S, 50},
                {"Mobile", S, 50},      {"Area", S, 20},     {"Address", S, 100},    {"State", I, 0},
                {"bOnline", I, 0},      {"CommScale", F, 0}, {"MnmtScale", F, 0},    {"dtOpen", D, 0},
                {"dtLogin", D, 0},      {"dtLogout", D, 0},  {"IPLogin", S, 20},     {"Currency", S, 20},
                {"UnitSize", I, 0},     {"Leverage", I, 0},  {"DefaultQty", I, 0},   {"Balance", F, 0},
                {"Equity", F, 0},       {"Qty", I, 0},       {"Amount", I, 0},       {"usedMrg", F, 0},
                {"usedMrgScale", F, 0}, {"usblMrg", F, 0},   {"usblMrgScale", F, 0}, {"MC", F, 0},
                {"MinMC", F, 0},        {"Comm", F, 0},      {"Mnmt", F, 0},         {"Prms", F, 0},
                {"MTMpl", F, 0},        {"Netpl", F, 0},     {"OpenTrades", I, 0}});
}

// Company table of 21 columns; the four prefix fields are text of size 2, the tightest limits of
// any layout here.
void DefineCompanyFields(TDataSet& ds)
{
    Define(ds, {{"CompId", S, 20},       {"PCompID", S, 20},       {"Password", S, 50},    {"Grade", I, 0},
                {"CName", S, 100},       {"ShortName", S, 100},    {"HomePage", S, 100},   {"Email", S, 100},
                {"Address", S, 100},     {"PostCode", S, 10},      {"Fax", S, 50},         {"Tel", S, 20},
                {"Linker", S, 20},       {"Mobile", S, 50},        {"Comm", F, 0},         {"Mnmt", F, 0},
                {"PCustIdPrefix", S, 2}, {"POrderIdPrefix", S, 2}, {"CustIdPrefix", S, 2}, {"OrderIdPrefix", S, 2},
                {"state", I, 0}});
}

// Bill table of 31 columns with no take-profit field, as the header notes; FId is the first column
// and an integer, as in the history and fund layouts.
void DefineBillFields(TDataSet& ds)
{
    Define(ds, {{"FId", I, 0},         {"BillId", S, 20},      {"CustId", S, 20},    {"Symbol", S, 20},
                {"itype", I, 0},       {"stype", S, 4},        {"Qty", I, 0},        {"CloseQty", I, 0},
                {"dUnit", F, 0},       {"UnitSize", I, 0},     {"Amount", I, 0},     {"CloseAmount", I, 0},
                {"OpenPrice", F, 0},   {"Stop", F, 0},         {"ClosePrice", F, 0}, {"pips", I, 0},
                {"Comm", F, 0},        {"Prms", F, 0},         {"MTMpl", F, 0},      {"Leverage", I, 0},
                {"usedMrg", F, 0},     {"Price", F, 0},        {"dtOpen", D, 0},     {"StopMPips", I, 0},
                {"AlertAlias", S, 50}, {"AlertEmail", S, 100}, {"ReOpenDt", D, 0},   {"validDt", D, 0},
                {"RefBillId", S, 20},  {"State", I, 0},        {"TradeNum", F, 0}});
}

// History table of 24 columns, several spelled in upper case (OPENBILLID, CLOSEDT, LEVERAGE);
// lookups ignore case, so they still pair with properties spelled otherwise.
void DefineHistoryFields(TDataSet& ds)
{
    Define(ds,
           {{"FId", I, 0},       {"OPENBILLID", S, 20}, {"CLOSEBILLID", S, 20}, {"CustId", S, 20},  {"Symbol", S, 20},
            {"itype", I, 0},     {"Qty", I, 0},         {"dUnit", F, 0},        {"UnitSize", I, 0}, {"Amount", I, 0},
            {"OpenPrice", F, 0}, {"OPENDT", D, 0},      {"CLOSEPRICE", F, 0},   {"CLOSEDT", D, 0},  {"Stop", F, 0},
            {"Limit", F, 0},     {"pips", I, 0},        {"MTMpl", F, 0},        {"Comm", F, 0},     {"Prms", F, 0},
            {"Netpl", F, 0},     {"LEVERAGE", I, 0},    {"STATE", I, 0},        {"TradeNum", F, 0}});
}

// Fund table of 20 columns; unlike the customer and bill layouts, Amount here is a float, and
// Symbol is limited to 10 bytes rather than 20.
void DefineFundFields(TDataSet& ds)
{
    Define(ds, {{"FId", I, 0},    {"CustId", S, 20},    {"BillId", S, 20},    {"Symbol", S, 10}, {"itype", I, 0},
                {"Qty", I, 0},    {"OpenPrice", F, 0},  {"ClosePrice", F, 0}, {"dtOpen", D, 0},  {"dtClose", D, 0},
                {"stype", S, 10}, {"Fundtype", S, 10},  {"BillType", S, 10},  {"des", S, 20},    {"BefAmount", F, 0},
                {"Amount", F, 0}, {"LastAmount", F, 0}, {"dtLog", D, 0},      {"autodo", I, 0},  {"Active", I, 0}});
}

// Fund summary of 21 columns, with the customer id given both as the integer iCustId and as the
// 20-byte text CustId.
void DefineFundSummFields(TDataSet& ds)
{
    Define(ds, {{"iCustId", I, 0},     {"CustId", S, 20},   {"compid", S, 20},   {"CompName", S, 100},
                {"custname", S, 100},  {"dtStart", D, 0},   {"dtEnd", D, 0},     {"Balance_Start", F, 0},
                {"Amount_DP", F, 0},   {"Amount_WH", F, 0}, {"Amount_PL", F, 0}, {"Amount_CF", F, 0},
                {"Amount_PF", F, 0},   {"Amount_FC", F, 0}, {"Amount_AD", F, 0}, {"Amount_DV", F, 0},
                {"Balance_End", F, 0}, {"Balance", F, 0},   {"Equity", F, 0},    {"usedMrg", F, 0},
                {"MTMpl", F, 0}});
}

} // namespace DataSetLayouts
