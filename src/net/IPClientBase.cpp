/*
 * Owns one QTcpSocket link to the server and turns its traffic into frame bodies for
 * DoClientRevData. Connect blocks in a nested event loop until the socket connects, fails or the
 * time-out passes, optionally through an HTTP tunnel, a SOCKS5 proxy or a hand-built SOCKS4
 * handshake. m_generation lets queued callbacks of an abandoned attempt be ignored. Received bytes
 * gather in m_incoming and are handed over either at once (quiet mode) or through a single queued
 * ProcessIncoming, so handlers may wait for more traffic without losing frames. The keep-alive
 * timer both sends keep-alive frames and reconnects a link that has been up.
 */
#include "net/IPClientBase.h"

#include <exception>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkProxy>
#include <QTcpSocket>

#include "core/SysDebugLog.h"
#include "core/ToolsUtils.h"
#include "net/Frame.h"
#include "net/Socks4.h"

namespace {

// Error codes in the Winsock numbering the logs have always used.
int SocketErrorCode(QAbstractSocket::SocketError error)
{
    // Qt errors not listed here fall back to 10022, the same code SendBody uses for a failed
    // compression.
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
    case QAbstractSocket::ProxyConnectionRefusedError:
        return 10061;
    case QAbstractSocket::RemoteHostClosedError:
    case QAbstractSocket::ProxyConnectionClosedError:
        return 10054;
    case QAbstractSocket::HostNotFoundError:
    case QAbstractSocket::ProxyNotFoundError:
        return 11001;
    case QAbstractSocket::SocketAccessError:
    case QAbstractSocket::ProxyAuthenticationRequiredError:
        return 10013;
    case QAbstractSocket::SocketResourceError:
        return 10055;
    case QAbstractSocket::SocketTimeoutError:
    case QAbstractSocket::ProxyConnectionTimeoutError:
        return 10060;
    case QAbstractSocket::AddressInUseError:
        return 10048;
    case QAbstractSocket::SocketAddressNotAvailableError:
        return 10049;
    case QAbstractSocket::NetworkError:
        return 10050;
    case QAbstractSocket::UnsupportedSocketOperationError:
        return 10045;
    case QAbstractSocket::ProxyProtocolError:
        return 10043;
    default:
        return 10022;
    }
}

QString ToQString(const std::string& s)
{
    return QString::fromStdString(s);
}

} // namespace

TIPClientBase::TIPClientBase(QObject* parent)
    : QObject(parent),
      m_socket(new QTcpSocket(this))
{
    // The silence clock runs from construction; Established and every successful read restart it.
    m_lastReceive.start();
    m_keepAlive.setInterval(kKeepAliveInterval);
    connect(&m_keepAlive, &QTimer::timeout, this, &TIPClientBase::OnKeepAlive);
    connect(m_socket, &QTcpSocket::connected, this, &TIPClientBase::OnSocketConnected);
    connect(m_socket, &QTcpSocket::disconnected, this, &TIPClientBase::OnSocketDisconnected);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &TIPClientBase::OnSocketError);
    connect(m_socket, &QTcpSocket::readyRead, this, &TIPClientBase::OnReadyRead);
}

TIPClientBase::~TIPClientBase()
{
    m_keepAlive.stop();
    // A SOCKS4 host lookup still in progress is cancelled before the object goes.
    if (m_socks4Lookup >= 0)
        QHostInfo::abortHostLookup(m_socks4Lookup);
    // The owner may already be half gone: drop the link without raising events.
    m_socket->disconnect(this);
    m_socket->abort();
}

bool TIPClientBase::Connected() const
{
    return m_established && m_socket->state() == QAbstractSocket::ConnectedState;
}

void TIPClientBase::SetActive(bool value)
{
    // Connected() needs both the established flag and a connected socket, so a link still in its
    // SOCKS4 handshake counts as down and SetActive(true) starts a new attempt.
    if (value == Connected())
        return;
    if (value)
        Connect();
    else
        Disconnect();
}

