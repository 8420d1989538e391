#pragma once

#include <cstdint>
#include <map>
#include <string>

#include <QHostAddress>
#include <QObject>
#include <QTcpServer>

class QTcpSocket;
class TNewsFeed;

// The news port: a small HTTP/1.1 server with the two RSS feeds. Each request
// is answered and the connection closed; a request line and headers longer
// than a few kilobytes, or a client that sends nothing, are cut off.
class TNewsServer : public QObject
{
    Q_OBJECT

public:
    static constexpr const char* kChinesePath = "/CHS/news/content/xml/rss.xml";
    static constexpr const char* kEnglishPath = "/EN/news/content/xml/rss.xml";
    static constexpr std::size_t kMaxRequest = 8192;
    static constexpr int kMaxPeers = 200;

    explicit TNewsServer(const TNewsFeed& feed, QObject* parent = nullptr);
    ~TNewsServer() override;

    bool Listen(const QHostAddress& address, quint16 port);
    quint16 Port() const { return m_server.serverPort(); }
    void CloseIdle(int64_t nowMs, int64_t idleMs);
    void Stop();

private:
    struct TRequest
    {
        std::string Data;
        int64_t Started = 0;
        bool Answered = false;
    };

    void Accept();
    void Read(QTcpSocket* socket);
    void Respond(QTcpSocket* socket, const std::string& head, const std::string& body);

    QTcpServer m_server;
    const TNewsFeed& m_feed;
    std::map<QTcpSocket*, TRequest> m_requests;
};
