// The HTTP relay against an in-process loopback server.

#include "asyncresult.h"
#include "hostilepeer.h"
#include "shellservices.h"

#include <httplib.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QSemaphore>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

using namespace ovrin;
using namespace ovrin::shell;

namespace {

// Turns the callback style of relayRequest into a plain return value: awaitService supplies the
// context object and the callback, and the test gets back what the callback received. It goes
// through g_shell, so it works only after initTestCase has set that pointer.
Expected<RelayResponse> relay(const RelayRequest &request)
{
    return awaitService<RelayResponse>(
        [&](QObject *c, Callback<RelayResponse> d) { g_shell->relayRequest(request, c, d); });
}

// Sets only method and URL. Headers, body, timeoutMs and maxReplyBytes keep their defaults, so a
// test that needs one of them changes just that field on the returned request.
RelayRequest get(const QString &url)
{
    RelayRequest r;
    r.method = QStringLiteral("GET");
    r.url = url;
    return r;
}

// Reports the request as the server saw it, for echoOf to read back in the test. A header that was
// not sent comes out as an empty string, so tests compare with an empty QString to prove its
// absence.
std::string echoJson(const httplib::Request &req)
{
    QJsonObject o;
    o["method"] = QString::fromStdString(req.method);
    o["body"] = QString::fromStdString(req.body);
    o["content_type"] = QString::fromStdString(req.get_header_value("Content-Type"));
    QJsonArray accept;
    // Each Accept line becomes its own list entry. A default sent in addition to the caller's own
    // value would show as a second entry instead of being hidden behind the first.
    for (size_t i = 0; i < req.get_header_value_count("Accept"); ++i)
        accept.append(QString::fromStdString(req.get_header_value("Accept", i)));
    o["accept"] = accept;
    o["cookie"] = QString::fromStdString(req.get_header_value("Cookie"));
    o["token"] = QString::fromStdString(req.get_header_value("X-Token"));
    // The client's end of the connection. Two requests that report different ports cannot have
    // come over the same connection, which is what callsShareNothing relies on.
    o["remote_port"] = req.remote_port;
    return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}

// Runs the application's own event loop until `done()` holds, checked every
// few ms, or `ms` have passed. Unlike QTest's waits, the loop deletes objects
// in the order they were handed to deleteLater(), as in the program.
bool spin(const std::function<bool()> &done, int ms)
{
    // A condition that already holds returns without entering the loop, so no events are processed
    // in that case.
    if (done())
        return true;
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    check.start(5);
    // The loop is the receiver of the single shot, so when the condition ends the wait early, the
    // pending deadline goes away with the loop and cannot call quit on a destroyed object.
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    // Asked once more instead of remembering why the loop ended: a condition that came true just
    // as the deadline struck still counts, and false means that the time ran out.
    return done();
}

// A body that is not a JSON object yields an empty object, whose fields read as empty strings or
// 0, so a broken echo shows up in the comparisons that follow.
QJsonObject echoOf(const RelayResponse &r) { return QJsonDocument::fromJson(r.data.toUtf8()).object(); }

// A handler that holds its request until released (or a bounded while).
class Gate
{
public:
    // Returns at once if the gate is already open. The predicate also guards against spurious
    // wake-ups, and the 20 s bound frees the server thread even if nobody ever opens the gate.
    void wait()
    {
        std::unique_lock lock(m_mutex);
        m_cv.wait_for(lock, std::chrono::seconds(20), [this] { return m_open; });
    }
    // One way only: once open, the gate stays open for later waiters too.
    void open()
    {
        {
            // The flag changes under the mutex, so a waiter cannot read it as false and then go to
            // sleep after the notification has already gone out. The inner scope ends the lock
            // before the waiters are woken, so they do not run straight into it.
            std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_cv.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_open = false;
};

// The routes are shared by most tests. The handlers run on the server's pool threads, which is why
// the counter is atomic and the gate has a lock, and both are held by reference and must outlive
// the server's run.
void addRoutes(httplib::Server &s, std::atomic<int> &requests, Gate &gate)
{
    // Runs before a route is looked up, so requests that match no route are counted as well.
    // Returning Unhandled lets the normal routing go on.
    s.set_pre_routing_handler([&requests](const httplib::Request &, httplib::Response &) {
        ++requests;
        return httplib::Server::HandlerResponse::Unhandled;
    });
    s.Get(R"(/status/(\d+))", [](const httplib::Request &req, httplib::Response &res) {
        res.status = std::stoi(req.matches[1]);
        res.set_content("<html><body><h1>status " + std::string(req.matches[1]) + "</h1></body></html>", "text/html");
    });
    s.Get(R"(/redirect/(\d+))", [](const httplib::Request &req, httplib::Response &res) {
        // The number in the path is the count of redirects still to come: /redirect/2 leads to
        // /redirect/1, then to /redirect/0, which answers "arrived" after two hops.
        const int n = std::stoi(req.matches[1]);
        if (n > 0)
            res.set_redirect("/redirect/" + std::to_string(n - 1));
        else
            res.set_content("arrived", "text/plain");
    });
    auto echo = [](const httplib::Request &req, httplib::Response &res) {
        res.set_content(echoJson(req), "application/json");
    };
    s.Get("/echo", echo);
    s.Post("/echo", echo);
    s.Put("/echo", echo);
    s.Patch("/echo", echo);
    s.Delete("/echo", echo);
    s.Options("/echo", echo);
    s.Get("/cookie", [](const httplib::Request &, httplib::Response &res) {
        // set_header adds a line and does not replace an earlier one of the same name, so the
        // reply really carries two Set-Cookie and two X-Multi lines.
        res.set_header("Set-Cookie", "sid=abc; Path=/");
        res.set_header("Set-Cookie", "theme=dark; Path=/");
        res.set_header("X-Multi", "a");
        res.set_header("X-Multi", "b");
        res.set_header("X-Single", "one");
        res.set_content("cookies", "text/plain");
    });
    s.Get(R"(/charset/(.+))", [](const httplib::Request &req, httplib::Response &res) {
        const std::string kind = req.matches[1];
        if (kind == "latin1")
            res.set_content("caf\xe9 \xa3"
                            "5",
                            "text/plain; charset=ISO-8859-1");
        else if (kind == "quoted")
            res.set_content("caf\xe9", "text/html; charset=\"iso-8859-1\"");
        else if (kind == "cp1252")
            res.set_content("\x80 5", "text/plain; charset=windows-1252");
        else if (kind == "utf16")
            res.set_content(std::string("c\0a\0f\0\xe9\0", 8), "text/plain; charset=UTF-16LE");
        else if (kind == "unknown")
            res.set_content("caf\xc3\xa9", "text/plain; charset=x-no-such-charset");
        else
            res.set_content("caf\xc3\xa9", "text/plain");
    });
    s.Get("/breaks-off", [](const httplib::Request &, httplib::Response &res) {
        // Announces 1000 bytes, writes 10 and then returns false, which makes the server give up
        // the connection. The client can tell from the missing 990 bytes that the body is
        // incomplete.
        res.set_content_provider(1000, "application/octet-stream", [](size_t, size_t, httplib::DataSink &sink) {
            sink.write("0123456789", 10);
            return false; // drop the connection mid-body
        });
    });
    s.Get("/hang", [&gate](const httplib::Request &, httplib::Response &res) {
        // Occupies one of the server's pool threads until the gate opens, even when the client has
        // long gone, because the handler does not look at the connection while it waits.
        gate.wait();
        res.set_content("late", "text/plain");
    });
    s.Get("/auth", [](const httplib::Request &req, httplib::Response &res) {
        // Basic credentials "user:pass"; anything else is challenged.
        if (req.get_header_value("Authorization") == "Basic dXNlcjpwYXNz") {
            res.set_content("welcome", "text/plain");
        } else {
            res.status = 401;
            res.set_header("WWW-Authenticate", "Basic realm=\"node\"");
            res.set_content("who are you?", "text/plain");
        }
    });
    s.Get(R"(/sized/(\d+))", [](const httplib::Request &req, httplib::Response &res) {
        // The whole body exists before the reply starts, so its length is declared in the headers.
        // This is the counterpart of /streamed, where the length is not known in advance.
        res.set_content(std::string(std::stoul(req.matches[1]), 'a'), "application/octet-stream");
    });
    s.Get(R"(/streamed/(\d+))", [](const httplib::Request &req, httplib::Response &res) {
        const size_t total = std::stoul(req.matches[1]);
        // Chunked transfer announces no total length, so a reader learns the size only as the data
        // comes in. The provider is called again with the offset reached so far until it reports
        // done.
        res.set_chunked_content_provider("application/octet-stream", [total](size_t offset, httplib::DataSink &sink) {
            if (offset >= total) {
                sink.done();
                return true;
            }
            // Pieces of at most 1 MiB, the last one shorter: 3000000 bytes go out as 1048576,
            // 1048576 and 902848. A total of 0 never gets here, as offset 0 already ends the body
            // above.
            const std::string chunk(std::min<size_t>(1 << 20, total - offset), 'a');
            return sink.write(chunk.data(), chunk.size());
        });
    });
}

} // namespace

// One loopback server and one ShellServices serve all the tests. Qt Test runs initTestCase first,
// then the test slots in the order of their declaration, once for each row of the matching _data
// slot, and cleanupTestCase last. The server runs on m_thread while the tests run on the main
// thread, and the two sides share only m_requests and m_gate. Tests that need special timing,
// certificates or misbehaving peers set up a server of their own.
class TestRelay : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void statuses_data();
    void statuses();
    void redirects_data();
    void redirects();
    void requestShape_data();
    void requestShape();
    void callsShareNothing();
    void serverKeepingConnectionsOpen();
    void replyHeaders();
    void charsets_data();
    void charsets();
    void outsideScope_data();
    void outsideScope();
    void connectionRefused();
    void breaksOff();
    void timeout();
    void timeoutWithHeadersQueued();
    void endsRacingHeaders_data();
    void endsRacingHeaders();
    void credentialsStayWithTheirCall();
    void droppedWithContext();
    void bodyLimit_data();
    void bodyLimit();
    void defaultBodyLimit();
    void hostileReplies_data();
    void hostileReplies();
    void selfSignedCertificate();
    void bodies_data();
    void bodies();
    void decodedInTheOrderCallsEnd();
    void decodedForAContextThatWent();
    void servicesGoWhileDecoding();

private:
    // The path must bring its own leading slash. Tests whose path is a QString call url("") for
    // the bare origin and append to it.
    QString url(const char *path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(QLatin1String(path));
    }

