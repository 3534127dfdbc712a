// The ovrin-sim executable: what it prints once listening, how it ends, and
// which command lines it refuses.

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>
#include <QtCore/qfloat16.h> // complete, so nlohmann::json can rule it out in QCOMPARE
#include <memory>
#include <set>
#include <vector>

using json = nlohmann::json;

namespace {

struct Running
{
    // A port stays 0 until its line has been read, so 0 means that the service was not announced.
    int nodePort = 0;
    int consolePort = 0;
    QStringList lines;
};

// Reads the announcement lines of a started simulator.
Running announced(QProcess &p)
{
    // A read may end in the middle of a line, so the loop counts line ends rather than reads. It
    // stops after two lines, when the process ends, or after 20 seconds without output.
    Running r;
    QByteArray out;
    while (out.count('\n') < 2 && p.state() == QProcess::Running && p.waitForReadyRead(20000))
        out += p.readAllStandardOutput();
    r.lines = QString::fromLatin1(out).split('\n', Qt::SkipEmptyParts);
    static const QRegularExpression line(R"(^(node|console) http://127\.0\.0\.1:(\d+)$)");
    for (const QString &l : r.lines) {
        const auto m = line.match(l);
        // A line of another form sets no port but stays in r.lines, so a test that compares the
        // number of lines still notices it.
        if (!m.hasMatch())
            continue;
        (m.captured(1) == "node" ? r.nodePort : r.consolePort) = m.captured(2).toInt();
    }
    return r;
}

// Without an answer the result is a null value, so a test that looks up "code" in it fails its
// comparison instead of crashing. The last argument of parse() turns exceptions off for a body
// that is not JSON.
json get(int port, const std::string &path)
{
    httplib::Client c("127.0.0.1", port);
    auto r = c.Get(path.c_str());
    return r ? json::parse(r->body, nullptr, false) : json();
}

json post(int port, const std::string &path, const std::string &body)
{
    httplib::Client c("127.0.0.1", port);
    auto r = c.Post(path.c_str(), body, "application/json");
    return r ? json::parse(r->body, nullptr, false) : json();
}

// Port 0 lets the system pick a number. The listener closes on return, so that the simulator can
// bind the port itself.
int freePort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

} // namespace

// Every test starts its own simulator process, so no simulator state passes from one test to the
// next. Most follow one path: start, read the announced ports, ask over HTTP, then close the
// standard input and wait for the end.
class TestSimCli : public QObject
{
    Q_OBJECT

private slots:
    void announcesBothServicesAndEndsWithItsInput()
    {
        QProcess p;
        // With --exit-on-eof the simulator lives as long as its input pipe, which this test holds
        // open until closeWriteChannel().
        p.start(OVRIN_SIM_EXE, {"--exit-on-eof", "--seed", "3"});
        QVERIFY(p.waitForStarted());
        const Running r = announced(p);
        // Exactly two lines, the node's before the console's; the indexing below relies on this
        // check.
        QCOMPARE(r.lines.size(), 2);
        QVERIFY(r.lines[0].startsWith("node "));
        QVERIFY(r.lines[1].startsWith("console "));
        QVERIFY(r.nodePort > 0 && r.consolePort > 0);

        QCOMPARE(get(r.nodePort, "/api/v1/power/get/recv/status")["code"], 200);
        QCOMPARE(post(r.consolePort, "/public/api/client/globalstatistics", "{}")["code"], 200);

        p.closeWriteChannel();
        QVERIFY(p.waitForFinished(30000));
        // The exit code means something only after a normal exit, so the status is checked first.
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
    }

    void listsTheGpusAskedFor()
    {
        QProcess p;
        p.start(OVRIN_SIM_EXE, {"--exit-on-eof", "--gpus", "5000"});
        QVERIFY(p.waitForStarted());
        const Running r = announced(p);
        const json gpus = get(r.nodePort, "/api/v1/power/list/gpu/info")["data"];
        QCOMPARE(gpus.size(), size_t(5000));
        // Numbering starts at 0, so the last of 5000 has seq 4999.
        QCOMPARE(gpus.back()["seq"].get<int>(), 4999);
        p.closeWriteChannel();
        QVERIFY(p.waitForFinished(30000));
    }

