/*
 * Wraps one accepted QTcpSocket. ReadAll pulls bytes into the frame reassembler, cuts out bodies,
 * checks and inflates them and hands each to OnBody. Sending goes through SendBody or SendFrame,
 * which drop the peer once its unsent output would pass MaxOutput. Close, Drop, socket errors and
 * the socket's own disconnect all end in Disconnected, which runs from the event loop, raises
 * OnClosed once and schedules the object's deletion.
 */
#include "server/FramedPeer.h"

#include <QTcpSocket>
#include <QTimer>

#include "core/ToolsUtils.h"
#include "net/Frame.h"
#include "records/WireBytes.h"
#include "server/ServerClock.h"

namespace {

// Bytes read from the socket per pass; the rest waits for the next pass so that
// one busy client does not hold up the others.
constexpr std::size_t kReadChunk = 64 * 1024;
// Bodies handled per call of ReadAll before it yields; keep-alives and rejected bodies count
// toward it as well.
constexpr int kBodiesPerPass = 64;

} // namespace

TFramedPeer::TFramedPeer(QTcpSocket* socket, int id, const TLimits& limits, QObject* parent)
    : QObject(parent),
      m_socket(socket),
      m_id(id),
      m_limits(limits),
      m_incoming(limits.MaxFrame),
      m_lastActivity(MonotonicMs())
{
    // The peer owns the socket from here on, so deleting the peer deletes the socket too.
    m_socket->setParent(this);
    // Caps Qt's own read buffer at one chunk, so unread data waits in the operating system instead
    // of piling up in memory.
    m_socket->setReadBufferSize(static_cast<qint64>(kReadChunk));
    connect(m_socket, &QTcpSocket::readyRead, this, &TFramedPeer::ReadAll);
    // Queued, so that a drop inside a send never re-enters the caller.
    connect(m_socket, &QTcpSocket::disconnected, this, &TFramedPeer::Disconnected, Qt::QueuedConnection);
    // Only an error that leaves the socket unconnected ends the peer.
    connect(m_socket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        if (m_socket->state() == QAbstractSocket::UnconnectedState)
            QMetaObject::invokeMethod(this, &TFramedPeer::Disconnected, Qt::QueuedConnection);
    });
}

TFramedPeer::~TFramedPeer() = default;

std::string TFramedPeer::PeerAddress() const
{
    return m_socket->peerAddress().toString().toStdString();
}

void TFramedPeer::ReadAll()
{
    // Cleared first, so a pass that has to yield again can post a new resume.
    m_resumePosted = false;
    int bodies = 0;
    while (!m_closing) {
        // Frames already buffered first, a bounded number per pass.
        std::string_view body;
        // m_closing is checked before every body because OnBody may close or drop this peer.
        while (!m_closing && bodies < kBodiesPerPass && m_incoming.Next(body)) {
            ++bodies;
            if (IsKeepAliveBody(body.data(), body.size()) || body.empty())
                continue;
            if (RawBodies) {
                if (OnBody)
                    OnBody(this, body.data(), body.size());
                continue;
            }
            // The declared length bounds the inflated size before anything is inflated.
            const auto* b = reinterpret_cast<const unsigned char*>(body.data());
            // A body shorter than 4 bytes gets -1 and is rejected, as is one declaring more than
            // MaxBody, such as 2 MiB against the default 1 MiB.
            const int32_t declared = body.size() >= 4 ? WireBytes::GetInt32(b) : -1;
            if (declared < 0 || static_cast<std::size_t>(declared) > m_limits.MaxBody ||
                !m_inflater.Inflate(body.data(), body.size(), m_body)) {
                ++m_rejected;
                continue;
            }
            if (OnBody)
                OnBody(this, m_body.data(), m_body.size());
        }
        if (m_closing)
            return;
        if (bodies >= kBodiesPerPass) {
            // Let the other clients have their turn; come back for the rest.
            if (!m_resumePosted) {
                m_resumePosted = true;
                // Posted at most once at a time; readyRead calls in between do the reading
                // themselves.
                QTimer::singleShot(0, this, &TFramedPeer::ReadAll);
            }
            return;
        }
        const qint64 avail = m_socket->bytesAvailable();
        if (avail <= 0)
            return;
        // Reads at most one chunk, then loops to cut frames out of it before reading again.
        const auto want = static_cast<std::size_t>(std::min<qint64>(avail, static_cast<qint64>(kReadChunk)));
        char* dst = m_incoming.Prepare(want);
        const qint64 got = m_socket->read(dst, static_cast<qint64>(want));
        if (got <= 0)
            return;
        m_incoming.Commit(static_cast<std::size_t>(got));
        // Only received bytes count as activity; sending does not move this time.
        m_lastActivity = MonotonicMs();
    }
}

bool TFramedPeer::SendBody(const char* data, std::size_t len, bool compress)
{
    if (m_closing)
        return false;
    if (!BuildFrame(data, len, compress, m_frame))
        return false;
    return SendFrame(m_frame.data(), m_frame.size());
}

bool TFramedPeer::SendFrame(const char* frame, std::size_t len)
{
    if (m_closing)
        return false;
    // Counts the bytes still queued: with the default 4 MiB limit and 3.9 MiB waiting, a 200 KiB
    // frame drops the peer instead of being queued.
    if (m_socket->bytesToWrite() + static_cast<qint64>(len) > m_limits.MaxOutput) {
        Drop();
        return false;
    }
    // True only when Qt accepted the whole frame.
    return m_socket->write(frame, static_cast<qint64>(len)) == static_cast<qint64>(len);
}

void TFramedPeer::Close()
{
    if (m_closing)
        return;
    m_closing = true;
    // Queued data still leaves before the socket closes; when the socket is already unconnected
    // the close is posted here, and any second post is absorbed by m_closedRaised.
    m_socket->disconnectFromHost();
    if (m_socket->state() == QAbstractSocket::UnconnectedState)
        QMetaObject::invokeMethod(this, &TFramedPeer::Disconnected, Qt::QueuedConnection);
}

void TFramedPeer::Drop()
{
    // Returns early only once the socket is already gone; a peer that is still closing gracefully
    // gets aborted.
    if (m_closing && m_socket->state() == QAbstractSocket::UnconnectedState)
        return;
    m_closing = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Aborting discards any data not yet sent.
            m_socket->abort();
            Disconnected();
        },
        Qt::QueuedConnection);
}

void TFramedPeer::Disconnected()
{
    // Several paths may post this; only the first raises OnClosed.
    if (m_closedRaised)
        return;
    m_closedRaised = true;
    m_closing = true;
    if (OnClosed)
        OnClosed(this);
    // The object lives until control returns to the event loop, so OnClosed may still use the
    // pointer but must not keep it.
    deleteLater();
}