    httplib::Server m_server;
    // Has to be joined before the object is destroyed, since destroying a joinable std::thread
    // ends the program. cleanupTestCase does that.
    std::thread m_thread;
    int m_port = 0;
    std::atomic<int> m_requests{0};
    Gate m_gate;
    std::unique_ptr<ShellServices> m_shell;
};

void TestRelay::initTestCase()
{
    m_server.set_tcp_nodelay(true);
    // The server takes ownership of the pool. With eight threads a request parked in /hang leaves
    // others free to answer the tests that follow.
    m_server.new_task_queue = [] { return new httplib::ThreadPool(8); };
    addRoutes(m_server, m_requests, m_gate);
    // Binding is separate from listening so that the port is known, and already taken, before the
    // server thread starts. A failed bind gives no positive port and ends the run here.
    m_port = m_server.bind_to_any_port("127.0.0.1");
    QVERIFY(m_port > 0);
    m_shell = std::make_unique<ShellServices>();
    // g_shell is only a borrowed pointer; m_shell owns the services and keeps them for the whole
    // run.
    g_shell = m_shell.get();
    // Connections wait in the listen queue until the loop runs.
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
}

void TestRelay::cleanupTestCase()
{
    // The gate comes first: a handler still parked in /hang would otherwise hold up the server's
    // shutdown until its own 20 s bound. Then stop() makes the listening call return, and only
    // after that can the join finish.
    m_gate.open();
    m_server.stop();
    // Not joinable when initTestCase failed before it started the thread.
    if (m_thread.joinable())
        m_thread.join();
}

void TestRelay::statuses_data()
{
    QTest::addColumn<int>("status");
    QTest::addRow("201") << 201;
    QTest::addRow("400") << 400;
    QTest::addRow("401") << 401;
    QTest::addRow("404") << 404;
    QTest::addRow("418") << 418;
    QTest::addRow("500") << 500;
    QTest::addRow("503") << 503;
}

void TestRelay::statuses()
{
    // Every status is an answer, with its body, not a failure.
    QFETCH(int, status);
    const auto r = relay(get(url("/status/") + QString::number(status)));
    QVERIFY2(r.ok(), qPrintable(r.error()));
    QCOMPARE(r.value().status, status);
    QCOMPARE(r.value().data, QStringLiteral("<html><body><h1>status %1</h1></body></html>").arg(status));
    QCOMPARE(r.value().headers.value(u"content-type"_qs), u"text/html"_qs);
}

void TestRelay::redirects_data()
{
    QTest::addColumn<int>("hops");
    QTest::addColumn<bool>("ok");
    QTest::addRow("none") << 0 << true;
    QTest::addRow("ten") << 10 << true;
    // Fixes the limit at ten followed redirects. With eleven, the tenth hop lands on /redirect/1,
    // which redirects once more, and the call has to fail instead of handing out that redirect as
    // its answer.
    QTest::addRow("eleven") << 11 << false;
}

void TestRelay::redirects()
{
    QFETCH(int, hops);
    QFETCH(bool, ok);
    const auto r = relay(get(url("/redirect/") + QString::number(hops)));
    QCOMPARE(r.ok(), ok);
    if (ok) {
        QCOMPARE(r.value().status, 200);
        QCOMPARE(r.value().data, u"arrived"_qs);
        QCOMPARE(r.value().url, url("/redirect/0")); // where it finally answered
    } else {
        QVERIFY(!r.error().isEmpty());
    }
}

void TestRelay::requestShape_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QVariantMap>("headers");
    QTest::addColumn<QVariant>("body"); // QJsonValue, or invalid for none
    QTest::addColumn<QString>("sentMethod");
    QTest::addColumn<QString>("sentContentType");
    QTest::addColumn<QString>("sentBody");
    QTest::addColumn<QStringList>("sentAccept");

