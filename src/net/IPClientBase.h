#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <string>

#include <QAbstractSocket>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include "net/FrameReassembler.h"
#include "net/Inflater.h"

class QEventLoop;
class QHostInfo;
class QTcpSocket;

// Framed TCP client under every server link: connects directly or through a
// proxy, frames and optionally compresses outgoing bodies, reassembles incoming
// frames, keeps an idle link alive and reconnects a dropped one.
// Received frames that run owner code are dispatched from a queued call, never
// from inside the socket's readyRead, so a handler may itself wait for network
// traffic; a subclass takes bodies that run no owner code (answers a caller
// waits for) at once, saving the queued hop on every round trip.
class TIPClientBase : public QObject
{
    Q_OBJECT

public:
    enum TFirewallType
    {
        fwNone = 0,
        fwTunnel = 1, // HTTP CONNECT
        fwSocks4 = 2,
        fwSocks5 = 3,
    };

    // Winsock's "socket is not connected": raised by sends on a closed link, not logged.
    static constexpr int kErrNotConnected = 10057;
    static constexpr int kDefaultConnectTimeout = 5000;
    static constexpr int kKeepAliveInterval = 5000;

    using TLinkEvent = std::function<void(TIPClientBase* sender, const std::string& host, int port)>;
    using TRecvEvent =
        std::function<void(TIPClientBase* sender, const std::string& host, int port, const char* data, int len)>;

    explicit TIPClientBase(QObject* parent = nullptr);
    ~TIPClientBase() override;

    std::string RemoteHost;
    int RemotePort = 0;
    int FirewallType = fwNone;
    std::string FirewallHost;
    int FirewallPort = 0;
    std::string FirewallUser;
    std::string FirewallPassword;
    bool Compress = false;
    bool AutoReconnect = false;

    TLinkEvent OnDisconnected;
    TRecvEvent OnRecvData;

    bool Connected() const;
    bool WasConnected() const { return m_wasConnected; }
    bool ConnectError() const { return m_connectError; }

    // Connects (waiting at most the connect time-out while dispatching events)
    // or disconnects; nothing when the state already matches.
    void SetActive(bool value);
    // Lets the keep-alive timer retry a link whose first connect failed, as it
    // does for one that dropped, until an explicit disconnect.
    void KeepReconnecting();
    // Frames and sends a body as it is; failures are logged, not raised.
    bool SendRaw(const char* data, int len);

    // Takes bytes as if they had arrived on the link and dispatches every frame
    // they complete; replays and fuzzing feed streams through it.
    void ReceiveBytes(const char* data, std::size_t len);

    int ConnectTimeout() const { return m_connectTimeout; }
    void SetConnectTimeout(int ms) { m_connectTimeout = ms; }
    // The keep-alive period; only tests shorten it.
    void SetKeepAliveInterval(int ms);
    // Milliseconds since bytes last arrived on the link (or since it came up).
    qint64 MsSinceReceive() const { return m_lastReceive.elapsed(); }
    // Gives up a connected link that no longer answers; the disconnect event
    // follows and the keep-alive timer reconnects as after any drop.
    void DropLink();

signals:
    // The link is up (after any proxy handshake). A signal, as the trading
    // client logs in again on it and the session then reloads its lists.
    void LinkEstablished();

protected:
    // One complete body, decompressed when the link compresses.
    virtual void DoClientRevData(const char* data, int len);
    // Takes a body inside readyRead when that runs no owner code and returns
    // true; false leaves it, and every body after it, to the queued dispatch.
    virtual bool TakeQuietBody(const char* data, int len);
    // Subclasses that take quiet bodies switch the readyRead check on.
    void EnableQuietBodies() { m_quietBodies = true; }
    // Frames and writes one body; false (after the error event) when it cannot be sent.
    bool SendBody(const char* body, std::size_t len);
    void DoError(int code, const std::string& text);
    // The link went down; runs before the owner's disconnect event.
    virtual void LinkDown() {}

private:
    void Connect();
    void Disconnect();
    void StartSocks4(quint32 ipv4);
    void Socks4Resolved(const QHostInfo& info);
    void ReadSocks4Reply();
    void Established();
    void OnSocketConnected();
    void OnSocketDisconnected();
    void OnSocketError(QAbstractSocket::SocketError error);
    void OnReadyRead();
    void OnKeepAlive();
    void PostIncoming();
    void ProcessIncoming();
    void ReadSocket();
    void DispatchFrames();
    void DispatchQuiet();
    void StopConnectWait();

    enum class TSocks4Stage
    {
        Off,
        Resolving,
        Connecting,
        Reply,
    };

    QTcpSocket* m_socket;
    QTimer m_keepAlive;
    QElapsedTimer m_lastReceive;
    TFrameReassembler m_incoming;
    TInflater m_inflater;
    TDeflater m_deflater;
    std::deque<std::string> m_bodies; // one per nesting depth of dispatch, reused
    std::string m_frame;              // outgoing frame, reused
    std::string m_quiet;              // body inflated inside readyRead, reused
    std::string m_socks4Request;
    std::string m_socks4Reply;
    QEventLoop* m_connectWait = nullptr;
    TSocks4Stage m_socks4Stage = TSocks4Stage::Off;
    int m_socks4Lookup = -1;
    unsigned m_generation = 0; // bumped per connect so stale queued work is ignored
    int m_connectTimeout = kDefaultConnectTimeout;
    int m_dispatchDepth = 0;
    bool m_established = false;
    bool m_connectSignal = false;
    bool m_connectError = false;
    bool m_wasConnected = false;
    bool m_incomingPosted = false;
    bool m_quietBodies = false;
};
