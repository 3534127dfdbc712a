// Start-up of the client against the floor under it, and the cost of the
// asset table.
//
// Runs bench_startup_bare, bench_startup_client and bench_startup_floor
// (beside this program) in turn, rotating which goes first, on the offscreen
// platform with the software scene graph. The client talks to a loopback
// simulator of both services, started here, that answers every request after
// 20 ms. Every time counts from just before this program starts the process;
// the client's temporary home (homeprep.h) is made before that.
//
// The floor (bench_startup_floor) is a window that draws what the client's
// window draws at the frame that first shows the Work Item screen: the same
// visible texts, rectangles, pictures and painted items, with their strings,
// fonts, styles and sizes, in a document compiled ahead as the client's are,
// and nothing else. No client can show that screen sooner than the floor
// shows its first frame. Both programs print what their window draws
// (drawnitems.h); the floor is fair only while the two match:
//   startup_floor_drift: how many of the counts (texts, rectangles, pictures,
//       painted, plain items, all items, text characters) differ by more than
//       the margin, max(2, 10%); must be 0 (bench/startup/make-floor makes
//       the floor again; bench/README.md says how it is made)
//
// After each rotation the two replies that the populated screen waits for
// one after the other (the current profit account from the node, then its
// reward from the console) are fetched from the same simulator, each on a
// connection of its own as the client's relay makes them:
//   startup_chained_replies_ms: the two exchanges end to end
//
// Each figure is the median over the runs, with its spread as p10 and p90
// (`..._p10_ms`, `..._p90_ms`). The headline ratios, all of one run, and
// their goals (bench/check-counts fails a figure above its goal by more than
// 10%):
//   startup_screen_ratio: first frame showing the Work Item screen / the floor's first frame   (<= 1.3)
//   startup_populated_ratio: first frame showing every value of the screen's first
//       loading / (the floor's first frame + startup_chained_replies_ms)                   (<= 1.3)
//   rss_screen_ratio: peak RSS at that populated frame / the floor's peak RSS              (<= 1.2)
//   startup_first_request_ratio: first request arriving at the simulator / bare first frame      (<= 0.7)
// with their parts:
//   startup_floor_ms, rss_floor_mib, startup_client_screen_ms, startup_client_first_request_ms,
//   startup_client_populated_ms, rss_client_screen_mib (at the screen frame), rss_client_populated_mib
// and, as secondary lines without a goal, the bare window (a Window with one
// Rectangle, bench_startup_bare) and the ratios against it:
//   startup_bare_ms, rss_bare_mib, startup_floor_ratio (floor / bare), startup_screen_bare_ratio,
//   startup_populated_bare_ratio (against bare + startup_chained_replies_ms), rss_screen_bare_ratio
// and the client's first frame whatever it shows:
//   startup_client_ms, startup_ratio, rss_client_mib, rss_ratio
// and where the client's time goes, the medians of when each step of its
// main() ended (bench_startup_client's phase lines):
//   startup_client_phase_<main|app|services|start|env|load|show|render>_ms
// and the same for the floor's main():
//   startup_floor_phase_<main|app|load|show|render>_ms
// Faults must not hold the first screen back; over fewer runs each, the screen
// frame against the floor's median above (goal 1.3 each):
//   startup_screen_hang_ratio: the simulator never answers
//   startup_screen_env_missing_ratio, startup_screen_env_unreadable_ratio,
//   startup_screen_env_huge_ratio: no env file, a folder in its place, 8 MiB
//       (these fall back to the built-in preset, so they run in a network
//       namespace of their own with no route at all: this program runs them
//       again under `unshare --net`, and without it they are skipped). There
//       each is measured against the floor run in the same namespace, in turn
//       with it (startup_floor_isolated_ms: all those floor runs, with their
//       spread).
// Then every entry of the asset table is decompressed, pass after pass:
//   asset_table_decompress_ms: median time of one pass over the whole table
//   asset_table_mb_per_s: decompressed MB (10^6 bytes) per second
//
//   bench_startup [--runs N]   (10 by default, at most 100; one more warm-up run each)
//   bench_startup --isolated-faults N
//       only the runs with a broken env file, N of each, in this network
//       namespace (the program runs itself so under unshare --net)
//   bench_startup --check
//       one run of the client (against nothing) and of the floor, and one of
//       the client until its populated frame (against a simulator that
//       answers at once); exits 1 when the floor has drifted from the screen
//       or the populated frame does not come (the harness no longer reads the
//       client's screen)
//
// Every program run is bounded (60 s), and so is every exchange (5 s).

