#pragma once

#include "QtTestSupport.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>

#include "net/FrameReassembler.h"

// A framed server on a free loopback port, running in the test's thread.
class TTestServer : public QObject
{
    Q_OBJECT

public:
    struct TPeer
    {
        QTcpSocket* Socket = nullptr;
        TFrameReassembler Incoming;
    };
    // Called for each received body (decompressed when Compress is set).
    using THandler = std::function<void(TTestServer& server, QTcpSocket* peer, const std::string& body)>;

    explicit TTestServer(bool compress = false);
    ~TTestServer() override;

    int Port() const;
    bool Compress;
    THandler OnBody;
    std::vector<std::string> Bodies; // every received body, keep-alives included
    int Accepted = 0;

    // Sends a body as one frame (compressed when Compress is set).
    void Send(QTcpSocket* peer, const std::string& body);
    void SendBytes(QTcpSocket* peer, const std::string& bytes);
    QTcpSocket* LastPeer() const;
    void CloseAll();
    void Stop();

private:
    void OnNewConnection();
    void OnReadyRead(TPeer* peer);

    QTcpServer m_server;
    std::vector<std::unique_ptr<TPeer>> m_peers;
};

// Builds a request/answer body: 32-bit request id, 16-bit code, payload.
std::string TradingBody(uint32_t requestId, int16_t code, const std::string& payload);
uint32_t BodyRequestId(const std::string& body);
int16_t BodyCode(const std::string& body);
