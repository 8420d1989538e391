#pragma once

#include <cstdint>
#include <string>

#include "records/CollectionItemEx.h"

// Request body of the fund movement and fund summary queries.
class TCustFund_Query : public TCollectionItemEx
{
public:
    static const TPropertyList& ClassProperties();
    const TPropertyList& Properties() const override;

    std::string CompId;
    std::string CustId;
    int32_t CustiType = 0;
    TDateTime dtEnd = 0;
    TDateTime dtStart = 0;
    int32_t ProState = 0;
    std::string stype;
    int32_t SubCust = 0;
};
