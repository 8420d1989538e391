/*
 * Publishes the query request's eight fields by name: bill state, company, account, account type,
 * date range, sub-account flag and symbol. The table is built once on first use and shared by
 * every instance, so the request is encoded and decoded like any other record.
 */
#include "records/CustBillQuery.h"

const TPropertyList& TCustBill_Query::ClassProperties()
{
    using T = TCustBill_Query;
    static const TPropertyList list = TPropertyBuilder<T>("TCustBill_Query")
                                          .Int("BillState", &T::BillState)
                                          .String("CompId", &T::CompId)
                                          .String("CustId", &T::CustId)
                                          .Int("CustiType", &T::CustiType)
                                          .DateTime("dtEnd", &T::dtEnd)
                                          .DateTime("dtStart", &T::dtStart)
                                          .Int("subCust", &T::subCust)
                                          .String("Symbol", &T::Symbol)
                                          .Finish();
    return list;
}

const TPropertyList& TCustBill_Query::Properties() const
{
    return ClassProperties();
}