    void stopsOnTerminate()
    {
        QProcess p;
        // Started without --exit-on-eof, so that only the signal can be what ends it.
        p.start(OVRIN_SIM_EXE, {});
        QVERIFY(p.waitForStarted());
        const Running r = announced(p);
        QVERIFY(r.nodePort > 0);
        p.terminate(); // SIGTERM
        QVERIFY(p.waitForFinished(30000));
        // A process killed by an unhandled SIGTERM would be reported as CrashExit; a normal exit
        // with 0 shows that the simulator handles the signal and ends by itself.
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
    }

    void takesPortsFaultsAndSeed()
    {
        const int port = freePort();
        QProcess p;
        // One fault is set on a node operation and one on a console operation, each by the tail of
        // its path.
        p.start(OVRIN_SIM_EXE, {"--exit-on-eof", "--node-port", QString::number(port), "--seed", "11", "--fault",
                                "get/running/tp=code500", "--fault", "client/statistics=dataNull:0", "--latency", "1"});
        QVERIFY(p.waitForStarted());
        const Running r = announced(p);
        QCOMPARE(r.nodePort, port);
        // The 500 is the "code" field in the JSON body, not the HTTP status. The next request
        // shows that the fault stays with its own operation.
        QCOMPARE(get(port, "/api/v1/power/get/running/tp")["code"], 500);
        QCOMPARE(get(port, "/api/v1/power/get/recv/status")["code"], 200);
        const json stats = post(r.consolePort, "/public/api/client/statistics", R"({"worker_acc":"0x1"})");
        QCOMPARE(stats["code"], 200);
        QVERIFY(stats["data"].is_null());
        const json accounts = get(port, "/api/v1/power/list/benefit/acc")["data"];
        QVERIFY(accounts.is_array() && accounts.size() >= 3);
        p.closeWriteChannel();
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 0);
    }

    // A fleet on one machine: every node its own ports and its own data.
    void runsSeveralIndependentNodes()
    {
        QProcess p;
        p.start(OVRIN_SIM_EXE, {"--exit-on-eof", "--nodes", "3", "--seed", "5"});
        QVERIFY(p.waitForStarted());
        QByteArray out;
        // Three nodes announce two lines each, hence six.
        while (out.count('\n') < 6 && p.state() == QProcess::Running && p.waitForReadyRead(20000))
            out += p.readAllStandardOutput();
        static const QRegularExpression line(R"(^(node|console) http://127\.0\.0\.1:(\d+)$)");
        QList<int> nodePorts, consolePorts;
        for (const QString &l : QString::fromLatin1(out).split('\n', Qt::SkipEmptyParts)) {
            const auto m = line.match(l);
            QVERIFY2(m.hasMatch(), qPrintable(l));
            (m.captured(1) == "node" ? nodePorts : consolePorts) << m.captured(2).toInt();
        }
        QCOMPARE(nodePorts.size(), 3);
        QCOMPARE(consolePorts.size(), 3);
        // A set drops duplicates, so it reaches size 3 only when the three accounts differ.
        std::set<std::string> workers;
        for (int i = 0; i < 3; ++i) {
            workers.insert(get(nodePorts[i], "/api/v1/power/get/worker/info")["data"]["worker_acc"].get<std::string>());
            // A change on one node stays on that node.
            post(nodePorts[i], "/api/v1/power/switch/mode", QStringLiteral(R"({"type":%1})").arg(i + 1).toStdString());
        }
        QCOMPARE(workers.size(), size_t(3));
        // Read only after every switch was sent: with shared state, all nodes would show the last
        // mode, 3, instead of 1, 2 and 3.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(get(nodePorts[i], "/__sim/state")["data"]["mode"], i + 1);
        p.closeWriteChannel();
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 0);
    }

    // A thousand nodes in one process, served by a handful of threads, every
    // one of them answering, also with every node's connection open at once.
    void servesAThousandNodesFromAFewThreads()
    {
        constexpr int kNodes = 1000;
        QProcess p;
        p.start(OVRIN_SIM_EXE, {"--exit-on-eof", "--nodes", QString::number(kNodes), "--seed", "9"});
        QVERIFY(p.waitForStarted());
        QByteArray out;
        while (out.count('\n') < 2 * kNodes && p.state() == QProcess::Running && p.waitForReadyRead(60000))
            out += p.readAllStandardOutput();
        QList<int> nodePorts;
        // Console lines and the empty piece after the last line end are skipped here; only node
        // ports are needed.
        for (const QByteArray &l : out.split('\n'))
            if (l.startsWith("node http://127.0.0.1:"))
                nodePorts << l.mid(int(qstrlen("node http://127.0.0.1:"))).toInt();
        QCOMPARE(nodePorts.size(), kNodes);

        // Linux lists a process's thread count in this file, which exists only while the process
        // does, so it is read before the input is closed.
        QFile status(QStringLiteral("/proc/%1/status").arg(p.processId()));
        QVERIFY(status.open(QIODevice::ReadOnly));
        const QString threadsLine =
            QString::fromLatin1(status.readAll()).section(QStringLiteral("Threads:"), 1).section('\n', 0, 0);
        const int threads = threadsLine.trimmed().toInt();
        qInfo("ovrin-sim serves %d nodes with %d threads", kNodes, threads);
        // The lower bound catches a missing or unreadable line, since toInt() then gives 0.
        QVERIFY2(threads > 0 && threads <= 8, qPrintable(threadsLine));

        std::vector<std::unique_ptr<httplib::Client>> clients;
        // The clients stay in the vector and keep their connections alive. The first round opens
        // the connections one after another; the second asks again with all of them established.
        for (int port : nodePorts) {
            clients.push_back(std::make_unique<httplib::Client>("127.0.0.1", port));
            clients.back()->set_keep_alive(true);
            clients.back()->set_read_timeout(30, 0);
        }
        for (int round = 0; round < 2; ++round) {
            // Counting the good answers, rather than stopping at the first bad one, lets a failure
            // show how many nodes answered.
            int good = 0;
            for (auto &c : clients) {
                const auto r = c->Get("/api/v1/power/get/recv/status");
                good += r && r->status == 200 && json::parse(r->body, nullptr, false).value("code", 0) == 200;
            }
            QCOMPARE(good, kNodes);
        }
        p.closeWriteChannel();
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 0);
    }

    void refusesBadCommandLines_data()
    {
        // The addresses in the --bind rows are well formed, so they are refused for not being
        // loopback. 70000 is refused because TCP ports end at 65535.
        QTest::addColumn<QStringList>("args");
        QTest::newRow("any address") << QStringList{"--bind", "0.0.0.0"};
        QTest::newRow("LAN address") << QStringList{"--bind", "192.168.1.102"};
        QTest::newRow("IPv6 any") << QStringList{"--bind", "::"};
        QTest::newRow("unknown fault") << QStringList{"--fault", "get/running/tp=sometimes"};
        QTest::newRow("fault without operation") << QStringList{"--fault", "=hang"};
        QTest::newRow("bad latency") << QStringList{"--fault", "get/running/tp=hang:soon"};
        QTest::newRow("port not a number") << QStringList{"--node-port", "x"};
        QTest::newRow("port out of range") << QStringList{"--console-port", "70000"};
        QTest::newRow("missing value") << QStringList{"--latency"};
        QTest::newRow("unknown option") << QStringList{"--verbose"};
        QTest::newRow("no nodes") << QStringList{"--nodes", "0"};
        QTest::newRow("too many nodes") << QStringList{"--nodes", "4097"};
        QTest::newRow("no GPUs") << QStringList{"--gpus", "0"};
    }

    void refusesBadCommandLines()
    {
        QFETCH(QStringList, args);
        QProcess p;
        // The extra option comes last, so in the "missing value" row it follows --latency directly
        // and must not be taken as its value. The input stays open here, so the process has to end
        // by itself.
        p.start(OVRIN_SIM_EXE, args + QStringList{"--exit-on-eof"});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        // A bad command line ends with 2, a port that cannot be had with 1.
        QCOMPARE(p.exitCode(), 2);
        QVERIFY(p.readAllStandardOutput().isEmpty()); // never announced, never listened
        QVERIFY(!p.readAllStandardError().isEmpty());
    }

    void reportsATakenPort()
    {
        QTcpServer taken;
        // This listener holds the port until the test returns, so the simulator cannot bind it.
        QVERIFY(taken.listen(QHostAddress::LocalHost, 0));
        QProcess p;
        p.start(OVRIN_SIM_EXE, {"--exit-on-eof", "--console-port", QString::number(taken.serverPort())});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 1);
        // Nothing may be announced when one of the two ports fails, not even the other service.
        QVERIFY(p.readAllStandardOutput().isEmpty());
    }
};

// These tests need an event loop but no fonts or windows, so a QCoreApplication is enough and no
// display is required.
QTEST_GUILESS_MAIN(TestSimCli)
#include "tst_simcli.moc"
