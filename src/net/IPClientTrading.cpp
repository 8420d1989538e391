/*
 * Sends trading requests and matches the server's answers to them by request id. SendData takes a
 * free slot from the fixed pool, stamps an id built from a running sequence and the slot number,
 * sends a body with a six-byte header and runs a nested event loop. The loop ends when StoreAnswer
 * fills the slot, the slot's deadline timer fires or LinkDown ends every wait. Answers are matched
 * either inside readyRead (TakeQuietBody) or from the queued dispatch (DoClientRevData), which
 * also passes unmatched bodies to OnServerPush. A heartbeat timer watches the time since bytes
 * last arrived, sends speed-test probes with id 0, raises StallChanged and drops a silent link.
 */
#include "net/IPClientTrading.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include "core/SysDebugLog.h"
#include "records/WireBytes.h"

namespace {

// The low bits of a request id name the slot, the high bits count requests, so
// an answer that comes after its slot was handed to a newer request can never
// be taken for the newer request's answer.
constexpr uint32_t kSlotBits = 7;
// Slot numbers are stored as index + 1, so 1 to 100 fit in the 127 this mask allows; slot index 4
// with sequence 3 gives id (3 << 7) | 5 = 389.
constexpr uint32_t kSlotMask = (1u << kSlotBits) - 1;
// The heartbeat probe: small, since only its arrival matters.
constexpr int kProbePayload = 8;

// The answer to a heartbeat probe: a speed-test answer without a request id.
bool IsProbeAnswer(const char* data, int len)
{
    if (len < TIPClientTrading::kHeaderSize)
        return false;
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    // Id 0 never names a slot, so a speed-test code under id 0 can only answer a probe or a
    // SendNoWait of that command.
    return WireBytes::LoadLE<uint32_t>(p) == 0 && WireBytes::LoadLE<int16_t>(p + 4) == TIPClientTrading::kSpeedTestCmd;
}

} // namespace

TIPClientTrading::TIPClientTrading(QObject* parent)
    : TIPClientBase(parent)
{
    // Makes the base consult TakeQuietBody inside readyRead, so waiting answers are taken without
    // the queued hop.
    EnableQuietBodies();
}

TIPClientTrading::~TIPClientTrading()
{
    // Stopped first so no heartbeat check runs while the channel is being destroyed.
    if (m_heartbeat)
        m_heartbeat->stop();
    // Wake any wait still on the stack; it finds its slot unanswered.
    for (TSlot& slot : m_pool) {
        if (slot.Waiter)
            slot.Waiter->quit();
    }
}

// Hands out slots round-robin: it scans from just after the last slot given out to the end, then
// from 0 up to it, and checks that slot itself last. A just-released slot is therefore reused as
// late as possible. With m_lastSlot 99 the first scan is empty and the second checks 0 to 98. It
// returns -1 only when all 100 slots are waiting, as with 100 nested requests.
int TIPClientTrading::AllocSlot()
{
    for (int i = m_lastSlot + 1; i < kPoolSize; ++i) {
        if (!m_pool[static_cast<std::size_t>(i)].InUse) {
            m_lastSlot = i;
            return i;
        }
    }
    for (int i = 0; i < m_lastSlot; ++i) {
        if (!m_pool[static_cast<std::size_t>(i)].InUse) {
            m_lastSlot = i;
            return i;
        }
    }
    // The slot handed out last may have been released meanwhile; it is the
    // hundredth slot, so use it rather than fail with one slot free.
    if (!m_pool[static_cast<std::size_t>(m_lastSlot)].InUse)
        return m_lastSlot;
    WriteLog("!!! Error TIPClientTrading Message pool to small");
    return -1;
}

bool TIPClientTrading::SendRequest(uint32_t requestId, int16_t cmd, const char* data, int len)
{
    if (len < 0)
        return false;
    // With len 3 the body is 9 bytes: id at 0 to 3, command at 4 to 5 and data at 6 to 8, all
    // little-endian.
    m_request.resize(kHeaderSize + static_cast<std::size_t>(len));
    auto* p = reinterpret_cast<unsigned char*>(m_request.data());
    WireBytes::StoreLE<uint32_t>(p, requestId);
    WireBytes::StoreLE<int16_t>(p + 4, cmd);
    if (len > 0)
        std::memcpy(p + kHeaderSize, data, static_cast<std::size_t>(len));
    return SendBody(m_request.data(), m_request.size());
}