    const QStringList any{u"*/*"_qs};
    // The method is given in lower case here and in mixed case further down, and must arrive in
    // upper case. A request without a body must not carry a Content-Type either.
    QTest::addRow("get") << "get" << QVariantMap() << QVariant() << "GET"
                         << ""
                         << "" << any;
    QTest::addRow("post object") << "post" << QVariantMap() << QVariant(QJsonValue(QJsonObject{{"page", 1}})) << "POST"
                                 << "application/json"
                                 << R"({"page":1})" << any;
    QTest::addRow("post number") << "Post" << QVariantMap() << QVariant(QJsonValue(5)) << "POST"
                                 << "application/json"
                                 << "5" << any;
    QTest::addRow("post string") << "POST" << QVariantMap() << QVariant(QJsonValue(u"x"_qs)) << "POST"
                                 << "application/json"
                                 << "\"x\"" << any;
    // A JSON null is a body like any other: the variant holds a QJsonValue and is therefore valid,
    // so the four characters "null" are sent. An invalid variant, as in the "get" row, means no
    // body at all.
    QTest::addRow("post null") << "POST" << QVariantMap() << QVariant(QJsonValue(QJsonValue::Null)) << "POST"
                               << "application/json"
                               << "null" << any;
    // The caller's header replaces the default application/json although its name is written in
    // lower case. It does not change the encoding: the string still goes out as JSON, with its
    // quotes.
    QTest::addRow("put own content type")
        << "put" << QVariantMap{{"content-type", "text/plain"}} << QVariant(QJsonValue(u"x"_qs)) << "PUT"
        << "text/plain"
        << "\"x\"" << any;
    QTest::addRow("patch own accept") << "patch" << QVariantMap{{"Accept", "application/json"}}
                                      << QVariant(QJsonValue(QJsonArray{1, 2})) << "PATCH"
                                      << "application/json"
                                      << "[1,2]" << QStringList{u"application/json"_qs};
    QTest::addRow("delete") << "delete" << QVariantMap() << QVariant() << "DELETE"
                            << ""
                            << "" << any;
    QTest::addRow("options") << "options" << QVariantMap() << QVariant() << "OPTIONS"
                             << ""
                             << "" << any;
}

void TestRelay::requestShape()
{
    QFETCH(QString, method);
    QFETCH(QVariantMap, headers);
    QFETCH(QVariant, body);

    RelayRequest req = get(url("/echo"));
    req.method = method;
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        req.headers.insert(it.key(), it.value().toString());
    req.headers.insert(u"X-Token"_qs, u"t-1"_qs);
    // The request's body stays unset for an invalid variant. Assigning the converted value
    // regardless would turn "no body" into a JSON value.
    if (body.isValid())
        req.body = body.value<QJsonValue>();

    const auto r = relay(req);
    QVERIFY2(r.ok(), qPrintable(r.error()));
    QCOMPARE(r.value().status, 200);
    const QJsonObject echo = echoOf(r.value());
    QTEST(echo["method"].toString(), "sentMethod");
    QTEST(echo["content_type"].toString(), "sentContentType");
    QTEST(echo["body"].toString(), "sentBody");
    QTEST(echo["accept"].toVariant().toStringList(), "sentAccept");
    QCOMPARE(echo["token"].toString(), u"t-1"_qs);
}

void TestRelay::callsShareNothing()
{
    // The server sets a cookie; the next call must not send it, nor reuse the
    // connection of an earlier call.
    const auto set = relay(get(url("/cookie")));
    QVERIFY2(set.ok(), qPrintable(set.error()));
    const auto first = relay(get(url("/echo")));
    const auto second = relay(get(url("/echo")));
    QVERIFY(first.ok() && second.ok());
    QCOMPARE(echoOf(first.value())["cookie"].toString(), QString());
    QCOMPARE(echoOf(second.value())["cookie"].toString(), QString());
    // Equal ports would mean that the second call went over the connection the first one had left
    // open.
    QVERIFY(echoOf(first.value())["remote_port"].toInt() != echoOf(second.value())["remote_port"].toInt());
}

