#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include <QObject>

#include "net/FrameReassembler.h"
#include "net/Inflater.h"

class QTcpSocket;

// One client connection of a framed port. Incoming frames are cut at the
// terminator, keep-alives are absorbed and compressed bodies inflated, all
// within fixed limits, so a connection's memory stays bounded whatever the
// client sends. A client that does not read its data is dropped once its send
// buffer passes the limit, so it never holds up the others. The closed event
// always arrives from the event loop, never from inside a send.
class TFramedPeer : public QObject
{
    Q_OBJECT

public:
    struct TLimits
    {
        std::size_t MaxFrame = 256 * 1024;   // one received frame, compressed
        std::size_t MaxBody = 1024 * 1024;   // one received body, inflated
        int64_t MaxOutput = 4 * 1024 * 1024; // bytes waiting to be sent
    };

    using TBodyEvent = std::function<void(TFramedPeer* peer, const char* body, std::size_t len)>;
    using TClosedEvent = std::function<void(TFramedPeer* peer)>;

    TFramedPeer(QTcpSocket* socket, int id, const TLimits& limits, QObject* parent = nullptr);
    ~TFramedPeer() override;

    int Id() const { return m_id; }
    std::string PeerAddress() const;
    // Milliseconds of the monotonic clock when the client last sent something.
    int64_t LastActivity() const { return m_lastActivity; }
    bool Closing() const { return m_closing; }

    // Frames one body (compressed when asked) and queues it; false when the
    // connection is closing or was dropped for not reading.
    bool SendBody(const char* data, std::size_t len, bool compress);
    // Queues ready-made frame bytes (one frame shared by many peers).
    bool SendFrame(const char* frame, std::size_t len);
    // Closes once the queued data has left.
    void Close();
    // Drops the connection at once (from the event loop).
    void Drop();

    // When set, the body event gets the received bodies as they are, without inflating.
    bool RawBodies = false;
    TBodyEvent OnBody;
    TClosedEvent OnClosed;

    // Bodies that could not be inflated or were too long, since the start.
    std::size_t Rejected() const { return m_rejected; }

private:
    void ReadAll();
    void Disconnected();

    QTcpSocket* m_socket;
    int m_id;
    TLimits m_limits;
    TFrameReassembler m_incoming;
    std::string m_body;   // inflated body, reused
    TInflater m_inflater; // the terminal's own, one per link
    std::string m_frame;  // outgoing frame, reused
    int64_t m_lastActivity;
    std::size_t m_rejected = 0;
    bool m_closing = false;
    bool m_closedRaised = false;
    bool m_resumePosted = false;
};