bool TIPClientTrading::WaitAnswer(TSlot& slot)
{
    // With no time-out, only an answer that arrives during this one pass of pending events counts.
    if (Timeout <= 0) {
        QCoreApplication::processEvents();
        return slot.Answered;
    }
    // The loop's first pass handles whatever is pending, as a separate
    // processEvents would, without a second trip through the dispatcher.
    if (!slot.Deadline) {
        // Made once per slot and kept. The lambda holds the slot's address, which stays put
        // because the pool is a fixed array member.
        slot.Deadline = new QTimer(this);
        slot.Deadline->setSingleShot(true);
        slot.Deadline->setTimerType(Qt::PreciseTimer);
        TSlot* s = &slot;
        connect(slot.Deadline, &QTimer::timeout, this, [s] {
            if (s->Waiter)
                s->Waiter->quit();
        });
    }
    // A link that dropped while the request went out will never answer it.
    if (!Connected())
        return slot.Answered;
    // The loop exits through StoreAnswer, the deadline, LinkDown or the destructor; events
    // dispatched meanwhile may start nested requests in other slots.
    QEventLoop wait;
    slot.Waiter = &wait;
    slot.Deadline->start(Timeout);
    wait.exec();
    // Stopped and cleared so a late deadline or answer finds no loop to quit.
    slot.Deadline->stop();
    slot.Waiter = nullptr;
    return slot.Answered;
}

bool TIPClientTrading::SendData(int16_t cmd, const char* data, int len, int16_t& ansCode, const char*& ansData,
                                int& ansLen)
{
    if (!Connected()) {
        SetActive(true);
        if (!Connected())
            return false;
    }
    const int index = AllocSlot();
    if (index < 0)
        return false;
    TSlot& slot = m_pool[static_cast<std::size_t>(index)];
    slot.InUse = true;
    slot.Answered = false;
    // The sequence is kept to 25 bits, so shifting it left by 7 never overflows. After 33554431 it
    // wraps to 0, and the id stays nonzero because the slot part is at least 1.
    m_sequence = (m_sequence + 1) & (~0u >> kSlotBits);
    slot.RequestId = (m_sequence << kSlotBits) | static_cast<uint32_t>(index + 1);

    if (!SendRequest(slot.RequestId, cmd, data, len)) {
        WriteLog("Client.SetDataToSend Error");
        slot.InUse = false;
        return false;
    }

    const bool answered = WaitAnswer(slot);
    // Still connected means the deadline ran out; otherwise LinkDown ended the wait.
    if (!answered && Connected())
        WriteLogFmt("TIPClientTrading.SendData TimeOut Code=%d", cmd);
    else if (!answered)
        WriteLogFmt("TIPClientTrading.SendData link lost Code=%d", cmd);
    slot.InUse = false;
    if (answered) {
        const auto* body = reinterpret_cast<const unsigned char*>(slot.Answer.data());
        // WaitingSlot accepted only bodies of at least six bytes, so the code at offset 4 and the
        // data after the header lie inside the stored answer.
        ansCode = WireBytes::LoadLE<int16_t>(body + 4);
        ansData = slot.Answer.data() + kHeaderSize;
        ansLen = static_cast<int>(slot.Answer.size()) - kHeaderSize;
    } else {
        WriteLogFmt("TIPClientTrading.SendData no rev %d", cmd);
    }
    return answered;
}

// Connects on demand like SendData. Id 0 never matches a slot, so an answer reaches OnServerPush,
// unless it is a speed-test answer, which is taken as a probe answer.
bool TIPClientTrading::SendNoWait(int16_t cmd, const char* data, int len)
{
    if (!Connected()) {
        SetActive(true);
        if (!Connected())
            return false;
    }
    return SendRequest(0, cmd, data, len);
}

// Points the link at the other server with a one-second connect time-out and times one SendData of
// 1024 zero bytes, which succeeds only if the echoed code is the speed-test command. The link is
// left disconnected with the old address restored, so the next send reconnects to it. elapsedMs is
// untouched when the connect fails.
bool TIPClientTrading::TestSpeed(const std::string& host, int port, int64_t& elapsedMs)
{
    if (host.empty() || port == 0)
        return false;
    const std::string oldHost = RemoteHost;
    const int oldPort = RemotePort;
    const int oldConnectTimeout = ConnectTimeout();
    SetActive(false);
    SetConnectTimeout(1000);
    RemoteHost = host;
    RemotePort = port;
    SetActive(true);
    SetConnectTimeout(oldConnectTimeout);
    bool ok = false;
    if (Connected()) {
        QElapsedTimer timer;
        timer.start();
        const std::string payload(kSpeedTestPayload, '\0');
        int16_t code = 0;
        const char* answer = nullptr;
        int answerLen = 0;
        ok = SendData(kSpeedTestCmd, payload.data(), kSpeedTestPayload, code, answer, answerLen) &&
             code == kSpeedTestCmd;
        elapsedMs = timer.elapsed();
        SetActive(false);
    }
    RemoteHost = oldHost;
    RemotePort = oldPort;
    return ok;
}

// Zero or less switches the checks off and clears any stall. Checks run every half probe period,
// at least 10 ms: probeMs 3000 checks every 1500 ms, probeMs 15 every 10 ms.
void TIPClientTrading::SetHeartbeat(int probeMs, int stallMs, int dropMs)
{
    m_probeMs = probeMs;
    m_stallMs = stallMs;
    m_dropMs = dropMs;
    if (probeMs <= 0) {
        if (m_heartbeat)
            m_heartbeat->stop();
        SetStalled(false);
        return;
    }
    if (!m_heartbeat) {
        m_heartbeat = new QTimer(this);
        connect(m_heartbeat, &QTimer::timeout, this, &TIPClientTrading::CheckHeartbeat);
    }
    // Checked twice per probe period, so a stall shows at most half a period late.
    m_heartbeat->start(std::max(probeMs / 2, 10));
}

