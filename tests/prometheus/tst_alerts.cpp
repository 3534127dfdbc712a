// The shipped alert rules end to end, all on loopback: simulated nodes and a
// console, the exporter, Debian's real Prometheus evaluating the rules (their
// waits shortened) and Debian's Alertmanager delivering to a webhook receiver
// in this test. A stopped node raises its own alert and no other, a stopped
// console one alert for the fleet and no node alert, a stopped exporter one
// alert of its own; each clears when its service returns.

#include "exporterrun.h"
#include "simulator.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QtCore/qfloat16.h> // complete, so nlohmann::json can rule it out in QCOMPARE

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>

using ovrin::sim::Simulator;
using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

// The test configuration: short intervals, and the alerts tried here with a
// short wait. The other alerts keep theirs, so they cannot fire in a run.
constexpr int kScrapeSeconds = 1;
// The check on the rewritten rules in initTestCase looks for the literal "for: 5s", so the two
// must change together.
constexpr int kForSeconds = 5;
// These must match the alert names in the shipped rules letter for letter; a name that matches no
// rule makes the count check in initTestCase fail.
const std::set<QString> kShortened{"OvrinNodeDown", "OvrinConsoleUnreachable", "OvrinExporterDown"};
// How long a step may take before the test gives up on it (not a goal).
constexpr auto kPatience = std::chrono::seconds(90);

// Listening on port 0 lets the system pick a port. The socket closes when s goes out of scope,
// which frees the number for the real server; if listening fails the result is 0.
int freePort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

// The shipped rules with the `for` of the alerts in `shortened` replaced.
QByteArray rulesWithShortWaits(const QByteArray &shipped, const std::set<QString> &shortened, int seconds)
{
    static const QRegularExpression alertLine(QStringLiteral(R"(^\s*- alert:\s*(\S+))"));
    // Group 1 keeps the indentation and the key, so replacing the value leaves the YAML nesting as
    // it was.
    static const QRegularExpression forLine(QStringLiteral(R"(^(\s*for:\s*)\S+\s*$)"));
    QByteArray out;
    // The alert whose rule the loop is in. A `for` line does not name its alert, so it belongs to
    // the last alert line seen above it.
    QString current;
    for (const QByteArray &raw : shipped.split('\n')) {
        QString line = QString::fromUtf8(raw);
        if (const auto m = alertLine.match(line); m.hasMatch())
            current = m.captured(1);
        else if (line.trimmed().startsWith(QLatin1String("- record:")))
            current.clear();
        if (const auto m = forLine.match(line); m.hasMatch() && shortened.count(current))
            line = m.captured(1) + QString::number(seconds) + u's';
        out += line.toUtf8() + '\n';
    }
    // Each piece got its newline back, so a file that ends in a newline gains one blank line at
    // the end, which YAML ignores.
    return out;
}

// The webhook receiver Alertmanager delivers to.
class Receiver
{
public:
    // One alert as last reported. Name and instance together identify it; instance is empty when
    // the alert has no such label.
    struct Alert
    {
        std::string name;
        std::string instance;
        std::string status; // "firing" or "resolved"
        Clock::time_point at; // when the latest notification arrived
        // Status and time are left out, so in a set two reports of the same alert count as one
        // element.
        bool operator<(const Alert &o) const { return std::tie(name, instance) < std::tie(o.name, o.instance); }
    };

