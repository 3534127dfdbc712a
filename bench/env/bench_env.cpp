// Whether the environment file is ever left half written.
//
// 1. saveEnv killed: bench_env_saveenv_child (beside this program) saves two
//    different profiles in turn in a temporary home; once its first save has
//    finished it is given a random 5-60 ms more and killed with SIGKILL. After
//    each kill ovrin/env.json must be absent or parse as one of the two whole
//    profiles.
//      saveenv_kill_rounds: rounds run
//      saveenv_not_whole: rounds that left anything else but an empty file
//        (goal 0)
//      saveenv_present_but_empty: rounds that left the file empty    (goal 0)
//      saveenv_saves: saves completed by the children, all rounds together
// 2. System Settings clicks: Done and Reset in turn through the view-model,
//    1,000 clicks in a temporary home. While each click's file work runs, the
//    folder is looked at again and again: env.json must be absent or hold the
//    addresses of the latest Done, whole. Each click is awaited (a read of the
//    file queued behind it) before the next.
//      settings_1000_clicks_ms: the 1,000 clicks with their file work
//      settings_half_written: looks that found anything else but an empty
//        file                                                     (goal 0)
//      settings_present_but_empty: looks that found the file empty (goal 0)
//      settings_wrong_after_click: clicks whose finished work left the wrong
//        file (the Done's file after Done, none after Reset)          (goal 0)
//    Then as many clicks again, Done (with one of two address pairs) or Reset
//    at random, that do not wait for each other: one per turn of the event
//    loop, with a look at the folder after each.
//      settings_burst_ms: the clicks and all their file work
//      settings_burst_half_written, settings_burst_present_but_empty: as
//        above, where any Done's file whole is fine                 (goal 0)
//      settings_burst_wrong_at_end: 1 when, all work done, the folder does
//        not hold the last click's result                           (goal 0)
//
//   bench_env [--rounds N] [--clicks N] [--seed N]

#include "envprofiles.h"
#include "services.h"
#include "shellservices.h"
#include "systemsettingsviewmodel.h"

#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <poll.h>
#include <random>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kFirstSaveLimitMs = 10000;

std::optional<std::string> readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll().toStdString();
}

std::optional<nlohmann::ordered_json> parse(const std::string &text)
{
    auto json = nlohmann::ordered_json::parse(text, nullptr, false);
    if (json.is_discarded())
        return std::nullopt;
    return json;
}

struct Round
{
    bool started = false; // the child finished its first save in time
    long saves = 0;
};

// Starts the child, kills it `killAfterMs` after its first completed save
// and counts its completed saves.
Round killRound(const QByteArray &child, const QByteArray &home, int killAfterMs)
{
    Round round;
    int fds[2];
    if (pipe(fds) != 0)
        return round;
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return round;
    }
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        execl(child.constData(), child.constData(), home.constData(), static_cast<char *>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    char buf[4096];
    auto drain = [&](int timeoutMs) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0)
            return false;
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0)
            return false;
        round.saves += std::count(buf, buf + n, '.');
        return true;
    };
    round.started = drain(kFirstSaveLimitMs) && round.saves > 0;
    if (round.started)
        std::this_thread::sleep_for(std::chrono::milliseconds(killAfterMs));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    while (drain(0)) {}
    close(fds[0]);
    return round;
}

} // namespace

