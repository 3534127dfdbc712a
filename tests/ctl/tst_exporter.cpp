// `ovrinctl serve-metrics`: what a scrape reads, how a failing node shows,
// which targets are refused, the bounds on labels and on probes at once, and
// Prometheus' own check of the text.

#include "exporterrun.h"
#include "simulator.h"
#include "testsupport.h"

#include <nlohmann/json.hpp>

#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryFile>
#include <QTest>
#include <QtCore/qfloat16.h> // complete, so nlohmann::json can rule it out in QCOMPARE

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

using ovrin::sim::Fault;
using ovrin::sim::FaultKind;
using ovrin::sim::Simulator;
using ovrin::test::RunningExporter;
using ovrin::test::samplesOf;
using json = nlohmann::json;

namespace {

constexpr double kGiB = 1024.0 * 1024 * 1024;
const std::string kAccount = "0x1111111111111111111111111111111111111111";
const std::string kWorker = "0x2222222222222222222222222222222222222222";
// A model name with every character the label format escapes.
const std::string kTrickyModel = "RTX \"Pro\" \\ 48G\nrev2";

void fixedNode(Simulator &sim)
{
    sim.setData("get/running/tp", 12.5);
    sim.setData("get/running/state", {{"running_time", 1},
                                      {"completed_task_count", 42},
                                      {"nm_ip_addr", "203.0.113.9"},
                                      {"nm_location", "Lisbon"},
                                      {"nm_delay_time", "26ms"}});
    sim.setGpus(json::array({{{"seq", 0},
                              {"model", kTrickyModel},
                              {"temp", 61},
                              {"usage", 50.5},
                              {"power_rating", 300},
                              {"mem_total", 24 * kGiB},
                              {"status", "Working"}}}));
    sim.setData("get/hardware/info", {{"cpu_name", "c"},
                                      {"cpu_frequency", "1GHz"},
                                      {"cpu_usage", 25},
                                      {"ram_usage", 40},
                                      {"disk_usage", 68.8},
                                      {"ram_size", 16 * kGiB},
                                      {"disk_size", 500e9}});
    sim.setAccounts({kAccount});
    sim.setCurrentAccount(kAccount);
    sim.setWorkerAccount(kWorker);
    sim.setData("client/totalreward", {{"total", 1234.5}, {"unclaimed", 1000}, {"claimed", 234.5}});
}

// Compares whole lines, so "ovrin_up 1" is not found inside a longer line such as "ovrin_up 10". A
// raw line break inside a label would split its sample in two and make the match fail.
bool hasLine(const QString &body, const QString &line) { return body.split(u'\n').contains(line); }

} // namespace

