#pragma once

// A small HTTP/1.1 server on Qt Network for the exporter: one event loop, no
// threads of its own. It reads one request of a connection at a time and
// hands it to the handler, which answers at once or later through its
// responder; the next request of the connection is read only after that.
// Everything a client can make it hold is bounded: open connections, the
// bytes of a request, the time a request may take to arrive, an idle
// keep-alive connection may stay and an answer may take to be read.

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrlQuery>

#include <chrono>
#include <functional>

class QTcpServer;
class QTcpSocket;
class QTimer;

namespace ovrin::ctl {

class HttpConnection;

struct HttpRequest
{
    QByteArray method; // "GET", "HEAD", …
    QString path; // decoded, without the query
    QUrlQuery query;
    QList<QPair<QByteArray, QByteArray>> headers; // names in lower case
    // When the request's time began: the connection's acceptance for its
    // first request, else the arrival of the request's first byte.
    std::chrono::steady_clock::time_point started;

    // The value of the header `name` (lower case), empty when absent.
    [[nodiscard]] QByteArray header(const QByteArray &name) const;
};

// Answers one request, once; answers after the first, or after the client
// has gone, are dropped.
class HttpResponder
{
public:
    HttpResponder() = default;
    HttpResponder(HttpConnection *connection, quint64 serial);
    void answer(int status, const QByteArray &contentType, const QByteArray &body) const;
    [[nodiscard]] bool open() const; // the client is still there to read it

private:
    QPointer<HttpConnection> m_connection;
    quint64 m_serial = 0;
};

struct HttpLimits
{
    // Open at once. At the limit an idle or slow connection is let go for a
    // new one, of the client holding the most first; when every connection
    // has a request under way, new ones wait in the listen queue.
    int maxConnections = 1024;
    // Open at once from one client address; beyond, its own idle or slow
    // connections go first, and a new one is closed when it has none.
    int maxPerClient = 512;
    // A partly read request or a partly taken answer counts as slow after this.
    int slowAfterMs = 1000;
    int maxRequestBytes = 64 * 1024; // request line, headers and body together
    int readTimeoutMs = 5000; // for a request to arrive whole, and for an idle keep-alive connection
    int writeTimeoutMs = 5000; // for an answer to be taken by the client
    int listenBacklog = 1024; // a fleet's scrapes arriving together
};

class HttpServer : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<void(const HttpRequest &, const HttpResponder &)>;

    HttpServer(Handler handler, HttpLimits limits = {}, QObject *parent = nullptr);
    ~HttpServer() override;

    // Listens on `address`:`port` (0: any free port); false with the reason.
    bool listen(const QHostAddress &address, int port, QString *error);
    [[nodiscard]] int port() const;
    [[nodiscard]] int openConnections() const { return m_open; }
    // Idle or slow connections closed to make room for others.
    [[nodiscard]] quint64 evictedConnections() const { return m_evicted; }

private:
    friend class HttpConnection;
    void acceptPending();
    void connectionClosed(HttpConnection *connection);
    // The connection to let go for a new one (of `client` only, when given);
    // nullptr when none is idle or slow.
    HttpConnection *evictable(const QHostAddress *client) const;

    Handler m_handler;
    HttpLimits m_limits;
    QTcpServer *m_server;
    int m_open = 0;
    quint64 m_evicted = 0;
    QList<HttpConnection *> m_connections;
    QHash<QHostAddress, int> m_perClient;
};

// Reads a request line and its header fields (without the empty line that
// ends them) into `request`, the body's declared length and whether the
// connection stays open after the answer; false with the status to answer
// (400, 501, 505) when they do not make a request this server takes.
bool readHead(const QByteArray &head, HttpRequest &request, qint64 &length, bool &keepAlive, int &error);

// The reason phrase of a status code this server sends.
const char *httpReason(int status);

} // namespace ovrin::ctl
