/*
 * Declares a fund movement record and its collection; every member here has a same-named entry in
 * the property table built in the source file.
 */
#pragma once

#include <cstdint>
#include <string>

#include "records/CollectionDBEx.h"

// A fund movement of an account.
class TCustFundItem : public TCollectionDBItem
{
public:
    static const TPropertyList& ClassProperties();
    const TPropertyList& Properties() const override;

    int32_t ACTIVE = 0;
    double AMOUNT = 0;
    int32_t AUTODO = 0;
    double BEFAMOUNT = 0;
    std::string BILLID;
    std::string BILLTYPE;
    double CLOSEPRICE = 0;
    std::string CompId;
    std::string CUSTID;
    std::string CustName;
    std::string DES;
    TDateTime DTCLOSE = 0;
    TDateTime DTLOG = 0;
    TDateTime DTOPEN = 0;
    int32_t FID = 0;
    std::string FUNDTYPE;
    int32_t ITYPE = 0;
    double LASTAMOUNT = 0;
    double OPENPRICE = 0;
    int32_t QTY = 0;
    std::string STYPE;
    std::string SYMBOL;
};

// Items of this collection are TCustFundItem records.
class TCustFunds : public TCollectionOf<TCustFundItem, TCollectionDBEx>
{
public:
    std::string ClassName() const override;
};