#include "assettable.h"
#include "simulator.h"

#include "benchstats.h"
#include "homeprep.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <vector>

using ovrin::bench::median;
using ovrin::bench::percentile;

namespace {

constexpr int kRunLimitMs = 60000;
constexpr int kReplyDelayMs = 20;
constexpr int kCheckLimitMs = 15000; // a populated frame against replies that come at once

struct Sample
{
    double startupMs = 0;
    double rssMiB = 0;
    double screenMs = -1; // the client only
    double screenRssMiB = -1;
    double populatedMs = -1;
    double populatedRssMiB = -1;
    long long startedNs = 0;
    std::map<std::string, double> phasesMs; // the client's phase_<name> lines
    std::map<std::string, int> drawn; // what the window draws: screen_drawn_<what> or floor_drawn_<what>
};

long long monotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

double figure(const QByteArray &line)
{
    return line.mid(line.indexOf(':') + 1).trimmed().split(' ').value(0).toDouble();
}

// The home one run of the client is given (homeprep.h): made before the
// clock starts, named to the client with --home, removed after the run.
struct Home
{
    ovrin::bench::EnvFile env = ovrin::bench::EnvFile::Good;
    QString nodeOrigin, consoleOrigin;
};

std::optional<Sample> runOnce(const QString &program, QStringList arguments = {}, int limitMs = kRunLimitMs,
                              const std::optional<Home> &home = std::nullopt)
{
    std::optional<QTemporaryDir> homeFolder;
    if (home) {
        homeFolder.emplace(QDir::tempPath() + QStringLiteral("/bench_startup-home-XXXXXX"));
        if (!homeFolder->isValid()
            || !ovrin::bench::writeHome(homeFolder->path(), home->env, home->nodeOrigin, home->consoleOrigin)) {
            std::fprintf(stderr, "bench_startup: cannot make a home folder for the client\n");
            return std::nullopt;
        }
        arguments << QStringLiteral("--home") << homeFolder->path();
    }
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
    process.start(program, arguments);
    if (!process.waitForFinished(limitMs)) {
        process.kill();
        process.waitForFinished(5000);
        showErrors();
        std::fprintf(stderr, "bench_startup: %s %s did not reach its last frame\n", qPrintable(program),
                     qPrintable(arguments.join(QLatin1Char(' '))));
        return std::nullopt;
    }
    long long frameNs = -1;
    long long screenNs = -1;
    long long populatedNs = -1;
    Sample sample;
    sample.startedNs = started;
    sample.rssMiB = -1;
    for (const QByteArray &line : process.readAllStandardOutput().split('\n')) {
        if (line.startsWith("first_frame_monotonic_ns:"))
            frameNs = line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        else if (line.startsWith("screen_frame_monotonic_ns:"))
            screenNs = line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        else if (line.startsWith("populated_frame_monotonic_ns:"))
            populatedNs = line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        else if (line.startsWith("screen_rss_mib:"))
            sample.screenRssMiB = figure(line);
        else if (line.startsWith("populated_rss_mib:"))
            sample.populatedRssMiB = figure(line);
        else if (line.startsWith("rss_mib:"))
            sample.rssMiB = figure(line);
        else if (line.startsWith("screen_drawn_") || line.startsWith("floor_drawn_")) {
            const QByteArray name = line.left(line.indexOf(':'));
            sample.drawn[name.mid(name.indexOf("_drawn_") + 7).toStdString()] = int(figure(line));
        } else if (line.startsWith("phase_") && line.contains("_monotonic_ns:")) {
            const std::string name = line.mid(6, line.indexOf("_monotonic_ns:") - 6).toStdString();
            sample.phasesMs[name] = double(line.mid(line.indexOf(':') + 1).trimmed().toLongLong() - started) / 1e6;
        }
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0 || frameNs < started
        || sample.rssMiB <= 0) {
        showErrors();
        std::fprintf(stderr, "bench_startup: %s ended without its figures (exit code %d)\n", qPrintable(program),
                     process.exitCode());
        return std::nullopt;
    }
    sample.startupMs = double(frameNs - started) / 1e6;
    if (screenNs >= frameNs)
        sample.screenMs = double(screenNs - started) / 1e6;
    if (populatedNs >= frameNs)
        sample.populatedMs = double(populatedNs - started) / 1e6;
    return sample;
}

// The earliest arrival among the simulator's logged requests, in ms after
// `startedNs`; -1 without any.
double firstRequestMs(const ovrin::sim::Simulator &sim, long long startedNs)
{
    long long first = -1;
    for (const auto &request : sim.requests()) {
        if (first < 0 || request.receivedNs < first)
            first = request.receivedNs;
    }
    return first < startedNs ? -1 : double(first - startedNs) / 1e6;
}

void printRatio(const char *name, double value, double over)
{
    std::printf("%s: %.2f\n", name, over > 0 ? value / over : 0.0);
}

// `name`_ms with its median, then its spread over the runs.
void printSpread(const char *name, const std::vector<double> &samples)
{
    std::printf("%s_ms: %.1f ms\n", name, median(samples));
    std::printf("%s_p10_ms: %.1f ms\n%s_p90_ms: %.1f ms\n", name, percentile(samples, 0.1), name,
                percentile(samples, 0.9));
}

// The floor's counts against the screen's: the kinds that differ by more than
// max(2, 10%), each named on stderr. Missing counts differ.
int floorDrift(const std::map<std::string, int> &screen, const std::map<std::string, int> &floor)
{
    int drift = 0;
    for (const char *kind : {"texts", "rectangles", "pictures", "painted", "plain", "items", "text_chars"}) {
        const auto s = screen.find(kind), f = floor.find(kind);
        const bool known = s != screen.end() && f != floor.end();
        const int a = known ? s->second : 0, b = known ? f->second : 0;
        std::printf("startup_screen_drawn_%s: %d\nstartup_floor_drawn_%s: %d\n", kind, a, kind, b);
        if (!known || std::abs(a - b) > std::max(2, a / 10)) {
            std::fprintf(stderr,
                         "bench_startup: the floor draws %d %s where the screen draws %d (bench/startup/make-floor "
                         "makes the floor again)\n",
                         b, kind, a);
            ++drift;
        }
    }
    std::printf("startup_floor_drift: %d\n", drift);
    return drift;
}

// One HTTP exchange with `origin` (http://127.0.0.1:PORT) on a connection of
// its own; the reply's body, or nothing when it fails or takes over 5 s.
std::optional<QByteArray> exchange(const std::string &origin, const QByteArray &method, const QByteArray &path,
                                   const QByteArray &body = {})
{
    const QUrl url(QString::fromStdString(origin));
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(url.port()));
    if (!socket.waitForConnected(5000))
        return std::nullopt;
    QByteArray request = method + ' ' + path + " HTTP/1.1\r\nHost: " + url.authority().toUtf8()
                         + "\r\nAccept: */*\r\nConnection: close\r\n";
    if (!body.isEmpty())
        request += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
    request += "\r\n" + body;
    socket.write(request);
    QElapsedTimer clock;
    clock.start();
    QByteArray reply;
    qsizetype bodyAt = -1, length = -1;
    while (clock.elapsed() < 5000) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(int(5000 - clock.elapsed())))
            break;
        reply += socket.readAll();
        if (bodyAt < 0 && (bodyAt = reply.indexOf("\r\n\r\n")) >= 0) {
            bodyAt += 4;
            for (const QByteArray &line : reply.left(bodyAt).split('\n')) {
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toLongLong();
            }
        }
        if (bodyAt >= 0 && length >= 0 && reply.size() - bodyAt >= length)
            return reply.mid(bodyAt, length);
    }
    return std::nullopt;
}

