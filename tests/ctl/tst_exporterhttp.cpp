// `ovrinctl serve-metrics` as an HTTP server: what it answers to requests it
// does not serve, requests sent one behind the other on one connection, and
// clients that hold a connection without finishing a request or open many.

#include "exporterrun.h"
#include "simulator.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTest>

#include <memory>
#include <vector>

#include <sys/resource.h>

using ovrin::sim::Simulator;
using ovrin::test::RunningExporter;

namespace {

struct Answer
{
    int status = 0;
    QByteArray head; // status line and header fields
    QByteArray body;
};

// A client speaking raw HTTP to the exporter.
class RawClient
{
public:
    // From `source` (a loopback address) when given: another client.
    explicit RawClient(int port, const QString &source = {})
    {
        if (!source.isEmpty())
            m_socket.bind(QHostAddress(source), 0);
        m_socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
        m_connected = m_socket.waitForConnected(10000);
    }
    bool connected() const { return m_connected; }
    void send(const QByteArray &bytes)
    {
        m_socket.write(bytes);
        m_socket.waitForBytesWritten(10000);
    }

    // The next answer; a HEAD answer has no body whatever its length says.
    // status 0 when none came within `waitMs`.
    Answer next(bool head = false, int waitMs = 20000)
    {
        QElapsedTimer clock;
        clock.start();
        Answer a;
        qsizetype end = -1;
        while ((end = m_buffer.indexOf("\r\n\r\n")) < 0) {
            if (!fill(waitMs - clock.elapsed()))
                return a;
        }
        a.head = m_buffer.left(end);
        m_buffer.remove(0, end + 4);
        const QList<QByteArray> lines = a.head.split('\n');
        a.status = lines.first().split(' ').value(1).toInt();
        qsizetype length = 0;
        for (const QByteArray &line : lines) {
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        }
        if (head)
            length = 0;
        while (m_buffer.size() < length) {
            if (!fill(waitMs - clock.elapsed()))
                return Answer{};
        }
        a.body = m_buffer.left(length);
        m_buffer.remove(0, length);
        return a;
    }

    // Whether the server closed the connection within `waitMs`, with nothing
    // more sent.
    bool closedWithin(int waitMs)
    {
        QElapsedTimer clock;
        clock.start();
        while (m_socket.state() == QAbstractSocket::ConnectedState && clock.elapsed() < waitMs) {
            if (m_socket.waitForReadyRead(int(std::max<qint64>(1, waitMs - clock.elapsed()))))
                m_buffer += m_socket.readAll();
        }
        m_buffer += m_socket.readAll();
        return m_socket.state() != QAbstractSocket::ConnectedState;
    }
    QByteArray leftover() const { return m_buffer; }

private:
    bool fill(qint64 waitMs)
    {
        if (m_socket.bytesAvailable() == 0 && (waitMs <= 0 || !m_socket.waitForReadyRead(int(waitMs))))
            return false;
        m_buffer += m_socket.readAll();
        return true;
    }

    QTcpSocket m_socket;
    QByteArray m_buffer;
    bool m_connected = false;
};

int openFiles(qint64 pid)
{
    return int(QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::NoDotAndDotDot | QDir::System).size());
}

} // namespace

