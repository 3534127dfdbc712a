// The HTTP relay: one request per call on a network manager of its own, so
// that no connection, cookie or cache is shared between calls.

#include "appconfig.h"
#include "replybody.h"
#include "shelllog.h"
#include "shellservices.h"

#include <QAuthenticator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScopeGuard>
#include <QSharedPointer>
#include <QTimer>
#include <QUrl>

#include <climits>
#include <utility>

namespace ovrin::shell {
namespace {

// Any JSON value, scalars included, in compact form.
QByteArray serializeJson(const QJsonValue &value)
{
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2); // strip "[" and "]"
}

// Statuses that Qt turns into reply errors but that are answers, not failures.
bool isHttpStatusError(QNetworkReply::NetworkError e)
{
    switch (e) {
    case QNetworkReply::NoError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::AuthenticationRequiredError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::ContentAccessDenied:
    case QNetworkReply::ContentOperationNotPermittedError:
    case QNetworkReply::ContentNotFoundError:
    case QNetworkReply::ContentConflictError:
    case QNetworkReply::ContentGoneError:
    case QNetworkReply::UnknownContentError:
    case QNetworkReply::InternalServerError:
    case QNetworkReply::OperationNotImplementedError:
    case QNetworkReply::ServiceUnavailableError:
    case QNetworkReply::UnknownServerError:
        return true;
    default:
        return false;
    }
}

void fillHeaders(const QNetworkReply *reply, RelayResponse &out)
{
    for (const auto &[rawName, rawValue] : reply->rawHeaderPairs()) {
        const QString name = QString::fromLatin1(rawName).toLower();
        // Qt joins the values of a repeated field: Set-Cookie lines with "\n",
        // all others with ", " (the field's combined value, which is what a
        // list-valued field means anyway).
        QStringList values;
        if (name == u"set-cookie") {
            for (const QByteArray &v : rawValue.split('\n'))
                values.append(QString::fromUtf8(v));
        } else {
            values.append(QString::fromUtf8(rawValue));
        }
        out.rawHeaders[name] += values;
        out.headers[name] = out.rawHeaders[name].constLast();
    }
}

// A cookie jar emptied in place between exchanges: the same as a fresh jar
// to the next exchange, without a new allocation that outlives the calls
// around it.
class RelayCookieJar : public QNetworkCookieJar
{
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    void clear() { setAllCookies({}); }
};

// Network managers for one exchange at a time. A manager runs its HTTP work
// on a thread of its own, which is expensive to start and, worse, joined on
// the calling thread when the manager lets its connections go. So a finished
// exchange hands its manager back instead of destroying it, and every request
// asks the server to close the connection after its reply: a manager whose
// exchange ended with a closed connection holds nothing another call could
// share. Only after an exchange that may have left a connection open (the
// server kept it alive, or the exchange was cut short) are the manager's
// connections dropped the costly way. Cookies go with the exchange: the jar is
// emptied every time.
// Managers idle for a while beyond a few are let go.
} // namespace

class RelayManagers : public QObject
{
public:
    explicit RelayManagers(QObject *parent) : QObject(parent)
    {
        // A manager joins its network thread when it goes, so the surplus is
        // let go a few at a time rather than in one long pause.
        m_trim.setSingleShot(true);
        connect(&m_trim, &QTimer::timeout, this, [this] {
            for (int i = 0; i < kTrimBatch && m_idle.size() > kKeepIdle; ++i) {
                if (QNetworkAccessManager *manager = m_idle.takeFirst())
                    delete manager;
            }
            if (m_idle.size() > kKeepIdle)
                m_trim.start(kTrimStepMs);
        });
    }

    QNetworkAccessManager *take()
    {
        while (!m_idle.isEmpty()) {
            if (QNetworkAccessManager *manager = m_idle.takeLast())
                return manager;
        }
        auto *manager = new QNetworkAccessManager(this);
        manager->setCookieJar(new RelayCookieJar);
        return manager;
    }

    enum class Left {
        Nothing, // the exchange ended with its connection closed
        Connections, // a connection may still be open
        Credentials, // credentials were given or asked for: the manager caches them
    };

    void giveBack(QNetworkAccessManager *manager, Left left)
    {
        if (left == Left::Credentials)
            manager->clearAccessCache(); // connections and the authentication cache
        else if (left == Left::Connections)
            manager->clearConnectionCache();
        // The jar is emptied of the exchange's cookies.
        if (auto *jar = dynamic_cast<RelayCookieJar *>(manager->cookieJar()))
            jar->clear();
        else
            manager->setCookieJar(new RelayCookieJar);
        if (m_idle.size() < kKeep)
            m_idle.append(manager);
        else
            manager->deleteLater();
        m_trim.start(kTrimAfterMs);
    }

private:
    static constexpr qsizetype kKeep = 128; // the most kept while calls come and go
    static constexpr qsizetype kKeepIdle = 8; // the most kept once calls stopped
    static constexpr int kTrimAfterMs = 30000;
    static constexpr int kTrimBatch = 4;
    static constexpr int kTrimStepMs = 100;
    QList<QPointer<QNetworkAccessManager>> m_idle;
    QTimer m_trim;
};

