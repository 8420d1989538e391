/*
 * Supplies the property table for a line of an account's trade log and the class name of its
 * collection. The table is built once in a function-local static, and every item returns it from
 * Properties. Each entry links a field name, as a string, to a member pointer and its value kind.
 */
#include "records/CustTradeLogs.h"

const TPropertyList& TCustTradeLogItem::ClassProperties()
{
    using T = TCustTradeLogItem;
    // The six reserved entries follow the same pattern as the history records: two integers, two
    // strings and two floats.
    static const TPropertyList list = TPropertyBuilder<T>("TCustTradeLogItem")
                                          .Int("AMOUNT", &T::AMOUNT)
                                          .String("BILLID", &T::BILLID)
                                          .String("CompId", &T::CompId)
                                          .String("CUSTID", &T::CUSTID)
                                          .String("CustName", &T::CustName)
                                          .DateTime("DTOPEN", &T::DTOPEN)
                                          .Int("FID", &T::FID)
                                          .Int("ITYPE", &T::ITYPE)
                                          .String("MESSAGE", &T::MESSAGE)
                                          .Float("PRICE", &T::PRICE)
                                          .Int("reserved_1", &T::reserved_1)
                                          .Int("reserved_2", &T::reserved_2)
                                          .String("reserved_3", &T::reserved_3)
                                          .String("reserved_4", &T::reserved_4)
                                          .Float("reserved_5", &T::reserved_5)
                                          .Float("reserved_6", &T::reserved_6)
                                          .String("STYPE", &T::STYPE)
                                          .String("SYMBOL", &T::SYMBOL)
                                          .Finish();
    return list;
}

const TPropertyList& TCustTradeLogItem::Properties() const
{
    return ClassProperties();
}

// Returns a fixed literal naming the collection.
std::string TCustTradeLogs::ClassName() const
{
    return "TCustTradeLogs";
}