    Receiver()
    {
        // This handler runs on the server's own threads while the test thread reads the results,
        // so m_latest and m_notifications are touched only under m_mutex.
        m_server.Post("/alerts", [this](const httplib::Request &req, httplib::Response &res) {
            // With exceptions turned off, a malformed body gives a discarded value that is not an
            // object; it is skipped below and still answered.
            const json doc = json::parse(req.body, nullptr, false);
            {
                std::lock_guard lock(m_mutex);
                if (doc.is_object() && doc.contains("alerts") && doc["alerts"].is_array()) {
                    // One delivery can carry several alerts, so m_notifications counts alerts and
                    // not requests.
                    for (const auto &a : doc["alerts"]) {
                        const auto labels = a.value("labels", json::object());
                        Alert alert{labels.value("alertname", ""), labels.value("instance", ""), a.value("status", ""),
                                    Clock::now()};
                        // The newest report replaces the older one. A resolved alert keeps its
                        // entry with the new status, which lets a test read when it cleared.
                        m_latest[{alert.name, alert.instance}] = alert;
                        ++m_notifications;
                    }
                }
            }
            // Sent after the lock is released, so a woken waiter can take the mutex at once.
            m_changed.notify_all();
            res.set_content("ok", "text/plain");
        });
        // Bound means listening: deliveries wait in the backlog until the
        // accept loop runs.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        // Started last, when the port is bound and all members exist. The thread uses this object
        // through the captured pointer, so the destructor must join it before the members go.
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    // stop() makes listen_after_bind return, which lets join finish; destroying a std::thread that
    // is still joinable would end the program.
    ~Receiver()
    {
        m_server.stop();
        m_thread.join();
    }
    int port() const { return m_port; }

    // Alerts whose latest notification says firing.
    std::set<Alert> firing() const
    {
        std::lock_guard lock(m_mutex);
        return firingLocked();
    }
    std::size_t notifications() const
    {
        std::lock_guard lock(m_mutex);
        return m_notifications;
    }
    // Returns a copy, so the result stays valid after the lock is released, and nullopt when the
    // alert was never reported. The tests dereference it only once the alert is known to have
    // arrived.
    std::optional<Alert> latest(const std::string &name, const std::string &instance) const
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_latest.find({name, instance});
        return it == m_latest.end() ? std::nullopt : std::optional<Alert>(it->second);
    }

    // Waits for a notification after which `done` holds; false when none came in time.
    template <class Pred>
    bool waitUntil(Pred done, std::chrono::seconds patience = kPatience)
    {
        // The condition is checked before the first wait, so a state that already holds returns at
        // once. It runs with m_mutex held and is handed the firing set; calling firing() or
        // another locking method from inside it would lock the same mutex twice.
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, patience, [&] { return done(firingLocked()); });
    }

private:
    // The caller must hold m_mutex. It exists apart from firing() so that waitUntil can use it
    // under the lock it already has.
    std::set<Alert> firingLocked() const
    {
        std::set<Alert> out;
        for (const auto &[key, alert] : m_latest)
            if (alert.status == "firing")
                out.insert(alert);
        return out;
    }

    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    // Mutable because the const readers lock it too.
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<std::pair<std::string, std::string>, Alert> m_latest;
    std::size_t m_notifications = 0;
};

// Reduces alerts to name and instance, so that a test can compare them with a written set and with
// alertmanagerActive().
std::set<std::pair<std::string, std::string>> keys(const std::set<Receiver::Alert> &alerts)
{
    std::set<std::pair<std::string, std::string>> out;
    for (const auto &a : alerts)
        out.insert({a.name, a.instance});
    return out;
}

double secondsSince(Clock::time_point t0, Clock::time_point t) { return std::chrono::duration<double>(t - t0).count(); }

} // namespace

// Runs the whole alert chain once for all tests: initTestCase starts every service, and the slots
// then stop one service each in the order they are declared. The first two bring their service
// back and wait for quiet(), so the next starts without alerts; the exporter test must stay last
// because it does not.
class TestAlerts : public QObject
{
    Q_OBJECT

