#pragma once

#include "records/OrderResult.h"

// Whatever waits for the outcome of an order sent without waiting (the trade
// dialogs): the trading client hands it each order-result push.
class TTradeAnswerTarget
{
public:
    virtual ~TTradeAnswerTarget() = default;
    virtual void TradeAnswer(const TOrderResult& result) = 0;
};
