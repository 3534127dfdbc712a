// The HTTP relay under a burst: 1,000 relay requests in flight at once
// against an in-process loopback server, and the same 1,000 GETs made with
// plain Qt Network (a fresh QNetworkAccessManager per request, as the relay
// does), alternating, medians over the runs. Prints:
//   relay_1000_ms: time until all 1,000 relay answers arrived
//   qnam_1000_ms: the same with plain Qt Network
//   relay_throughput_ratio: qnam time / relay time      (goal >= 0.8)
//   relay_lost: requests without a good answer, all runs together (goal 0)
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
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <vector>

using ovrin::bench::median;

namespace {

constexpr int kRequests = 1000;
constexpr int kRunLimitMs = 120000;
const std::string kBody = R"({"code":200,"msg":"ok","data":{"state":1,"tp":"12.5"}})";

struct Run
{
    double ms = 0;
    int good = 0;
};

// Runs `start(i, finished)` for every request at once and the event loop
// until each has called `finished(good)` or the time limit has passed.
template <typename Start>
Run burst(Start start)
{
    Run run;
    int answered = 0;
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    auto finished = [&](bool good) {
        ++answered;
        run.good += good ? 1 : 0;
        if (answered == kRequests)
            loop.quit();
    };
    QElapsedTimer clock;
    clock.start();
    {
        QObject context; // owns whatever is still in flight when the limit strikes
        for (int i = 0; i < kRequests; ++i)
            start(i, &context, finished);
        limit.start(kRunLimitMs);
        if (answered < kRequests)
            loop.exec();
        run.ms = double(clock.nsecsElapsed()) / 1e6;
    }
    // Let the deleteLater()s of the managers run before the next burst.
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
    server.new_task_queue = [] { return new httplib::ThreadPool(kRequests + 24); };
    server.set_tcp_nodelay(true);
    int listening = -1;
    server.set_socket_options([&listening](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        listening = sock;
    });
    server.Get("/api/v1/power/get/running/state", [](const httplib::Request &, httplib::Response &res) {
        res.set_content(kBody, "application/json");
    });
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

    auto relayRun = [&] {
        return burst([&](int, QObject *context, auto finished) {
            ovrin::shell::RelayRequest request;
            request.method = QStringLiteral("GET");
            request.url = url;
            shellServices.relayRequest(request, context,
                                       [finished](ovrin::Expected<ovrin::shell::RelayResponse> response) {
                                           finished(response && response.value().status == 200
                                                    && response.value().data.toUtf8() == QByteArray::fromStdString(kBody));
                                       });
        });
    };
    auto qnamRun = [&] {
        return burst([&](int, QObject *context, auto finished) {
            auto *manager = new QNetworkAccessManager(context);
            QNetworkReply *reply = manager->get(QNetworkRequest(QUrl(url)));
            QObject::connect(reply, &QNetworkReply::finished, manager, [=] {
                const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                finished(reply->error() == QNetworkReply::NoError && status == 200 && reply->readAll() == expected);
                reply->deleteLater();
                manager->deleteLater();
            });
        });
    };

    relayRun(); // warm-up
    qnamRun();
    std::vector<double> relayMs, qnamMs;
    int lost = 0;
    for (int run = 0; run < runs; ++run) {
        for (int k = 0; k < 2; ++k) {
            const bool relayTurn = (k == 0) == (run % 2 == 0);
            const Run r = relayTurn ? relayRun() : qnamRun();
            if (relayTurn) {
                relayMs.push_back(r.ms);
                lost += kRequests - r.good;
            } else {
                qnamMs.push_back(r.ms);
                if (r.good != kRequests)
                    std::fprintf(stderr, "bench_relay: plain Qt Network lost %d requests\n", kRequests - r.good);
            }
        }
    }
    server.stop();
    serverThread.join();

    const double rm = median(relayMs), qm = median(qnamMs);
    std::printf("relay_1000_ms: %.1f ms\n", rm);
    std::printf("qnam_1000_ms: %.1f ms\n", qm);
    std::printf("relay_throughput_ratio: %.2f\n", rm > 0 ? qm / rm : 0.0);
    std::printf("relay_lost: %d count\n", lost);
    std::fflush(stdout);
    // Managers abandoned by a run that hit its limit may still hold threads.
    std::_Exit(0);
}
