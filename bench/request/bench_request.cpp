// What the request layer adds to each request: FetchLocal calls (URL from the
// active profile, relay, JSON decoding, logging) against the same relay calls
// made directly, both against the in-process loopback simulator, through a
// temporary home whose env.json points at it. Runs alternate; medians.
//   request_fetch_seq_us, request_relay_seq_us: per request, one after another
//   request_layer_ratio: FetchLocal time / relay time, one after another (goal <= 1.1)
//   request_fetch_burst_ms, request_relay_burst_ms: a burst of 200 at once
//   request_layer_burst_ratio: the same ratio for the bursts
//   request_failed: calls without a good answer, all runs together (goal 0)
// Log lines are formatted as in the program but not shown (warnings are).
//
//   bench_request [--runs N] [--count N] (5 runs of 300 sequential calls by default)

#include "appconfig.h"
#include "request.h"
#include "services.h"
#include "shellservices.h"
#include "simulator.h"
#include "testsupport.h"

#include "benchstats.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

using ovrin::bench::median;

namespace {

constexpr int kBurst = 200;
constexpr int kRunLimitMs = 120000;
const QString kPath = QStringLiteral("get/running/state");

template <typename Predicate>
bool waitFor(Predicate done, int limitMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

// One call: starts it under `context` and reports whether the answer was good.
using Call = std::function<void(QObject *context, std::function<void(bool)> finished)>;

struct Result
{
    double ms = 0;
    int failed = 0;
};

// `count` calls, each started when the one before has answered.
Result sequential(const Call &call, int count)
{
    Result result;
    int answered = 0;
    QObject context;
    std::function<void()> next = [&] {
        call(&context, [&](bool good) {
            result.failed += good ? 0 : 1;
            if (++answered < count)
                next();
        });
    };
    QElapsedTimer clock;
    clock.start();
    next();
    if (!waitFor([&] { return answered == count; }, kRunLimitMs))
        result.failed += count - answered;
    result.ms = double(clock.nsecsElapsed()) / 1e6;
    return result;
}

// `count` calls at once.
Result burst(const Call &call, int count)
{
    Result result;
    int answered = 0;
    QObject context;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < count; ++i) {
        call(&context, [&](bool good) {
            result.failed += good ? 0 : 1;
            ++answered;
        });
    }
    if (!waitFor([&] { return answered == count; }, kRunLimitMs))
        result.failed += count - answered;
    result.ms = double(clock.nsecsElapsed()) / 1e6;
    return result;
}

} // namespace

int main(int argc, char *argv[])
{
    int runs = 5;
    int count = 300;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--runs"))
            runs = std::clamp(std::atoi(argv[i + 1]), 1, 50);
        else if (!std::strcmp(argv[i], "--count"))
            count = std::clamp(std::atoi(argv[i + 1]), 1, 10000);
    }

    ovrin::sim::Simulator::Options options;
    options.threads = kBurst + 16; // every request of a burst holds a connection
    ovrin::sim::Simulator simulator(options);
    if (!simulator.start()) {
        std::fprintf(stderr, "bench_request: the simulator did not start\n");
        return 1;
    }

    // The home is replaced before the shell services read it.
    ovrin::test::TempHome home;
    if (!home.writeEnv(ovrin::test::envJson(QString::fromStdString(simulator.nodeOrigin()),
                                            QString::fromStdString(simulator.consoleOrigin())))) {
        std::fprintf(stderr, "bench_request: cannot write the environment file\n");
        return 1;
    }

    QCoreApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type != QtDebugMsg && type != QtInfoMsg)
            std::fprintf(stderr, "%s\n", qPrintable(message));
    });
    ovrin::test::TestServices services;
    if (!services.start()) {
        std::fprintf(stderr, "bench_request: the environment file was not read\n");
        return 1;
    }

    const QString url = QString::fromStdString(simulator.nodeOrigin()) + QStringLiteral("/api/v1/power/") + kPath;
    const Call fetch = [&services](QObject *context, std::function<void(bool)> finished) {
        services->request().FetchLocal(kPath, {}, context, [finished](ovrin::Expected<QJsonValue> reply) {
            finished(reply && ovrin::isGoodReply(reply.value()));
        });
    };
    // The relay request exactly as the request layer builds it for a GET.
    const Call relay = [url, &services](QObject *context, std::function<void(bool)> finished) {
        ovrin::shell::RelayRequest request;
        request.method = QStringLiteral("GET");
        request.url = url;
        request.timeoutMs = ovrin::appConfig().requestTimeoutMs;
        services.shell().relayRequest(request, context,
                                      [finished](ovrin::Expected<ovrin::shell::RelayResponse> response) {
                                          finished(response && response.value().status == 200);
                                      });
    };

    sequential(fetch, count / 4 + 1); // warm-up
    sequential(relay, count / 4 + 1);
    std::vector<double> fetchSeq, relaySeq, fetchBurst, relayBurst;
    int failed = 0;
    for (int run = 0; run < runs; ++run) {
        for (int k = 0; k < 2; ++k) {
            const bool fetchTurn = (k == 0) == (run % 2 == 0);
            const Result seq = sequential(fetchTurn ? fetch : relay, count);
            const Result many = burst(fetchTurn ? fetch : relay, kBurst);
            (fetchTurn ? fetchSeq : relaySeq).push_back(seq.ms);
            (fetchTurn ? fetchBurst : relayBurst).push_back(many.ms);
            failed += seq.failed + many.failed;
        }
    }
    simulator.stop();

    const double fs = median(fetchSeq), rs = median(relaySeq);
    const double fb = median(fetchBurst), rb = median(relayBurst);
    std::printf("request_fetch_seq_us: %.1f us\n", fs * 1e3 / count);
    std::printf("request_relay_seq_us: %.1f us\n", rs * 1e3 / count);
    std::printf("request_layer_ratio: %.3f\n", rs > 0 ? fs / rs : 0.0);
    std::printf("request_fetch_burst_ms: %.1f ms\n", fb);
    std::printf("request_relay_burst_ms: %.1f ms\n", rb);
    std::printf("request_layer_burst_ratio: %.3f\n", rb > 0 ? fb / rb : 0.0);
    std::printf("request_failed: %d count\n", failed);
    std::fflush(stdout);
    QDir(home.path()).removeRecursively();
    std::_Exit(0);
}
