// The exporter with the real Prometheus from Debian, all on loopback: three
// simulated nodes scraped through /probe, checked through Prometheus' own
// query API, and one node stopped.

#include "exporterrun.h"
#include "simulator.h"

#include <nlohmann/json.hpp>

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTest>
#include <QtCore/qfloat16.h> // complete, so nlohmann::json can rule it out in QCOMPARE

#include <array>
#include <cstdio>
#include <map>

using ovrin::sim::Simulator;
using json = nlohmann::json;

namespace {

// A double, because 24 or 48 times this value exceeds a 32-bit int: 24 GiB is already 25769803776
// bytes.
constexpr double kGiB = 1024.0 * 1024 * 1024;

// Port 0 lets the system choose. The socket closes on return, which leaves the port for Prometheus
// to bind.
int freePort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

} // namespace

// Figures travel from the simulators through one exporter into Prometheus, and the test reads them
// back with query() and byInstance(). Both helpers turn a failure into an empty result, so the
// polling checks can call them while data is still missing.
class TestPrometheus : public QObject
{
    Q_OBJECT

    json query(const std::string &promql)
    {
        httplib::Client client("127.0.0.1", m_promPort);
        client.set_read_timeout(10, 0);
        // PromQL contains braces, quotes and equals signs, which must be encoded to survive in a
        // URL.
        auto r = client.Get(("/api/v1/query?query=" + httplib::detail::encode_query_param(promql)).c_str());
        if (!r || r->status != 200)
            return json();
        // With exceptions turned off, a body that is not JSON gives a discarded value, which fails
        // the is_object() check and ends as null like the other failures.
        const json doc = json::parse(r->body, nullptr, false);
        return doc.is_object() && doc.value("status", "") == "success" ? doc["data"]["result"] : json();
    }

    // instance -> value of a vector query whose series carry `instance`.
    std::map<std::string, double> byInstance(const std::string &promql, const char *extraLabel = nullptr)
    {
        std::map<std::string, double> out;
        const json result = query(promql);
        // A failed query gives null, which becomes an empty map here.
        if (!result.is_array())
            return out;
        for (const auto &series : result) {
            std::string key = series["metric"].value("instance", "");
            if (extraLabel) // appended in two steps: "/" + ... gives a false -Wrestrict in GCC 12 at -O3
                key.append(1, '/').append(series["metric"].value(extraLabel, ""));
            // A sample is a pair of time and value, with the value written as a string. Series
            // with the same key overwrite one another, so a metric with several series per node
            // needs extraLabel: with "gpu" the keys end in "/0" and "/1".
            out[key] = std::stod(series["value"][1].get<std::string>());
        }
        return out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QString prometheus = ovrin::test::prometheusTool("prometheus");
        // Where Prometheus is required its absence is a failure; elsewhere the whole test is
        // skipped.
        if (prometheus.isEmpty()) {
            if (ovrin::test::prometheusRequired())
                QFAIL("prometheus not found (Debian package prometheus)");
            QSKIP("prometheus not found: install the Debian package prometheus; .ci/steps/40-prometheus.sh does and "
                  "runs this test");
        }
        for (int i = 0; i < 3; ++i) {
            Simulator::Options o;
            o.seed = unsigned(100 + i);
            o.threads = 32;
            m_sims[i] = std::make_unique<Simulator>(o);
            // Figures that stay put, so Prometheus' copy can be compared.
            m_sims[i]->setGpus(json::array({{{"seq", 0},
                                             {"model", "RTX 4090 24G"},
                                             {"temp", 50 + i},
                                             {"usage", 80},
                                             {"power_rating", 300},
                                             {"mem_total", 24 * kGiB},
                                             {"status", "Working"}},
                                            {{"seq", 1},
                                             {"model", "RTX A6000 48G"},
                                             {"temp", 60 + i},
                                             {"usage", 70},
                                             {"power_rating", 250},
                                             {"mem_total", 48 * kGiB},
                                             {"status", "Working"}}}));
            QVERIFY(m_sims[i]->start());
        }
        // The home names only the first simulator; the exporter learns of the nodes to probe from
        // the target parameter that Prometheus sends.
        m_home.pointAt(QString::fromStdString(m_sims[0]->nodeOrigin()),
                       QString::fromStdString(m_sims[0]->consoleOrigin()));
        m_exporter = std::make_unique<ovrin::test::RunningExporter>(m_home);
        QVERIFY(m_exporter->port() > 0);

        m_promPort = freePort();
        QString targets;
        for (const auto &sim : m_sims)
            targets += QStringLiteral("'%1',").arg(QString::fromStdString(sim->nodeOrigin()));
        // Drops the comma left after the last target. The quotes keep YAML from misreading the
        // colons in the origins.
        targets.chop(1);
        // The relabel rules run in order. The node's origin, first in __address__, is copied to
        // __param_target, which Prometheus sends as ?target=, and from there to instance; only
        // then is __address__ replaced by the exporter's. Moving the last rule up would make the
        // exporter its own target. The time-out stays below the interval, as Prometheus rejects a
        // longer one.
        const QString config = QStringLiteral(
                                   "global:\n  scrape_interval: 1s\n  scrape_timeout: 900ms\n"
                                   "scrape_configs:\n"
                                   "  - job_name: ovrin\n    metrics_path: /probe\n"
                                   "    static_configs:\n      - targets: [%1]\n"
                                   "    relabel_configs:\n"
                                   "      - source_labels: [__address__]\n        target_label: __param_target\n"
                                   "      - source_labels: [__param_target]\n        target_label: instance\n"
                                   "      - target_label: __address__\n        replacement: 127.0.0.1:%2\n")
                                   .arg(targets)
                                   .arg(m_exporter->port());
        QFile file(m_dir.filePath(QStringLiteral("prometheus.yml")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(config.toUtf8());
        // Closed before Prometheus starts, so the whole configuration is on disk when it is read.
        file.close();
        // Prometheus logs to standard error; merging the channels lets the readAll() in
        // cleanupTestCase() collect it.
        m_prometheus.setProcessChannelMode(QProcess::MergedChannels);
        m_prometheus.start(prometheus,
                           {QStringLiteral("--config.file=%1").arg(file.fileName()),
                            QStringLiteral("--storage.tsdb.path=%1").arg(m_dir.filePath(QStringLiteral("data"))),
                            QStringLiteral("--web.listen-address=127.0.0.1:%1").arg(m_promPort),
                            QStringLiteral("--log.level=warn")});
        QVERIFY(m_prometheus.waitForStarted());
        // The lambda is called anew at each poll. Until Prometheus listens, Get() gives an empty
        // result, so r is tested before its status.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                httplib::Client c("127.0.0.1", m_promPort);
                auto r = c.Get("/-/ready");
                return r && r->status == 200;
            }(),
            60000);
    }