void TIPClientBase::KeepReconnecting()
{
    // Marks the link as once up, so OnKeepAlive will reconnect it even if Connect was not what
    // brought it up; without AutoReconnect this does nothing.
    if (!AutoReconnect)
        return;
    m_wasConnected = true;
    if (!m_keepAlive.isActive())
        m_keepAlive.start();
}

void TIPClientBase::SetKeepAliveInterval(int ms)
{
    m_keepAlive.setInterval(ms);
}

void TIPClientBase::Connect()
{
    // Bumping m_generation first makes a queued SOCKS4 completion of an earlier attempt return
    // early; all state of that attempt, buffered input included, is dropped.
    ++m_generation;
    m_connectSignal = false;
    m_connectError = false;
    m_established = false;
    m_incoming.Clear();
    if (m_socks4Lookup >= 0) {
        QHostInfo::abortHostLookup(m_socks4Lookup);
        m_socks4Lookup = -1;
    }
    m_socks4Stage = TSocks4Stage::Off;
    m_socket->abort();

    QElapsedTimer started;
    started.start();
    // Tunnel and SOCKS5 go through Qt's proxy support. SOCKS4 connects the socket straight to the
    // proxy and writes its own request once TCP is up.
    switch (FirewallType) {
    case fwTunnel:
    case fwSocks5:
        m_socket->setProxy(QNetworkProxy(
            FirewallType == fwTunnel ? QNetworkProxy::HttpProxy : QNetworkProxy::Socks5Proxy, ToQString(FirewallHost),
            static_cast<quint16>(FirewallPort), ToQString(FirewallUser), ToQString(FirewallPassword)));
        m_socket->connectToHost(ToQString(RemoteHost), static_cast<quint16>(RemotePort));
        break;
    case fwSocks4: {
        m_socket->setProxy(QNetworkProxy::NoProxy);
        QHostAddress address;
        if (address.setAddress(ToQString(RemoteHost)) && address.protocol() == QAbstractSocket::IPv4Protocol) {
            StartSocks4(address.toIPv4Address());
        } else {
            // SOCKS4 carries an IPv4 address only: resolve here first.
            m_socks4Stage = TSocks4Stage::Resolving;
            m_socks4Lookup = QHostInfo::lookupHost(ToQString(RemoteHost), this, &TIPClientBase::Socks4Resolved);
        }
        break;
    }
    default:
        m_socket->setProxy(QNetworkProxy::NoProxy);
        m_socket->connectToHost(ToQString(RemoteHost), static_cast<quint16>(RemotePort));
        break;
    }

    // Time spent starting the attempt is taken off the budget: with a 5000 ms time-out and 300 ms
    // already gone, the loop waits at most 4700 ms.
    const qint64 left = m_connectTimeout - started.elapsed();
    // No wait is needed when a handler already reported success or failure during setup, or when
    // the budget is used up.
    if (!m_connectSignal && !m_connectError && !Connected() && left > 0) {
        QEventLoop wait;
        QTimer deadline;
        deadline.setSingleShot(true);
        deadline.setTimerType(Qt::PreciseTimer);
        connect(&deadline, &QTimer::timeout, &wait, &QEventLoop::quit);
        deadline.start(static_cast<int>(left));
        m_connectWait = &wait;
        // The nested loop processes the whole application's socket signals, timers and posted
        // calls while the caller blocks here; Established, DoError and OnSocketError end it
        // through StopConnectWait.
        wait.exec();
        m_connectWait = nullptr;
    }

    if (Connected()) {
        m_wasConnected = true;
        if (AutoReconnect)
            m_keepAlive.start();
    } else if (!m_established) {
        // Give up the attempt so that a late success cannot surface unasked.
        ++m_generation;
        if (m_socks4Lookup >= 0) {
            QHostInfo::abortHostLookup(m_socks4Lookup);
            m_socks4Lookup = -1;
        }
        m_socks4Stage = TSocks4Stage::Off;
        m_socket->abort();
    }
}

void TIPClientBase::Disconnect()
{
    m_keepAlive.stop();
    // Clearing m_wasConnected stops OnKeepAlive from reconnecting a link that was closed on
    // purpose.
    m_wasConnected = false;
    m_socket->disconnectFromHost();
}

