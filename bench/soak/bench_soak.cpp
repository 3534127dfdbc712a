// A month of use, compressed, against the in-process loopback simulator.
//
// 1. Work Item refreshes: the screen's view-model with its refresh period cut
//    from an hour to a few ms runs 10,000 refresh cycles (each one the three
//    refresh requests); every 100 cycles the screen is closed and opened
//    again (all eight opening steps). The first 1,000 cycles are warm-up.
// 2. Relay calls: 10,000 calls through the relay's pooled managers, 50 in
//    flight at a time; the first 1,000 are warm-up.
// For each, after warm-up ("start") and at the end, each time with the client
// idle long enough for the relay to have let its idle managers go:
//   soak_<phase>_rss_start_mib, soak_<phase>_rss_end_mib, soak_<phase>_rss_growth_mib
//     resident memory (VmRSS)               (goal: growth < 1 MiB, checked)
//   soak_<phase>_trimmed_rss_...: the same once the allocator has handed
//     back what it keeps for reuse (malloc_trim): memory still held
//   soak_<phase>_threads_start, soak_<phase>_threads_end  (goal: no growth)
//   soak_<phase>_fds_start, soak_<phase>_fds_end          (goal: no growth)
// and the correctness counts:
//   soak_workitem_cycles, soak_workitem_openings: what ran
//   soak_workitem_failed: requests that failed ("Error:" lines)  (goal 0)
//   soak_relay_calls: calls made; soak_relay_failed: calls without a good
//     answer (goal 0); soak_relay_lost: calls never answered     (goal 0)
//
//   bench_soak [--cycles N] [--calls N]   (at least 2,000 each)

#include "services.h"
#include "shellservices.h"
#include "simulator.h"
#include "testsupport.h"
#include "workitemviewmodel.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <malloc.h>
#include <memory>

namespace {

constexpr int kRefreshMs = 10;
constexpr int kCyclesPerOpening = 100;
constexpr int kRelayInFlight = 50;
constexpr int kLimitMs = 20 * 60 * 1000;

struct Usage
{
    double rssMiB = -1;
    double trimmedRssMiB = -1; // after freed memory went back to the system
    int threads = -1;
    int fds = -1;
    QStringList threadNames; // sorted
    QStringList fdTargets; // sorted
};

double rssMiB(int *threads = nullptr)
{
    double mib = -1;
    if (std::FILE *f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f)) {
            double kib = 0;
            int n = 0;
            if (std::sscanf(line, "VmRSS: %lf kB", &kib) == 1)
                mib = kib / 1024.0;
            else if (threads && std::sscanf(line, "Threads: %d", &n) == 1)
                *threads = n;
        }
        std::fclose(f);
    }
    return mib;
}

Usage usage()
{
    Usage u;
    u.rssMiB = rssMiB(&u.threads);
    // The allocator keeps freed memory for reuse; handed back, what stays
    // resident is memory still held, which is what a leak grows.
    malloc_trim(0);
    u.trimmedRssMiB = rssMiB();
    const QDir fdDir(QStringLiteral("/proc/self/fd"));
    const QStringList fds = fdDir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    u.fds = int(fds.size());
    for (const QString &fd : fds)
        u.fdTargets.append(QFile::symLinkTarget(fdDir.filePath(fd)).section(u':', 0, 0));
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly))
            u.threadNames.append(QString::fromUtf8(comm.readAll()).trimmed());
    }
    u.threadNames.sort();
    u.fdTargets.sort();
    return u;
}

// Lets the event loop run until `done()` (checked every few ms) or the limit.
bool runUntil(const std::function<bool()> &done, int limitMs)
{
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    check.start(2);
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    if (!done())
        loop.exec();
    return done();
}

// Idle time until the process is as it is between two uses: the relay keeps
// up to 128 idle managers (each with its thread) while calls come and go, and
// lets all but 8 of them go 30 s after the last call, 4 every 100 ms. Start
// and end are measured after it, so that they compare like with like.
void settle()
{
    constexpr int kQuietMs = 30000 + 120 / 4 * 100 + 3000;
    QElapsedTimer t;
    t.start();
    runUntil([&] { return t.elapsed() > kQuietMs; }, kQuietMs + 1000);
}

