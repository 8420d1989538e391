#include "records/Customers.h"

#include "core/TextUtils.h"
#include "records/CustBills.h"

const TPropertyList& TCustomerItem::ClassProperties()
{
    using T = TCustomerItem;
    static const TPropertyList list = TPropertyBuilder<T>("TCustomerItem")
                                          .String("Address", &T::Address)
                                          .Int("Amount", &T::Amount)
                                          .String("Area", &T::Area)
                                          .Float("Balance", &T::Balance)
                                          .String("BankCode", &T::BankCode)
                                          .String("BankName", &T::BankName)
                                          .Int("bCanFund", &T::bCanFund)
                                          .Int("bCanTrade", &T::bCanTrade)
                                          .Int("bOnline", &T::bOnline)
                                          .String("Checksum", &T::Checksum)
                                          .Float("Comm", &T::Comm)
                                          .Float("CommScale", &T::CommScale)
                                          .String("CompId", &T::CompId)
                                          .String("Currency", &T::Currency)
                                          .String("CustId", &T::CustId)
                                          .Int("DefaultQty", &T::DefaultQty)
                                          .DateTime("dtLogin", &T::dtLogin)
                                          .DateTime("dtLogout", &T::dtLogout)
                                          .DateTime("dtOpen", &T::dtOpen)
                                          .String("Email", &T::Email)
                                          .Float("Equity", &T::Equity)
                                          .String("Fax", &T::Fax)
                                          .String("FirstName", &T::FirstName)
                                          .Int("iCustId", &T::iCustId)
                                          .String("IDCard", &T::IDCard)
                                          .String("IPLogin", &T::IPLogin)
                                          .Int("itype", &T::itype)
                                          .String("LastName", &T::LastName)
                                          .Int("Leverage", &T::Leverage)
                                          .Float("MC", &T::MC)
                                          .Float("MinMC", &T::MinMC)
                                          .Float("Mnmt", &T::Mnmt)
                                          .Float("MnmtScale", &T::MnmtScale)
                                          .String("Mobile", &T::Mobile)
                                          .Float("MTMpl", &T::MTMpl)
                                          .Float("Netpl", &T::Netpl)
                                          .Int("OpenTrades", &T::OpenTrades)
                                          .String("password", &T::password)
                                          .Float("Prms", &T::Prms)
                                          .Int("Qty", &T::Qty)
                                          .Int("reserved_1", &T::reserved_1)
                                          .Int("reserved_2", &T::reserved_2)
                                          .String("reserved_3", &T::reserved_3)
                                          .String("reserved_4", &T::reserved_4)
                                          .Float("reserved_5", &T::reserved_5)
                                          .Float("reserved_6", &T::reserved_6)
                                          .String("Sale", &T::Sale)
                                          .Int("State", &T::State)
                                          .String("Tel", &T::Tel)
                                          .Int("UnitSize", &T::UnitSize)
                                          .Float("usblMrg", &T::usblMrg)
                                          .Float("usblMrgScale", &T::usblMrgScale)
                                          .Float("usedMrg", &T::usedMrg)
                                          .Float("usedMrgScale", &T::usedMrgScale)
                                          .Finish();
    return list;
}

const TPropertyList& TCustomerItem::Properties() const
{
    return ClassProperties();
}

double TCustomerItem::RiskRate() const
{
    if (usedMrg == 0)
        return 0;
    return RoundTo(RoundTo(Equity, 2) / usedMrg * 100, 2);
}

void TCustomerItem::Recalc(bool /*withPending*/)
{
    // The account valuation lives with the session and overrides this.
}

void TCustomerItem::RecalcIfLinked()
{
    if (OpenBills == nullptr || PendingBills == nullptr)
        return;
    if (!OpenBills->Changed && !PendingBills->Changed)
        return;
    Recalculated = false;
    Recalc(false);
}

bool TCustomerItem::Refresh(const void* buf, std::size_t len, std::size_t& consumed)
{
    const int32_t online = bOnline;
    const bool ok = ReadObjectFromBuf(buf, len, consumed);
    bOnline = online;
    if (ok)
        Recalc(false);
    return ok;
}

std::string TCustomers::ClassName() const
{
    return "TCustomers";
}