int main(int argc, char *argv[])
{
    int rounds = 200;
    int clicks = 1000;
    unsigned seed = std::random_device{}();
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--rounds"))
            rounds = std::clamp(std::atoi(argv[i + 1]), 1, 10000);
        else if (!std::strcmp(argv[i], "--clicks"))
            clicks = std::clamp(std::atoi(argv[i + 1]), 2, 100000);
        else if (!std::strcmp(argv[i], "--seed"))
            seed = unsigned(std::strtoul(argv[i + 1], nullptr, 10));
    }

    // The settings clicks run in this process: its home is replaced before
    // the shell services read it.
    QTemporaryDir killHome;
    QTemporaryDir clickHome;
    if (!killHome.isValid() || !clickHome.isValid()) {
        std::fprintf(stderr, "bench_env: cannot make temporary home folders\n");
        return 1;
    }
    qputenv("HOME", QFile::encodeName(clickHome.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(clickHome.filePath(QStringLiteral(".config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(clickHome.filePath(QStringLiteral(".local/share"))));

    QCoreApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type != QtDebugMsg && type != QtInfoMsg)
            std::fprintf(stderr, "%s\n", qPrintable(message));
    });

    // ---- 1. saveEnv killed at random moments --------------------------------
    const QByteArray child = QFile::encodeName(QCoreApplication::applicationDirPath()
                                               + QStringLiteral("/bench_env_saveenv_child"));
    const auto small = ovrin::bench::smallProfile();
    const auto large = ovrin::bench::largeProfile();
    const QString killEnv = killHome.filePath(QStringLiteral("ovrin/env.json"));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> killAfter(5, 60);
    int notWhole = 0;
    int emptyAfterKill = 0;
    int notStarted = 0;
    long saves = 0;
    for (int round = 0; round < rounds; ++round) {
        const Round r = killRound(child, QFile::encodeName(killHome.path()), killAfter(random));
        notStarted += r.started ? 0 : 1;
        saves += r.saves;
        if (QFile::exists(killEnv)) {
            const auto text = readFile(killEnv);
            if (text && text->empty()) {
                ++emptyAfterKill;
                continue;
            }
            const auto json = text ? parse(*text) : std::nullopt;
            if (!json || (*json != small && *json != large)) {
                ++notWhole;
                std::fprintf(stderr, "bench_env: round %d left a file of %zu bytes that is not a whole profile\n",
                             round, text ? text->size() : size_t(0));
            }
        }
    }
    std::printf("saveenv_kill_rounds: %d rounds\n", rounds);
    std::printf("saveenv_not_whole: %d count\n", notWhole);
    std::printf("saveenv_present_but_empty: %d count\n", emptyAfterKill);
    std::printf("saveenv_saves: %ld saves\n", saves);
    if (notStarted)
        std::printf("saveenv_rounds_without_a_save: %d count\n", notStarted);
    std::fflush(stdout);

    // ---- 2. Done / Reset through the System Settings view-model --------------
    ovrin::shell::ShellServices shellServices;
    ovrin::Services services(shellServices);
    ovrin::Endpoints &endpoints = services.endpoints();
    endpoints.initEnv();
    const QString clickEnv = clickHome.filePath(QStringLiteral("ovrin/env.json"));
    const std::pair<QString, QString> addresses[2] = {
        {QStringLiteral("http://127.0.0.1:7301"), QStringLiteral("http://127.0.0.1:7302")},
        {QStringLiteral("http://127.0.0.1:7401/"), QStringLiteral("http://127.0.0.1:7402/")},
    };
    // What a look at the folder finds.
    enum class Look { Absent, Empty, Whole, Other };
    auto lookAt = [&](const std::pair<QString, QString> *wanted, bool anyDone) {
        const auto text = readFile(clickEnv);
        if (!text)
            return Look::Absent;
        if (text->empty())
            return Look::Empty;
        const auto json = parse(*text);
        if (!json || !json->is_object())
            return Look::Other;
        const auto target = [&](const char *entry) {
            const auto it = json->find(entry);
            return it != json->end() && it->is_object() && it->contains("target") && (*it)["target"].is_string()
                       ? QString::fromStdString((*it)["target"].get<std::string>())
                       : QString();
        };
        const std::pair<QString, QString> found{target("local_api"), target("console_api")};
        if (anyDone)
            return found == addresses[0] || found == addresses[1] ? Look::Whole : Look::Other;
        return wanted && found == *wanted ? Look::Whole : Look::Other;
    };
    // A read queued behind everything clicked so far.
    auto awaitClicks = [&] {
        bool settled = false;
        QObject context;
        endpoints.loadEnv(&context, [&](bool) { settled = true; });
        QElapsedTimer limit;
        limit.start();
        while (!settled && limit.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        return settled;
    };

    // 2a. Each click awaited before the next: absent, or the latest Done's
    //     file whole, at every look.
    std::optional<std::pair<QString, QString>> lastDone;
    int halfWritten = 0;
    int presentButEmpty = 0;
    int wrongAfter = 0;
    long looks = 0;
    auto count = [&](Look look) {
        ++looks;
        halfWritten += look == Look::Other ? 1 : 0;
        presentButEmpty += look == Look::Empty ? 1 : 0;
    };
    ovrin::SystemSettingsViewModel viewModel;
    viewModel.setServices(&services);
    QElapsedTimer clock;
    clock.start();
    for (int click = 0; click < clicks; ++click) {
        const bool isDone = click % 2 == 0;
        if (isDone) {
            lastDone = addresses[(click / 2) % 2];
            viewModel.done(lastDone->first, lastDone->second);
        } else {
            viewModel.reset();
        }
        bool settled = false;
        QObject context;
        endpoints.loadEnv(&context, [&](bool) { settled = true; });
        QElapsedTimer limit;
        limit.start();
        while (!settled && limit.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            count(lookAt(&*lastDone, false));
        }
        const Look last = lookAt(&*lastDone, false);
        count(last);
        // (The read that waits for the click makes the folder again, so only
        // the file tells whether Reset removed it.)
        if (!settled || last != (isDone ? Look::Whole : Look::Absent))
            ++wrongAfter;
    }
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    std::printf("settings_clicks: %d clicks\n", clicks);
    std::printf("settings_1000_clicks_ms: %.1f ms\n", ms * 1000.0 / clicks);
    std::printf("settings_folder_looks: %ld count\n", looks);
    std::printf("settings_half_written: %d count\n", halfWritten);
    std::printf("settings_present_but_empty: %d count\n", presentButEmpty);
    std::printf("settings_wrong_after_click: %d count\n", wrongAfter);
    std::fflush(stdout);

    // 2b. Clicks that do not wait for each other: Done and Reset in random
    //     order, one per turn of the event loop, while the file work of the
    //     earlier ones still runs. Every look finds nothing or one Done's file
    //     whole; once all have finished, the last click's result is there.
    std::uniform_int_distribution<int> coin(0, 1);
    int burstHalf = 0;
    int burstEmpty = 0;
    long burstLooks = 0;
    bool lastWasDone = false;
    std::pair<QString, QString> lastAddresses;
    clock.restart();
    for (int click = 0; click < clicks; ++click) {
        lastWasDone = coin(random) == 1;
        if (lastWasDone) {
            lastAddresses = addresses[coin(random)];
            viewModel.done(lastAddresses.first, lastAddresses.second);
        } else {
            viewModel.reset();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        const Look look = lookAt(nullptr, true);
        ++burstLooks;
        burstHalf += look == Look::Other ? 1 : 0;
        burstEmpty += look == Look::Empty ? 1 : 0;
    }
    const bool settled = awaitClicks();
    const double burstMs = double(clock.nsecsElapsed()) / 1e6;
    const Look end = lookAt(&lastAddresses, false);
    const int wrongAtEnd = !settled || end != (lastWasDone ? Look::Whole : Look::Absent) ? 1 : 0;
    std::printf("settings_burst_clicks: %d clicks\n", clicks);
    std::printf("settings_burst_ms: %.1f ms\n", burstMs);
    std::printf("settings_burst_looks: %ld count\n", burstLooks);
    std::printf("settings_burst_half_written: %d count\n", burstHalf);
    std::printf("settings_burst_present_but_empty: %d count\n", burstEmpty);
    std::printf("settings_burst_wrong_at_end: %d count\n", wrongAtEnd);
    std::fflush(stdout);
    killHome.remove();
    clickHome.remove();
    std::_Exit(0);
}