// The two replies the populated screen waits for one after the other: the
// node's current profit account, then the console's reward for it. Their
// time end to end in ms, or -1 when either fails.
double chainedRepliesMs(const ovrin::sim::Simulator &sim)
{
    QElapsedTimer clock;
    clock.start();
    const auto account = exchange(sim.nodeOrigin(), "GET", "/api/v1/power/get/current/benefit");
    if (!account)
        return -1;
    const QString address = QJsonDocument::fromJson(*account).object().value(QStringLiteral("data")).toString();
    const QByteArray body =
        QJsonDocument(QJsonObject{{QStringLiteral("profit_acc"), address}}).toJson(QJsonDocument::Compact);
    const auto reward = exchange(sim.consoleOrigin(), "POST", "/public/api/client/totalreward", body);
    if (!reward || address.isEmpty() || !QJsonDocument::fromJson(*reward).object().contains(QStringLiteral("data")))
        return -1;
    return double(clock.nsecsElapsed()) / 1e6;
}

// The runs with a broken env file, which fall back to the built-in preset:
// in this network namespace, which must have no route at all (the client
// checks), each against the floor run in turn with it, so that both are
// measured the same way. `runs` of each.
int isolatedFaults(const QString &client, const QString &floor, int runs)
{
    using ovrin::bench::EnvFile;
    const std::vector<std::pair<const char *, EnvFile>> faults{
        {"env_missing", EnvFile::Missing}, {"env_unreadable", EnvFile::Unreadable}, {"env_huge", EnvFile::Huge}};
    std::vector<double> allFloorMs;
    for (const auto &[name, env] : faults) {
        std::vector<double> faultMs, floorMs;
        for (int run = 0; run < runs; ++run) {
            const auto sample = runOnce(client, {}, kRunLimitMs, Home{env, {}, {}});
            const auto floorSample = runOnce(floor);
            if (!sample || sample->screenMs <= 0 || !floorSample) {
                std::fprintf(stderr, "bench_startup: no screen frame with the fault %s\n", name);
                return 1;
            }
            faultMs.push_back(sample->screenMs);
            floorMs.push_back(floorSample->startupMs);
            allFloorMs.push_back(floorSample->startupMs);
        }
        std::printf("startup_client_screen_%s_ms: %.1f ms\n", name, median(faultMs));
        printRatio(qPrintable(QStringLiteral("startup_screen_%1_ratio").arg(QLatin1String(name))), median(faultMs),
                   median(floorMs));
    }
    printSpread("startup_floor_isolated", allFloorMs);
    std::fflush(stdout);
    return 0;
}

