/*
 * Supplies the property table of one account's fund totals and the type name of their collection.
 * ClassProperties builds the table once: each of the twenty-five fields is registered under its
 * own name with its kind (float, integer, text or date-time). Properties returns that same shared
 * table for every item, so code working through the virtual call sees the same fields as code
 * calling ClassProperties directly. The collection adds only its class name to what TCollectionOf
 * supplies.
 */
#include "records/CustFundSumms.h"

const TPropertyList& TCustFundSummItem::ClassProperties()
{
    using T = TCustFundSummItem;
    // The kind given to each entry must match the member's C++ type; HBillAmount and HBillQty are
    // registered as integers while HBillNum is a float, the same as their declarations.
    static const TPropertyList list = TPropertyBuilder<T>("TCustFundSummItem")
                                          .Float("Amount_AD", &T::Amount_AD)
                                          .Float("Amount_CF", &T::Amount_CF)
                                          .Float("Amount_DP", &T::Amount_DP)
                                          .Float("Amount_DV", &T::Amount_DV)
                                          .Float("Amount_FC", &T::Amount_FC)
                                          .Float("Amount_PF", &T::Amount_PF)
                                          .Float("Amount_PL", &T::Amount_PL)
                                          .Float("Amount_WH", &T::Amount_WH)
                                          .Float("Balance", &T::Balance)
                                          .Float("Balance_End", &T::Balance_End)
                                          .Float("Balance_Start", &T::Balance_Start)
                                          .String("compid", &T::compid)
                                          .String("CompName", &T::CompName)
                                          .String("CustId", &T::CustId)
                                          .String("custname", &T::custname)
                                          .DateTime("dtEnd", &T::dtEnd)
                                          .DateTime("dtStart", &T::dtStart)
                                          .Float("Equity", &T::Equity)
                                          .Int("HBillAmount", &T::HBillAmount)
                                          .Float("HBillNum", &T::HBillNum)
                                          .Int("HBillQty", &T::HBillQty)
                                          .Int("iCustId", &T::iCustId)
                                          .Float("MTMpl", &T::MTMpl)
                                          .String("Sale", &T::Sale)
                                          .Float("usedMrg", &T::usedMrg)
                                          .Finish();
    return list;
}

// Returns the static table, not a copy, so the reference stays valid for the whole run.
const TPropertyList& TCustFundSummItem::Properties() const
{
    return ClassProperties();
}

// The name is a literal and does not come from the template arguments, so each collection type
// spells out its own.
std::string TCustFundSumms::ClassName() const
{
    return "TCustFundSumms";
}