QPointer<RelayManagers> makeRelayManagers(QObject *parent) { return new RelayManagers(parent); }

namespace {

// One exchange in flight, owned by the caller's context: destroying the
// context ends the exchange without an answer.
class RelayCall : public QObject
{
public:
    RelayCall(ShellServices *services, RelayManagers *managers, QObject *context, qint64 maxBytes,
              ShellServices::RelayReplyHandler done)
        : QObject(context),
          m_services(services),
          m_managers(managers),
          m_context(context),
          m_manager(managers->take()),
          m_maxBytes(maxBytes),
          m_done(std::move(done))
    {}

    ~RelayCall() override
    {
        if (m_reply && !m_finished) {
            // The context went away first: end the exchange quietly.
            m_reply->disconnect(this);
            m_reply->abort();
        }
        release();
    }

    void start(const QNetworkRequest &request, const QByteArray &method, const std::optional<QByteArray> &body,
               int timeoutMs)
    {
        QNetworkAccessManager *manager = m_manager;
        if (method == "GET" && !body)
            m_reply = manager->get(request);
        else if (method == "HEAD" && !body)
            m_reply = manager->head(request); // Qt must know that no body follows
        else if (method == "POST")
            m_reply = manager->post(request, body.value_or(QByteArray()));
        else if (method == "PUT")
            m_reply = manager->put(request, body.value_or(QByteArray()));
        else if (method == "DELETE" && !body)
            m_reply = manager->deleteResource(request);
        else
            m_reply = manager->sendCustomRequest(request, method, body.value_or(QByteArray()));
        m_head = method == "HEAD";
        // The network thread stops reading from the socket while this much
        // body waits here, so what a peer sends beyond it stays in the
        // kernel's buffers until we read it, or until we hang up.
        m_reply->setReadBufferSize(kReadBufferBytes);

        connect(m_reply, &QNetworkReply::metaDataChanged, this, &RelayCall::onMetaData);
        connect(m_reply, &QNetworkReply::readyRead, this, &RelayCall::onReadyRead);
        connect(m_reply, &QNetworkReply::downloadProgress, this, [this](qint64 received) { m_received = received; });
        connect(m_reply, &QNetworkReply::finished, this, &RelayCall::onFinished);
        // Credentials in the URL, or a challenge, leave an entry in the
        // manager's authentication cache that could answer a later call's
        // challenge.
        m_credentials = !request.url().userInfo().isEmpty();
        auto challenged = [this] { m_credentials = true; };
        connect(manager, &QNetworkAccessManager::authenticationRequired, this, challenged);
        connect(manager, &QNetworkAccessManager::proxyAuthenticationRequired, this, challenged);

        if (timeoutMs > 0) {
            auto *timer = new QTimer(this);
            timer->setSingleShot(true);
            connect(timer, &QTimer::timeout, this, [this, timeoutMs] {
                failAndAbort(QStringLiteral("request timed out after %1 ms").arg(timeoutMs));
            });
            timer->start(timeoutMs);
        }
    }

private:
    void failAndAbort(const QString &reason)
    {
        if (m_finished || !m_failure.isEmpty())
            return;
        m_failure = reason;
        if (m_reply)
            m_reply->abort(); // emits finished
    }

    static constexpr qint64 kReadBufferBytes = 256 * 1024;

    QString tooLarge() const { return QStringLiteral("reply body larger than %1 bytes").arg(m_maxBytes); }

    void onMetaData()
    {
        if (m_finished)
            return;
        // Refuse a declared oversize body before reading any of it. The bodies
        // of redirects are never read, so their length does not count.
        const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        if (!m_head && (status < 300 || status >= 400) && length.isValid() && length.toLongLong() > m_maxBytes)
            failAndAbort(tooLarge());
    }

    // A body whose length the server declared goes straight from the
    // network thread into a buffer of that size (Qt's download buffer), which
    // the reply thread then reads: the main thread copies none of it.
    QSharedPointer<char> downloadBuffer() const
    {
        return m_reply->attribute(QNetworkRequest::DownloadBufferAttribute).value<QSharedPointer<char>>();
    }