// What `b` holds beyond `a` (both sorted).
QStringList beyond(const QStringList &b, const QStringList &a)
{
    QStringList out;
    std::set_difference(b.begin(), b.end(), a.begin(), a.end(), std::back_inserter(out));
    return out;
}

void report(const char *phase, const Usage &start, const Usage &end)
{
    // Names of threads and kinds of descriptors that came or went, to tell
    // a leak from a pool that holds one more or one less.
    const QStringList threadsCame = beyond(end.threadNames, start.threadNames);
    const QStringList threadsWent = beyond(start.threadNames, end.threadNames);
    const QStringList fdsCame = beyond(end.fdTargets, start.fdTargets);
    const QStringList fdsWent = beyond(start.fdTargets, end.fdTargets);
    if (!threadsCame.isEmpty() || !threadsWent.isEmpty() || !fdsCame.isEmpty() || !fdsWent.isEmpty())
        std::fprintf(stderr, "# bench_soak %s: threads came [%s] went [%s]; descriptors came [%s] went [%s]\n", phase,
                     qPrintable(threadsCame.join(u", ")), qPrintable(threadsWent.join(u", ")),
                     qPrintable(fdsCame.join(u", ")), qPrintable(fdsWent.join(u", ")));
    std::printf("soak_%s_rss_start_mib: %.1f MiB\n", phase, start.rssMiB);
    std::printf("soak_%s_rss_end_mib: %.1f MiB\n", phase, end.rssMiB);
    std::printf("soak_%s_rss_growth_mib: %.2f MiB\n", phase, end.rssMiB - start.rssMiB);
    std::printf("soak_%s_trimmed_rss_start_mib: %.1f MiB\n", phase, start.trimmedRssMiB);
    std::printf("soak_%s_trimmed_rss_end_mib: %.1f MiB\n", phase, end.trimmedRssMiB);
    std::printf("soak_%s_trimmed_rss_growth_mib: %.2f MiB\n", phase, end.trimmedRssMiB - start.trimmedRssMiB);
    std::printf("soak_%s_threads_start: %d threads\n", phase, start.threads);
    std::printf("soak_%s_threads_end: %d threads\n", phase, end.threads);
    std::printf("soak_%s_fds_start: %d fds\n", phase, start.fds);
    std::printf("soak_%s_fds_end: %d fds\n", phase, end.fds);
}

// Lines of the screens' log, counted and not shown (warnings are shown).
int g_errors = 0; // "Error:" from the request layer
int g_refreshes = 0; // "runningState in false": a refresh cycle begins
int g_refreshReplies = 0; // "runningState res"
QtMessageHandler g_previous = nullptr;

void countLines(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtCriticalMsg && message.startsWith(u"Error:"))
        ++g_errors;
    else if (message.startsWith(u"runningState in false"))
        ++g_refreshes;
    else if (message.startsWith(u"runningState res"))
        ++g_refreshReplies;
    if (g_previous && type != QtDebugMsg && type != QtInfoMsg)
        g_previous(type, context, message);
}

} // namespace

