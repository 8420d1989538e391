#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QObject>

#include "net/FrameReassembler.h"

class QTcpSocket;

// The companion load client of the tick port: many connections in one event
// loop, each inflating every tick message and noting when it arrived against
// the server's step counter (the spare header bits of message 401).
class TTickLoadClient : public QObject
{
    Q_OBJECT

public:
    TTickLoadClient(int clients, int port, int stepMs);
    ~TTickLoadClient() override;

    // Connects every client; false when one does not connect.
    bool Connect();
    // Runs the event loop for ms without measuring, so that every connection settles into the stream.
    void Settle(int ms);
    // Runs the event loop for ms, measuring.
    void Run(int ms);

    std::size_t Messages() const { return m_messages; }
    std::size_t Ticks() const { return m_ticks; }
    // Worst delivery lag in milliseconds: the latest arrival against the
    // earliest, each taken relative to its step's place in the schedule.
    double WorstLagMs() const { return m_maxOffset - m_minOffset; }

private:
    struct TPeer
    {
        QTcpSocket* Socket = nullptr;
        TFrameReassembler Incoming;
        std::string Body;
        int64_t Step = -1; // unwrapped step counter
    };

    void Read(TPeer& peer);

    int m_port;
    int m_stepMs;
    std::vector<std::unique_ptr<TPeer>> m_peers;
    bool m_measuring = false;
    std::size_t m_messages = 0;
    std::size_t m_ticks = 0;
    double m_minOffset = 1e300;
    double m_maxOffset = -1e300;
};