    json query(const std::string &promql) const
    {
        httplib::Client client("127.0.0.1", m_promPort);
        client.set_read_timeout(10, 0);
        // PromQL contains braces, quotes and equals signs, which have to be escaped in a URL.
        auto r = client.Get(("/api/v1/query?query=" + httplib::detail::encode_query_param(promql)).c_str());
        if (!r || r->status != 200)
            return json();
        const json doc = json::parse(r->body, nullptr, false);
        // Any failure gives a null value, while a query that matches no series gives an empty
        // array. Callers depend on that difference.
        return doc.is_object() && doc.value("status", "") == "success" ? doc["data"]["result"] : json();
    }
    double scalar(const std::string &promql) const
    {
        const json r = query(promql);
        // A sample is a pair of timestamp and value, with the value as a string. Unless exactly
        // one series answers, the result is -1, which no check here expects, so polling simply
        // goes on while Prometheus starts.
        return r.is_array() && r.size() == 1 ? std::stod(r[0]["value"][1].get<std::string>()) : -1;
    }
    // Alertmanager's own list of active alerts, as (alertname, instance).
    std::set<std::pair<std::string, std::string>> alertmanagerActive() const
    {
        std::set<std::pair<std::string, std::string>> out;
        httplib::Client client("127.0.0.1", m_amPort);
        auto r = client.Get("/api/v2/alerts?active=true&silenced=false&inhibited=false");
        // A failed request returns a made-up entry, because an empty set would pass as "no alerts"
        // in the comparisons.
        if (!r || r->status != 200)
            return {{"unreadable", ""}};
        for (const auto &a : json::parse(r->body, nullptr, false)) {
            const auto labels = a.value("labels", json::object());
            out.insert({labels.value("alertname", ""), labels.value("instance", "")});
        }
        return out;
    }

