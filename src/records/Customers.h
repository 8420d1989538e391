#pragma once

#include <cstdint>
#include <string>

#include "records/CollectionDBEx.h"

class TCustBillItem;
class TCustBills;
class TProductItem;

// A trading account. The computed fields are the client's own valuation of the
// account from the linked position and pending-order lists.
class TCustomerItem : public TCollectionDBItem
{
public:
    static const TPropertyList& ClassProperties();
    const TPropertyList& Properties() const override;

    double LotFactor() const { return UnitSize / 100000.0; }
    // Equity as a percentage of the used margin; 0 without used margin.
    virtual double RiskRate() const;
    // The account line's warning: a risk rate below the forced-close level plus 20.
    bool RiskWarning(int forceSellLevel) const;
    // Account totals from the linked bill lists; nothing unless both are linked.
    // Pending orders count (their number and margin) when withPending or
    // PendingUsesMargin is set.
    virtual void Recalc(bool withPending);
    // Clears Recalculated and recalculates when both lists are linked and either changed.
    void RecalcIfLinked();
    // The figures of a new order of the given lots in product p, as the order
    // dialogs build it: UnitSize, Qty, Amount, Leverage, dUnit, PipValue, usedMrg.
    void NewOrderFigures(TCustBillItem& bill, const TProductItem& p, double lots) const;
    // Reads a fresh record from the server over this one, keeping bOnline, then
    // recalculates. False when the record cannot be read.
    bool Refresh(const void* buf, std::size_t len, std::size_t& consumed);

    std::string Address;
    int32_t Amount = 0;
    std::string Area;
    double Balance = 0;
    std::string BankCode;
    std::string BankName;
    int32_t bCanFund = 0;
    int32_t bCanTrade = 0;
    int32_t bOnline = 0;
    std::string Checksum;
    double Comm = 0;
    double CommScale = 0;
    std::string CompId;
    std::string Currency;
    std::string CustId;
    int32_t DefaultQty = 0;
    TDateTime dtLogin = 0;
    TDateTime dtLogout = 0;
    TDateTime dtOpen = 0;
    std::string Email;
    double Equity = 0;
    std::string Fax;
    std::string FirstName;
    int32_t iCustId = 0;
    std::string IDCard;
    std::string IPLogin;
    int32_t itype = 0;
    std::string LastName;
    int32_t Leverage = 0;
    double MC = 0;
    double MinMC = 0;
    double Mnmt = 0;
    double MnmtScale = 0;
    std::string Mobile;
    double MTMpl = 0;
    double Netpl = 0;
    int32_t OpenTrades = 0;
    std::string password;
    double Prms = 0;
    int32_t Qty = 0;
    int32_t reserved_1 = 0;
    int32_t reserved_2 = 0;
    std::string reserved_3;
    std::string reserved_4;
    double reserved_5 = 0;
    double reserved_6 = 0;
    std::string Sale;
    int32_t State = 0;
    std::string Tel;
    int32_t UnitSize = 0;
    double usblMrg = 0;
    double usblMrgScale = 0;
    double usedMrg = 0;
    double usedMrgScale = 0;

    // Local: links set by the data module (not owned) and valuation flags.
    TCustBills* OpenBills = nullptr;
    TCustBills* PendingBills = nullptr;
    bool PendingUsesMargin = false;
    bool Recalculated = false;
};

class TCustomers : public TCollectionOf<TCustomerItem, TCollectionDBEx>
{
public:
    std::string ClassName() const override;
};
