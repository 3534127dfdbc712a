#include "httpserve.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace ovrin::ctl {

// Gives the first field of that name, or an empty value when there is none. Names are stored in
// lower case and compared exactly, so `name` must be in lower case.
QByteArray HttpRequest::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key == name)
            return value;
    }
    return {};
}

const char *httpReason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 413:
        return "Content Too Large";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 503:
        return "Service Unavailable";
    case 505:
        return "HTTP Version Not Supported";
    default:
        return "Unknown";
    }
}

namespace {

// The request line "METHOD /target HTTP/1.x" into `request` and `version`;
// false, with `error` the status to answer, when it does not read.
bool readRequestLine(const QByteArray &line, HttpRequest &request, QByteArray &version, int &error)
{
    error = 400;
    const QList<QByteArray> parts = line.split(' ');
    if (parts.size() != 3 || parts[0].isEmpty() || !parts[1].startsWith('/'))
        return false;
    for (char c : parts[0]) {
        if (!(c >= 'A' && c <= 'Z') && !(c >= 'a' && c <= 'z') && !(c >= '0' && c <= '9') && c != '-' && c != '_')
            return false;
    }
    version = parts[2];
    if (!version.startsWith("HTTP/") || version.size() != 8 || version[6] != '.') {
        return false;
    }
    if (!version.startsWith("HTTP/1.")) {
        error = 505;
        return false;
    }
    request.method = parts[0];
    const QByteArray &target = parts[1];
    const qsizetype question = target.indexOf('?');
    request.path = QUrl::fromPercentEncoding(target.left(question < 0 ? target.size() : question));
    if (question >= 0) {
        // Form encoding: "+" is a space.
        QByteArray query = target.mid(question + 1);
        query.replace('+', "%20");
        request.query.setQuery(QString::fromLatin1(query));
    }
    return true;
}

// The header lines (all lines after the first) into `request`, the declared
// body length into `length` and the Connection tokens into `connection`;
// false, with `error` the status to answer, when they do not read.
bool readHeaders(const QList<QByteArray> &lines, HttpRequest &request, qint64 &length, QByteArray &connection,
                 int &error)
{
    bool sawLength = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        const qsizetype colon = line.indexOf(':');
        // A name is one token; folded continuation lines are obsolete and refused.
        if (colon <= 0 || line.left(colon).contains(' ') || line.left(colon).contains('\t'))
            return false;
        const QByteArray name = line.left(colon).toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length") {
            bool ok = false;
            const qint64 n = value.toLongLong(&ok);
            if (!ok || n < 0 || value.startsWith('+') || (sawLength && n != length))
                return false;
            length = n;
            sawLength = true;
        } else if (name == "transfer-encoding") {
            error = 501; // a body of unknown length: never sent by scrapers
            return false;
        } else if (name == "connection") {
            connection += ',' + value.toLower();
        }
        request.headers.append({name, value});
    }
    return true;
}

} // namespace

