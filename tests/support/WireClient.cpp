/*
 * Talks to the server over one TCP socket in the program's framed protocol. Each request body is a
 * six-byte head (the request id as a little-endian 32-bit value, then the command in 16 bits)
 * followed by the payload, and BuildFrame wraps it before sending. Reading splits the buffered
 * bytes into frame bodies, skips keep-alives and hands the rest to the inflater. ReadMessage
 * parses the head of each body, and Call waits for the message whose id matches the request it
 * sent.
 */
#include "WireClient.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpSocket>

#include "core/ToolsUtils.h"
#include "net/Frame.h"
#include "records/PersistentEx.h"
#include "records/Serializer.h"
#include "records/WireBytes.h"

TWireClient::TWireClient() = default;

TWireClient::~TWireClient()
{
    Disconnect();
}

bool TWireClient::Connect(const std::string& host, int port, int timeoutMs, const std::string& from)
{
    Disconnect();
    m_socket = std::make_unique<QTcpSocket>();
    // When from is set, the socket binds that local address first, and a failed bind fails the
    // connect.
    if (!from.empty() && !m_socket->bind(QHostAddress(QString::fromStdString(from))))
        return false;
    m_socket->connectToHost(QString::fromStdString(host), static_cast<quint16>(port));
    return m_socket->waitForConnected(timeoutMs);
}

void TWireClient::Disconnect()
{
    if (m_socket) {
        m_socket->abort();
        m_socket.reset();
    }
    // Bytes left from a previous connection are dropped so they are never read as frames of the
    // next one.
    m_incoming.Clear();
}

bool TWireClient::Connected() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

bool TWireClient::SendBytes(const std::string& bytes)
{
    if (!Connected())
        return false;
    if (m_socket->write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()))
        return false;
    // Blocks until the socket's write buffer is empty, allowing up to 5 seconds per wait. Any wait
    // that runs out fails the send.
    while (m_socket->bytesToWrite() > 0)
        if (!m_socket->waitForBytesWritten(5000))
            return false;
    return true;
}

bool TWireClient::SendBody(const std::string& body)
{
    return BuildFrame(body.data(), body.size(), true, m_frame) && SendBytes(m_frame);
}

bool TWireClient::SendRequest(uint32_t requestId, int16_t cmd, const std::string& payload)
{
    std::string body(6, '\0');
    auto* b = reinterpret_cast<unsigned char*>(body.data());
    WireBytes::StoreLE<uint32_t>(b, requestId);
    WireBytes::PutUInt16(b + 4, static_cast<uint16_t>(cmd));
    body += payload;
    return SendBody(body);
}

std::string TWireClient::Encode(const TPersistentEx& record)
{
    return TSerializer::Encode(record);
}

bool TWireClient::SendRecord(uint32_t requestId, int16_t cmd, const TPersistentEx& record)
{
    return SendRequest(requestId, cmd, Encode(record));
}

bool TWireClient::ReadBody(std::string& body, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    std::string_view view;
    for (;;) {
        // Frames that are already buffered are used before the socket is read again. A frame that
        // the inflater does not turn into a body is passed over.
        while (m_incoming.Next(view)) {
            if (IsKeepAliveBody(view.data(), view.size()))
                continue;
            if (m_inflater.Inflate(view.data(), view.size(), body))
                return true;
        }
        if (!m_socket)
            return false;
        const qint64 left = timeoutMs - timer.elapsed();
        if (left <= 0)
            return false;
        // Waits only when nothing is buffered, and never longer than the time left.
        if (m_socket->bytesAvailable() == 0 && !m_socket->waitForReadyRead(static_cast<int>(left)))
            return false;
        const qint64 avail = m_socket->bytesAvailable();
        if (avail > 0) {
            char* dst = m_incoming.Prepare(static_cast<std::size_t>(avail));
            const qint64 got = m_socket->read(dst, avail);
            // A failed read commits nothing.
            m_incoming.Commit(got > 0 ? static_cast<std::size_t>(got) : 0);
        }
    }
}

bool TWireClient::ReadMessage(TMessage& message, int timeoutMs, int wantCode)
{
    QElapsedTimer timer;
    timer.start();
    std::string body;
    while (timer.elapsed() < timeoutMs) {
        if (!ReadBody(body, static_cast<int>(timeoutMs - timer.elapsed())))
            return false;
        // Bodies shorter than the six-byte head are skipped.
        if (body.size() < 6)
            continue;
        const auto* b = reinterpret_cast<const unsigned char*>(body.data());
        message.RequestId = WireBytes::LoadLE<uint32_t>(b);
        message.Code = static_cast<int16_t>(WireBytes::GetUInt16(b + 4));
        message.Payload.assign(body, 6);
        // 0x7fffffff matches any code. Otherwise, messages with other codes are dropped and
        // reading goes on.
        if (wantCode == 0x7fffffff || message.Code == wantCode)
            return true;
    }
    return false;
}

bool TWireClient::Call(int16_t cmd, const std::string& payload, TMessage& answer, int timeoutMs)
{
    // Each call gets a fresh id. Answers to other ids, and any message in between, are read and
    // discarded until the match arrives or the time runs out.
    const uint32_t id = ++m_nextId;
    if (!SendRequest(id, cmd, payload))
        return false;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        if (!ReadMessage(answer, static_cast<int>(timeoutMs - timer.elapsed())))
            return false;
        if (answer.RequestId == id)
            return true;
    }
    return false;
}
