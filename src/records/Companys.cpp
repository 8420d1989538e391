/*
 * Publishes the company record's fields and names its collection. ClassProperties builds a
 * name-to-member table once, and Properties returns it, so the generic buffer, stream and data-set
 * code handles a company field by field. Refresh rereads a company from a buffer but keeps the
 * Online value held locally.
 */
#include "records/Companys.h"

const TPropertyList& TCompanyItem::ClassProperties()
{
    using T = TCompanyItem;
    // Built on the first call with thread-safe static initialisation and shared by every
    // TCompanyItem. Each entry pairs a published name with a member and a kind: String, Int,
    // Float, or DateTime for the TDateTime members dtLogin, dtLogout and dtOpen. A member without
    // an entry here is never seen by the generic reading and writing paths.
    static const TPropertyList list = TPropertyBuilder<T>("TCompanyItem")
                                          .String("AccountId", &T::AccountId)
                                          .String("Address", &T::Address)
                                          .String("CheckSum", &T::CheckSum)
                                          .String("CName", &T::CName)
                                          .Float("Comm", &T::Comm)
                                          .Float("COMMRATE", &T::COMMRATE)
                                          .String("CompId", &T::CompId)
                                          .Int("CType", &T::CType)
                                          .String("CustIdPrefix", &T::CustIdPrefix)
                                          .DateTime("dtLogin", &T::dtLogin)
                                          .DateTime("dtLogout", &T::dtLogout)
                                          .DateTime("dtOpen", &T::dtOpen)
                                          .String("Email", &T::Email)
                                          .String("Fax", &T::Fax)
                                          .Int("Grade", &T::Grade)
                                          .String("HomePage", &T::HomePage)
                                          .String("IPLogin", &T::IPLogin)
                                          .String("Linker", &T::Linker)
                                          .Float("Mnmt", &T::Mnmt)
                                          .String("Mobile", &T::Mobile)
                                          .Float("MrgLimit", &T::MrgLimit)
                                          .Float("MrgLimitRate", &T::MrgLimitRate)
                                          .Float("MRGRATE", &T::MRGRATE)
                                          .Float("MTMPLRATE", &T::MTMPLRATE)
                                          .Int("Online", &T::Online)
                                          .String("OrderIdPrefix", &T::OrderIdPrefix)
                                          .String("Password", &T::Password)
                                          .String("PCompID", &T::PCompID)
                                          .String("PCustIdPrefix", &T::PCustIdPrefix)
                                          .String("POrderIdPrefix", &T::POrderIdPrefix)
                                          .String("PostCode", &T::PostCode)
                                          .String("QtyList", &T::QtyList)
                                          .Int("reserved_1", &T::reserved_1)
                                          .Int("reserved_2", &T::reserved_2)
                                          .String("reserved_3", &T::reserved_3)
                                          .String("reserved_4", &T::reserved_4)
                                          .Float("reserved_5", &T::reserved_5)
                                          .Float("reserved_6", &T::reserved_6)
                                          .String("ShortName", &T::ShortName)
                                          .Int("state", &T::state)
                                          .Float("TAXRATE", &T::TAXRATE)
                                          .String("Tel", &T::Tel)
                                          .Finish();
    return list;
}

const TPropertyList& TCompanyItem::Properties() const
{
    return ClassProperties();
}

// consumed reports the bytes the read used, as ReadObjectFromBuf sets it. With len 0 that call
// returns false at once.
bool TCompanyItem::Refresh(const void* buf, std::size_t len, std::size_t& consumed)
{
    // Online is saved before the read and written back after it, whatever the result. For example,
    // a local Online of 1 stays 1 even when the buffer carries 0. Every other field takes the
    // buffer's value.
    const int32_t online = Online;
    // On a failed read, the fields read before the error keep their new values. The company can
    // therefore be left partly updated, with Online still restored.
    const bool ok = ReadObjectFromBuf(buf, len, consumed);
    // This runs on failure too, so a partial or failed read never changes Online.
    Online = online;
    return ok;
}

// Returns the same fixed name for every instance.
std::string TCompanys::ClassName() const
{
    return "TCompanys";
}