class TestExporterHttp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // This test holds more sockets than a user's default limit of open files.
        rlimit files{};
        QCOMPARE(::getrlimit(RLIMIT_NOFILE, &files), 0);
        files.rlim_cur = std::max(files.rlim_cur, std::min<rlim_t>(files.rlim_max, 8192));
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &files), 0);
        QVERIFY(m_sim.start());
        m_home.pointAt(QString::fromStdString(m_sim.nodeOrigin()), QString::fromStdString(m_sim.consoleOrigin()));
        m_exporter = std::make_unique<RunningExporter>(m_home);
        QVERIFY(m_exporter->port() > 0);
    }
    void cleanupTestCase() { m_exporter.reset(); }

    void refusesWhatItDoesNotServe_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("closes"); // what follows in the connection cannot be read
        QTest::newRow("unknown path") << QByteArray("GET /nope HTTP/1.1\r\nHost: x\r\n\r\n") << 404 << false;
        QTest::newRow("a write") << QByteArray("POST /metrics HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}") << 405 << false;
        QTest::newRow("not HTTP") << QByteArray("hello there\r\n\r\n") << 400 << true;
        QTest::newRow("absolute target") << QByteArray("GET http://x/metrics HTTP/1.1\r\n\r\n") << 400 << true;
        QTest::newRow("folded header") << QByteArray("GET / HTTP/1.1\r\nA: b\r\n c\r\n\r\n") << 400 << true;
        QTest::newRow("two lengths") << QByteArray("GET / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n")
                                     << 400 << true;
        QTest::newRow("HTTP/2") << QByteArray("GET /metrics HTTP/2.0\r\n\r\n") << 505 << true;
        QTest::newRow("chunked body") << QByteArray("GET / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n") << 501
                                      << true;
        QTest::newRow("body too large") << QByteArray("GET / HTTP/1.1\r\nContent-Length: 100000\r\n\r\n") << 413
                                        << true;
        QTest::newRow("header too large")
            << QByteArray("GET / HTTP/1.1\r\nX-Big: " + QByteArray(70 * 1024, 'a') + "\r\n\r\n") << 431 << true;
        QTest::newRow("head without end")
            << QByteArray("GET / HTTP/1.1\r\nX-Big: " + QByteArray(70 * 1024, 'a')) << 431 << true;
    }

    void refusesWhatItDoesNotServe()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        QFETCH(bool, closes);
        RawClient client(m_exporter->port());
        QVERIFY(client.connected());
        client.send(request);
        const Answer a = client.next();
        QCOMPARE(a.status, status);
        QVERIFY(!a.body.contains("ovrin_"));
        if (closes) {
            QVERIFY(a.head.contains("Connection: close"));
            QVERIFY(client.closedWithin(10000));
        } else {
            // The connection still serves.
            client.send("GET / HTTP/1.1\r\n\r\n");
            QCOMPARE(client.next().status, 200);
        }
        QCOMPARE(m_sim.requestCount(), size_t(0));
    }

    // Requests sent one behind the other are answered each in turn and in
    // order; a HEAD answer carries no body, and "Connection: close" ends it.
    void answersRequestsOfOneConnectionInOrder()
    {
        RawClient client(m_exporter->port());
        QVERIFY(client.connected());
        const QByteArray probe = "/probe?target=" + QUrl::toPercentEncoding(QString::fromStdString(m_sim.nodeOrigin()));
        client.send("HEAD / HTTP/1.1\r\n\r\nGET " + probe + " HTTP/1.1\r\n\r\nGET /nope HTTP/1.1\r\n\r\n" + "GET "
                    + probe + " HTTP/1.1\r\nConnection: close\r\n\r\n");
        const Answer head = client.next(true);
        QCOMPARE(head.status, 200);
        QVERIFY(head.head.contains("Content-Length: "));
        const Answer first = client.next();
        QCOMPARE(first.status, 200);
        QVERIFY2(first.body.contains("\novrin_up 1\n"), first.body.constData());
        QCOMPARE(client.next().status, 404);
        const Answer last = client.next();
        QCOMPARE(last.status, 200);
        QVERIFY(last.body.contains("\novrin_up 1\n"));
        QVERIFY(last.head.contains("Connection: close"));
        QVERIFY(client.closedWithin(10000));
        QVERIFY2(client.leftover().isEmpty(), client.leftover().constData());
    }

    // One client trickling a request does not hold up the others, and is let
    // go once its time is up.
    void slowClientHoldsUpNoOne()
    {
        RawClient slow(m_exporter->port());
        QVERIFY(slow.connected());
        slow.send("GET /metr");
        QElapsedTimer clock;
        clock.start();
        const auto s = m_exporter->probe(m_sim.nodeOrigin());
        QCOMPARE(s.status, 200);
        QVERIFY2(clock.elapsed() < 4000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(slow.closedWithin(20000));
        QVERIFY2(slow.leftover().startsWith("HTTP/1.1 408 "), slow.leftover().constData());
    }

    // Clients opening connection after connection get no more than the
    // server's limit of open connections; the rest wait, and a scrape still
    // comes through once idle ones are let go.
    void openConnectionsAreBounded()
    {
        RunningExporter exporter(m_home);
        QVERIFY(exporter.port() > 0);
        const int before = openFiles(exporter.pid());
        std::vector<std::unique_ptr<RawClient>> idle;
        for (int i = 0; i < 600; ++i) {
            idle.push_back(std::make_unique<RawClient>(exporter.port()));
            QVERIFY(idle.back()->connected()); // the listen queue takes them
        }
        // The exporter takes connections up to its limit and then leaves the
        // rest in the listen queue.
        QTRY_VERIFY_WITH_TIMEOUT(openFiles(exporter.pid()) - before >= 512, 20000);
        const int held = openFiles(exporter.pid()) - before;
        QVERIFY2(held <= 512 + 1, qPrintable(QString::number(held)));
        // Idle connections are let go after a few seconds, and a scrape waiting
        // behind them comes through.
        RawClient late(exporter.port());
        QVERIFY(late.connected());
        late.send("GET / HTTP/1.1\r\n\r\n");
        QCOMPARE(late.next(false, 30000).status, 200);
    }

    // Idle connections beyond a client's share, or beyond what the exporter
    // holds at once, are let go for new ones: a scrape that comes after
    // hundreds of idle sockets is served, and the exporter counts them.
    void idleConnectionsMakeWayForScrapes_data()
    {
        QTest::addColumn<QStringList>("clients"); // loopback addresses the idle sockets come from
        QTest::addColumn<int>("each");
        QTest::addColumn<int>("evicted"); // at least
        QTest::newRow("one client beyond its share") << QStringList{"127.0.0.2"} << 600 << 600 - 512;
        QTest::newRow("several clients beyond the total")
            << QStringList{"127.0.0.2", "127.0.0.3", "127.0.0.4"} << 400 << 3 * 400 - 1024;
    }

    void idleConnectionsMakeWayForScrapes()
    {
        QFETCH(QStringList, clients);
        QFETCH(int, each);
        QFETCH(int, evicted);
        RunningExporter exporter(m_home);
        QVERIFY(exporter.port() > 0);
        std::vector<std::unique_ptr<RawClient>> idle;
        for (const QString &client : clients) {
            for (int i = 0; i < each; ++i) {
                idle.push_back(std::make_unique<RawClient>(exporter.port(), client));
                QVERIFY(idle.back()->connected());
            }
        }
        auto evictedNow = [&] {
            static const QRegularExpression line(
                QStringLiteral("\\novrin_exporter_connections_evicted_total (\\d+)\\n"));
            return line.match(exporter.get("/metrics").body).captured(1).toInt();
        };
        QTRY_VERIFY_WITH_TIMEOUT(evictedNow() >= evicted, 20000);
        // A scrape on a new connection, while the idle ones are still held.
        RawClient late(exporter.port());
        QVERIFY(late.connected());
        late.send("GET /probe?target=" + QUrl::toPercentEncoding(QString::fromStdString(m_sim.nodeOrigin()))
                  + " HTTP/1.1\r\n\r\n");
        const Answer a = late.next();
        QCOMPARE(a.status, 200);
        QVERIFY2(a.body.contains("\novrin_up 1\n"), a.body.constData());
    }

private:
    Simulator m_sim;
    ovrin::test::CtlHome m_home;
    std::unique_ptr<RunningExporter> m_exporter;
};

QTEST_GUILESS_MAIN(TestExporterHttp)
#include "tst_exporterhttp.moc"