int main(int argc, char *argv[])
{
    int cycles = 10000;
    int calls = 10000;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--cycles"))
            cycles = std::max(2000, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--calls"))
            calls = std::max(2000, std::atoi(argv[i + 1]));
    }
    const int warmCycles = cycles / 10;
    const int warmCalls = calls / 10;

    QGuiApplication app(argc, argv);
    ovrin::test::TempHome home;
    ovrin::sim::Simulator::Options options;
    options.threads = 64;
    ovrin::sim::Simulator sim(options);
    if (!sim.start()) {
        std::fprintf(stderr, "bench_soak: the simulator did not start\n");
        return 1;
    }
    if (!home.writeEnv(ovrin::test::envJson(QString::fromStdString(sim.nodeOrigin()),
                                            QString::fromStdString(sim.consoleOrigin())))) {
        std::fprintf(stderr, "bench_soak: cannot write the environment file\n");
        return 1;
    }
    ovrin::test::TestServices services;
    if (!services.start()) {
        std::fprintf(stderr, "bench_soak: the environment file was not read\n");
        return 1;
    }
    QLoggingCategory::setFilterRules(QStringLiteral("ovrin.*.debug=false"));
    g_previous = qInstallMessageHandler(countLines);

    // ---- 1. Work Item refreshes --------------------------------------------
    int openings = 0;
    std::unique_ptr<ovrin::WorkItemViewModel> screen;
    auto open = [&] {
        // The simulator runs in this process and logs every request (up to
        // 10,000): its log is started afresh so that only the client is measured.
        sim.clearRequests();
        screen.reset(); // closing: its timer and replies go with it
        screen = std::make_unique<ovrin::WorkItemViewModel>();
        screen->setServices(services.get());
        screen->setRefreshIntervalMs(kRefreshMs);
        screen->load();
        ++openings;
    };
    int nextOpening = 0;
    // Refresh cycles up to `target`, opening the screen afresh every so often.
    auto cyclesUpTo = [&](int target) {
        runUntil(
            [&] {
                if (g_refreshes >= nextOpening && g_refreshes < target) {
                    nextOpening = g_refreshes + kCyclesPerOpening;
                    open();
                }
                return g_refreshes >= target;
            },
            kLimitMs);
        screen.reset();
    };
    cyclesUpTo(warmCycles);
    settle();
    const Usage workStart = usage();
    nextOpening = 0;
    QElapsedTimer clock;
    clock.start();
    cyclesUpTo(cycles);
    const double workSeconds = clock.elapsed() / 1000.0;
    settle();
    const Usage workEnd = usage();
    std::printf("soak_workitem_cycles: %d cycles\n", g_refreshes);
    std::printf("soak_workitem_replies: %d count\n", g_refreshReplies);
    std::printf("soak_workitem_openings: %d count\n", openings);
    std::printf("soak_workitem_seconds: %.1f s\n", workSeconds);
    report("workitem", workStart, workEnd);
    std::printf("soak_workitem_failed: %d count\n", g_errors);
    std::fflush(stdout);

    // ---- 2. Relay calls ----------------------------------------------------
    const QString url = QString::fromStdString(sim.nodeOrigin()) + QStringLiteral("/api/v1/power/get/running/tp");
    int sent = 0, answered = 0, failed = 0;
    Usage relayStart;
    bool relayStarted = false;
    QObject context;
    ovrin::shell::ShellServices &shell = services.shell();
    std::function<void()> more = [&] {
        const int upTo = relayStarted ? calls : warmCalls; // warm-up first, then the rest
        while (sent < upTo && sent - answered < kRelayInFlight) {
            ++sent;
            ovrin::shell::RelayRequest request;
            request.method = QStringLiteral("GET");
            request.url = url;
            request.timeoutMs = 30000;
            shell.relayRequest(request, &context, [&](ovrin::Expected<ovrin::shell::RelayResponse> r) {
                ++answered;
                if (!r || r.value().status != 200 || !r.value().data.contains(u"\"code\":200"))
                    ++failed;
                if (answered % 1000 == 0)
                    sim.clearRequests();
                QTimer::singleShot(0, &context, more);
            });
        }
    };
    sim.clearRequests();
    more();
    runUntil([&] { return answered >= warmCalls; }, kLimitMs);
    settle();
    relayStart = usage();
    relayStarted = true;
    clock.restart();
    more();
    runUntil([&] { return answered >= calls; }, kLimitMs);
    const double relaySeconds = clock.elapsed() / 1000.0;
    settle();
    const Usage relayEnd = usage();
    std::printf("soak_relay_calls: %d count\n", answered);
    std::printf("soak_relay_seconds: %.1f s\n", relaySeconds);
    report("relay", relayStart, relayEnd);
    std::printf("soak_relay_failed: %d count\n", failed);
    std::printf("soak_relay_lost: %d count\n", sent - answered);
    std::fflush(stdout);
    sim.stop();
    return 0;
}
