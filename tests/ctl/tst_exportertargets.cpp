// Which targets `ovrinctl serve-metrics` may probe: the owner's allow-list
// (on the command line or in a file), the refusal to listen beyond loopback
// without one, redirects that would lead a probe to another origin, and the
// patterns themselves.

#include "exporterrun.h"
#include "simulator.h"
#include "targetpolicy.h"

#include <httplib.h>

#include <QTcpServer>
#include <QTemporaryFile>
#include <QTest>

#include <memory>
#include <thread>

using ovrin::ctl::TargetPolicy;
using ovrin::sim::Simulator;
using ovrin::test::RunningExporter;

namespace {

// Compares whole lines, so a search for "ovrin_up 1" is not satisfied by "ovrin_up 10" or by a
// longer line that contains it.
bool hasLine(const QString &body, const QString &line) { return body.split(u'\n').contains(line); }

// A node service that answers every call with a redirect: to another
// origin, or within its own to where it forwards to a real one.
class RedirectingNode
{
public:
    // An empty elsewhere selects the redirect within this node's own origin; simPort matters only
    // to the /moved handler. The handlers are registered before the thread starts, and the port is
    // bound here, so origin() is valid as soon as the object exists.
    RedirectingNode(const std::string &elsewhere, int simPort) : m_simPort(simPort)
    {
        m_server.set_tcp_nodelay(true);
        // Takes elsewhere by value: the handler runs on a server thread long after the
        // constructor's argument, a temporary in the test below, has gone. With elsewhere empty,
        // /api/v1/power/list/gpu/info is sent on to /moved/api/v1/power/list/gpu/info, a relative
        // Location that the client resolves against the origin it asked.
        m_server.Get(R"(/api/v1/power/(.*))", [elsewhere](const httplib::Request &req, httplib::Response &res) {
            const std::string to = elsewhere.empty() ? "/moved/api/v1/power/" + std::string(req.matches[1])
                                                     : elsewhere + "/api/v1/power/" + std::string(req.matches[1]);
            res.status = 302;
            res.set_header("Location", to);
        });
        // The group keeps its leading slash, so what follows /moved is already the path to ask the
        // simulator for. Capturing this ties the handler to the object's address and lifetime,
        // which the destructor guards by joining the thread.
        m_server.Get(R"(/moved(/.*))", [this](const httplib::Request &req, httplib::Response &res) {
            // A client of its own for this request, since httplib may run handlers on several
            // threads at once.
            httplib::Client sim("127.0.0.1", m_simPort);
            // The result is empty only when no answer came at all, which becomes 502; an error
            // status from the simulator is passed on as it is.
            if (auto r = sim.Get(std::string(req.matches[1]).c_str())) {
                res.status = r->status;
                res.set_content(r->body, "application/json");
            } else {
                res.status = 502;
            }
        });
        // Listening once bound: connections wait for the thread.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        // Started last, when the handlers, m_simPort and m_port are set, so the thread sees them
        // complete without a lock.
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    ~RedirectingNode()
    {
        // The order matters: stop() ends the loop that join() waits for. The join has to come
        // before the members are destroyed, because the thread uses m_server and destroying a
        // std::thread that is still joinable terminates the program.
        m_server.stop();
        m_thread.join();
    }
    // No slash at the end, since callers append paths that begin with one. The host is the
    // simulators' loopback address, so only the port makes this a different origin.
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(m_port); }

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_simPort;
    int m_port = 0;
};

} // namespace