bool readHead(const QByteArray &head, HttpRequest &request, qint64 &length, bool &keepAlive, int &error)
{
    length = 0; // no body unless a length is declared
    QList<QByteArray> lines = head.split('\n');
    for (QByteArray &line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    while (!lines.isEmpty() && lines.first().isEmpty())
        lines.removeFirst(); // empty lines before a request are to be ignored
    error = 400;
    if (lines.isEmpty())
        return false;
    QByteArray version, connection;
    if (!readRequestLine(lines.first(), request, version, error)
        || !readHeaders(lines, request, length, connection, error))
        return false;
    const QList<QByteArray> tokens = connection.split(',');
    auto has = [&](const char *token) {
        return std::any_of(tokens.begin(), tokens.end(), [token](const QByteArray &t) { return t.trimmed() == token; });
    };
    keepAlive = version == "HTTP/1.0" ? has("keep-alive") : !has("close");
    return true;
}

// ---- one connection -----------------------------------------------------------

class HttpConnection : public QObject
{
public:
    HttpConnection(HttpServer *server, QTcpSocket *socket, const HttpLimits &limits)
        : QObject(server),
          m_server(server),
          m_socket(socket),
          m_limits(limits),
          m_client(socket->peerAddress()),
          m_started(std::chrono::steady_clock::now()),
          m_since(m_started)
    {
        m_server->m_connections.append(this);
        m_socket->setParent(this);
        // The socket reads no further ahead than one request can be long;
        // a client that sends more waits on its own side.
        m_socket->setReadBufferSize(m_limits.maxRequestBytes);
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, &HttpConnection::timedOut);
        connect(m_socket, &QTcpSocket::readyRead, this, &HttpConnection::readMore);
        connect(m_socket, &QTcpSocket::bytesWritten, this, &HttpConnection::written);
        connect(m_socket, &QTcpSocket::disconnected, this, &HttpConnection::close);
        // The peer closing its side ends the connection too: an answer under
        // way has no one left to read it.
        connect(m_socket, &QTcpSocket::errorOccurred, this, &HttpConnection::close);
        m_timer.start(m_limits.readTimeoutMs);
        readMore();
    }

    void answer(quint64 serial, int status, const QByteArray &contentType, const QByteArray &body)
    {
        if (m_state != State::Handling || serial != m_serial)
            return;
        respond(status, contentType, body, m_keepAlive);
    }
    [[nodiscard]] bool awaits(quint64 serial) const { return m_state == State::Handling && serial == m_serial; }
    [[nodiscard]] const QHostAddress &client() const { return m_client; }

    // 2: idle between requests, 1: slow (a request or an answer under way for
    // long), 0: neither, a request being handled or just arriving or leaving.
    [[nodiscard]] int idleness(std::chrono::steady_clock::time_point now) const
    {
        if (m_gone || m_state == State::Handling || m_state == State::Closed)
            return 0;
        if (m_state == State::Reading && m_buffer.isEmpty() && m_socket->bytesAvailable() == 0)
            return 2;
        return now - m_since >= std::chrono::milliseconds(m_limits.slowAfterMs) ? 1 : 0;
    }
    [[nodiscard]] std::chrono::steady_clock::time_point since() const { return m_since; }

    // Let go to make room for another.
    void evict() { close(); }

private:
    enum class State { Reading, Handling, Writing, Closed };

    void readMore()
    {
        if (m_state != State::Reading)
            return;
        const qint64 room = qint64(m_limits.maxRequestBytes) + 1 - m_buffer.size();
        if (room > 0 && m_socket->bytesAvailable() > 0) {
            if (m_buffer.isEmpty()) {
                // A request begins: it has the read time-out to arrive whole.
                m_since = std::chrono::steady_clock::now();
                if (!m_firstRequest)
                    m_started = m_since;
                m_timer.start(m_limits.readTimeoutMs);
            }
            m_buffer += m_socket->read(room);
        }
        parse();
    }

    void parse()
    {
        if (m_state != State::Reading || m_buffer.isEmpty())
            return;
        qsizetype headEnd = -1;
        qsizetype bodyStart = -1;
        // Looks for a line end followed by an empty line, with or without carriage returns. In
        // "GET / HTTP/1.1\r\nHost: a\r\n\r\n" the match is the line feed at index 24, so headEnd
        // is 24 and bodyStart is 27.
        for (qsizetype i = m_buffer.indexOf('\n'); i >= 0; i = m_buffer.indexOf('\n', i + 1)) {
            if (i + 1 < m_buffer.size() && m_buffer[i + 1] == '\n') {
                headEnd = i;
                bodyStart = i + 2;
                break;
            }
            if (i + 2 < m_buffer.size() && m_buffer[i + 1] == '\r' && m_buffer[i + 2] == '\n') {
                headEnd = i;
                bodyStart = i + 3;
                break;
            }
        }
        if (headEnd < 0) {
            if (m_buffer.size() > m_limits.maxRequestBytes)
                fail(431);
            return;
        }
        HttpRequest request;
        request.started = m_started;
        int error = 0;
        qint64 length = 0;
        bool keepAlive = true;
        if (!readHead(m_buffer.left(headEnd), request, length, keepAlive, error))
            return fail(error);
        if (bodyStart + length > m_limits.maxRequestBytes)
            return fail(413);
        if (m_buffer.size() < bodyStart + length)
            return; // the body is still on its way
        // The body is not used, but it has to be removed so that the buffer begins at the next
        // request.
        m_buffer.remove(0, bodyStart + length);

        m_keepAlive = keepAlive;
        // Must be set before any answer: respond() leaves the body out for HEAD but still states
        // its length.
        m_head = request.method == "HEAD";
        m_firstRequest = false;
        if (request.method != "GET" && !m_head)
            return respond(405, "text/plain; charset=utf-8", "only GET and HEAD are served\n", m_keepAlive,
                           "Allow: GET, HEAD\r\n");
        // State and serial are set before the handler is called, because the handler may answer
        // before it returns and answer() checks both. The timer is off while handling, so how long
        // an answer may take is up to the handler.
        m_state = State::Handling;
        m_timer.stop();
        const quint64 serial = ++m_serial;
        m_server->m_handler(request, HttpResponder(this, serial));
    }

    void respond(int status, const QByteArray &contentType, const QByteArray &body, bool keepAlive,
                 const QByteArray &extraHeaders = {})
    {
        if (m_state == State::Closed)
            return;
        m_keepAlive = keepAlive;
        QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + httpReason(status) + "\r\n";
        out += "Content-Type: " + contentType + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
        out += extraHeaders;
        out += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
        if (!m_head)
            out += body;
        m_head = false;
        m_state = State::Writing;
        m_since = std::chrono::steady_clock::now();
        m_timer.start(m_limits.writeTimeoutMs);
        m_socket->write(out);
    }

    // A request this server cannot take: answered, and the connection ends,
    // since what follows in it cannot be told apart.
    void fail(int status)
    {
        m_head = false;
        respond(status, "text/plain; charset=utf-8", QByteArray(httpReason(status)) + '\n', false);
    }

    void written()
    {
        if (m_state != State::Writing || m_socket->bytesToWrite() > 0)
            return;
        if (!m_keepAlive) {
            m_state = State::Closed;
            m_timer.stop();
            m_socket->disconnectFromHost();
            if (m_socket->state() == QAbstractSocket::UnconnectedState)
                close();
            else if (!m_gone)
                m_timer.start(m_limits.writeTimeoutMs); // for the close to complete
            return;
        }
        m_state = State::Reading;
        m_since = std::chrono::steady_clock::now();
        m_timer.start(m_limits.readTimeoutMs);
        // A request sent right behind the last one is already here.
        QMetaObject::invokeMethod(this, &HttpConnection::readMore, Qt::QueuedConnection);
    }

    // An idle connection, a client that does not take its answer and a close that does not
    // complete all end without a reply; only a partly received request gets a 408.
    void timedOut()
    {
        if (m_state == State::Reading && !m_buffer.isEmpty())
            return fail(408); // a request that does not arrive whole in time
        close();
    }

    void close()
    {
        if (m_gone)
            return;
        m_gone = true;
        m_state = State::Closed;
        m_timer.stop();
        m_socket->disconnect(this);
        m_socket->abort();
        deleteLater();
        m_server->connectionClosed(this);
    }

    HttpServer *m_server;
    QTcpSocket *m_socket;
    HttpLimits m_limits;
    QHostAddress m_client;
    QTimer m_timer;
    QByteArray m_buffer;
    State m_state = State::Reading;
    std::chrono::steady_clock::time_point m_started;
    std::chrono::steady_clock::time_point m_since; // when the present state or request began
    // Raised before each handler call, so the first request has serial 1 and 0 matches none.
    quint64 m_serial = 0;
    bool m_firstRequest = true;
    bool m_keepAlive = true;
    bool m_head = false;
    bool m_gone = false;
};