void TestRelay::serverKeepingConnectionsOpen()
{
    // A server that keeps every connection open, whatever the request asks:
    // each call must still come on a connection of its own.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    int connections = 0;
    connect(&server, &QTcpServer::newConnection, &server, [&] {
        // One newConnection signal may stand for several waiting connections, so the queue is
        // emptied each time; otherwise the count could fall short.
        while (QTcpSocket *socket = server.nextPendingConnection()) {
            ++connections;
            // Input may arrive in pieces, so it is collected for each socket. The lambda shares
            // ownership of the buffer, which therefore lives as long as the signal connection
            // does.
            auto request = std::make_shared<QByteArray>();
            connect(socket, &QTcpSocket::readyRead, socket, [socket, request] {
                *request += socket->readAll();
                // A blank line ends a GET request, which has no body here. Every request found on
                // the connection is answered, so reusing a connection would work without error and
                // show up only as a lower count.
                while (request->contains("\r\n\r\n")) {
                    request->remove(0, request->indexOf("\r\n\r\n") + 4);
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                  "Connection: keep-alive\r\nContent-Length: 2\r\n\r\n{}");
                }
            });
        }
    });
    const QString target = QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort());
    RelayRequest keepAlive = get(target); // a caller's own header is sent as given
    keepAlive.headers.insert(QStringLiteral("Connection"), QStringLiteral("keep-alive"));
    // Two calls with the relay's own headers and two in which the caller asks for keep-alive.
    // Either kind may follow an earlier connection that is still open at the server.
    for (const RelayRequest &request : {get(target), get(target), keepAlive, keepAlive}) {
        const auto r = relay(request);
        QVERIFY2(r.ok(), qPrintable(r.error()));
        QCOMPARE(r.value().data, u"{}"_qs);
    }
    QCOMPARE(connections, 4);
}

void TestRelay::replyHeaders()
{
    const auto r = relay(get(url("/cookie")));
    QVERIFY2(r.ok(), qPrintable(r.error()));
    const RelayResponse &resp = r.value();
    // Field names are handed out in lower case, so callers can look them up without knowing how
    // the server spelled them.
    for (auto it = resp.rawHeaders.cbegin(); it != resp.rawHeaders.cend(); ++it)
        QCOMPARE(it.key(), it.key().toLower());
    QCOMPARE(resp.rawHeaders.value(u"set-cookie"_qs), (QStringList{u"sid=abc; Path=/"_qs, u"theme=dark; Path=/"_qs}));
    // The plain headers map holds one value for each name, and for repeated cookies that is the
    // last one. Only rawHeaders keeps both, because cookies cannot be joined with commas like
    // other list fields.
    QCOMPARE(resp.headers.value(u"set-cookie"_qs), u"theme=dark; Path=/"_qs);
    // Other repeated fields arrive combined, as the field's list value.
    QCOMPARE(resp.rawHeaders.value(u"x-multi"_qs).join(u", "_qs), u"a, b"_qs);
    QCOMPARE(resp.headers.value(u"x-single"_qs), u"one"_qs);
    QCOMPARE(resp.rawHeaders.value(u"x-single"_qs), QStringList{u"one"_qs});
}

void TestRelay::charsets_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::addRow("ISO-8859-1") << "latin1" << u"caf\u00e9 \u00a35"_qs;
    QTest::addRow("quoted parameter") << "quoted" << u"caf\u00e9"_qs;
    // Byte 80 is the euro sign in windows-1252 but a control character in ISO-8859-1, so this row
    // fails if the two charsets are treated as one.
    QTest::addRow("windows-1252") << "cp1252" << u"\u20ac 5"_qs;
    QTest::addRow("UTF-16LE") << "utf16" << u"caf\u00e9"_qs;
    QTest::addRow("unknown charset falls back to UTF-8") << "unknown" << u"caf\u00e9"_qs;
    QTest::addRow("no charset is UTF-8") << "none" << u"caf\u00e9"_qs;
}

void TestRelay::charsets()
{
    QFETCH(QString, kind);
    const auto r = relay(get(url("/charset/") + kind));
    QVERIFY2(r.ok(), qPrintable(r.error()));
    QTEST(r.value().data, "text");
}

void TestRelay::outsideScope_data()
{
    QTest::addColumn<QString>("target"); // %1: the server's port
    QTest::addColumn<QString>("error"); // empty: any failure text
    // The refusal quotes the URL that was asked for, so the expected text carries the same %1 and
    // gets its port filled in by outsideScope().
    const QString scope = QStringLiteral("url not allowed on the configured scope: ");
    QTest::addRow("ftp") << "ftp://127.0.0.1:%1/echo" << scope + "ftp://127.0.0.1:%1/echo";
    QTest::addRow("file") << "file:///etc/passwd" << scope + "file:///etc/passwd";
    QTest::addRow("data") << "data:text/plain,hi" << scope + "data:text/plain,hi";
    QTest::addRow("websocket") << "ws://127.0.0.1:%1/echo" << scope + "ws://127.0.0.1:%1/echo";
    QTest::addRow("no scheme") << "127.0.0.1:%1/echo"
                               << "";
    QTest::addRow("path only") << "/echo"
                               << "";
    QTest::addRow("empty") << ""
                           << "";
    QTest::addRow("host without scheme") << "localhost:%1/echo"
                                         << "";
}

void TestRelay::outsideScope()
{
    QFETCH(QString, target);
    QFETCH(QString, error);
    const QString port = QString::number(m_port);
    // Taken after all earlier tests have made their requests; only the difference to this value
    // means anything.
    const int before = m_requests;
    // The placeholder is checked first because arg() on a text without one prints a warning.
    const auto r = relay(get(target.contains(u"%1") ? target.arg(port) : target));
    QVERIFY(!r.ok());
    if (!error.isEmpty())
        QCOMPARE(r.error(), error.contains(u"%1") ? error.arg(port) : error);
    // Nothing reached the server: a request sent afterwards is the only one.
    QVERIFY(relay(get(url("/echo"))).ok());
    // The counter runs ahead of routing, so even a request for an unknown path would have raised
    // it. Exactly one more means that only the echo call arrived.
    QCOMPARE(int(m_requests), before + 1);
}

void TestRelay::connectionRefused()
{
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    // Read before close(), after which the port is no longer reported. Listening and closing again
    // yields a port number on which nobody answers.
    const quint16 port = probe.serverPort();
    probe.close();
    const auto r = relay(get(QStringLiteral("http://127.0.0.1:%1/").arg(port)));
    QVERIFY(!r.ok());
    QVERIFY2(r.error().contains(u"refused", Qt::CaseInsensitive), qPrintable(r.error()));
}

