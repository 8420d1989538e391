#pragma once

#include "PracticeServer.h"
#include "QtTestSupport.h"
#include "WireClient.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "records/CustBills.h"
#include "server/TradingEngine.h"

// A fresh empty folder under the test program's temporary home.
std::string FreshDir(const std::string& name);

// Collects what the engine sends, per session.
class TCapture : public TTradingEngine::TOutput
{
public:
    struct TMessage
    {
        int Session = 0;
        uint32_t RequestId = 0;
        int16_t Code = 0;
        std::string Payload;
    };

    void Send(int session, uint32_t requestId, int16_t code, const char* data, std::size_t len) override;
    void EndSession(int session) override { Ended.push_back(session); }

    // Messages of a session with the code, oldest first.
    std::vector<TMessage> Of(int session, int16_t code) const;
    const TMessage* Last(int session, int16_t code) const;
    void Clear() { Messages.clear(); }

    std::vector<TMessage> Messages;
    std::vector<int> Ended;
};

// Request body: request id, command, payload.
std::string Body(uint32_t requestId, int16_t cmd, const std::string& payload);
int32_t ErrorCode(const std::string& payload);
TCustBillItem DecodeBill(const std::string& payload);