    void onReadyRead()
    {
        if (m_finished || downloadBuffer())
            return;
        if (m_body.isEmpty()) {
            // One allocation for a body of known length.
            const qint64 length = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
            if (length > 0 && length <= m_maxBytes)
                m_body.reserve(qsizetype(length));
        }
        if (!readBody())
            failAndAbort(tooLarge());
    }

    // Takes what the reply holds into the body, never more than one byte past
    // the cap: that byte is enough to know. What the reply holds is decoded
    // already, so a compressed body counts as what it unpacks to. Reads until
    // the reply gives nothing, whatever bytesAvailable() says: a decoding
    // reply may hold data it does not count yet, and the network thread sends
    // more only once this end has read what it was given.
    bool readBody()
    {
        for (;;) {
            const qint64 want = qMin(m_maxBytes + 1 - m_body.size(),
                                     qMax<qint64>(m_reply->bytesAvailable(), kReadBufferBytes));
            // The body grows as a byte array does, but never beyond the cap.
            const qint64 needed = m_body.size() + want;
            if (needed > m_body.capacity())
                m_body.reserve(qsizetype(qMin(m_maxBytes + 1, qMax(needed, 2 * qint64(m_body.capacity())))));
            const qsizetype had = m_body.size();
            m_body.resize(qsizetype(needed));
            const qint64 got = m_reply->read(m_body.data() + had, want);
            m_body.resize(had + qsizetype(qMax<qint64>(got, 0)));
            if (m_body.size() > m_maxBytes)
                return false;
            if (got <= 0)
                return true;
        }
    }

    // Whether the exchange ended with its connection closed: a complete
    // reply whose server said it closes the connection. Anything else (kept
    // alive, cut short, failed) may have left a connection open.
    bool connectionClosed() const
    {
        return m_reply && m_finished && m_failure.isEmpty() && isHttpStatusError(m_reply->error())
               && m_reply->url() == m_reply->request().url() // no redirect hop left behind
               && m_reply->rawHeader("Connection").toLower().contains("close");
    }

    // Hands the reply to deletion and the manager back to the pool, once.
    void release()
    {
        RelayManagers::Left left = connectionClosed() ? RelayManagers::Left::Nothing : RelayManagers::Left::Connections;
        if (m_reply) {
            const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (m_credentials || status == 401 || status == 407 || !m_reply->url().userInfo().isEmpty())
                left = RelayManagers::Left::Credentials;
            // A reply still delivers what its network thread queued before it
            // ended (headers that crossed a time-out, say): none of it may
            // reach this call any more.
            m_reply->disconnect(this);
            m_reply->deleteLater();
            m_reply = nullptr;
        }
        if (m_manager) {
            m_manager->disconnect(this);
            if (m_managers)
                m_managers->giveBack(m_manager, left);
            m_manager = nullptr;
        }
    }

    void onFinished()
    {
        if (m_finished)
            return;
        m_finished = true;
        // Whatever the outcome, the reply and this call go afterwards and the
        // manager returns to the pool.
        auto cleanup = qScopeGuard([this] {
            release();
            deleteLater();
        });
        ShellServices *host = m_services;
        if (!m_context || !host)
            return;
        // Every outcome, failures too, takes the same road through the reply
        // thread, so that results keep the order in which exchanges end.
        if (!m_failure.isEmpty()) {
            qCDebug(lcShell) << "relay" << m_reply->url() << "failed:" << m_failure;
            host->toReplyThread(std::move(m_done), Expected<RelayResponse>::failure(m_failure));
            return;
        }
        const QNetworkReply::NetworkError error = m_reply->error();
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!isHttpStatusError(error) || !status.isValid()) {
            qCDebug(lcShell) << "relay" << m_reply->url() << "failed:" << error << m_reply->errorString();
            host->toReplyThread(std::move(m_done), Expected<RelayResponse>::failure(m_reply->errorString()));
            return;
        }
        QSharedPointer<char> buffer = downloadBuffer();
        qint64 bufferBytes = 0;
        if (buffer) {
            // The buffer has the declared length; only what the network thread
            // wrote into it is body.
            const qint64 length = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
            bufferBytes = m_head ? 0 : qBound<qint64>(0, m_received, length);
            if (length > m_maxBytes) {
                host->toReplyThread(std::move(m_done), Expected<RelayResponse>::failure(tooLarge()));
                return;
            }
        } else {
            if (!readBody()) {
                host->toReplyThread(std::move(m_done), Expected<RelayResponse>::failure(tooLarge()));
                return;
            }
        }