// Runs isolatedFaults() in a network namespace of its own: this program
// again, under unshare --net, its lines passed on. Without unshare the cases
// are skipped, with a note.
bool runIsolated(int runs)
{
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    QProcess probe;
    if (!unshare.isEmpty())
        probe.start(unshare, {QStringLiteral("--net"), QStringLiteral("true")});
    if (unshare.isEmpty() || !probe.waitForFinished(10000) || probe.exitStatus() != QProcess::NormalExit
        || probe.exitCode() != 0) {
        for (const char *name : {"env_missing", "env_unreadable", "env_huge"})
            std::printf("# startup_screen_%s_ratio: skipped (needs unshare --net)\n", name);
        return true;
    }
    QProcess isolated;
    isolated.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    isolated.start(unshare, {QStringLiteral("--net"), QCoreApplication::applicationFilePath(),
                             QStringLiteral("--isolated-faults"), QString::number(runs)});
    if (!isolated.waitForFinished(kRunLimitMs * 2)) {
        isolated.kill();
        isolated.waitForFinished(5000);
        std::fprintf(stderr, "bench_startup: the runs in a network namespace of their own did not end\n");
        return false;
    }
    const QByteArray out = isolated.readAllStandardOutput();
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    return isolated.exitStatus() == QProcess::NormalExit && isolated.exitCode() == 0;
}

} // namespace