void TestRelay::breaksOff()
{
    // Ten of 1000 announced bytes arrive. A body cut short has to come back as a failure, not as a
    // success with less data.
    const auto r = relay(get(url("/breaks-off")));
    QVERIFY(!r.ok());
    QVERIFY(!r.error().isEmpty());
}

void TestRelay::timeout()
{
    RelayRequest req = get(url("/hang"));
    // Far below the 20 s for which the handler may hold the request, so the call's own deadline
    // must end it. The message is expected to name the configured milliseconds.
    req.timeoutMs = 150;
    const auto r = relay(req);
    QVERIFY(!r.ok());
    QCOMPARE(r.error(), u"request timed out after 150 ms"_qs);
}

void TestRelay::timeoutWithHeadersQueued()
{
    // The time-out and the reply's headers cross: the headers are queued for
    // the main thread while it is busy (a long handler in the same batch of
    // timers), and the call's time-out comes next in that batch. The reply
    // then still delivers its headers after the call has ended; they must
    // not reach it.
    constexpr int kTimeoutMs = 300;
    httplib::Server server;
    server.set_tcp_nodelay(true);
    std::mutex mutex;
    std::condition_variable cv;
    // Four steps guarded by one mutex: the request has reached the handler, the handler may
    // answer, headers and first bytes are written, and the test is over.
    bool arrived = false, release = false, sent = false, stopping = false;
    // Takes the flag by reference, so that the predicate sees later changes and not the value at
    // the time of the call. Returns false if the flag was still down after 10 s.
    auto until = [&](bool &flag) {
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, std::chrono::seconds(10), [&] { return flag; });
    };
    auto raise = [&](bool &flag) {
        {
            std::lock_guard lock(mutex);
            flag = true;
        }
        cv.notify_all();
    };
    server.Get("/gated", [&](const httplib::Request &, httplib::Response &res) {
        raise(arrived);
        until(release);
        res.set_content_provider(100, "text/plain", [&](size_t offset, size_t, httplib::DataSink &sink) {
            // The headers go out ahead of the body, so once these 4 of the 100 announced bytes are
            // written, the headers are on their way as well. Only then is the main thread told.
            if (offset == 0 && sink.write("0123", 4))
                raise(sent);
            until(stopping); // the rest never comes
            return false;
        });
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    QVERIFY(port > 0);
    std::thread loop([&server] { server.listen_after_bind(); });
    // Runs on every way out, including a failed check. Both flags are raised before stop(), since
    // the handler may be waiting on either, and the thread is joined before the server and the
    // mutex it uses are destroyed.
    auto stop = qScopeGuard([&] {
        raise(release);
        raise(stopping);
        server.stop();
        loop.join();
    });

    // Due just before the call's time-out: lets the headers come, and holds
    // the main thread until the network thread has queued them.
    QElapsedTimer clock;
    clock.start();
    QTimer busy;
    busy.setSingleShot(true);
    // Coarse timers, the default, may be off by several percent of their interval. The order of
    // this timer and the call's time-out rests on a gap of 40 ms, so it asks for precision.
    busy.setTimerType(Qt::PreciseTimer);
    connect(&busy, &QTimer::timeout, this, [&] {
        raise(release);
        until(sent);
        std::this_thread::sleep_for(std::chrono::milliseconds(30)); // the network thread reads them meanwhile
    });
    // Due at 260 ms, 40 ms ahead of the call's time-out at 300 ms. The sleep of 30 ms in its
    // handler then uses up most of that gap.
    busy.start(kTimeoutMs - 40);
    RelayRequest req = get(QStringLiteral("http://127.0.0.1:%1/gated").arg(port));
    req.timeoutMs = kTimeoutMs;
    int answers = 0;
    QString error;
    QObject context;
    // The callback counts its runs and does not just set a flag, because a second answer after the
    // time-out is exactly what the test looks for.
    g_shell->relayRequest(req, &context, [&](Expected<RelayResponse> r) {
        ++answers;
        error = r.ok() ? QString() : r.error();
    });
    QVERIFY(QTest::qWaitFor([&] { return until(arrived); }, 10000));
    // Both timers fall due while the main thread is away: they run in one
    // batch. From here on the application's own event loop runs (a wait that
    // deletes objects out of turn would hide the fault).
    std::this_thread::sleep_until(std::chrono::steady_clock::now()
                                  + std::chrono::milliseconds(kTimeoutMs + 40 - clock.elapsed()));
    QEventLoop events;
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, &events, &QEventLoop::quit);
    // Only a safety net: if the echo call is never answered, the loop ends after 10 s with echoed
    // still false and the check below fails.
    limit.start(10000);
    bool echoed = false;
    QTimer::singleShot(0, &events, [&] {
        // Whatever the ended reply still had queued is delivered before this.
        g_shell->relayRequest(get(url("/echo")), &events, [&](Expected<RelayResponse> r) {
            echoed = r.ok();
            events.quit();
        });
    });
    events.exec();
    QVERIFY(echoed);
    // The time-out is the single answer. Headers delivered late that revived the call would raise
    // the count or replace the error text.
    QCOMPARE(answers, 1);
    QCOMPARE(error, QStringLiteral("request timed out after %1 ms").arg(kTimeoutMs));
}

void TestRelay::endsRacingHeaders_data()
{
    QTest::addColumn<bool>("byContext"); // the caller goes away instead of the time-out
    QTest::addRow("time-out") << false;
    QTest::addRow("caller goes") << true;
}