// ---- responder ------------------------------------------------------------------

HttpResponder::HttpResponder(HttpConnection *connection, quint64 serial) : m_connection(connection), m_serial(serial) {}

void HttpResponder::answer(int status, const QByteArray &contentType, const QByteArray &body) const
{
    if (m_connection)
        m_connection->answer(m_serial, status, contentType, body);
}

// Lets a handler that has put a request aside find out whether an answer would still be taken, as
// Exporter does before it spends a probe on a queued scrape.
bool HttpResponder::open() const { return m_connection && m_connection->awaits(m_serial); }

// ---- server ---------------------------------------------------------------------

HttpServer::HttpServer(Handler handler, HttpLimits limits, QObject *parent)
    : QObject(parent), m_handler(std::move(handler)), m_limits(limits), m_server(new QTcpServer(this))
{
    m_server->setListenBacklogSize(m_limits.listenBacklog);
    // Qt's own queue of accepted connections holds one at a time: at the
    // limit, the rest stay in the kernel's listen queue, not in this process.
    m_server->setMaxPendingConnections(1);
    connect(m_server, &QTcpServer::newConnection, this, &HttpServer::acceptPending);
}

HttpServer::~HttpServer() = default;

bool HttpServer::listen(const QHostAddress &address, int port, QString *error)
{
    if (m_server->listen(address, quint16(port)))
        return true;
    if (error)
        *error = m_server->errorString();
    return false;
}

