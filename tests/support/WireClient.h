#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "net/FrameReassembler.h"
#include "net/Inflater.h"

class QTcpSocket;
class TPersistentEx;

// A small blocking client of the trading and tick ports that speaks the raw
// frames: for the load client and for tests that send what a well-behaved
// client never would.
class TWireClient
{
public:
    struct TMessage
    {
        uint32_t RequestId = 0;
        int16_t Code = 0;
        std::string Payload;
    };

    TWireClient();
    ~TWireClient();

    // From a given local address when one is named (tests act as other machines from 127.0.0.2 and up).
    bool Connect(const std::string& host, int port, int timeoutMs = 5000, const std::string& from = {});
    void Disconnect();
    bool Connected() const;

    // Raw bytes as they are.
    bool SendBytes(const std::string& bytes);
    // One body as a compressed frame.
    bool SendBody(const std::string& body);
    // A trading request: request id, command, payload.
    bool SendRequest(uint32_t requestId, int16_t cmd, const std::string& payload);
    bool SendRecord(uint32_t requestId, int16_t cmd, const TPersistentEx& record);

    // The next body (inflated); false on time-out or a closed link.
    bool ReadBody(std::string& body, int timeoutMs = 5000);
    // The next trading message; with wantCode set, messages with other codes are skipped.
    bool ReadMessage(TMessage& message, int timeoutMs = 5000, int wantCode = 0x7fffffff);
    // Sends a request and waits for the message with its request id.
    bool Call(int16_t cmd, const std::string& payload, TMessage& answer, int timeoutMs = 5000);

    static std::string Encode(const TPersistentEx& record);

private:
    std::unique_ptr<QTcpSocket> m_socket;
    TFrameReassembler m_incoming;
    TInflater m_inflater;
    std::string m_frame;
    uint32_t m_nextId = 0;
};