void TestRelay::endsRacingHeaders()
{
    // Replies whose headers arrive just before, at or just after the moment
    // the call ends, with the body still to come. Whatever the network
    // thread has queued for a reply when its call ends must never reach the
    // call: each call answers once, or not at all when its caller went.
    QFETCH(bool, byContext);
    // 240 calls in rounds of 32 make eight rounds, the last with only 16 calls, which is why the
    // loops below cap their upper bound at kCalls.
    constexpr int kEndMs = 40;
    constexpr int kCalls = 240;
    constexpr int kInFlight = 32;
    httplib::Server server;
    server.set_tcp_nodelay(true);
    // Each request holds its thread ~100 ms.
    server.new_task_queue = [] { return new httplib::ThreadPool(kInFlight * 4); };
    std::atomic<bool> stopping{false};
    server.Get(R"(/at/(\d+))", [&stopping](const httplib::Request &req, httplib::Response &res) {
        std::this_thread::sleep_for(std::chrono::microseconds(std::stoi(req.matches[1])));
        res.set_content_provider(1000, "text/plain", [&stopping](size_t offset, size_t, httplib::DataSink &sink) {
            if (offset == 0)
                return sink.write("0123456789", 10);
            // Six naps of 10 ms on top of the initial wait of about 40 ms keep the body unfinished
            // well beyond the end of the call. The stopping flag cuts this short so that the
            // server can shut down.
            for (int i = 0; i < 6 && !stopping; ++i) // the rest never comes
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return false;
        });
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    QVERIFY(port > 0);
    std::thread loop([&server] { server.listen_after_bind(); });
    auto stop = qScopeGuard([&] {
        stopping = true;
        server.stop();
        loop.join();
    });

    // Full size from the start, because each callback writes to its own index at a time that is
    // not known beforehand.
    std::vector<int> answers(kCalls, 0);
    int timedOut = 0;
    int ended = 0;
    std::vector<std::unique_ptr<QObject>> contexts(kCalls);
    // Rounds of calls started together, so that their ends fall due together
    // and are handled in one go while headers keep arriving.
    for (int round = 0; round * kInFlight < kCalls; ++round) {
        for (int i = round * kInFlight; i < std::min(kCalls, (round + 1) * kInFlight); ++i) {
            // Headers spread over 2 ms on both sides of the end.
            const int delayUs = kEndMs * 1000 - 2000 + (i * 125) % 4000;
            // The delay is in microseconds and repeats with every round: call 0 waits 38000, call
            // 16 exactly 40000, call 31 41875, and call 32 begins again at 38000.
            RelayRequest req = get(QStringLiteral("http://127.0.0.1:%1/at/%2").arg(port).arg(delayUs));
            contexts[i] = std::make_unique<QObject>();
            if (byContext) {
                // Here the end is counted by the timer that destroys the context, since the
                // callback must not run at all and could not report it.
                QTimer::singleShot(kEndMs, [&ended, &contexts, i] {
                    contexts[i].reset();
                    ++ended;
                });
            } else {
                // Same moment as the context's removal in the other row, so that both ways of
                // ending meet the same spread of headers.
                req.timeoutMs = kEndMs;
            }
            g_shell->relayRequest(req, contexts[i].get(), [&, i](Expected<RelayResponse> r) {
                ++answers[i];
                if (!r.ok() && r.error() == QStringLiteral("request timed out after %1 ms").arg(kEndMs))
                    ++timedOut;
                // Counted only in the time-out row. In the other one the timer has already counted
                // this call, and a second count would end the round's wait too early.
                if (!byContext)
                    ++ended;
            });
        }
        // The running total expected after this round: 32, 64 and so on up to 240. The next round
        // starts only when every call so far has ended.
        const int target = std::min(kCalls, (round + 1) * kInFlight);
        QVERIFY(spin([&] { return ended >= target; }, 20000));
    }
    for (int i = 0; i < kCalls; ++i)
        QCOMPARE(answers[i], byContext ? 0 : 1);
    // Proves that the race took place: at least one call must really have been ended by its
    // time-out and not by some other failure.
    if (!byContext)
        QVERIFY(timedOut > 0);
    // Let whatever the ended replies still had queued arrive.
    bool echoed = false;
    g_shell->relayRequest(get(url("/echo")), this, [&](Expected<RelayResponse> r) { echoed = r.ok(); });
    QVERIFY(spin([&] { return echoed; }, 10000));
}

void TestRelay::credentialsStayWithTheirCall()
{
    // Credentials in one call's URL must not answer the challenge of a later
    // call without any (the pool hands the same manager on).
    const QString withCredentials = url("/auth").replace(u"http://"_qs, u"http://user:pass@"_qs);
    // The replacement puts user:pass@ in front of the host, and /auth answers 200 to exactly these
    // credentials.
    const auto first = relay(get(withCredentials));
    QVERIFY2(first.ok(), qPrintable(first.error()));
    QCOMPARE(first.value().status, 200);
    for (int i = 0; i < 3; ++i) {
        const auto later = relay(get(url("/auth")));
        QVERIFY2(later.ok(), qPrintable(later.error()));
        // The challenge is the expected answer here and arrives as a normal result with its body.
        // A 200 would mean that the first call's credentials had been used again.
        QCOMPARE(later.value().status, 401);
        QCOMPARE(later.value().data, u"who are you?"_qs);
    }
    // Nor does a call that was only challenged leave anything behind.
    QCOMPARE(relay(get(withCredentials)).value().status, 200);
}

void TestRelay::droppedWithContext()
{
    bool called = false;
    QPointer<QObject> context = new QObject;
    // Three calls at different stages: one held by the server, one that would be answered at once,
    // and one refused because of its scheme. The refusal must not be reported from inside
    // relayRequest either, since that would set the flag before the context is gone.
    g_shell->relayRequest(get(url("/hang")), context, [&](Expected<RelayResponse>) { called = true; });
    g_shell->relayRequest(get(url("/echo")), context, [&](Expected<RelayResponse>) { called = true; });
    g_shell->relayRequest(get(u"ftp://127.0.0.1/x"_qs), context, [&](Expected<RelayResponse>) { called = true; });
    // The network objects of the calls belong to the context.
    QVERIFY(!context->children().isEmpty());
    delete context.data();
    // This round trip also gives any result still queued for the deleted context the chance to
    // arrive before the flag is checked.
    QVERIFY(relay(get(url("/echo"))).ok());
    QVERIFY(!called);
}

void TestRelay::bodyLimit_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("ok");
    // The limit itself is still allowed: 1000 bytes pass and 1001 fail, both when the length is
    // announced and when the size shows only as the chunks come in.
    QTest::addRow("declared length at the limit") << "/sized/1000" << true;
    QTest::addRow("declared length over the limit") << "/sized/1001" << false;
    QTest::addRow("streamed at the limit") << "/streamed/1000" << true;
    QTest::addRow("streamed over the limit") << "/streamed/1001" << false;
}

void TestRelay::bodyLimit()
{
    QFETCH(QString, path);
    QFETCH(bool, ok);
    RelayRequest req = get(url("") + path);
    req.maxReplyBytes = 1000;
    const auto r = relay(req);
    QCOMPARE(r.ok(), ok);
    if (ok)
        QCOMPARE(r.value().data, QString(1000, u'a'));
    else
        QCOMPARE(r.error(), u"reply body larger than 1000 bytes"_qs);
}

void TestRelay::hostileReplies_data()
{
    // What a peer may push at a call whose cap is 1 MiB and whose deadline is
    // 2 s: the call ends with the cap's or the deadline's failure, having let
    // in little more than the cap (plus what the socket buffers of both ends
    // hold), far less than the streams on offer.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("readerHangsUp"); // before the peer has sent it all: 1 yes, 0 either way
    const QString tooLarge = u"reply body larger than 1048576 bytes"_qs;
    const QString timedOut = u"request timed out after 2000 ms"_qs;
    QTest::addRow("declared length") << "/sized/1073741824" << tooLarge << 1;
    QTest::addRow("no length, close-delimited") << "/unsized/1073741824" << tooLarge << 1;
    QTest::addRow("chunked") << "/chunked/1073741824" << tooLarge << 1;
    QTest::addRow("gzip bomb, close-delimited") << "/gzip/1073741824" << tooLarge << 1;
    QTest::addRow("gzip bomb, chunked") << "/gzipchunk/1073741824" << tooLarge << 1;
    // 1.4 MB on the wire, which the socket buffers may take whole.
    QTest::addRow("brotli bomb") << "/br/4294967296" << tooLarge << 0;
    QTest::addRow("one body byte every 100 ms") << "/dribble/100" << timedOut << 1;
    QTest::addRow("headers one byte every 20 ms") << "/slowhead/20" << timedOut << 1;
}

void TestRelay::hostileReplies()
{
    QFETCH(QString, path);
    QFETCH(QString, error);
    QFETCH(int, readerHangsUp);
    test::HostilePeer peer;
    QVERIFY(peer.listening());
    RelayRequest req = get(QString::fromStdString(peer.origin()) + path);
    // 1048576 bytes, the number that the expected messages quote. This and the 2000 ms below have
    // to stay in step with the texts in hostileReplies_data().
    req.maxReplyBytes = 1 << 20;
    req.timeoutMs = 2000;
    const auto r = relay(req);
    QVERIFY(!r.ok());
    QCOMPARE(r.error(), error);
    const test::HostilePeer::Exchange ex = peer.waitForEnded(1, 60000);
    // Makes sure that the figures checked next belong to this row's request.
    QCOMPARE(ex.path, path.toStdString());
    if (readerHangsUp)
        QVERIFY(ex.readerHungUp);
    // 64 MiB is 64 times the cap, which leaves ample room for socket buffers, yet it is only a
    // sixteenth of the 1 GiB asked for in most rows.
    constexpr int64_t kLetIn = 64 << 20;
    QVERIFY2(ex.wireBytes < kLetIn, qPrintable(u"%1 bytes on the wire"_qs.arg(ex.wireBytes)));
}

void TestRelay::defaultBodyLimit()
{
    // Without a limit of its own a call stops at the configured 64 MiB.
    const qint64 limit = 64 * 1024 * 1024;
    // One byte more than allowed, in a streamed reply: 64 full chunks reach the limit exactly, and
    // the single byte after them goes over it. maxReplyBytes is left alone so that the default
    // applies.
    const auto r = relay(get(url("/streamed/") + QString::number(limit + 1)));
    QVERIFY(!r.ok());
    QCOMPARE(r.error(), QStringLiteral("reply body larger than %1 bytes").arg(limit));
}

void TestRelay::selfSignedCertificate()
{
    const QString openssl = QStandardPaths::findExecutable(u"openssl"_qs);
    if (openssl.isEmpty())
        QSKIP("the openssl tool is not installed");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString cert = dir.filePath(u"cert.pem"_qs);
    const QString key = dir.filePath(u"key.pem"_qs);
    QProcess gen;
    gen.start(openssl,
              {u"req"_qs, u"-x509"_qs, u"-newkey"_qs, u"ec"_qs, u"-pkeyopt"_qs, u"ec_paramgen_curve:prime256v1"_qs,
               u"-nodes"_qs, u"-days"_qs, u"2"_qs, u"-subj"_qs, u"/CN=127.0.0.1"_qs, u"-addext"_qs,
               u"subjectAltName=IP:127.0.0.1"_qs, u"-keyout"_qs, key, u"-out"_qs, cert});
    QVERIFY(gen.waitForFinished(60000));
    QVERIFY2(gen.exitCode() == 0, gen.readAllStandardError().constData());

    httplib::SSLServer tls(QFile::encodeName(cert).constData(), QFile::encodeName(key).constData());
    QVERIFY(tls.is_valid());
    tls.set_tcp_nodelay(true);
    // Counts requests that reach the handler. Zero at the end shows that the call was given up
    // during the handshake, before any request was sent.
    std::atomic<int> served{0};
    tls.Get("/", [&served](const httplib::Request &, httplib::Response &res) {
        ++served;
        res.set_content("secret", "text/plain");
    });
    const int port = tls.bind_to_any_port("127.0.0.1");
    QVERIFY(port > 0);
    std::thread loop([&tls] { tls.listen_after_bind(); });

    const auto r = relay(get(QStringLiteral("https://127.0.0.1:%1/").arg(port)));
    // Stopped and joined before the checks, because a failing check returns at once and would
    // leave a joinable thread to be destroyed.
    tls.stop();
    loop.join();
    QVERIFY(!r.ok());
    QVERIFY2(r.error().contains(u"certificate", Qt::CaseInsensitive) || r.error().contains(u"SSL", Qt::CaseInsensitive),
             qPrintable(r.error()));
    QCOMPARE(int(served), 0);
}


void TestRelay::bodies_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("size"); // of the body that arrives
    // A declared length goes through the network thread's buffer, a streamed
    // body through the main thread; both arrive whole and unchanged.
    QTest::addRow("empty, declared") << "GET"
                                     << "/sized/0" << 0;
    QTest::addRow("one byte, declared") << "GET"
                                        << "/sized/1" << 1;
    QTest::addRow("3 MB, declared") << "GET"
                                    << "/sized/3000000" << 3000000;
    QTest::addRow("3 MB, streamed") << "GET"
                                    << "/streamed/3000000" << 3000000;
    // The reply to HEAD announces 3000000 bytes but carries none. The call must end successfully
    // with an empty body and neither wait for the data nor report it as missing.
    QTest::addRow("3 MB, declared, HEAD") << "HEAD"
                                          << "/sized/3000000" << 0;
}