// Gives the port really bound, which matters when listen() was asked for port 0, and 0 while not
// listening.
int HttpServer::port() const { return m_server->isListening() ? int(m_server->serverPort()) : 0; }

HttpConnection *HttpServer::evictable(const QHostAddress *client) const
{
    // Idle before slow, the client holding the most connections first, the
    // longest in that state first.
    const auto now = std::chrono::steady_clock::now();
    HttpConnection *best = nullptr;
    int bestIdleness = 0, bestHeld = 0;
    for (HttpConnection *c : m_connections) {
        if (client && c->client() != *client)
            continue;
        const int idleness = c->idleness(now);
        if (idleness == 0)
            continue;
        const int held = m_perClient.value(c->client());
        const bool better = !best || idleness > bestIdleness || (idleness == bestIdleness && held > bestHeld)
                            || (idleness == bestIdleness && held == bestHeld && c->since() < best->since());
        if (better) {
            best = c;
            bestIdleness = idleness;
            bestHeld = held;
        }
    }
    return best;
}

void HttpServer::acceptPending()
{
    while (m_server->hasPendingConnections()) {
        if (m_open >= m_limits.maxConnections) {
            HttpConnection *victim = evictable(nullptr);
            if (!victim) {
                // Every connection has a request under way: further clients
                // wait in the listen queue until one goes.
                m_server->pauseAccepting();
                return;
            }
            ++m_evicted;
            victim->evict();
        }
        QTcpSocket *socket = m_server->nextPendingConnection();
        if (!socket)
            break;
        const QHostAddress client = socket->peerAddress();
        if (m_perClient.value(client) >= m_limits.maxPerClient) {
            HttpConnection *own = evictable(&client);
            if (!own) {
                socket->abort(); // this client's connections all have requests under way
                socket->deleteLater();
                continue;
            }
            ++m_evicted;
            own->evict();
        }
        ++m_open;
        ++m_perClient[client];
        new HttpConnection(this, socket, m_limits);
    }
}

void HttpServer::connectionClosed(HttpConnection *connection)
{
    --m_open;
    m_connections.removeOne(connection);
    if (auto it = m_perClient.find(connection->client()); it != m_perClient.end() && --it.value() <= 0)
        m_perClient.erase(it);
    if (m_open < m_limits.maxConnections) {
        m_server->resumeAccepting();
        QMetaObject::invokeMethod(this, &HttpServer::acceptPending, Qt::QueuedConnection);
    }
}

} // namespace ovrin::ctl
