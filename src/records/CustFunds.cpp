/*
 * Supplies the property table of a single fund movement and the class name of its collection. The
 * table is built on the first call and kept in a function-local static, and every item returns it
 * from Properties. Each entry links a field name to a member pointer and a value kind, so reading
 * and writing records by name goes through this one table.
 */
#include "records/CustFunds.h"

const TPropertyList& TCustFundItem::ClassProperties()
{
    using T = TCustFundItem;
    // Entries are listed alphabetically, ignoring case; ACTIVE, AUTODO, FID, ITYPE and QTY are
    // integers, the amounts and prices are floats and the three DT fields are date-times.
    static const TPropertyList list = TPropertyBuilder<T>("TCustFundItem")
                                          .Int("ACTIVE", &T::ACTIVE)
                                          .Float("AMOUNT", &T::AMOUNT)
                                          .Int("AUTODO", &T::AUTODO)
                                          .Float("BEFAMOUNT", &T::BEFAMOUNT)
                                          .String("BILLID", &T::BILLID)
                                          .String("BILLTYPE", &T::BILLTYPE)
                                          .Float("CLOSEPRICE", &T::CLOSEPRICE)
                                          .String("CompId", &T::CompId)
                                          .String("CUSTID", &T::CUSTID)
                                          .String("CustName", &T::CustName)
                                          .String("DES", &T::DES)
                                          .DateTime("DTCLOSE", &T::DTCLOSE)
                                          .DateTime("DTLOG", &T::DTLOG)
                                          .DateTime("DTOPEN", &T::DTOPEN)
                                          .Int("FID", &T::FID)
                                          .String("FUNDTYPE", &T::FUNDTYPE)
                                          .Int("ITYPE", &T::ITYPE)
                                          .Float("LASTAMOUNT", &T::LASTAMOUNT)
                                          .Float("OPENPRICE", &T::OPENPRICE)
                                          .Int("QTY", &T::QTY)
                                          .String("STYPE", &T::STYPE)
                                          .String("SYMBOL", &T::SYMBOL)
                                          .Finish();
    return list;
}

const TPropertyList& TCustFundItem::Properties() const
{
    return ClassProperties();
}

// The collection adds nothing but this name to TCollectionOf.
std::string TCustFunds::ClassName() const
{
    return "TCustFunds";
}
