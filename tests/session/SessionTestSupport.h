#pragma once

#include "QtTestSupport.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>

#include "net/FrameReassembler.h"

class TCollectionEx;
class TCollectionItemEx;

// The byte form of a record or a list.
std::string Bytes(const TCollectionItemEx& item);
std::string Bytes(TCollectionEx& list);
std::string Int32Bytes(int32_t v);

// A small trading server on one loopback address: compressed frames, request id
// echoed, one handler per command. Speed tests (-1) are answered by default.
class TFakeTrading : public QObject
{
    Q_OBJECT

public:
    struct TAnswer
    {
        int16_t Code = 0;
        std::string Payload;
        bool Silent = false; // send nothing
    };
    using THandler = std::function<TAnswer(const std::string& payload)>;

    // port 0 picks a free one.
    explicit TFakeTrading(const char* address = "127.0.0.1", int port = 0);
    ~TFakeTrading() override;

    bool Listening() const { return m_server.isListening(); }
    int Port() const { return m_server.serverPort(); }
    void Stop();

    std::map<int16_t, THandler> Handlers;
    // Commands in arrival order (keep-alives left out).
    std::vector<int16_t> Received;
    int Count(int16_t code) const;
    // Sends a push (request id 0) to every connected peer.
    void Push(int16_t code, const std::string& payload);

private:
    struct TPeer
    {
        QTcpSocket* Socket = nullptr;
        TFrameReassembler Incoming;
    };
    void OnNewConnection();
    void OnReadyRead(TPeer* peer);
    void Send(QTcpSocket* socket, uint32_t requestId, int16_t code, const std::string& payload);

    QTcpServer m_server;
    std::vector<std::unique_ptr<TPeer>> m_peers;
};
