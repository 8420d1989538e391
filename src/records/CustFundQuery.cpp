/*
 * Describes the fund query request to the property system: the builder registers each of the eight
 * fields under its name with its kind (text, integer or date-time), and Properties hands every
 * instance that one shared table.
 */
#include "records/CustFundQuery.h"

const TPropertyList& TCustFund_Query::ClassProperties()
{
    using T = TCustFund_Query;
    // A function-local static, so the table is built once on the first call, and C++ guarantees
    // that initialisation runs only once even when threads race to it.
    static const TPropertyList list = TPropertyBuilder<T>("TCustFund_Query")
                                          .String("CompId", &T::CompId)
                                          .String("CustId", &T::CustId)
                                          .Int("CustiType", &T::CustiType)
                                          .DateTime("dtEnd", &T::dtEnd)
                                          .DateTime("dtStart", &T::dtStart)
                                          .Int("ProState", &T::ProState)
                                          .String("stype", &T::stype)
                                          .Int("SubCust", &T::SubCust)
                                          .Finish();
    return list;
}

const TPropertyList& TCustFund_Query::Properties() const
{
    return ClassProperties();
}
