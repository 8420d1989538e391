#pragma once

#include <cstdint>
#include <string>

#include "records/CollectionItemEx.h"

// Request body of the position, pending-order and history queries.
class TCustBill_Query : public TCollectionItemEx
{
public:
    static const TPropertyList& ClassProperties();
    const TPropertyList& Properties() const override;

    int32_t BillState = 0; // 1 open positions, 2 pending orders
    std::string CompId;
    std::string CustId;
    int32_t CustiType = 0;
    TDateTime dtEnd = 0;
    TDateTime dtStart = 0;
    int32_t subCust = 0;
    std::string Symbol;
};