class TestExporter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The order matters: the simulator must be running before its origins can be asked for, and
    // the home must name them before the exporter is started from it.
    void initTestCase()
    {
        QVERIFY(m_sim.start());
        m_home.pointAt(QString::fromStdString(m_sim.nodeOrigin()), QString::fromStdString(m_sim.consoleOrigin()));
        m_exporter = std::make_unique<RunningExporter>(m_home);
        QVERIFY(m_exporter->port() > 0);
    }
    void init() { m_sim.reset(); }
    // Ends the shared exporter while the simulator and the home it works with still exist.
    void cleanupTestCase() { m_exporter.reset(); }

    void probeServesTheNodesFigures()
    {
        fixedNode(m_sim);
        const auto s = m_exporter->probe(m_sim.nodeOrigin());
        QCOMPARE(s.status, 200);
        QCOMPARE(s.contentType, std::string("text/plain; version=0.0.4; charset=utf-8"));
        // {gpu="0",model="RTX \"Pro\" \\ 48G\nrev2"}
        const QString gpu = QStringLiteral("{gpu=\"0\",model=\"RTX \\\"Pro\\\" \\\\ 48G\\nrev2\"}");
        for (const QString &line :
             {QStringLiteral("ovrin_up 1"), QStringLiteral("ovrin_console_up 1"),
              QStringLiteral("ovrin_node_info{node_id=\"%1\",location=\"Lisbon\",cpu_model=\"c\"} 1")
                  .arg(QString::fromStdString(kWorker)),
              QStringLiteral("ovrin_node_start_time_seconds 1"), QStringLiteral("ovrin_node_receiving 1"),
              QStringLiteral("ovrin_node_rate_tp_per_second 12.5"),
              QStringLiteral("ovrin_node_completed_tasks_total 42"),
              QStringLiteral("ovrin_node_network_lag_seconds 0.026"), QStringLiteral("ovrin_gpus 1"),
              QStringLiteral("ovrin_gpu_temperature_celsius") + gpu + QStringLiteral(" 61"),
              QStringLiteral("ovrin_gpu_utilization_ratio") + gpu + QStringLiteral(" 0.505"),
              QStringLiteral("ovrin_gpu_power_watts") + gpu + QStringLiteral(" 300"),
              QStringLiteral("ovrin_gpu_memory_size_bytes") + gpu + QStringLiteral(" 25769803776"),
              QStringLiteral("ovrin_cpu_utilization_ratio 0.25"), QStringLiteral("ovrin_memory_utilization_ratio 0.4"),
              QStringLiteral("ovrin_disk_utilization_ratio 0.688"),
              QStringLiteral("ovrin_account_reward_total{account=\"0x1111************************1111\"} 1234.5")})
            QVERIFY2(hasLine(s.body, line), qPrintable(QStringLiteral("missing: %1\n%2").arg(line, s.body)));
        QCOMPARE(samplesOf(s.body, QStringLiteral("ovrin_probe_duration_seconds")).size(), 1);
        // The exporter's own figures are on its /metrics, not in a probe's.
        QVERIFY2(!s.body.contains(QStringLiteral("ovrin_exporter_")), qPrintable(s.body));
        // The probe went to the target, and only there.
        QVERIFY(!m_sim.requests("list/gpu/info").empty());
    }

    // The exporter runs without the C library's per-thread caches of freed
    // blocks, which make its heap creep scrape after scrape, and keeps any
    // other allocator setting it was started with; a cache size chosen by
    // whoever started it stands.
    void runsWithoutThreadCaches_data()
    {
        QTest::addColumn<QByteArray>("given");
        QTest::addColumn<QByteArray>("running");
        QTest::newRow("nothing given") << QByteArray() << QByteArray("glibc.malloc.tcache_count=0");
        // What was given stays in front and the cache setting is appended after a colon, which is
        // how the variable separates its settings.
        QTest::newRow("another setting") << QByteArray("glibc.malloc.arena_max=2")
                                         << QByteArray("glibc.malloc.arena_max=2:glibc.malloc.tcache_count=0");
        QTest::newRow("cache size chosen")
            << QByteArray("glibc.malloc.tcache_count=3") << QByteArray("glibc.malloc.tcache_count=3");
    }

    // Changes the variable in the test's own process, starts an exporter that inherits it, and
    // then reads from /proc what environment that exporter really runs with.
    void runsWithoutThreadCaches()
    {
        QFETCH(QByteArray, given);
        QFETCH(QByteArray, running);
        // qgetenv gives an empty array both for an unset and for an empty variable, so this flag
        // is needed to put back the right one of the two.
        const bool had = qEnvironmentVariableIsSet("GLIBC_TUNABLES");
        const QByteArray before = qgetenv("GLIBC_TUNABLES");
        // A failing QVERIFY or QCOMPARE returns from the function at once; the guard still
        // restores the variable then, so later tests do not start their exporters with this row's
        // setting.
        auto restore = qScopeGuard([&] {
            if (had)
                qputenv("GLIBC_TUNABLES", before);
            else
                qunsetenv("GLIBC_TUNABLES");
        });
        // Has to be done before the exporter below is constructed, as a child process gets its
        // environment when it is started.
        if (given.isEmpty())
            qunsetenv("GLIBC_TUNABLES");
        else
            qputenv("GLIBC_TUNABLES", given);
        RunningExporter exporter(m_home);
        QVERIFY(exporter.port() > 0);
        // This file shows the environment the running program was started with, as entries
        // separated by zero bytes. It proves the setting was there at start-up, when the C library
        // reads it.
        QFile environment(QStringLiteral("/proc/%1/environ").arg(exporter.pid()));
        QVERIFY(environment.open(QIODevice::ReadOnly));
        const QList<QByteArray> variables = environment.readAll().split('\0');
        auto at = std::find_if(variables.begin(), variables.end(),
                               [](const QByteArray &v) { return v.startsWith("GLIBC_TUNABLES="); });
        // Returns when nothing was found, so the end iterator is not dereferenced below.
        QVERIFY2(at != variables.end(), "GLIBC_TUNABLES is not set");
        // The loader cuts the value at each ':' in place as it reads it.
        QByteArrayList settings{at->mid(qstrlen("GLIBC_TUNABLES="))};
        // Puts the cut pieces together again. With
        // "glibc.malloc.arena_max=2:glibc.malloc.tcache_count=0" the first entry found ends after
        // arena_max=2 and the next entry is the bare tcache_count=0; joined by a colon they give
        // the full value. If the value was not cut, the following entry does not start with
        // "glibc." and the loop adds nothing.
        while (++at != variables.end() && at->startsWith("glibc."))
            settings << *at;
        QCOMPARE(settings.join(':'), running);
    }

    void metricsServesTheEnvFilesNode()
    {
        fixedNode(m_sim);
        const auto s = m_exporter->get("/metrics");
        QCOMPARE(s.status, 200);
        QVERIFY2(hasLine(s.body, QStringLiteral("ovrin_up 1")), qPrintable(s.body));
        QCOMPARE(samplesOf(s.body, QStringLiteral("ovrin_gpu_temperature_celsius")).size(), 1);
        // With the exporter's own figures: this scrape's probe is still under way.
        for (const QString &line : {QStringLiteral("ovrin_exporter_build_info{version=\"0.0.1\"} 1"),
                                    QStringLiteral("ovrin_exporter_probes_in_flight 1"),
                                    QStringLiteral("ovrin_exporter_probes_refused_total{reason=\"bad_target\"} 0")})
            QVERIFY2(hasLine(s.body, line), qPrintable(line + u'\n' + s.body));
        QCOMPARE(samplesOf(s.body, QStringLiteral("ovrin_exporter_probes_total")).size(), 1);
        QCOMPARE(samplesOf(s.body, QStringLiteral("ovrin_exporter_connections_evicted_total")).size(), 1);
    }

    // ovrin_up follows the node service alone; ovrin_console_up says whether
    // the console answered, and is absent when it was not asked.
    void failingServiceShowsAsItsOwnAndNoMadeUpFigures_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("kind"); // -1: the node is down, -2: the node lists no account
        QTest::addColumn<int>("up");
        QTest::addColumn<int>("consoleUp"); // -1: absent
        QTest::addColumn<QStringList>("absent"); // families that must have no sample
        QTest::addColumn<QStringList>("present"); // families still read
        const QStringList nodeAll{"ovrin_node_receiving",          "ovrin_node_rate_tp_per_second",
                                  "ovrin_gpu_temperature_celsius", "ovrin_cpu_utilization_ratio",
                                  "ovrin_account_reward_total",    "ovrin_node_info"};
        QTest::newRow("node down") << QString() << -1 << 0 << -1 << nodeAll << QStringList{};
        QTest::newRow("node hangs") << QStringLiteral("*") << int(FaultKind::Hang) << 0 << -1 << nodeAll
                                    << QStringList{};
        QTest::newRow("GPU list not JSON")
            << QStringLiteral("list/gpu/info") << int(FaultKind::InvalidJson) << 0 << 1
            << QStringList{"ovrin_gpu_temperature_celsius", "ovrin_gpus"}
            << QStringList{"ovrin_cpu_utilization_ratio", "ovrin_node_rate_tp_per_second",
                           "ovrin_account_reward_total"};
        QTest::newRow("hardware code 500") << QStringLiteral("get/hardware/info") << int(FaultKind::Code500) << 0 << 1
                                           << QStringList{"ovrin_cpu_utilization_ratio", "ovrin_disk_utilization_ratio"}
                                           << QStringList{"ovrin_gpu_temperature_celsius", "ovrin_node_info"};
        QTest::newRow("account list fails")
            << QStringLiteral("list/benefit/acc") << int(FaultKind::Code500) << 0 << -1
            << QStringList{"ovrin_account_reward_total"} << QStringList{"ovrin_gpu_temperature_celsius"};
        QTest::newRow("console fails") << QStringLiteral("client/totalreward") << int(FaultKind::Http500Html) << 1 << 0
                                       << QStringList{"ovrin_account_reward_total"}
                                       << QStringList{"ovrin_gpu_temperature_celsius", "ovrin_cpu_utilization_ratio"};
        QTest::newRow("console hangs") << QStringLiteral("client/totalreward") << int(FaultKind::Hang) << 1 << 0
                                       << QStringList{"ovrin_account_reward_total"}
                                       << QStringList{"ovrin_gpu_temperature_celsius", "ovrin_node_info"};
        QTest::newRow("no account to ask about")
            << QString() << -2 << 1 << -1 << QStringList{"ovrin_account_reward_total"}
            << QStringList{"ovrin_gpu_temperature_celsius"};
    }

    void failingServiceShowsAsItsOwnAndNoMadeUpFigures()
    {
        QFETCH(QString, operation);
        QFETCH(int, kind);
        QFETCH(int, up);
        QFETCH(int, consoleUp);
        QFETCH(QStringList, absent);
        QFETCH(QStringList, present);
        fixedNode(m_sim);
        std::string origin = m_sim.nodeOrigin();
        ovrin::test::ClosedPort dead;
        if (kind == -1) {
            QVERIFY(dead.isValid());
            origin = dead.origin().toStdString();
        } else if (kind == -2) {
            m_sim.setAccounts({});
        } else {
            m_sim.setFault(operation.toStdString(), Fault{0, FaultKind(kind)});
        }
        QElapsedTimer clock;
        clock.start();
        const auto s = m_exporter->probe(origin, 3);
        // The probe gives up by the scrape's time-out (3 s, less the margin for
        // the answer), not by the 10 s it may take when the scrape names none.
        // The bound leaves room for a loaded machine and still tells the two apart.
        QVERIFY2(clock.elapsed() < 6000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(s.status, 200);
        QVERIFY2(hasLine(s.body, QStringLiteral("ovrin_up %1").arg(up)), qPrintable(s.body));
        if (consoleUp < 0)
            QVERIFY2(samplesOf(s.body, QStringLiteral("ovrin_console_up")).isEmpty(), qPrintable(s.body));
        else
            QVERIFY2(hasLine(s.body, QStringLiteral("ovrin_console_up %1").arg(consoleUp)), qPrintable(s.body));
        QVERIFY(!s.body.contains(QStringLiteral("ovrin_service_up")));
        for (const QString &family : absent)
            QVERIFY2(samplesOf(s.body, family).isEmpty(), qPrintable(family + u'\n' + s.body));
        for (const QString &family : present)
            QVERIFY2(!samplesOf(s.body, family).isEmpty(), qPrintable(family + u'\n' + s.body));
        m_sim.clearFaults();
    }

    void refusesTargetsThatAreNotHttpOrigins_data()
    {
        QTest::addColumn<QString>("query");
        QTest::newRow("no target") << QStringLiteral("/probe");
        QTest::newRow("file") << QStringLiteral("/probe?target=file:///etc/passwd");
        QTest::newRow("ftp") << QStringLiteral("/probe?target=ftp://127.0.0.1:21");
        QTest::newRow("no scheme") << QStringLiteral("/probe?target=127.0.0.1:9091");
        // A target is an origin only: scheme, host and port. The exporter adds the API path
        // itself, so one that already carries a path is refused.
        QTest::newRow("with a path") << QStringLiteral("/probe?target=http://127.0.0.1:9091/api/v1/power/");
        QTest::newRow("with a user") << QStringLiteral("/probe?target=http://u:p@127.0.0.1:9091");
        QTest::newRow("script") << QStringLiteral("/probe?target=javascript:alert(1)");
    }

    void refusesTargetsThatAreNotHttpOrigins()
    {
        QFETCH(QString, query);
        const auto s = m_exporter->get(query.toStdString());
        QCOMPARE(s.status, 400);
        QVERIFY(!s.body.contains(QStringLiteral("ovrin_")));
        // Nothing was contacted before the refusal. This also covers the row without a target: had
        // it fallen back to the home's node, as /metrics does, the simulator would have counted
        // requests. The count starts from zero thanks to the reset in init.
        QCOMPARE(m_sim.requestCount(), size_t(0));
    }

    // Reports 100 GPUs and 100 accounts, more than the 64 of each that may become labels, so that
    // a single node cannot fill the scraper's storage with series.
    void labelsAreBoundedPerTarget()
    {
        fixedNode(m_sim);
        json gpus = json::array();
        std::vector<std::string> accounts;
        for (int i = 0; i < 100; ++i) {
            gpus.push_back(
                {{"seq", i}, {"model", "m"}, {"temp", 50}, {"usage", 1}, {"power_rating", 1}, {"mem_total", 1}});
            char address[64];
            // Each address is "0x" and the index padded with zeros to 40 digits; with the closing
            // zero byte that is 43 bytes, within the buffer.
            std::snprintf(address, sizeof address, "0x%040d", i);
            accounts.push_back(address);
        }
        m_sim.setGpus(gpus);
        m_sim.setAccounts(accounts);
        const auto s = m_exporter->probe(m_sim.nodeOrigin());
        // The count still tells the true number of GPUs, although only 64 of them get samples of
        // their own.
        QVERIFY(hasLine(s.body, QStringLiteral("ovrin_gpus 100")));
        QCOMPARE(samplesOf(s.body, QStringLiteral("ovrin_gpu_temperature_celsius")).size(), 64);
        // Masked addresses of these accounts look alike; whole ones are all different.
        RunningExporter full(m_home, {QStringLiteral("--full")});
        const auto f = full.probe(m_sim.nodeOrigin());
        QCOMPARE(samplesOf(f.body, QStringLiteral("ovrin_account_reward_total")).size(), 64);
        // Two probes were made, one by each exporter, and each asked for 64 rewards: 2 times 64 is
        // 128. The bound thus limits the requests sent to the console and not just the lines
        // printed; without it there would be 200.
        QCOMPARE(m_sim.requests("client/totalreward").size(), size_t(128));
    }

    // A flood of scrapes at once: each is answered in its time, with no more
    // probes under way than allowed and a bounded number of threads.
    void floodIsAnsweredInTime()
    {
        fixedNode(m_sim);
        m_sim.setFault("*", Fault{300, FaultKind::None});
        // Four probes at once, and four times as many scrapes may wait: the
        // rest of a flood is refused at once instead of all being answered
        // together when their time runs out.
        RunningExporter exporter(m_home, {QStringLiteral("--max-probes"), QStringLiteral("4")});
        QVERIFY(exporter.port() > 0);
        constexpr int kScrapes = 100;
        // Four probes under way plus sixteen waiting make 20 scrapes that must be served even if
        // all 100 arrive together. More can be served when places free up while scrapes still
        // arrive, so this is a lower bound.
        constexpr int kServable = 4 + 4 * 4;
        std::atomic<int> served{0}, refused{0}, up{0}, late{0}, other{0};
        std::atomic<int> maxThreads{0};
        std::atomic<bool> done{false};
        std::vector<std::thread> threads;
        const std::string origin = m_sim.nodeOrigin();
        const QString status = QStringLiteral("/proc/%1/status").arg(exporter.pid());
        for (int i = 0; i < kScrapes; ++i) {
            // These threads only count, in atomics. The checks come after the joins, because a
            // QVERIFY in here would return from the lambda alone and not from the test.
            threads.emplace_back([&] {
                const auto t0 = std::chrono::steady_clock::now();
                const auto s = exporter.probe(origin, 5);
                // The limit is the same 5 seconds the scrape names as its time-out, measured from
                // inside the thread so that the time taken to start it does not count.
                if (std::chrono::steady_clock::now() - t0 > std::chrono::milliseconds(5000)) {
                    ++late;
                    qWarning() << "late" << std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count()
                               << s.status;
                }
                if (s.status == 200)
                    ++served;
                else if (s.status == 503)
                    ++refused;
                else
                    ++other;
                if (hasLine(s.body, QStringLiteral("ovrin_up 1")))
                    ++up;
            });
        }
        // Samples the thread count of the exporter's process, not of the test, every 20 ms while
        // the flood lasts. Only this thread writes maxThreads, so loading and then storing it
        // loses no higher value.
        std::thread watcher([&] {
            while (!done.load()) {
                QFile f(status);
                if (f.open(QIODevice::ReadOnly)) {
                    for (const QByteArray &line : f.readAll().split('\n')) {
                        if (line.startsWith("Threads:"))
                            maxThreads = std::max(maxThreads.load(), line.mid(8).trimmed().toInt());
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        // The watcher is stopped only after the last scrape has ended, so it sees the whole flood.
        // Both kinds of thread must be joined before the first check: a check that fails returns,
        // and destroying a thread that is still joinable ends the program.
        for (auto &t : threads)
            t.join();
        done.store(true);
        watcher.join();
        // A scrape has two permitted outcomes, 200 or 503; a dropped connection or another status
        // lands here.
        QCOMPARE(other.load(), 0);
        QCOMPARE(served.load() + refused.load(), kScrapes);
        // Every scrape that got in line was answered, and only the excess was refused.
        QVERIFY2(served.load() >= kServable, qPrintable(QString::number(served.load())));
        QVERIFY2(refused.load() > 0, qPrintable(QString::number(refused.load())));
        QCOMPARE(late.load(), 0);
        QVERIFY(up.load() >= 4);
        QVERIFY2(maxThreads.load() < 180, qPrintable(QString::number(maxThreads.load())));
        m_sim.clearFaults();
    }

    // Nodes that do not answer hold their probes until their deadline, and
    // healthy nodes are probed meanwhile: many silent nodes take no room from
    // the others.
    void silentNodesTakeNoRoomFromHealthyOnes()
    {
        fixedNode(m_sim);
        constexpr int kSilent = 40; // more than the probes once allowed at once
        std::vector<std::unique_ptr<Simulator>> silent;
        for (int i = 0; i < kSilent; ++i) {
            silent.push_back(std::make_unique<Simulator>());
            silent.back()->setFault("*", Fault{0, FaultKind::Hang});
            QVERIFY(silent.back()->start());
        }
        RunningExporter exporter(m_home);
        QVERIFY(exporter.port() > 0);
        std::vector<std::thread> threads;
        std::atomic<int> silentDown{0};
        for (const auto &node : silent) {
            threads.emplace_back([&, origin = node->nodeOrigin()] {
                if (hasLine(exporter.probe(origin, 5).body, QStringLiteral("ovrin_up 0")))
                    ++silentDown;
            });
        }
        auto reached = [&] {
            return std::count_if(silent.begin(), silent.end(), [](const auto &n) { return n->requestCount() > 0; });
        };
        // The silent probes are under way (at least as many as once filled every slot)...
        QTRY_VERIFY_WITH_TIMEOUT(reached() >= 16, 20000);
        // ...and a healthy node is probed all the same, well inside its time-out.
        const auto s = exporter.probe(m_sim.nodeOrigin(), 3);
        QVERIFY2(hasLine(s.body, QStringLiteral("ovrin_up 1")), qPrintable(s.body));
        for (auto &t : threads)
            t.join();
        QCOMPARE(silentDown.load(), kSilent);
        QCOMPARE(int(reached()), kSilent);
    }

    // A node that left its last probe waiting is asked one thing first next
    // time; once it answers again it gets every call at once.
    void silentNodeIsAskedOneThingFirst()
    {
        fixedNode(m_sim);
        RunningExporter exporter(m_home);
        QVERIFY(exporter.port() > 0);
        auto nodeRequests = [&] {
            const auto all = m_sim.requests();
            return std::count_if(all.begin(), all.end(), [](const auto &r) { return r.service == "node"; });
        };
        m_sim.setFault("*", Fault{0, FaultKind::Hang});
        QVERIFY(hasLine(exporter.probe(m_sim.nodeOrigin(), 2).body, QStringLiteral("ovrin_up 0")));
        QTRY_COMPARE_WITH_TIMEOUT(nodeRequests(), 7, 10000); // every call of a first probe
        m_sim.clearRequests();
        QVERIFY(hasLine(exporter.probe(m_sim.nodeOrigin(), 2).body, QStringLiteral("ovrin_up 0")));
        QCOMPARE(nodeRequests(), 1);
        QCOMPARE(m_sim.requests("get/running/state").size(), size_t(1));
        // It answers again: the first call, then the rest, and all is read.
        m_sim.clearFaults();
        m_sim.clearRequests();
        const auto back = exporter.probe(m_sim.nodeOrigin(), 5);
        QVERIFY2(hasLine(back.body, QStringLiteral("ovrin_up 1")), qPrintable(back.body));
        QVERIFY(hasLine(back.body, QStringLiteral("ovrin_gpus 1")));
        QCOMPARE(nodeRequests(), 7);
        // ...and the probe after that asks everything at once again.
        m_sim.setFault("get/running/state", Fault{0, FaultKind::Hang});
        m_sim.clearRequests();
        QVERIFY(hasLine(exporter.probe(m_sim.nodeOrigin(), 2).body, QStringLiteral("ovrin_up 0")));
        QTRY_COMPARE_WITH_TIMEOUT(nodeRequests(), 7, 10000);
        m_sim.clearFaults();
    }

    void listensOnLoopbackByDefault()
    {
        QScopedPointer<QProcess> p(m_home.start({QStringLiteral("serve-metrics")}));
        // waitForReadyRead watches the current read channel, which is standard output unless
        // changed, and the line awaited here comes on standard error.
        p->setReadChannel(QProcess::StandardError);
        QByteArray err;
        // Reads on until one whole line has arrived, since output may come in pieces. The loop
        // also ends when the process quits or stays silent for 20 seconds, and the check below
        // then fails with what was read.
        while (p->state() != QProcess::NotRunning && !err.contains('\n') && p->waitForReadyRead(20000))
            err += p->readAllStandardError();
        p->terminate();
        p->waitForFinished();
        // Either it serves there or says it cannot: the address is loopback.
        QVERIFY2(err.contains("http://127.0.0.1:9877"), err.constData());
    }

    void promtoolAcceptsTheText_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("own"); // /metrics, with the exporter's own figures
        QTest::newRow("good node") << int(FaultKind::None) << false;
        QTest::newRow("failing node") << int(FaultKind::Code500) << false;
        QTest::newRow("failing console") << int(FaultKind::Http500Html) << false;
        QTest::newRow("exporter's own") << int(FaultKind::None) << true;
    }

    void promtoolAcceptsTheText()
    {
        QFETCH(int, kind);
        QFETCH(bool, own);
        const QString promtool = ovrin::test::prometheusTool("promtool");
        if (promtool.isEmpty()) {
            if (ovrin::test::prometheusRequired())
                QFAIL("promtool not found (Debian package prometheus)");
            QSKIP("promtool not found: install the Debian package prometheus (.ci/steps/40-prometheus.sh does)");
        }
        fixedNode(m_sim);
        if (kind == int(FaultKind::Http500Html))
            m_sim.setFault("client/totalreward", Fault{0, FaultKind(kind)});
        else if (kind != int(FaultKind::None))
            m_sim.setFault("*", Fault{0, FaultKind(kind)});
        const auto s = own ? m_exporter->get("/metrics") : m_exporter->probe(m_sim.nodeOrigin());
        QCOMPARE(s.status, 200);
        QProcess check;
        check.start(promtool, {QStringLiteral("check"), QStringLiteral("metrics")});
        QVERIFY(check.waitForStarted());
        check.write(s.body.toUtf8());
        check.closeWriteChannel();
        QVERIFY(check.waitForFinished(30000));
        const QByteArray said = check.readAllStandardOutput() + check.readAllStandardError();
        QVERIFY2(check.exitCode() == 0 && said.trimmed().isEmpty(), qPrintable(QString::fromUtf8(said) + s.body));
        m_sim.clearFaults();
    }

private:
    // Members are destroyed in reverse order, so an exporter still there at the end goes before
    // the home and the simulator it uses.
    Simulator m_sim;
    ovrin::test::CtlHome m_home;
    std::unique_ptr<RunningExporter> m_exporter;
};

QTEST_GUILESS_MAIN(TestExporter)
#include "tst_exporter.moc"