void TIPClientTrading::SetStalled(bool stalled)
{
    if (m_stalled == stalled)
        return;
    m_stalled = stalled;
    WriteLog(stalled ? "TIPClientTrading link stalled" : "TIPClientTrading link answers again");
    emit StallChanged(stalled);
}

// With probe 3000, stall 8000 and drop 20000: at 3200 ms of silence a probe goes out and
// m_probeSentAt becomes 3200. At 4700 none is sent, since only 1500 ms have passed; at 6200 the
// next probe goes. From 8000 ms the link counts as stalled, and at 20000 it is dropped. Bytes
// arriving bring the silence under probeMs and reset both.
void TIPClientTrading::CheckHeartbeat()
{
    if (!Connected()) {
        m_probeSentAt = -1;
        SetStalled(false);
        return;
    }
    const qint64 silent = MsSinceReceive();
    if (silent < m_probeMs) {
        m_probeSentAt = -1;
        SetStalled(false);
        return;
    }
    if (m_dropMs > 0 && silent >= m_dropMs) {
        WriteLogFmt("TIPClientTrading link silent for %lld ms, dropped", static_cast<long long>(silent));
        m_probeSentAt = -1;
        DropLink();
        return;
    }
    if (m_stallMs > 0 && silent >= m_stallMs)
        SetStalled(true);
    // One probe per period of silence; its answer (or anything else) ends the silence.
    if (m_probeSentAt < 0 || silent - m_probeSentAt >= m_probeMs) {
        static const std::string probe(kProbePayload, '\0');
        // Only a probe that was actually sent is recorded; a failed send is retried on the next
        // check.
        if (SendRequest(0, kSpeedTestCmd, probe.data(), kProbePayload))
            m_probeSentAt = silent;
    }
}

// Ends the waits at once, so SendData logs a lost link and returns false instead of sitting out
// its deadline.
void TIPClientTrading::LinkDown()
{
    m_probeSentAt = -1;
    SetStalled(false);
    for (TSlot& slot : m_pool) {
        if (slot.InUse && !slot.Answered && slot.Waiter)
            slot.Waiter->quit();
    }
}

// The low 7 bits give the slot; id 389 gives slot 4. Low bits of 0 wrap the index to 0xFFFFFFFF,
// which the range check rejects. The exact id match drops a late answer meant for an earlier use
// of the slot.
TIPClientTrading::TSlot* TIPClientTrading::WaitingSlot(const char* data, int len)
{
    if (len < kHeaderSize)
        return nullptr;
    const uint32_t requestId = WireBytes::LoadLE<uint32_t>(reinterpret_cast<const unsigned char*>(data));
    const uint32_t index = (requestId & kSlotMask) - 1;
    if (requestId == 0 || index >= static_cast<uint32_t>(kPoolSize))
        return nullptr;
    TSlot& slot = m_pool[index];
    return slot.InUse && !slot.Answered && slot.RequestId == requestId ? &slot : nullptr;
}

void TIPClientTrading::StoreAnswer(TSlot& slot, const char* data, int len)
{
    // The whole body, header included, is copied, because SendData reads the answer code at offset
    // 4 and the data after the header only once the wait ends.
    slot.Answer.assign(data, static_cast<std::size_t>(len));
    slot.Answered = true;
    if (slot.Waiter)
        slot.Waiter->quit();
}

bool TIPClientTrading::TakeQuietBody(const char* data, int len)
{
    // Any body proves the server answers, so a stall ends here before the other checks.
    if (m_stalled)
        SetStalled(false);
    // With OnRecvData set, every body goes through the queued dispatch, so the owner sees them in
    // order.
    if (OnRecvData)
        return false;
    if (IsProbeAnswer(data, len))
        return true;
    TSlot* slot = WaitingSlot(data, len);
    if (slot == nullptr)
        return false;
    StoreAnswer(*slot, data, len);
    return true;
}

// Probe answers are dropped, waiting answers stored, and any other body of at least six bytes goes
// to OnServerPush with its code and the data after the header. Every body then also reaches the
// base handler.
void TIPClientTrading::DoClientRevData(const char* data, int len)
{
    if (m_stalled)
        SetStalled(false);
    if (IsProbeAnswer(data, len)) {
        // Its arrival has already ended the silence.
    } else if (len >= kHeaderSize) {
        if (TSlot* slot = WaitingSlot(data, len)) {
            StoreAnswer(*slot, data, len);
        } else if (OnServerPush) {
            const auto* body = reinterpret_cast<const unsigned char*>(data);
            OnServerPush(this, WireBytes::LoadLE<int16_t>(body + 4), data + kHeaderSize, len - kHeaderSize);
        }
    }
    TIPClientBase::DoClientRevData(data, len);
}
