/*
 * Builds the property table for an account's history records and names their collection. The table
 * is made once, when ClassProperties is first called, and Properties returns it for every item, so
 * all items share one description of their fields. Each entry ties a field name to a member of
 * TCustHistoryItem and gives its kind, and the kinds must match the members' declared types. The
 * collection's only addition is its class name.
 */
#include "records/CustHistorys.h"

const TPropertyList& TCustHistoryItem::ClassProperties()
{
    using T = TCustHistoryItem;
    // AMOUNT is registered as an integer here, whereas the fund movement table registers its
    // AMOUNT as a float; the reserved entries run two integers, two strings and two floats, and
    // any change to these kinds has to match the members' declared types.
    static const TPropertyList list = TPropertyBuilder<T>("TCustHistoryItem")
                                          .Int("AMOUNT", &T::AMOUNT)
                                          .String("Checksum", &T::Checksum)
                                          .String("CLOSEBILLID", &T::CLOSEBILLID)
                                          .DateTime("CLOSEDT", &T::CLOSEDT)
                                          .Float("CLOSEPRICE", &T::CLOSEPRICE)
                                          .Float("Comm", &T::Comm)
                                          .Int("CommSett", &T::CommSett)
                                          .String("CompId", &T::CompId)
                                          .String("CUSTID", &T::CUSTID)
                                          .String("CustName", &T::CustName)
                                          .Float("DUNIT", &T::DUNIT)
                                          .Int("FID", &T::FID)
                                          .Int("ITYPE", &T::ITYPE)
                                          .Int("LEVERAGE", &T::LEVERAGE)
                                          .Float("Limit", &T::Limit)
                                          .Float("MTMPL", &T::MTMPL)
                                          .Float("Netpl", &T::Netpl)
                                          .String("OPENBILLID", &T::OPENBILLID)
                                          .DateTime("OPENDT", &T::OPENDT)
                                          .Float("OPENPRICE", &T::OPENPRICE)
                                          .Int("PIPS", &T::PIPS)
                                          .Float("Prms", &T::Prms)
                                          .Int("QTY", &T::QTY)
                                          .Int("reserved_1", &T::reserved_1)
                                          .Int("reserved_2", &T::reserved_2)
                                          .String("reserved_3", &T::reserved_3)
                                          .String("reserved_4", &T::reserved_4)
                                          .Float("reserved_5", &T::reserved_5)
                                          .Float("reserved_6", &T::reserved_6)
                                          .Int("STATE", &T::STATE)
                                          .Float("Stop", &T::Stop)
                                          .String("SYMBOL", &T::SYMBOL)
                                          .Int("UNITSIZE", &T::UNITSIZE)
                                          .Finish();
    return list;
}

// Returns the same static table for every item, so nothing per instance changes the field list.
const TPropertyList& TCustHistoryItem::Properties() const
{
    return ClassProperties();
}

// The name is a fixed literal, so it stays the same even if the item type is changed.
std::string TCustHistorys::ClassName() const
{
    return "TCustHistorys";
}