        RelayResponse response;
        response.url = m_reply->url().toString();
        response.status = status.toInt();
        fillHeaders(m_reply, response);
        qCDebug(lcShell) << "relay" << response.url << response.status << (buffer ? bufferBytes : m_body.size())
                         << "bytes";
        // The body becomes text on the reply thread.
        host->toReplyThread(
            [done = std::move(m_done), body = std::exchange(m_body, {}), buffer = std::move(buffer), bufferBytes,
             contentType = m_reply->rawHeader("Content-Type")](Expected<RelayResponse> response) mutable {
                if (buffer) // read in place; the buffer lives until it has been decoded
                    body = QByteArray::fromRawData(buffer.data(), qsizetype(bufferBytes));
                response.value().data = decodeReplyBody(body, contentType);
                body.clear();
                buffer.reset();
                done(std::move(response));
            },
            Expected<RelayResponse>(std::move(response)));
    }

    QPointer<ShellServices> m_services;
    QPointer<RelayManagers> m_managers;
    QPointer<QObject> m_context;
    QPointer<QNetworkAccessManager> m_manager;
    qint64 m_maxBytes;
    ShellServices::RelayReplyHandler m_done; // runs on the reply thread
    QPointer<QNetworkReply> m_reply; // goes with its manager when the services do
    QByteArray m_body;
    qint64 m_received = 0; // body bytes received so far
    QString m_failure;
    bool m_head = false;
    bool m_finished = false;
    bool m_credentials = false;
};

bool hasHeader(const QMap<QString, QString> &headers, QStringView name)
{
    for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// An HTTP method is a token: letters, digits and a few marks.
bool isToken(const QByteArray &s)
{
    for (char c : s) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
                        || QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

void ShellServices::relayRequest(const RelayRequest &request, QObject *context, Callback<RelayResponse> done)
{
    relayRequestDecoded<RelayResponse>(
        request, context, [](Expected<RelayResponse> response) { return response; }, std::move(done));
}

void ShellServices::sendRelay(const RelayRequest &request, QObject *context, RelayReplyHandler done)
{
    ShellServices *host = this;
    QObject *owner = context ? context : host;
    auto fail = [&](const QString &reason) {
        qCDebug(lcShell) << "relay refused:" << reason;
        host->toReplyThread(std::move(done), Expected<RelayResponse>::failure(reason));
    };

    const QUrl url(request.url, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative()) {
        const QString reason = url.isValid() || url.errorString().isEmpty() ? QStringLiteral("not an absolute URL")
                                                                            : url.errorString();
        return fail(QStringLiteral("invalid url `%1`: %2").arg(request.url, reason));
    }
    if (!host->httpScope().allows(url.toString(QUrl::FullyEncoded)))
        return fail(QStringLiteral("url not allowed on the configured scope: ") + request.url);

    const QByteArray method = request.method.toUpper().toLatin1();
    if (method.isEmpty() || !isToken(method))
        return fail(QStringLiteral("invalid HTTP method `%1`").arg(request.method));

    QNetworkRequest req(url);
    req.setMaximumRedirectsAllowed(10);
    const qint64 maxBytes = request.maxReplyBytes > 0 ? request.maxReplyBytes : appConfig().maxReplyBytes;
    // A body of declared length up to the cap is written by the network
    // thread into one buffer, which the main thread never copies.
    if (method != "HEAD")
        req.setAttribute(QNetworkRequest::MaximumDownloadBufferSizeAttribute, int(qMin<qint64>(maxBytes, INT_MAX)));
    // Each call stands alone: the connection ends with the reply (unless the
    // caller asks otherwise; the pool then drops it). HTTP/2 would keep it
    // open whatever the request says, so calls speak HTTP/1.1.
    req.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // The cap bounds a compressed body by what it unpacks to. Qt's own check
    // of the compression ratio is off: besides refusing ordinary replies
    // that pack well, its counting stops the reply's data under a read
    // buffer limit now and then, leaving the call to wait for its deadline.
    req.setDecompressedSafetyCheckThreshold(-1);
    // Redirects from https down to http are refused.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, request.redirectsWithinOrigin
                                                                   ? QNetworkRequest::SameOriginRedirectPolicy
                                                                   : QNetworkRequest::NoLessSafeRedirectPolicy);
    for (auto it = request.headers.cbegin(); it != request.headers.cend(); ++it)
        req.setRawHeader(it.key().toUtf8(), it.value().toUtf8());
    if (!hasHeader(request.headers, u"connection"))
        req.setRawHeader("Connection", "close");
    if (!hasHeader(request.headers, u"accept"))
        req.setRawHeader("Accept", "*/*");
    std::optional<QByteArray> body;
    if (request.body) {
        body = serializeJson(*request.body);
        if (!hasHeader(request.headers, u"content-type"))
            req.setRawHeader("Content-Type", "application/json");
    }

    auto *call = new RelayCall(this, m_managers, owner, maxBytes, std::move(done));
    call->start(req, method, body, request.timeoutMs);
}

} // namespace ovrin::shell