void TestRelay::bodies()
{
    QFETCH(QString, method);
    QFETCH(QString, path);
    QFETCH(int, size);
    RelayRequest req = get(url("") + path);
    req.method = method;
    const auto r = relay(req);
    QVERIFY2(r.ok(), qPrintable(r.error()));
    QCOMPARE(r.value().status, 200);
    QCOMPARE(r.value().data.size(), size);
    QVERIFY(r.value().data == QString(size, u'a'));
}

namespace {

// The URLs of the exchanges that the relay has seen end, from its debug lines.
QStringList g_ended;
// A message handler is a plain function and cannot capture anything, so the list and the earlier
// handler are kept at file level. This one must be set before noteEnded can pass messages on.
QtMessageHandler g_previousHandler = nullptr;

// Picks out the relay's lines by category and by the leading "relay ", and passes every message on
// so that normal logging goes on. The test depends on these debug lines containing the URL; a
// change to their wording would make its wait run out.
void noteEnded(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (context.category && QByteArrayView(context.category) == "ovrin.shell" && message.startsWith(u"relay "))
        g_ended.append(message);
    g_previousHandler(type, context, message);
}

} // namespace

void TestRelay::decodedInTheOrderCallsEnd()
{
    // The first reply's decoding is held until the second exchange has ended
    // as well: the second result still comes after the first.
    QLoggingCategory::setFilterRules(u"ovrin.shell.debug=true"_qs);
    g_ended.clear();
    g_previousHandler = qInstallMessageHandler(noteEnded);
    // Puts back handler and filter on every way out, so that a failed check does not leave later
    // tests with this recorder installed.
    auto restore = qScopeGuard([] {
        qInstallMessageHandler(g_previousHandler);
        QLoggingCategory::setFilterRules(u"ovrin.shell.debug=false"_qs);
    });
    // firstHeld tells the test that the first decoder has started; releaseFirst lets that decoder
    // go on.
    QSemaphore firstHeld, releaseFirst;
    QList<int> order;
    QObject context;
    // Builds a decoder that ignores the body and yields its number, or passes the call's error on.
    // The order of the results can then be read directly from the list.
    auto decodeAs = [](int n) {
        return [n](Expected<RelayResponse> r) { return r.ok() ? Expected<int>(n) : Expected<int>::failure(r.error()); };
    };
    g_shell->relayRequestDecoded<int>(
        get(url("/sized/2000000")), &context,
        [&, decode = decodeAs(1)](Expected<RelayResponse> r) {
            // The main thread waits for this signal while running its event loop, so decoding has
            // to take place on another thread. The bounded wait after it keeps that thread from
            // hanging for good if the test ends early.
            firstHeld.release();
            releaseFirst.tryAcquire(1, 20000);
            return decode(std::move(r));
        },
        [&](Expected<int> r) { order.append(r.ok() ? r.value() : -1); });
    QVERIFY(QTest::qWaitFor([&] { return firstHeld.available() > 0; }, 20000));
    // Started only when the first decoder is known to be held, which fixes the order of the calls.
    // The query "second" changes nothing at the server and merely marks this exchange in the debug
    // lines.
    g_shell->relayRequestDecoded<int>(get(url("/echo?second")), &context, decodeAs(2),
                                      [&](Expected<int> r) { order.append(r.ok() ? r.value() : -2); });
    QVERIFY(QTest::qWaitFor(
        [&] {
            return std::any_of(g_ended.cbegin(), g_ended.cend(),
                               [](const QString &line) { return line.contains(u"second"); });
        },
        20000));
    // By now the second exchange has ended while the first is still being decoded. Without the
    // rule under test, 2 could be delivered before 1.
    releaseFirst.release();
    QVERIFY(QTest::qWaitFor([&] { return order.size() == 2; }, 20000));
    // A failed call would show as -1 or -2, so this comparison checks success as well as order.
    QCOMPARE(order, (QList<int>{1, 2}));
}

