// The HTTP relay against the two usual ways of using Qt Network, all three
// measured in the same run against the same in-process loopback server:
//   shared:      one QNetworkAccessManager for every request (keep-alive,
//                at most 6 connections per host, cookies and cache shared)
//   per-request: a new QNetworkAccessManager for each request (nothing shared)
//   relay:       relayRequest (a pooled manager per call, nothing shared)
// Two loads, the three ways alternating, medians over the runs:
//   sequential: one request at a time, what a screen waits for per reply
//     relay_seq_us, qnam_shared_seq_us, qnam_per_request_seq_us: per request
//     relay_seq_vs_shared_ratio, relay_seq_vs_per_request_ratio:
//       relay time / baseline time (1.0 = as fast; lower is better)
//   burst: 1,000 requests in flight at once
//     relay_1000_ms, qnam_shared_1000_ms, qnam_per_request_1000_ms
//     relay_burst_vs_shared_ratio, relay_burst_vs_per_request_ratio: as above
//   relay_lost: relay requests without a good answer, all runs   (goal 0)
//   relay_baseline_lost: the same for the two baselines          (must be 0
//     for their figures to mean anything)
//
//   bench_relay [--runs N] (3 by default; one more warm-up run each)

#include "shellservices.h"

#include "benchstats.h"

#include <httplib.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <vector>

using ovrin::bench::median;

namespace {

constexpr int kBurst = 1000;
constexpr int kSequential = 200;
constexpr int kRunLimitMs = 120000;
const std::string kBody = R"({"code":200,"msg":"ok","data":{"state":1,"tp":"12.5"}})";

struct Run
{
    double ms = 0;
    int good = 0;
};

// Runs `start(i, context, finished)` for `count` requests, all at once
// (`inFlight` = count) or one after another (`inFlight` = 1), and the event
// loop until each has called `finished(good)` or the time limit has passed.
template <typename Start>
Run load(int count, int inFlight, Start start)
{
    Run run;
    int started = 0;
    int answered = 0;
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    {
        QObject context; // owns whatever is still in flight when the limit strikes
        std::function<void(bool)> finished;
        auto more = [&] {
            while (started < count && started - answered < inFlight)
                start(started++, &context, finished);
        };
        finished = [&](bool good) {
            ++answered;
            run.good += good ? 1 : 0;
            if (answered == count)
                loop.quit();
            else
                QTimer::singleShot(0, &context, more); // not from inside the answer
        };
        more();
        limit.start(kRunLimitMs);
        if (answered < count)
            loop.exec();
        run.ms = double(clock.nsecsElapsed()) / 1e6;
    }
    // Let the deleteLater()s of the managers run before the next load.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    return run;
}

} // namespace

