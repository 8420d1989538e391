/*
 * Declares one account's fund totals over a period and the collection that holds them. Each field
 * has a matching entry in the property table, so a field added here also needs an entry there.
 */
#pragma once

#include <cstdint>
#include <string>

#include "records/CollectionDBEx.h"

// Fund totals of one account over a period.
class TCustFundSummItem : public TCollectionDBItem
{
public:
    static const TPropertyList& ClassProperties();
    const TPropertyList& Properties() const override;

    double Amount_AD = 0;
    double Amount_CF = 0;
    double Amount_DP = 0;
    double Amount_DV = 0;
    double Amount_FC = 0;
    double Amount_PF = 0;
    double Amount_PL = 0;
    double Amount_WH = 0;
    double Balance = 0;
    double Balance_End = 0;
    double Balance_Start = 0;
    std::string compid;
    std::string CompName;
    std::string CustId;
    std::string custname;
    TDateTime dtEnd = 0;
    TDateTime dtStart = 0;
    double Equity = 0;
    int32_t HBillAmount = 0;
    double HBillNum = 0;
    int32_t HBillQty = 0;
    int32_t iCustId = 0;
    double MTMpl = 0;
    std::string Sale;
    double usedMrg = 0;
};

// Items of this collection are TCustFundSummItem records, and TCollectionDBEx supplies the
// collection's shared behaviour.
class TCustFundSumms : public TCollectionOf<TCustFundSummItem, TCollectionDBEx>
{
public:
    std::string ClassName() const override;
};
