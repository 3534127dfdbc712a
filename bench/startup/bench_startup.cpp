// Start-up of the client against a bare Qt Quick window, and the cost of the
// asset table.
//
// Runs bench_startup_bare and bench_startup_client (beside this program) in
// turn, alternating which goes first, on the offscreen platform with the
// software scene graph. Each ends at its first frame; the time counts from
// just before this program starts it. Medians over the runs:
//   startup_bare_ms, startup_client_ms: ms from start to the first frame
//   startup_ratio: client / bare                         (goal <= 1.3)
//   rss_bare_mib, rss_client_mib: peak RSS at the first frame
//   rss_ratio: client / bare                             (goal <= 1.3)
// The client's first frame shows the frame and side menu; its screen comes on
// a later frame, measured as well:
//   startup_client_screen_ms: ms from start to the first frame with the screen
//   startup_screen_ratio: that / startup_bare_ms
//   rss_client_screen_mib: peak RSS at that frame
// Then every entry of the asset table is decompressed, pass after pass:
//   asset_table_decompress_ms: median time of one pass over the whole table
//   asset_table_mb_per_s: decompressed MB (10^6 bytes) per second
//
//   bench_startup [--runs N] (10 by default; one more warm-up run each)

#include "assettable.h"

#include "benchstats.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <vector>

using ovrin::bench::median;

namespace {

constexpr int kRunLimitMs = 60000;

struct Sample
{
    double startupMs = 0;
    double rssMiB = 0;
    double screenMs = -1; // the client only
    double screenRssMiB = -1;
};

long long monotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

std::optional<Sample> runOnce(const QString &program)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    process.setProcessEnvironment(env);
    // The client's log lines are shown only when a run goes wrong.
    auto showErrors = [&process] {
        const QByteArray errors = process.readAllStandardError();
        std::fwrite(errors.constData(), 1, size_t(errors.size()), stderr);
    };
    const long long started = monotonicNs();
    process.start(program, {});
    if (!process.waitForFinished(kRunLimitMs)) {
        process.kill();
        process.waitForFinished(5000);
        showErrors();
        std::fprintf(stderr, "bench_startup: %s did not reach its first frame\n", qPrintable(program));
        return std::nullopt;
    }
    long long frameNs = -1;
    long long screenNs = -1;
    Sample sample;
    sample.rssMiB = -1;
    for (const QByteArray &line : process.readAllStandardOutput().split('\n')) {
        if (line.startsWith("first_frame_monotonic_ns:"))
            frameNs = line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        else if (line.startsWith("screen_frame_monotonic_ns:"))
            screenNs = line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        else if (line.startsWith("screen_rss_mib:"))
            sample.screenRssMiB = line.mid(line.indexOf(':') + 1).trimmed().split(' ').value(0).toDouble();
        else if (line.startsWith("rss_mib:"))
            sample.rssMiB = line.mid(line.indexOf(':') + 1).trimmed().split(' ').value(0).toDouble();
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0 || frameNs < started
        || sample.rssMiB <= 0) {
        showErrors();
        std::fprintf(stderr, "bench_startup: %s ended without its figures (exit code %d)\n",
                     qPrintable(program), process.exitCode());
        return std::nullopt;
    }
    sample.startupMs = double(frameNs - started) / 1e6;
    if (screenNs >= frameNs)
        sample.screenMs = double(screenNs - started) / 1e6;
    return sample;
}

} // namespace

int main(int argc, char *argv[])
{
    int runs = 10;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--runs"))
            runs = std::clamp(std::atoi(argv[i + 1]), 1, 100);
    }
    QCoreApplication app(argc, argv);
    const QString dir = QCoreApplication::applicationDirPath();
    const QString bare = dir + QStringLiteral("/bench_startup_bare");
    const QString client = dir + QStringLiteral("/bench_startup_client");

    // One warm-up run each (files in the page cache), then the measured ones.
    if (!runOnce(bare) || !runOnce(client))
        return 1;
    std::vector<double> bareMs, clientMs, bareRss, clientRss, screenMs, screenRss;
    for (int run = 0; run < runs; ++run) {
        const bool bareFirst = run % 2 == 0;
        for (int k = 0; k < 2; ++k) {
            const bool isBare = (k == 0) == bareFirst;
            const auto sample = runOnce(isBare ? bare : client);
            if (!sample)
                return 1;
            (isBare ? bareMs : clientMs).push_back(sample->startupMs);
            (isBare ? bareRss : clientRss).push_back(sample->rssMiB);
            if (!isBare && sample->screenMs > 0) {
                screenMs.push_back(sample->screenMs);
                screenRss.push_back(sample->screenRssMiB);
            }
        }
    }
    const double bm = median(bareMs), cm = median(clientMs);
    const double br = median(bareRss), cr = median(clientRss);
    std::printf("startup_runs: %d runs\n", runs);
    std::printf("startup_bare_ms: %.1f ms\n", bm);
    std::printf("startup_client_ms: %.1f ms\n", cm);
    std::printf("startup_ratio: %.2f\n", cm / bm);
    std::printf("rss_bare_mib: %.1f MiB\n", br);
    std::printf("rss_client_mib: %.1f MiB\n", cr);
    std::printf("rss_ratio: %.2f\n", cr / br);
    if (!screenMs.empty()) {
        std::printf("startup_client_screen_ms: %.1f ms\n", median(screenMs));
        std::printf("startup_screen_ratio: %.2f\n", median(screenMs) / bm);
        std::printf("rss_client_screen_mib: %.1f MiB\n", median(screenRss));
    }
    std::fflush(stdout);

    // The asset table: at least 20 passes and at least half a second.
    const QStringList paths = ovrin::assets::paths();
    std::vector<double> passMs;
    qint64 bytesPerPass = 0;
    QElapsedTimer total;
    total.start();
    while (passMs.size() < 20 || total.elapsed() < 500) {
        QElapsedTimer pass;
        pass.start();
        qint64 bytes = 0;
        for (const QString &path : paths) {
            const auto data = ovrin::assets::read(path);
            if (!data) {
                std::fprintf(stderr, "bench_startup: the asset %s does not decompress\n", qPrintable(path));
                return 1;
            }
            bytes += data->size();
        }
        passMs.push_back(double(pass.nsecsElapsed()) / 1e6);
        bytesPerPass = bytes;
        if (passMs.size() >= 100000)
            break;
    }
    const double pm = median(passMs);
    std::printf("asset_table_entries: %lld entries\n", static_cast<long long>(paths.size()));
    std::printf("asset_table_bytes: %lld bytes\n", static_cast<long long>(bytesPerPass));
    std::printf("asset_table_decompress_ms: %.3f ms\n", pm);
    std::printf("asset_table_mb_per_s: %.1f MB/s\n", pm > 0 ? double(bytesPerPass) / 1e6 / (pm / 1e3) : 0.0);
    return 0;
}