    void cleanupTestCase()
    {
        // Also reached when initTestCase() skipped or failed before Prometheus was started.
        if (m_prometheus.state() != QProcess::NotRunning) {
            m_prometheus.terminate();
            // Prometheus gets 20 seconds to shut down in order before it is killed.
            if (!m_prometheus.waitForFinished(20000))
                m_prometheus.kill();
            const QByteArray log = m_prometheus.readAll();
            if (!log.isEmpty())
                qInfo().noquote() << "prometheus said:" << log.right(2000);
        }
        // Comes after Prometheus has been told to end, so it does not go on scraping an exporter
        // that has gone.
        m_exporter.reset();
    }

    void scrapesThreeNodesAndSeesOneStop()
    {
        // Two scrapes of each node.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const auto counts = byInstance("count_over_time(ovrin_up[5m])");
                // The size is checked first because all_of is true for an empty map, which is what
                // a failed query gives.
                return counts.size() == 3
                       && std::all_of(counts.begin(), counts.end(), [](const auto &c) { return c.second >= 2; });
            }(),
            90000);

        // Every node is up at the same scrape. On a busy machine one probe
        // can overrun the scrape's time-out and read 0 once, as it should; the
        // next scrape reads 1 again.
        auto allUp = [&](const std::map<std::string, double> &up, std::initializer_list<int> nodes) {
            return std::all_of(nodes.begin(), nodes.end(), [&](int i) {
                // An instance absent from the answer counts as not up; find() neither throws nor
                // adds an entry.
                const auto it = up.find(m_sims[size_t(i)]->nodeOrigin());
                return it != up.end() && it->second == 1.0;
            });
        };
        QCOMPARE(byInstance("ovrin_up").size(), size_t(3));
        QTRY_VERIFY_WITH_TIMEOUT(allUp(byInstance("ovrin_up"), {0, 1, 2}), 30000);

        const auto temps = byInstance("ovrin_gpu_temperature_celsius", "gpu");
        // Three nodes with two GPUs each give six series; fewer would mean missing GPUs or keys
        // that overwrote one another.
        QCOMPARE(temps.size(), size_t(6));
        for (int i = 0; i < 3; ++i) {
            const std::string node = m_sims[i]->nodeOrigin();
            // Asks the simulator directly, bypassing exporter and Prometheus, for the figures to
            // compare with. Since they are fixed by setGpus(), the time between scrape and
            // comparison does not matter.
            const json gpus = [&] {
                httplib::Client c("127.0.0.1", m_sims[i]->nodePort());
                return json::parse(c.Get("/api/v1/power/list/gpu/info")->body)["data"];
            }();
            for (const auto &gpu : gpus)
                QCOMPARE(temps.at(node + "/" + std::to_string(gpu["seq"].get<int>())), gpu["temp"].get<double>());
        }

        // One node stops: its next scrapes give ovrin_up 0, the others stay 1.
        const std::string stopped = m_sims[1]->nodeOrigin();
        m_sims[1]->stop();
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                auto up = byInstance("ovrin_up");
                // Both halves are judged on the same query result, so the stopped node has to be
                // down while nodes 0 and 2 are up.
                return up[stopped] == 0.0 && allUp(up, {0, 2});
            }(),
            60000);
        // No made-up figures for the stopped node.
        QTRY_VERIFY_WITH_TIMEOUT(query("ovrin_gpu_temperature_celsius{instance=\"" + stopped + "\"}").empty(), 60000);
    }

private:
    // The index is the node's number throughout, in the temperatures set above and in the lists
    // given to allUp.
    std::array<std::unique_ptr<Simulator>, 3> m_sims;
    ovrin::test::CtlHome m_home;
    std::unique_ptr<ovrin::test::RunningExporter> m_exporter;
    // Declared before m_prometheus and so destroyed after it: the configuration and data directory
    // outlast the process that uses them.
    QTemporaryDir m_dir;
    QProcess m_prometheus;
    int m_promPort = 0;
};

QTEST_GUILESS_MAIN(TestPrometheus)
#include "tst_prometheus.moc"