void TIPClientBase::DropLink()
{
    // Only a link that was reported up is dropped, so no disconnect event fires for an attempt
    // still in progress.
    if (!m_established)
        return;
    m_socket->abort();
    // abort() normally reports the disconnect itself; make sure it is reported once.
    if (m_established)
        OnSocketDisconnected();
}

void TIPClientBase::StopConnectWait()
{
    if (m_connectWait)
        m_connectWait->quit();
}

void TIPClientBase::StartSocks4(quint32 ipv4)
{
    m_socks4Stage = TSocks4Stage::Connecting;
    m_socks4Reply.clear();
    // Sent once the proxy accepts the TCP connection.
    m_socks4Request = Socks4::BuildConnectRequest(ipv4, static_cast<uint16_t>(RemotePort), FirewallUser);
    // The TCP connection goes to the proxy; RemoteHost and RemotePort travel only inside the
    // request written in OnSocketConnected.
    m_socket->connectToHost(ToQString(FirewallHost), static_cast<quint16>(FirewallPort));
}

void TIPClientBase::Socks4Resolved(const QHostInfo& info)
{
    m_socks4Lookup = -1;
    // A lookup result that arrives after a new Connect, or after the attempt was given up, is
    // ignored.
    if (m_socks4Stage != TSocks4Stage::Resolving)
        return;
    // Only the first IPv4 address is tried; a name with IPv6 addresses only fails with the
    // host-not-found code.
    for (const QHostAddress& a : info.addresses()) {
        if (a.protocol() == QAbstractSocket::IPv4Protocol) {
            StartSocks4(a.toIPv4Address());
            return;
        }
    }
    m_socks4Stage = TSocks4Stage::Off;
    DoError(11001, "Host not found: " + RemoteHost);
}

void TIPClientBase::ReadSocks4Reply()
{
    // Reads no more than the reply still lacks, so frame bytes that follow it stay in the socket
    // for the normal dispatch.
    const qint64 want = static_cast<qint64>(Socks4::kReplySize - m_socks4Reply.size());
    const QByteArray got = m_socket->read(want);
    m_socks4Reply.append(got.constData(), static_cast<std::size_t>(got.size()));
    const Socks4::TReply reply = Socks4::ParseReply(m_socks4Reply.data(), m_socks4Reply.size());
    if (reply == Socks4::TReply::Incomplete)
        return;
    m_socks4Stage = TSocks4Stage::Off;
    if (reply != Socks4::TReply::Granted) {
        // The link never counted as established, so aborting here raises no disconnect event, only
        // the logged error.
        DoError(10061, reply == Socks4::TReply::Rejected ? "SOCKS4 proxy rejected the connection"
                                                         : "SOCKS4 proxy sent a malformed reply");
        m_socket->abort();
        return;
    }
    // Finish outside readyRead: the connected handlers may wait for traffic,
    // and Qt does not re-emit readyRead to a slot that is still running.
    const unsigned generation = m_generation;
    QMetaObject::invokeMethod(
        this,
        [this, generation] {
            // The attempt may have been replaced, or the socket closed, while this call sat in the
            // queue.
            if (generation != m_generation || m_socket->state() != QAbstractSocket::ConnectedState)
                return;
            Established();
            // Bytes that arrived right behind the reply were already signalled during the
            // handshake, so they are dispatched here rather than waiting for another readyRead.
            if (m_socket->bytesAvailable() > 0)
                PostIncoming();
        },
        Qt::QueuedConnection);
}

void TIPClientBase::Established()
{
    // Requests and answers are small and latency-bound: no Nagle delay.
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_established = true;
    m_connectSignal = true;
    m_lastReceive.restart();
    StopConnectWait();
    emit LinkEstablished();
}

void TIPClientBase::OnSocketConnected()
{
    // With SOCKS4 this connect reaches only the proxy; the link counts as established only after a
    // granted reply.
    if (m_socks4Stage == TSocks4Stage::Connecting) {
        m_socks4Stage = TSocks4Stage::Reply;
        m_socket->write(m_socks4Request.data(), static_cast<qint64>(m_socks4Request.size()));
        return;
    }
    Established();
}

