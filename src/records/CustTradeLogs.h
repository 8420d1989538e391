/*
 * Declares one line of an account's trade log and the collection of such lines; each member has a
 * matching entry in the property table.
 */
#pragma once

#include <cstdint>
#include <string>

#include "records/CollectionDBEx.h"

// One line of an account's trade log.
class TCustTradeLogItem : public TCollectionDBItem
{
public:
    static const TPropertyList& ClassProperties();
    const TPropertyList& Properties() const override;

    int32_t AMOUNT = 0;
    std::string BILLID;
    std::string CompId;
    std::string CUSTID;
    std::string CustName;
    TDateTime DTOPEN = 0;
    int32_t FID = 0;
    int32_t ITYPE = 0;
    std::string MESSAGE;
    double PRICE = 0;
    int32_t reserved_1 = 0;
    int32_t reserved_2 = 0;
    std::string reserved_3;
    std::string reserved_4;
    double reserved_5 = 0;
    double reserved_6 = 0;
    std::string STYPE;
    std::string SYMBOL;
};

// Items of this collection are TCustTradeLogItem records.
class TCustTradeLogs : public TCollectionOf<TCustTradeLogItem, TCollectionDBEx>
{
public:
    std::string ClassName() const override;
};