int main(int argc, char *argv[])
{
    int runs = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--runs"))
            runs = std::clamp(std::atoi(argv[i + 1]), 1, 20);
    }
    // 1,000 managers with a connection and a thread each, and the server's
    // side of every connection: far more descriptors than the usual 1,024.
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }

    QCoreApplication app(argc, argv);
    // The relay's per-request debug lines are not part of what is measured.
    QLoggingCategory::setFilterRules(QStringLiteral("ovrin.*.debug=false"));

    httplib::Server server;
    // One thread per connection in flight: every request is on its own connection.
    server.new_task_queue = [] { return new httplib::ThreadPool(kBurst + 24); };
    server.set_tcp_nodelay(true);
    int listening = -1;
    server.set_socket_options([&listening](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        listening = sock;
    });
    server.Get("/api/v1/power/get/running/state",
               [](const httplib::Request &, httplib::Response &res) { res.set_content(kBody, "application/json"); });
    const int port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0 || listening < 0) {
        std::fprintf(stderr, "bench_relay: cannot bind a loopback port\n");
        return 1;
    }
    // httplib listens with a backlog of 5; a burst of 1,000 connections would
    // lose SYNs and wait seconds for their retries.
    ::listen(listening, SOMAXCONN);
    std::thread serverThread([&] { server.listen_after_bind(); });
    for (int i = 0; i < 5000 && !server.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    ovrin::shell::ShellServices shellServices;
    const QString url = QStringLiteral("http://127.0.0.1:%1/api/v1/power/get/running/state").arg(port);
    const QByteArray expected = QByteArray::fromStdString(kBody);

    using Finished = std::function<void(bool)>;
    auto relayStart = [&](int, QObject *context, const Finished &finished) {
        ovrin::shell::RelayRequest request;
        request.method = QStringLiteral("GET");
        request.url = url;
        shellServices.relayRequest(
            request, context, [finished, &expected](ovrin::Expected<ovrin::shell::RelayResponse> response) {
                finished(response && response.value().status == 200 && response.value().data.toUtf8() == expected);
            });
    };
    auto judge = [&expected](QNetworkReply *reply, const Finished &finished) {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        finished(reply->error() == QNetworkReply::NoError && status == 200 && reply->readAll() == expected);
    };
    auto perRequestStart = [&](int, QObject *context, const Finished &finished) {
        auto *manager = new QNetworkAccessManager(context);
        QNetworkReply *reply = manager->get(QNetworkRequest(QUrl(url)));
        QObject::connect(reply, &QNetworkReply::finished, manager, [=] {
            judge(reply, finished);
            reply->deleteLater();
            manager->deleteLater();
        });
    };
    QNetworkAccessManager shared;
    auto sharedStart = [&](int, QObject *context, const Finished &finished) {
        QNetworkReply *reply = shared.get(QNetworkRequest(QUrl(url)));
        reply->setParent(context);
        QObject::connect(reply, &QNetworkReply::finished, context, [=] {
            judge(reply, finished);
            reply->deleteLater();
        });
    };

    enum Way { Relay, Shared, PerRequest, kWays };
    const char *names[kWays] = {"relay", "qnam_shared", "qnam_per_request"};
    auto run = [&](Way way, int count, int inFlight) {
        switch (way) {
        case Relay:
            return load(count, inFlight, relayStart);
        case Shared:
            return load(count, inFlight, sharedStart);
        default:
            return load(count, inFlight, perRequestStart);
        }
    };
    for (int way = 0; way < kWays; ++way) { // warm-up
        run(Way(way), kSequential / 4, 1);
        run(Way(way), kBurst, kBurst);
    }
    std::vector<double> seqUs[kWays], burstMs[kWays];
    int lost[kWays] = {};
    for (int r = 0; r < runs; ++r) {
        for (int k = 0; k < kWays; ++k) {
            const Way way = Way((k + r) % kWays); // each way in each position in turn
            const Run seq = run(way, kSequential, 1);
            seqUs[way].push_back(seq.ms * 1000.0 / kSequential);
            const Run burst = run(way, kBurst, kBurst);
            burstMs[way].push_back(burst.ms);
            lost[way] += (kSequential - seq.good) + (kBurst - burst.good);
        }
    }
    server.stop();
    serverThread.join();

    double seq[kWays], burst[kWays];
    for (int way = 0; way < kWays; ++way) {
        seq[way] = median(seqUs[way]);
        burst[way] = median(burstMs[way]);
        std::printf("%s_seq_us: %.1f us\n", names[way], seq[way]);
    }
    for (int way = 0; way < kWays; ++way)
        std::printf("%s_1000_ms: %.1f ms\n", names[way], burst[way]);
    auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    std::printf("relay_seq_vs_shared_ratio: %.2f\n", ratio(seq[Relay], seq[Shared]));
    std::printf("relay_seq_vs_per_request_ratio: %.2f\n", ratio(seq[Relay], seq[PerRequest]));
    std::printf("relay_burst_vs_shared_ratio: %.2f\n", ratio(burst[Relay], burst[Shared]));
    std::printf("relay_burst_vs_per_request_ratio: %.2f\n", ratio(burst[Relay], burst[PerRequest]));
    std::printf("relay_lost: %d count\n", lost[Relay]);
    std::printf("relay_baseline_lost: %d count\n", lost[Shared] + lost[PerRequest]);
    std::fflush(stdout);
    // Managers abandoned by a run that hit its limit may still hold threads.
    std::_Exit(0);
}