void TIPClientBase::OnSocketDisconnected()
{
    // Disconnects of links that were never established, such as failed attempts or the abort in
    // Connect, raise no event.
    if (!m_established)
        return;
    // Frames that arrived with the close still belong before the event.
    ReadSocket();
    // Clearing the flag before the final dispatch makes handlers see the link as down while they
    // process its last frames, and makes a nested disconnect return early.
    m_established = false;
    DispatchFrames();
    LinkDown();
    if (OnDisconnected)
        OnDisconnected(this, RemoteHost, RemotePort);
}

void TIPClientBase::OnSocketError(QAbstractSocket::SocketError error)
{
    // A peer closing the link is a disconnect, not an error.
    if (error == QAbstractSocket::RemoteHostClosedError && m_established)
        return;
    DoError(SocketErrorCode(error), m_socket->errorString().toStdString());
    // During an attempt, an error ends the connect wait at once instead of letting it run out the
    // time-out.
    if (!m_established) {
        m_socks4Stage = TSocks4Stage::Off;
        StopConnectWait();
    }
}

void TIPClientBase::DoError(int code, const std::string& text)
{
    m_connectError = true;
    // A send on a closed link still sets m_connectError and ends any wait, but writes no log line.
    if (code != kErrNotConnected)
        WriteLogFmt("!!Error: %d %s", code, text.c_str());
    StopConnectWait();
}

void TIPClientBase::OnReadyRead()
{
    // While the SOCKS4 reply is awaited, incoming bytes belong to the proxy handshake, not to the
    // frame stream.
    if (m_socks4Stage == TSocks4Stage::Reply) {
        ReadSocks4Reply();
        return;
    }
    if (!m_established)
        return;
    if (m_quietBodies)
        DispatchQuiet();
    else
        PostIncoming();
}

void TIPClientBase::DispatchQuiet()
{
    // A pending queued dispatch reads and delivers everything in order anyway.
    if (m_incomingPosted)
        return;
    // Bodies are handed over in order; the first one TakeQuietBody declines, or one that fails to
    // inflate, is put back with Unread and left to the queued dispatch with everything behind it.
    ReadSocket();
    std::string_view body;
    while (m_incoming.Next(body)) {
        if (IsKeepAliveBody(body.data(), body.size()))
            continue;
        const char* data = body.data();
        std::size_t len = body.size();
        if (Compress) {
            // A bad body is left to the queued dispatch, which logs and drops it.
            if (!m_inflater.Inflate(body.data(), body.size(), m_quiet)) {
                m_incoming.Unread();
                PostIncoming();
                return;
            }
            data = m_quiet.data();
            len = m_quiet.size();
        }
        if (!TakeQuietBody(data, static_cast<int>(len))) {
            m_incoming.Unread();
            PostIncoming();
            return;
        }
    }
}

bool TIPClientBase::TakeQuietBody(const char* /*data*/, int /*len*/)
{
    // This version declines every body, so DispatchQuiet falls back to the queued dispatch for
    // each one.
    return false;
}

void TIPClientBase::PostIncoming()
{
    // m_incomingPosted keeps at most one ProcessIncoming queued however many readyRead signals
    // arrive; ProcessIncoming clears it first so that a handler can post the next one.
    if (m_incomingPosted)
        return;
    m_incomingPosted = true;
    QMetaObject::invokeMethod(this, &TIPClientBase::ProcessIncoming, Qt::QueuedConnection);
}

void TIPClientBase::ProcessIncoming()
{
    m_incomingPosted = false;
    // A dispatch queued before the link went down does nothing.
    if (!m_established)
        return;
    ReadSocket();
    DispatchFrames();
}

void TIPClientBase::ReadSocket()
{
    for (;;) {
        const qint64 available = m_socket->bytesAvailable();
        if (available <= 0)
            return;
        // Prepare makes room for everything available, so one read normally drains the socket; the
        // loop picks up bytes that arrived in the meantime.
        char* into = m_incoming.Prepare(static_cast<std::size_t>(available));
        const qint64 got = m_socket->read(into, available);
        if (got <= 0)
            return;
        // Only reads that returned data restart the silence clock.
        m_lastReceive.restart();
        m_incoming.Commit(static_cast<std::size_t>(got));
    }
}