// One simulator and one CtlHome serve the whole run, while exporters are started per data row, so
// their counters begin at zero. The pattern tests ask TargetPolicy directly; the others run
// ovrinctl and judge it by exit code, by answers and by whether a simulator was reached.
class TestExporterTargets : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Started before its origins are read, so that m_home is given those of a running service.
        QVERIFY(m_sim.start());
        m_home.pointAt(QString::fromStdString(m_sim.nodeOrigin()), QString::fromStdString(m_sim.consoleOrigin()));
    }
    // Qt Test calls this before every data row, so a check on requestCount() sees the traffic of
    // its own row and not that of earlier ones.
    void init() { m_sim.reset(); }

    // Patterns as the owner writes them, and the origins each lets through.
    void patternsMatchWhatTheySay_data()
    {
        // The test function fetches columns by name and type, so a change here has to be made
        // there too.
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("origin");
        QTest::addColumn<bool>("allowed");
        const QStringList lan{QStringLiteral("*.example.lan")};
        QTest::newRow("name pattern, a name below") << lan << "http://node-b.example.lan:9091" << true;
        QTest::newRow("name pattern, deeper") << lan << "http://a.b.example.lan" << true;
        // The pattern asks for at least one label before the domain, so the bare domain needs an
        // entry of its own.
        QTest::newRow("name pattern, the domain itself") << lan << "http://example.lan:9091" << false;
        // The host ends in "example.lan" but not in ".example.lan"; a plain suffix comparison
        // without the dot would let it through.
        QTest::newRow("name pattern, a look-alike") << lan << "http://evilexample.lan:9091" << false;
        QTest::newRow("name pattern, an address") << lan << "http://10.0.0.1:9091" << false;
        // QUrl lower-cases the host while parsing, so the capitals in the entry are the ones the
        // policy itself has to fold.
        QTest::newRow("name, any case") << QStringList{"Node-B.lan"} << "http://NODE-b.LAN:1" << true;
        QTest::newRow("name, another") << QStringList{"node-b.lan"} << "http://node-c.lan:1" << false;
        // An entry is compared with the host as written, without looking the name up.
        QTest::newRow("names never match by address") << QStringList{"localhost"} << "http://127.0.0.1:1" << false;
        QTest::newRow("range, inside") << QStringList{"10.0.0.0/8"} << "http://10.20.30.40:9091" << true;
        QTest::newRow("range, outside") << QStringList{"10.0.0.0/8"} << "http://11.0.0.1:9091" << false;
        QTest::newRow("range, a name") << QStringList{"10.0.0.0/8"} << "http://ten.lan:9091" << false;
        // A host written as one number is the address it connects to.
        QTest::newRow("range, an address as one number")
            << QStringList{"127.0.0.0/8"} << "http://2130706433:9091" << true;
        QTest::newRow("range, an address as one number, outside")
            << QStringList{"10.0.0.0/8"} << "http://2130706433:9091" << false;
        QTest::newRow("range, IPv4 inside IPv6") << QStringList{"127.0.0.0/8"} << "http://[::ffff:127.0.0.1]:1" << true;
        // The brackets are optional around a range: this row has them, the next does not. fd12::1
        // shares the first 8 bits, fd, while fe80::1 begins with fe.
        QTest::newRow("IPv6 range") << QStringList{"[fd00::/8]"} << "http://[fd12::1]:9091" << true;
        QTest::newRow("IPv6 range, outside") << QStringList{"fd00::/8"} << "http://[fe80::1]:9091" << false;
        QTest::newRow("address with port") << QStringList{"192.168.1.20:9091"} << "http://192.168.1.20:9091" << true;
        QTest::newRow("address, another port") << QStringList{"192.168.1.20:9091"} << "http://192.168.1.20:22" << false;
        // A URL without a port counts as using its scheme's default, 443 for https, so an entry
        // with that port matches it.
        QTest::newRow("port of the scheme") << QStringList{"node.lan:443"} << "https://node.lan" << true;
        QTest::newRow("range with port") << QStringList{"10.0.0.0/8:9091"} << "http://10.1.1.1:9091" << true;
        // The address matches, but 9092 is not the listed 9091.
        QTest::newRow("IPv6 with port") << QStringList{"[::1]:9091"} << "http://[::1]:9092" << false;
        QTest::newRow("one of several") << QStringList{"node-a.lan", "10.0.0.0/8"} << "http://10.9.9.9:1" << true;
    }

    void patternsMatchWhatTheySay()
    {
        QFETCH(QStringList, entries);
        QFETCH(QString, origin);
        QFETCH(bool, allowed);
        TargetPolicy policy;
        // Every entry has to be accepted first; otherwise a row that expects a refusal could pass
        // merely because its pattern was not read.
        for (const QString &entry : entries) {
            QString problem;
            QVERIFY2(policy.add(entry, &problem), qPrintable(problem));
        }
        QCOMPARE(policy.allows(QUrl(origin)), allowed);
    }

    void patternsThatDoNotReadAreRefused_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("problem"); // %1: the entry
        const QString neither = QStringLiteral("'%1' is neither a host name, an address nor an address range");
        const QString range = QStringLiteral("'%1' is not an address range such as 10.0.0.0/8 or fd00::/8");
        const QString port = QStringLiteral("'%1': the port must be a number from 1 to 65535");
        const QString emptyPort = QStringLiteral("'%1' has an empty port");
        // Several rows sit just past a limit: /33 is one more than the 32 bits of an IPv4 address,
        // and 65536 one more than the highest port. Others fix which complaint wins: "[]:x" has no
        // host either, yet is refused for its port, while ":9091", whose port is good, is refused
        // as empty.
        const std::pair<const char *, QString> rows[] = {
            {"", QStringLiteral("an empty entry names no target")},
            {"*", neither},
            {"*.", QStringLiteral("'%1' is not a name pattern such as *.example.lan")},
            {"no spaces.lan", neither},
            {"10.0.0.0/33", range},
            {"10.0.0.0/x", range},
            {"node.lan:0", port},
            {"node.lan:65536", port},
            {"node.lan:", emptyPort},
            {"[::1", QStringLiteral("'%1' has no closing ']'")},
            {"[::1]x", QStringLiteral("'%1': only :PORT may follow ']'")},
            {"host:port", port},
            {"a..b", neither},
            {"[::1]:", emptyPort},
            {":9091", QStringLiteral("an empty entry names no target")},
            {"[]:x", port},
        };
        for (const auto &[entry, problem] : rows)
            QTest::newRow(entry) << QString::fromLatin1(entry) << problem;
    }

    void patternsThatDoNotReadAreRefused()
    {
        QFETCH(QString, entry);
        QFETCH(QString, problem);
        TargetPolicy policy;
        QString why;
        QVERIFY(!policy.add(entry, &why));
        // QString::arg() warns when the text has no place marker, as in the message for an empty
        // entry, so it is applied only where %1 occurs.
        QCOMPARE(why, problem.contains(u"%1") ? problem.arg(entry) : problem);
        // And on the command line, before anything is served.
        const auto run = m_home.run({QStringLiteral("serve-metrics"), QStringLiteral("--listen"),
                                     QStringLiteral("127.0.0.1:0"), QStringLiteral("--allow-target"), entry});
        // Exit code 2 marks a refused command line, as opposed to the 1 expected below when
        // listening itself fails.
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains("--allow-target"), run.err.constData());
    }

    // The exporter probes only what its list allows; the rest is answered
    // 403 with the reason, reaches no one and is counted.
    void probesOnlyAllowedTargets_data()
    {
        // The simulator's port is known only at run time, so entries and targets carry %1 and the
        // test fills it in.
        QTest::addColumn<QStringList>("allow");
        QTest::addColumn<bool>("fromFile");
        QTest::addColumn<QString>("target"); // %1: the simulator's port
        QTest::addColumn<int>("status");
        const QString sim = QStringLiteral("http://127.0.0.1:%1");
        QTest::newRow("nothing given: any on loopback") << QStringList{} << false << sim << 200;
        QTest::newRow("its address and port") << QStringList{"127.0.0.1:%1"} << false << sim << 200;
        QTest::newRow("another port") << QStringList{"127.0.0.1:%1"} << false << QStringLiteral("http://127.0.0.1:22")
                                      << 403;
        QTest::newRow("its range") << QStringList{"127.0.0.0/8"} << false << sim << 200;
        QTest::newRow("another range") << QStringList{"10.0.0.0/8"} << false << sim << 403;
        QTest::newRow("by name") << QStringList{"localhost:%1"} << false << QStringLiteral("http://localhost:%1")
                                 << 200;
        // The counterpart of the row above: listing localhost admits that spelling only, not the
        // address 127.0.0.1.
        QTest::newRow("a name does not allow its address") << QStringList{"localhost"} << false << sim << 403;
        // The comment and the blank line have to be skipped, and the match is the last entry, so
        // the file must be read to its end.
        QTest::newRow("from a file") << QStringList{"# the fleet", "", "10.0.0.0/8", "127.0.0.1:%1"} << true << sim
                                     << 200;
        QTest::newRow("from a file, not listed") << QStringList{"10.0.0.0/8"} << true << sim << 403;
    }

    void probesOnlyAllowedTargets()
    {
        QFETCH(QStringList, allow);
        QFETCH(bool, fromFile);
        QFETCH(QString, target);
        QFETCH(int, status);
        const QString port = QString::number(m_sim.nodePort());
        QStringList args;
        // Declared before the exporter and so destroyed after it: the file, which QTemporaryFile
        // removes on destruction, exists for as long as the exporter runs.
        QTemporaryFile file;
        if (fromFile) {
            QVERIFY(file.open());
            file.write(allow.join(u'\n').replace(QStringLiteral("%1"), port).toUtf8());
            // Closing writes out the buffered text before the exporter reads the file; the file
            // itself stays on disk.
            file.close();
            args << QStringLiteral("--allow-targets-file") << file.fileName();
        } else {
            // QString::replace() changes the string in place, hence the copy of each entry.
            for (const QString &entry : allow)
                args << QStringLiteral("--allow-target") << QString(entry).replace(QStringLiteral("%1"), port);
        }
        RunningExporter exporter(m_home, args);
        QVERIFY(exporter.port() > 0);
        const auto s = exporter.probe(target.replace(QStringLiteral("%1"), port).toStdString());
        QCOMPARE(s.status, status);
        if (status == 403) {
            QVERIFY2(s.body.contains(QStringLiteral("is not among the targets")), qPrintable(s.body));
            // The refusal comes before any contact: not a single request may reach the simulator.
            QCOMPARE(m_sim.requestCount(), size_t(0));
        } else {
            QVERIFY2(hasLine(s.body, QStringLiteral("ovrin_up 1")), qPrintable(s.body));
        }
        // This exporter has answered exactly one probe, so the counter is 1 after a refusal and 0
        // otherwise. The line is expected with 0 as well, not left out.
        const auto own = exporter.get("/metrics");
        QVERIFY2(hasLine(own.body, QStringLiteral("ovrin_exporter_probes_refused_total{reason=\"not_allowed\"} %1")
                                       .arg(status == 403 ? 1 : 0)),
                 qPrintable(own.body));
    }

    // Listening beyond loopback needs a list of targets or the owner's word
    // for any; the check comes before anything listens.
    void listeningBeyondLoopbackNeedsAList_data()
    {
        // Holds the host alone, since the test appends the port; an IPv6 address therefore needs
        // its brackets.
        QTest::addColumn<QString>("listen");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("passes"); // goes on to listen (here: fails to bind a port in use)
        QTest::newRow("any IPv4") << "0.0.0.0" << QStringList{} << false;
        QTest::newRow("any IPv6") << "[::]" << QStringList{} << false;
        QTest::newRow("a LAN address") << "192.168.1.20" << QStringList{} << false;
        QTest::newRow("a host name") << "node-a.lan" << QStringList{} << false;
        QTest::newRow("with a list") << "0.0.0.0" << QStringList{"--allow-target", "10.0.0.0/8"} << true;
        QTest::newRow("with the owner's word") << "0.0.0.0" << QStringList{"--allow-any-target"} << true;
        // Naming targets and allowing any contradict each other, so this is refused although
        // either option alone would pass.
        QTest::newRow("both at once") << "0.0.0.0" << QStringList{"--allow-any-target", "--allow-target", "10.0.0.0/8"}
                                      << false;
    }

    void listeningBeyondLoopbackNeedsAList()
    {
        QFETCH(QString, listen);
        QFETCH(QStringList, args);
        QFETCH(bool, passes);
        // A port held on loopback: the exporter that passes the check cannot
        // bind it on any address either, so it never listens beyond loopback.
        QTcpServer held;
        QVERIFY(held.listen(QHostAddress::LocalHost, 0));
        // The command ends by itself in both cases, refused by the check or failing to bind, so
        // run() can wait for its exit code.
        const auto run = m_home.run(QStringList{QStringLiteral("serve-metrics"), QStringLiteral("--listen"),
                                                QStringLiteral("%1:%2").arg(listen).arg(held.serverPort())}
                                    + args);
        // The exit code tells how far it came: 1 means the check passed and binding failed, 2 that
        // the command line was refused.
        if (passes) {
            QCOMPARE(run.exitCode, 1);
            QVERIFY2(run.err.contains("cannot listen on"), run.err.constData());
        } else {
            QCOMPARE(run.exitCode, 2);
            // The rows without a list are told about --allow-target, the row with both options
            // that they exclude each other.
            QVERIFY2(run.err.contains("--allow-target") || run.err.contains("exclude each other"), run.err.constData());
        }
        QCOMPARE(m_sim.requestCount(), size_t(0));
    }

    // A probe follows redirects within the target's origin, never to another.
    void followsNoRedirectToAnotherOrigin_data()
    {
        QTest::addColumn<bool>("elsewhere");
        QTest::addColumn<int>("up");
        QTest::newRow("to another origin") << true << 0;
        QTest::newRow("within the origin") << false << 1;
    }

    void followsNoRedirectToAnotherOrigin()
    {
        QFETCH(bool, elsewhere);
        QFETCH(int, up);
        // A second simulator stands for the other origin; the exporter is given only the node's
        // origin, so a request here can come only from a followed redirect.
        Simulator other;
        QVERIFY(other.start());
        RedirectingNode node(elsewhere ? other.nodeOrigin() : std::string(),
                             elsewhere ? other.nodePort() : m_sim.nodePort());
        // Without arguments any loopback target may be probed, so the outcome depends on how
        // redirects are handled and not on an allow-list.
        RunningExporter exporter(m_home);
        QVERIFY(exporter.port() > 0);
        const auto s = exporter.probe(node.origin(), 3);
        // A node that cannot be read still gives 200; the failure shows as ovrin_up 0 in the body.
        QCOMPARE(s.status, 200);
        QVERIFY2(hasLine(s.body, QStringLiteral("ovrin_up %1").arg(up)), qPrintable(s.body));
        // Checks where requests ended up, not just the figure: none at the other origin, or the
        // GPU list fetched from m_sim by way of /moved.
        if (elsewhere)
            QCOMPARE(other.requestCount(), size_t(0));
        else
            QVERIFY(!m_sim.requests("list/gpu/info").empty());
    }

private:
    Simulator m_sim;
    ovrin::test::CtlHome m_home;
};

// Runs with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestExporterTargets)
#include "tst_exportertargets.moc"
