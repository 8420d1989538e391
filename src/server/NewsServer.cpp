/*
 * Serves the news feed over a minimal HTTP/1.1 exchange. Accept admits sockets up to kMaxPeers and
 * records each in m_requests with its accept time. Read collects bytes until a blank line ends the
 * headers, parses only the request line and passes the chosen RSS text to Respond. Respond writes
 * one complete reply, marks the request answered and asks the socket to close; the disconnected
 * handler then removes the entry and deletes the socket. CloseIdle, driven from outside on a
 * timer, aborts every entry older than the given age, answered or not.
 */
#include "server/NewsServer.h"

#include <vector>

#include <QTcpSocket>

#include "server/NewsFeed.h"
#include "server/ServerClock.h"

TNewsServer::TNewsServer(const TNewsFeed& feed, QObject* parent)
    : QObject(parent),
      m_feed(feed)
{
    // One newConnection signal can stand for several sockets, so Accept drains every pending one.
    connect(&m_server, &QTcpServer::newConnection, this, &TNewsServer::Accept);
}

TNewsServer::~TNewsServer()
{
    Stop();
}

bool TNewsServer::Listen(const QHostAddress& address, quint16 port)
{
    return m_server.listen(address, port);
}

void TNewsServer::Accept()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        // With kMaxPeers sockets already tracked, a newcomer is aborted at once and never entered
        // in the map.
        if (static_cast<int>(m_requests.size()) >= kMaxPeers) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        socket->setParent(this);
        // Caps Qt's own buffering at kMaxRequest bytes, the same limit Read puts on the collected
        // text.
        socket->setReadBufferSize(static_cast<qint64>(kMaxRequest));
        m_requests[socket].Started = MonotonicMs();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Read(socket); });
        // Apart from Stop, this handler is the only place an entry leaves the map.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_requests.erase(socket);
            socket->deleteLater();
        });
    }
}

void TNewsServer::Read(QTcpSocket* socket)
{
    auto it = m_requests.find(socket);
    if (it == m_requests.end())
        return;
    // Bytes arriving after the answer are read and dropped so they do not pile up in the socket.
    if (it->second.Answered) {
        socket->readAll();
        return;
    }
    std::string& data = it->second.Data;
    // Takes at most what is left of kMaxRequest, so Data never exceeds 8192 bytes; with 8000 held,
    // only 192 more are read.
    const QByteArray chunk = socket->read(static_cast<qint64>(kMaxRequest - data.size()));
    data.append(chunk.constData(), static_cast<std::size_t>(chunk.size()));
    const std::size_t end = data.find("\r\n\r\n");
    if (end == std::string::npos) {
        // A full buffer with no blank line means the headers can never fit, so the client gets
        // 431.
        if (data.size() >= kMaxRequest)
            Respond(socket, "431 Request Header Fields Too Large", "request too large\n");
        return;
    }
    // Only the request line is parsed and header fields are ignored; in "GET
    // /EN/news/content/xml/rss.xml?x=1 HTTP/1.1", sp1 is 3, the query is cut at '?' and the
    // version is not checked.
    const std::size_t lineEnd = data.find("\r\n");
    const std::string line = data.substr(0, lineEnd);
    const std::size_t sp1 = line.find(' ');
    const std::size_t sp2 = line.find(' ', sp1 == std::string::npos ? 0 : sp1 + 1);
    if (sp1 == std::string::npos || sp2 == std::string::npos) {
        Respond(socket, "400 Bad Request", "bad request\n");
        return;
    }
    const std::string method = line.substr(0, sp1);
    std::string path = line.substr(sp1 + 1, sp2 - sp1 - 1);
    const std::size_t query = path.find('?');
    if (query != std::string::npos)
        path.resize(query);
    if (method != "GET" && method != "HEAD") {
        Respond(socket, "405 Method Not Allowed", "method not allowed\n");
        return;
    }
    const bool chinese = path == kChinesePath;
    if (!chinese && path != kEnglishPath) {
        Respond(socket, "404 Not Found", "not found\n");
        return;
    }
    // The channel link names the address and port the listener is actually bound to.
    const std::string link =
        "http://" + m_server.serverAddress().toString().toStdString() + ":" + std::to_string(Port()) + "/";
    std::string body = m_feed.Rss(chinese, link);
    // HEAD gets the same status line, but its Content-Length is 0 because the body is emptied
    // before Respond measures it.
    if (method == "HEAD")
        body.clear();
    Respond(socket, "200 OK", body);
}

void TNewsServer::Respond(QTcpSocket* socket, const std::string& status, const std::string& body)
{
    // Only a 200 reply is labelled as RSS; every error reply is plain text.
    const bool xml = status.rfind("200", 0) == 0;
    std::string reply = "HTTP/1.1 " + status + "\r\n";
    reply += xml ? "Content-Type: application/rss+xml; charset=utf-8\r\n" : "Content-Type: text/plain\r\n";
    reply += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    reply += body;
    socket->write(reply.data(), static_cast<qint64>(reply.size()));
    // Kept in the list until it is gone, so that a client that does not read is cut off too.
    m_requests[socket].Answered = true;
    socket->disconnectFromHost();
}

// Age counts from accept, not from the last byte, so even a client that keeps sending slowly is
// cut off after idleMs.
void TNewsServer::CloseIdle(int64_t nowMs, int64_t idleMs)
{
    // Sockets are gathered first because abort can emit disconnected at once, and that handler
    // erases from m_requests.
    std::vector<QTcpSocket*> idle;
    for (auto& [socket, request] : m_requests)
        if (nowMs - request.Started > idleMs)
            idle.push_back(socket);
    for (QTcpSocket* socket : idle)
        socket->abort();
}

void TNewsServer::Stop()
{
    m_server.close();
    m_requests.clear();
}