int main(int argc, char *argv[])
{
    int runs = 10;
    bool checkOnly = false;
    int isolatedRuns = 0;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--runs") && i + 1 < argc)
            runs = std::clamp(std::atoi(argv[++i]), 1, 100);
        else if (!std::strcmp(argv[i], "--check"))
            checkOnly = true;
        else if (!std::strcmp(argv[i], "--isolated-faults") && i + 1 < argc)
            isolatedRuns = std::clamp(std::atoi(argv[++i]), 1, 100);
    }
    QCoreApplication app(argc, argv);
    const QString dir = QCoreApplication::applicationDirPath();
    const QString bare = dir + QStringLiteral("/bench_startup_bare");
    const QString client = dir + QStringLiteral("/bench_startup_client");
    const QString floor = dir + QStringLiteral("/bench_startup_floor");
    if (isolatedRuns > 0)
        return isolatedFaults(client, floor, isolatedRuns);

    ovrin::sim::Simulator sim(ovrin::sim::Simulator::Options{.threads = 32});
    if (checkOnly) {
        // Against nothing (127.0.0.1:1): the screen frame does not wait for replies.
        const auto screen = runOnce(client);
        const auto floorSample = runOnce(floor);
        if (!screen || !floorSample || screen->screenMs <= 0) {
            std::fprintf(stderr, "bench_startup: no screen frame from the client\n");
            return 1;
        }
        const int drift = floorDrift(screen->drawn, floorSample->drawn);
        // And the populated frame still comes, against a simulator that answers at once.
        if (!sim.start()) {
            std::fprintf(stderr, "bench_startup: the simulator cannot listen on loopback\n");
            return 1;
        }
        const auto populated = runOnce(client,
                                       QStringList{QStringLiteral("--node"), QString::fromStdString(sim.nodeOrigin()),
                                                   QStringLiteral("--console"),
                                                   QString::fromStdString(sim.consoleOrigin()),
                                                   QStringLiteral("--until"), QStringLiteral("populated")},
                                       kCheckLimitMs);
        const bool seen = populated && populated->populatedMs > 0;
        std::printf("startup_populated_frame_seen: %d\n", seen ? 1 : 0);
        if (!seen)
            std::fprintf(stderr, "bench_startup: the client's populated frame did not come\n");
        return drift == 0 && seen ? 0 : 1;
    }

    ovrin::sim::Simulator hanging(ovrin::sim::Simulator::Options{.threads = 32});
    if (!sim.start() || !hanging.start()) {
        std::fprintf(stderr, "bench_startup: the simulator cannot listen on loopback\n");
        return 1;
    }
    sim.setFault("*", ovrin::sim::Fault{kReplyDelayMs, ovrin::sim::FaultKind::None});
    hanging.setFault("*", ovrin::sim::Fault{0, ovrin::sim::FaultKind::Hang});
    auto homeOf = [](const ovrin::sim::Simulator &s, ovrin::bench::EnvFile env = ovrin::bench::EnvFile::Good) {
        return Home{env, QString::fromStdString(s.nodeOrigin()), QString::fromStdString(s.consoleOrigin())};
    };
    const QStringList populatedRun{QStringLiteral("--until"), QStringLiteral("populated")};

    // One warm-up run each (files in the page cache), then the measured ones.
    const auto warmClient = runOnce(client, populatedRun, kRunLimitMs, homeOf(sim));
    const auto warmFloor = runOnce(floor);
    if (!runOnce(bare) || !warmClient || !warmFloor || chainedRepliesMs(sim) < 0)
        return 1;
    // The programs in the order they take turns, and each one's first frames and peak RSS.
    enum Program { Bare, Client, Floor, kPrograms };
    const std::array<std::pair<QString, QStringList>, kPrograms> programs{
        {{bare, {}}, {client, populatedRun}, {floor, {}}}};
    std::array<std::vector<double>, kPrograms> frameMs, peakRss;
    std::vector<double> screenMs, screenRss, populatedMs, populatedRss, firstRequest, chainedMs;
    std::map<std::string, std::vector<double>> phases, floorPhases;
    int missing = 0;
    for (int run = 0; run < runs; ++run) {
        for (int k = 0; k < kPrograms; ++k) {
            const int program = (run + k) % kPrograms;
            sim.clearRequests();
            const auto sample = runOnce(programs[program].first, programs[program].second, kRunLimitMs,
                                        program == Client ? std::optional<Home>(homeOf(sim)) : std::nullopt);
            if (!sample)
                return 1;
            frameMs[program].push_back(sample->startupMs);
            peakRss[program].push_back(sample->rssMiB);
            if (program == Floor) {
                for (const auto &[name, ms] : sample->phasesMs)
                    floorPhases[name].push_back(ms);
            }
            if (program != Client)
                continue;
            const double request = firstRequestMs(sim, sample->startedNs);
            if (sample->screenMs <= 0 || sample->populatedMs <= 0 || request <= 0) {
                ++missing;
                continue;
            }
            screenMs.push_back(sample->screenMs);
            screenRss.push_back(sample->screenRssMiB);
            populatedMs.push_back(sample->populatedMs);
            populatedRss.push_back(sample->populatedRssMiB);
            firstRequest.push_back(request);
            for (const auto &[name, ms] : sample->phasesMs)
                phases[name].push_back(ms);
        }
        // The same simulator's replies, at the same moment.
        const double chained = chainedRepliesMs(sim);
        if (chained < 0) {
            std::fprintf(stderr, "bench_startup: the simulator did not answer the chained replies\n");
            return 1;
        }
        chainedMs.push_back(chained);
    }
    const double bm = median(frameMs[Bare]), cm = median(frameMs[Client]), fm = median(frameMs[Floor]);
    const double br = median(peakRss[Bare]), cr = median(peakRss[Client]), fr = median(peakRss[Floor]);
    const double chained = median(chainedMs);
    std::printf("startup_runs: %d runs\n", runs);
    std::printf("startup_screen_missing: %d runs\n", missing);
    // Is the floor still what the screen draws?
    floorDrift(warmClient->drawn, warmFloor->drawn);
    // The headline: the screen against the floor.
    printSpread("startup_floor", frameMs[Floor]);
    printSpread("startup_client_screen", screenMs);
    printSpread("startup_client_populated", populatedMs);
    printSpread("startup_chained_replies", chainedMs);
    printSpread("startup_client_first_request", firstRequest);
    std::printf("rss_floor_mib: %.1f MiB\n", fr);
    std::printf("rss_client_screen_mib: %.1f MiB\n", median(screenRss));
    std::printf("rss_client_populated_mib: %.1f MiB\n", median(populatedRss));
    printRatio("startup_screen_ratio", median(screenMs), fm);
    printRatio("startup_populated_ratio", median(populatedMs), fm + chained);
    printRatio("rss_screen_ratio", median(populatedRss), fr);
    // Against the bare window.
    printSpread("startup_bare", frameMs[Bare]);
    std::printf("rss_bare_mib: %.1f MiB\n", br);
    printRatio("startup_first_request_ratio", median(firstRequest), bm);
    printRatio("startup_floor_ratio", fm, bm);
    printRatio("startup_screen_bare_ratio", median(screenMs), bm);
    printRatio("startup_populated_bare_ratio", median(populatedMs), bm + chained);
    printRatio("rss_screen_bare_ratio", median(populatedRss), br);
    // The client's first frame, whatever it shows.
    std::printf("startup_client_ms: %.1f ms\n", cm);
    printRatio("startup_ratio", cm, bm);
    std::printf("rss_client_mib: %.1f MiB\n", cr);
    printRatio("rss_ratio", cr, br);
    // Where the client's time goes: when each step of its main() ended.
    for (const char *name : {"main", "app", "services", "start", "env", "load", "show", "render"}) {
        if (phases.count(name))
            std::printf("startup_client_phase_%s_ms: %.1f ms\n", name, median(phases[name]));
    }
    for (const char *name : {"main", "app", "load", "show", "render"}) {
        if (floorPhases.count(name))
            std::printf("startup_floor_phase_%s_ms: %.1f ms\n", name, median(floorPhases[name]));
    }
    std::fflush(stdout);

    // Faults: the screen's frame with a node that never answers, against the
    // floor's median above, and with a broken env file, in a network
    // namespace without any route (this program again, under unshare --net).
    const int faultRuns = std::max(1, runs / 2);
    {
        std::vector<double> hangMs;
        for (int run = 0; run < faultRuns; ++run) {
            const auto sample = runOnce(client, {}, kRunLimitMs, homeOf(hanging));
            if (!sample || sample->screenMs <= 0) {
                std::fprintf(stderr, "bench_startup: no screen frame with the fault hang\n");
                return 1;
            }
            hangMs.push_back(sample->screenMs);
        }
        std::printf("startup_client_screen_hang_ms: %.1f ms\n", median(hangMs));
        printRatio("startup_screen_hang_ratio", median(hangMs), fm);
    }
    std::fflush(stdout);
    if (!runIsolated(faultRuns))
        return 1;
    std::fflush(stdout);
    sim.stop();
    hanging.stop();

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