void TIPClientBase::ReceiveBytes(const char* data, std::size_t len)
{
    // Bytes that did not come from the socket go through the same reassembly and dispatch.
    m_incoming.Append(data, len);
    DispatchFrames();
}

void TIPClientBase::DispatchFrames()
{
    std::string_view body;
    while (m_incoming.Next(body)) {
        // Keep-alive bodies are skipped before inflating, since they are always sent uncompressed.
        if (IsKeepAliveBody(body.data(), body.size()))
            continue;
        // Each nesting level owns a body buffer: a handler that waits lets a
        // nested dispatch refill the reassembler under it.
        if (static_cast<std::size_t>(m_dispatchDepth) >= m_bodies.size())
            m_bodies.emplace_back();
        std::string& data = m_bodies[static_cast<std::size_t>(m_dispatchDepth)];
        if (Compress) {
            std::string error;
            if (!m_inflater.Inflate(body.data(), body.size(), data, &error)) {
                WriteLogFmt("TIPClientBase.DataIn bad compressed frame (%zu bytes): %s", body.size(), error.c_str());
                // A frame that fails to inflate is logged and skipped; dispatch continues with the
                // next frame.
                continue;
            }
        } else {
            data.assign(body.data(), body.size());
        }
        // Frames still buffered must flow if the handler enters a nested wait.
        if (m_incoming.Pending() > 0)
            PostIncoming();
        ++m_dispatchDepth;
        // A std::exception from a handler is logged and the loop goes on, so one bad body does not
        // hold up the frames behind it.
        try {
            DoClientRevData(data.data(), static_cast<int>(data.size()));
        } catch (const std::exception& e) {
            WriteLogFmt("TIPClientBase.DoClientRevData Failed %s", e.what());
        }
        --m_dispatchDepth;
    }
}

void TIPClientBase::DoClientRevData(const char* data, int len)
{
    if (OnRecvData)
        OnRecvData(this, RemoteHost, RemotePort, data, len);
}

bool TIPClientBase::SendBody(const char* body, std::size_t len)
{
    if (!Connected()) {
        DoError(kErrNotConnected, "Socket is not connected");
        return false;
    }
    // m_frame is the send buffer, rebuilt for every frame.
    if (!BuildFrame(body, len, Compress ? &m_deflater : nullptr, m_frame)) {
        DoError(10022, "Compression failed");
        return false;
    }
    const qint64 written = m_socket->write(m_frame.data(), static_cast<qint64>(m_frame.size()));
    // A short write counts as a failure. QTcpSocket buffers what it accepts, so this reports a
    // write the socket refused, not a slow peer.
    if (written != static_cast<qint64>(m_frame.size())) {
        DoError(10055, m_socket->errorString().toStdString());
        return false;
    }
    // Out now rather than on the next write notification: a waiting request
    // saves a trip through the event loop.
    m_socket->flush();
    return true;
}

bool TIPClientBase::SendRaw(const char* data, int len)
{
    // A negative length is refused before anything is sent; failures get this log line in addition
    // to DoError's.
    if (len < 0 || !SendBody(data, static_cast<std::size_t>(len))) {
        WriteLog("Send Data failed");
        return false;
    }
    return true;
}

void TIPClientBase::OnKeepAlive()
{
    // The timer stops while a reconnect runs, because Connect blocks in a nested event loop in
    // which the timer could fire again.
    m_keepAlive.stop();
    if (AutoReconnect && m_wasConnected) {
        if (!Connected()) {
            Connect();
        } else {
            // Keep-alive frames are written as they stand, bypassing SendBody and compression.
            m_socket->write(kKeepAliveFrame.data(), static_cast<qint64>(kKeepAliveFrame.size()));
        }
    }
    // A reconnect attempt that failed leaves the timer to try again.
    if (m_wasConnected && AutoReconnect)
        m_keepAlive.start();
}
