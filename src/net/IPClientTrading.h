#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "net/IPClientBase.h"

class QEventLoop;
class QTimer;

// Request/answer channel to the trading server. Each request carries an
// identifier the server echoes; a waiting caller blocks in SendData while
// events keep being dispatched, so handlers may issue nested requests, each in
// its own slot of a fixed pool. Bodies without a waiting identifier are pushes.
class TIPClientTrading : public TIPClientBase
{
    Q_OBJECT

public:
    static constexpr int kPoolSize = 100;
    static constexpr int kHeaderSize = 6; // request id, command / answer code
    static constexpr int kDefaultTimeout = 5000;
    static constexpr int16_t kSpeedTestCmd = -1;
    static constexpr int kSpeedTestPayload = 1024;

    using TPushEvent = std::function<void(TIPClientTrading* sender, int16_t code, const char* data, int len)>;

    explicit TIPClientTrading(QObject* parent = nullptr);
    ~TIPClientTrading() override;

    // Answer time-out in milliseconds.
    int Timeout = kDefaultTimeout;
    TPushEvent OnServerPush;

    // Sends a request and waits for its answer. On success ansData points into
    // the slot's buffer: consume it before the next request.
    bool SendData(int16_t cmd, const char* data, int len, int16_t& ansCode, const char*& ansData, int& ansLen);
    // Sends with request id 0; any answer arrives as a push.
    bool SendNoWait(int16_t cmd, const char* data, int len);
    // Round trip of a speed-test request to another server; the link is
    // restored to its own address afterwards.
    bool TestSpeed(const std::string& host, int port, int64_t& elapsedMs);

    // Link health. A server that stops answering keeps the TCP link up, so a
    // silent link is probed with a speed-test request every probeMs; silence
    // of stallMs counts as stalled, of dropMs gives the link up so that the
    // reconnect takes over. Zero switches the heartbeat off.
    void SetHeartbeat(int probeMs, int stallMs, int dropMs);
    bool Stalled() const { return m_stalled; }

signals:
    // The link stopped or resumed answering while connected.
    void StallChanged(bool stalled);

protected:
    void DoClientRevData(const char* data, int len) override;
    // An answer a caller waits for runs no owner code unless OnRecvData is set.
    bool TakeQuietBody(const char* data, int len) override;
    // Every request still waiting ends at once: its answer cannot come on this link.
    void LinkDown() override;

private:
    struct TSlot
    {
        uint32_t RequestId = 0;
        bool InUse = false;
        bool Answered = false;
        std::string Answer;
        QEventLoop* Waiter = nullptr;
        QTimer* Deadline = nullptr; // made on first use, kept for the channel's life
    };

    int AllocSlot();
    // The slot waiting for this body's request id, or none.
    TSlot* WaitingSlot(const char* data, int len);
    void StoreAnswer(TSlot& slot, const char* data, int len);
    bool SendRequest(uint32_t requestId, int16_t cmd, const char* data, int len);
    // Waits for the slot's answer; true when it came.
    bool WaitAnswer(TSlot& slot);
    void CheckHeartbeat();
    void SetStalled(bool stalled);

    std::array<TSlot, kPoolSize> m_pool;
    std::string m_request; // outgoing body, reused
    uint32_t m_sequence = 0;
    int m_lastSlot = 0;
    QTimer* m_heartbeat = nullptr;
    int m_probeMs = 0;
    int m_stallMs = 0;
    int m_dropMs = 0;
    qint64 m_probeSentAt = -1; // MsSinceReceive() when the last probe went out
    bool m_stalled = false;
};