    // True only says that the program was launched, not that it listens yet; initTestCase polls
    // for that afterwards.
    bool startProcess(QProcess &p, const QString &program, const QStringList &args)
    {
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, args);
        return p.waitForStarted();
    }
    void stopProcess(QProcess &p, const char *name)
    {
        if (p.state() == QProcess::NotRunning)
            return;
        // Asks the process to end and gives it 20 seconds before killing it. The wait after that
        // lets a killed process finish too, so its last output can be read.
        p.terminate();
        if (!p.waitForFinished(20000))
            p.kill();
        p.waitForFinished();
        if (QTest::currentTestFailed())
            qInfo().noquote() << name << "said:" << p.readAll().right(3000);
    }
    // Nothing pending or firing in Prometheus, nothing at the receiver.
    bool quiet() const
    {
        // Prometheus keeps an ALERTS series for pending alerts as well as firing ones. The array
        // test makes a failed query count as not quiet.
        const json alerts = query("ALERTS");
        return alerts.is_array() && alerts.empty() && m_receiver->firing().empty();
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QString prometheus = ovrin::test::prometheusTool("prometheus");
        const QString alertmanager = ovrin::test::prometheusTool("prometheus-alertmanager");
        if (prometheus.isEmpty() || alertmanager.isEmpty()) {
            // Where the tools are required a missing one is a failure; elsewhere the whole test is
            // skipped.
            if (ovrin::test::prometheusRequired())
                QFAIL("prometheus or prometheus-alertmanager not found (Debian packages of those names)");
            QSKIP("prometheus or prometheus-alertmanager not found: install the Debian packages; "
                  ".ci/steps/40-prometheus.sh does and runs this test");
        }
        QVERIFY(m_dir.isValid());

        // Three nodes on fixed ports, so that a stopped one comes back where
        // Prometheus looks for it; and the console of a fourth simulator.
        for (int i = 0; i < 3; ++i) {
            Simulator::Options o;
            o.seed = unsigned(200 + i);
            o.nodePort = freePort();
            m_nodes[i] = std::make_unique<Simulator>(o);
            QVERIFY(m_nodes[i]->start());
        }
        // The console runs in a simulator of its own, so stopping it leaves all three nodes
        // running.
        Simulator::Options c;
        c.seed = 300;
        c.consolePort = freePort();
        m_console = std::make_unique<Simulator>(c);
        QVERIFY(m_console->start());
        // Has to come before the exporter is created, which is handed this home. Prometheus names
        // all three nodes itself, as probe targets.
        m_home.pointAt(QString::fromStdString(m_nodes[0]->nodeOrigin()),
                       QString::fromStdString(m_console->consoleOrigin()));
        m_exporter = std::make_unique<ovrin::test::RunningExporter>(m_home);
        QVERIFY(m_exporter->port() > 0);
        const QString exporter = QStringLiteral("127.0.0.1:%1").arg(m_exporter->port());

        m_receiver = std::make_unique<Receiver>();
        QVERIFY(m_receiver->port() > 0);

        QFile shipped(QStringLiteral(OVRIN_SOURCE_DIR "/docs/prometheus-rules.yml"));
        QVERIFY(shipped.open(QIODevice::ReadOnly));
        const QByteArray rules = rulesWithShortWaits(shipped.readAll(), kShortened, kForSeconds);
        // Proves that each listed alert was found and shortened: three names, three matches. A
        // renamed alert, or another rule that already waits 5s, would change the count.
        QVERIFY(rules.count(QByteArrayLiteral("for: 5s")) == int(kShortened.size()));
        QFile rulesFile(m_dir.filePath(QStringLiteral("rules.yml")));
        QVERIFY(rulesFile.open(QIODevice::WriteOnly) && rulesFile.write(rules) == rules.size());
        // Closing flushes the rules to disk before Prometheus is started and reads them.
        rulesFile.close();

        m_amPort = freePort();
        // Grouping by alertname and instance gives each alert its own delivery, and the one-second
        // waits keep it prompt. The repeat interval of an hour is longer than a run, so no
        // reminder disturbs the notification count; send_resolved is what makes clearing visible
        // to the receiver.
        const QString amConfig = QStringLiteral("route:\n"
                                                "  receiver: hook\n"
                                                "  group_by: [alertname, instance]\n"
                                                "  group_wait: 1s\n"
                                                "  group_interval: 1s\n"
                                                "  repeat_interval: 1h\n"
                                                "receivers:\n"
                                                "  - name: hook\n"
                                                "    webhook_configs:\n"
                                                "      - url: http://127.0.0.1:%1/alerts\n"
                                                "        send_resolved: true\n")
                                     .arg(m_receiver->port());
        QFile amFile(m_dir.filePath(QStringLiteral("alertmanager.yml")));
        QVERIFY(amFile.open(QIODevice::WriteOnly) && amFile.write(amConfig.toUtf8()) > 0);
        amFile.close();
        // No cluster listener: it would bind every address.
        QVERIFY(startProcess(m_alertmanager, alertmanager,
                             {QStringLiteral("--config.file=%1").arg(amFile.fileName()),
                              QStringLiteral("--storage.path=%1").arg(m_dir.filePath(QStringLiteral("am"))),
                              QStringLiteral("--web.listen-address=127.0.0.1:%1").arg(m_amPort),
                              QStringLiteral("--cluster.listen-address="), QStringLiteral("--log.level=warn")}));

        QString targets;
        for (const auto &sim : m_nodes)
            targets += QStringLiteral("'%1',").arg(QString::fromStdString(sim->nodeOrigin()));
        // Drops the comma after the last target, so three nodes give three quoted entries with two
        // commas.
        targets.chop(1);
        // Relabelling moves each node's address into the target parameter and the instance label,
        // then points the scrape at the exporter. The order of rules matters, as the address is
        // overwritten last. The two-argument arg() fills %1 and %2 in one pass; each later arg()
        // fills the lowest marker left, so the calls must follow the numbering. The timeout of
        // 900ms stays below the one-second interval, since Prometheus rejects a longer one.
        const QString config = QStringLiteral("global:\n"
                                              "  scrape_interval: %3s\n"
                                              "  scrape_timeout: 900ms\n"
                                              "  evaluation_interval: %3s\n"
                                              "rule_files: ['%4']\n"
                                              "alerting:\n"
                                              "  alertmanagers:\n"
                                              "    - static_configs:\n"
                                              "        - targets: ['127.0.0.1:%5']\n"
                                              "scrape_configs:\n"
                                              "  - job_name: ovrin\n"
                                              "    metrics_path: /probe\n"
                                              "    static_configs:\n"
                                              "      - targets: [%1]\n"
                                              "    relabel_configs:\n"
                                              "      - source_labels: [__address__]\n"
                                              "        target_label: __param_target\n"
                                              "      - source_labels: [__param_target]\n"
                                              "        target_label: instance\n"
                                              "      - target_label: __address__\n"
                                              "        replacement: %2\n"
                                              "      - target_label: exporter\n"
                                              "        replacement: %2\n"
                                              "  - job_name: ovrin-local\n"
                                              "    static_configs:\n"
                                              "      - targets: ['%2']\n"
                                              "        labels:\n"
                                              "          exporter: '%2'\n")
                                   .arg(targets, exporter)
                                   .arg(kScrapeSeconds)
                                   .arg(rulesFile.fileName())
                                   .arg(m_amPort);
        QFile file(m_dir.filePath(QStringLiteral("prometheus.yml")));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(config.toUtf8()) > 0);
        file.close();
        m_promPort = freePort();
        QVERIFY(startProcess(m_prometheus, prometheus,
                             {QStringLiteral("--config.file=%1").arg(file.fileName()),
                              QStringLiteral("--storage.tsdb.path=%1").arg(m_dir.filePath(QStringLiteral("data"))),
                              QStringLiteral("--web.listen-address=127.0.0.1:%1").arg(m_promPort),
                              QStringLiteral("--log.level=warn")}));

        // Every node and the console seen up, and nothing alerting.
        QTRY_VERIFY_WITH_TIMEOUT(scalar("sum(ovrin_up{job=\"ovrin\"})") == 3, 90000);
        QTRY_VERIFY_WITH_TIMEOUT(scalar("min(ovrin_console_up{job=\"ovrin\"})") == 1, 30000);
        // Covers both jobs: the probes through the exporter and the scrape of the exporter itself.
        QTRY_VERIFY_WITH_TIMEOUT(scalar("min(up)") == 1, 30000);
        // An alert already pending here would be blamed on whichever service the first test stops.
        QVERIFY(quiet());
        // The extra parentheses keep the commas in the template arguments from splitting the
        // macro's arguments.
        QCOMPARE(alertmanagerActive(), (std::set<std::pair<std::string, std::string>>{}));
    }

    // Prometheus stops before the exporter it scrapes, and Alertmanager before the receiver it
    // delivers to. This also works after a skipped or failed start: a process that is not running
    // is passed over and resetting an empty pointer does nothing.
    void cleanupTestCase()
    {
        stopProcess(m_prometheus, "prometheus");
        stopProcess(m_alertmanager, "alertmanager");
        m_exporter.reset();
        m_receiver.reset();
    }

    void aStoppedNodeRaisesItsAlertAlone()
    {
        Simulator &node = *m_nodes[1];
        // The node's origin is also its instance label, through the relabelling in the Prometheus
        // configuration.
        const std::string instance = node.nodeOrigin();
        const std::set<std::pair<std::string, std::string>> expected{{"OvrinNodeDown", instance}};

        const auto stopped = Clock::now();
        node.stop();
        // Waits for any alert, not the expected one, so a wrong alert ends the wait and shows up
        // in the comparison below.
        QVERIFY2(m_receiver->waitUntil([](const auto &firing) { return !firing.empty(); }), "no alert arrived");
        QCOMPARE(keys(m_receiver->firing()), expected);
        // Read before the node returns, because the resolved notification overwrites the time of
        // arrival.
        const double raised = secondsSince(stopped, m_receiver->latest("OvrinNodeDown", instance)->at);
        // Alertmanager knows of nothing else either, also a little later.
        QCOMPARE(alertmanagerActive(), expected);
        QCOMPARE(scalar("sum(ovrin_up{job=\"ovrin\"})"), 2.0);
        QCOMPARE(scalar("min(ovrin_console_up)"), 1.0);

        const auto restarted = Clock::now();
        QVERIFY(node.start());
        // Prometheus has a fixed target list, so the node must come back at the same address for
        // its alert to clear.
        QCOMPARE(node.nodeOrigin(), instance);
        QVERIFY2(m_receiver->waitUntil([](const auto &firing) { return firing.empty(); }), "the alert did not clear");
        const double resolved = secondsSince(restarted, m_receiver->latest("OvrinNodeDown", instance)->at);
        QCOMPARE(m_receiver->latest("OvrinNodeDown", instance)->status, std::string("resolved"));
        qInfo("node stopped: OvrinNodeDown raised after %.1f s (for %d s + 2 scrapes of %d s), resolved %.1f s after "
              "the node returned",
              raised, kForSeconds, kScrapeSeconds, resolved);
        // The receiver hearing "resolved" is not enough: this also waits until Prometheus holds no
        // pending alert that could leak into the next test.
        QTRY_VERIFY_WITH_TIMEOUT(quiet(), 30000);
    }

    void aStoppedConsoleRaisesOneAlertForTheFleet()
    {
        // One entry with an empty instance: the alert speaks for the fleet, not for each node that
        // lost the console.
        const std::set<std::pair<std::string, std::string>> expected{{"OvrinConsoleUnreachable", ""}};
        const std::size_t before = m_receiver->notifications();

        const auto stopped = Clock::now();
        m_console->stop();
        QVERIFY2(m_receiver->waitUntil([](const auto &firing) { return !firing.empty(); }), "no alert arrived");
        QCOMPARE(keys(m_receiver->firing()), expected);
        const double raised = secondsSince(stopped, m_receiver->latest("OvrinConsoleUnreachable", "")->at);
        QCOMPARE(alertmanagerActive(), expected);
        // Every node still counts as up, and none alerts.
        QCOMPARE(scalar("sum(ovrin_up{job=\"ovrin\"})"), 3.0);
        // The maximum is 0 only if series exist and each reads 0; with no series at all scalar()
        // would give -1.
        QCOMPARE(scalar("max(ovrin_console_up)"), 0.0);
        // Exactly one alert was delivered since the console stopped. This catches an extra one
        // that was raised and cleared again, which the firing set would no longer show.
        QCOMPARE(m_receiver->notifications(), before + 1);

        const auto restarted = Clock::now();
        QVERIFY(m_console->start());
        QVERIFY2(m_receiver->waitUntil([](const auto &firing) { return firing.empty(); }), "the alert did not clear");
        const double resolved = secondsSince(restarted, m_receiver->latest("OvrinConsoleUnreachable", "")->at);
        qInfo("console stopped: OvrinConsoleUnreachable raised after %.1f s, resolved %.1f s after it returned", raised,
              resolved);
        QTRY_VERIFY_WITH_TIMEOUT(quiet(), 30000);
    }

    // Last: the exporter does not come back.
    void aStoppedExporterRaisesItsOwnAlert()
    {
        // Taken now, because the exporter object is gone after the reset below.
        const std::string exporter = "127.0.0.1:" + std::to_string(m_exporter->port());
        const std::set<std::pair<std::string, std::string>> expected{{"OvrinExporterDown", ""}};
        const auto stopped = Clock::now();
        m_exporter.reset();
        QVERIFY2(m_receiver->waitUntil([](const auto &firing) { return !firing.empty(); }), "no alert arrived");
        // The node and console series go stale with the exporter: no alert of theirs.
        QCOMPARE(keys(m_receiver->firing()), expected);
        QCOMPARE(alertmanagerActive(), expected);
        // The receiver does not keep the exporter label, so it is read from Prometheus. The state
        // filter leaves out alerts that are only pending.
        const json alert = query("ALERTS{alertstate=\"firing\"}");
        // Also guards the index below, as an empty result would have no first element.
        QCOMPARE(alert.size(), size_t(1));
        QCOMPARE(alert[0]["metric"].value("exporter", ""), exporter);
        qInfo("exporter stopped: OvrinExporterDown raised after %.1f s",
              secondsSince(stopped, m_receiver->latest("OvrinExporterDown", "")->at));
    }

private:
    // Holds the configurations and the data of both servers. Declared first, so it is destroyed
    // last, after the process objects that use it.
    QTemporaryDir m_dir;
    ovrin::test::CtlHome m_home;
    std::array<std::unique_ptr<Simulator>, 3> m_nodes;
    std::unique_ptr<Simulator> m_console;
    // Declared after m_home, which it was built from, so that it is destroyed first.
    std::unique_ptr<ovrin::test::RunningExporter> m_exporter;
    std::unique_ptr<Receiver> m_receiver;
    QProcess m_prometheus;
    QProcess m_alertmanager;
    int m_promPort = 0;
    int m_amPort = 0;
};

QTEST_GUILESS_MAIN(TestAlerts)
#include "tst_alerts.moc"