void TestRelay::decodedForAContextThatWent()
{
    // The caller goes while its reply is being decoded: the result is dropped,
    // and a later call of another caller is answered as usual.
    QSemaphore held, release;
    bool called = false;
    auto *context = new QObject;
    g_shell->relayRequestDecoded<QString>(
        get(url("/sized/100000")), context,
        [&](Expected<RelayResponse> r) {
            held.release();
            release.tryAcquire(1, 20000);
            return r.ok() ? Expected<QString>(r.value().data) : Expected<QString>::failure(r.error());
        },
        [&](Expected<QString>) { called = true; });
    QVERIFY(QTest::qWaitFor([&] { return held.available() > 0; }, 20000));
    // Deleted while the decoder is still blocked and released only afterwards, so the result is
    // certain to be finished after its receiver has gone.
    delete context;
    release.release();
    const auto later = relay(get(url("/echo")));
    QVERIFY2(later.ok(), qPrintable(later.error()));
    // Checked after a complete later call, which has given a wrongly delivered result time to show
    // up.
    QVERIFY(!called);
}

void TestRelay::servicesGoWhileDecoding()
{
    // Services destroyed while a reply is being decoded wait for it and drop
    // its result; nothing is called afterwards.
    auto services = std::make_unique<ShellServices>();
    QSemaphore held, release;
    bool called = false;
    QObject context;
    services->relayRequestDecoded<int>(
        get(url("/sized/100000")), &context,
        [&](Expected<RelayResponse> r) {
            held.release();
            release.tryAcquire(1, 20000);
            return r.ok() ? Expected<int>(int(r.value().data.size())) : Expected<int>::failure(r.error());
        },
        [&](Expected<int>) { called = true; });
    QVERIFY(QTest::qWaitFor([&] { return held.available() > 0; }, 20000));
    // Released before the services are destroyed: their destruction waits for the decoder, which
    // would otherwise sit out its full 20 s. The result may be ready by then, but it still must
    // not reach the callback.
    release.release();
    services.reset();
    // Goes through the shared services and runs the event loop once more, so that a call left over
    // from the destroyed ones would be noticed.
    QVERIFY(relay(get(url("/echo"))).ok());
    QVERIFY(!called);
}

// Provides main() with a QCoreApplication, so the tests need no display. The moc output is
// included afterwards because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestRelay)
#include "tst_relay.moc"
