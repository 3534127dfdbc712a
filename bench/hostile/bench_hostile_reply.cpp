// Hostile replies against the three programs that read them: the window,
// `ovrinctl status` and the exporter's /probe. A loopback peer answers every
// request with a 2 GiB body of no declared length, ended by closing the
// connection; each program must give up at its size cap, holding little
// more than the cap meanwhile. Then a peer that sends one byte a second,
// against `ovrinctl --timeout 10 status`, which must end by its deadline.
//
//   hostile_reply_<program>_peak_mib: peak resident memory (VmHWM) of the
//     program under the 2 GiB replies
//   hostile_reply_<program>_baseline_peak_mib: the same against a peer that
//     answers every request with 404
//   hostile_reply_<program>_peak_growth_mib: the difference
//     (bounded: the caps of the calls in flight, plus a small constant)
//   hostile_reply_<program>_calls: replies the peer started to send
//   hostile_reply_<program>_most_sent_mib: the most the peer managed to write
//     in one exchange before the program hung up
//   hostile_reply_<program>_not_refused: 1 when the program did not report
//     the call as failed                                         (goal 0)
//   hostile_reply_exporter_long_list_peak_growth_mib: the exporter's peak
//     above the same baseline after a probe of a node whose GPU list is four
//     million zeros, a reply within the size cap (bounded: the decoded list
//     itself, not a record of each element)
//   hostile_reply_exporter_long_list_not_read: 1 when that probe did not
//     count the four million GPUs                                (goal 0)
//   hostile_reply_ctl_trickle_seconds: `ovrinctl --timeout 10 status` against
//     one byte a second, until it ended                      (goal: 10 s)
//   hostile_reply_ctl_slow_head_seconds: the same with the headers trickled
//   hostile_reply_ctl_trickle_not_refused: 1 when either did not end with
//     status 1                                                   (goal 0)
//
//   bench_hostile_reply [--only window|ctl|exporter|trickle] [--client PATH] [--ctl PATH]

#include "hostilepeer.h"
#include "simulator.h"

#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;
using ovrin::test::HostilePeer;

constexpr const char *kHugeUnsized = "/unsized/2147483648";
constexpr const char *kNotFound = "/none/0";

struct Home
{
    std::filesystem::path dir;
    explicit Home(const std::string &origin)
    {
        char tmpl[] = "/tmp/bench-hostile-reply.XXXXXX";
        if (!::mkdtemp(tmpl)) {
            std::perror("mkdtemp");
            std::exit(2);
        }
        dir = tmpl;
        std::filesystem::create_directories(dir / "ovrin");
        std::ofstream env(dir / "ovrin" / "env.json", std::ios::binary);
        env << R"({"console_api":{"target":")" << origin << R"(","path":"/public/api/"},"local_api":{"target":")"
            << origin << R"(","path":"/api/v1/power/"},"chain_api":{"target":"","path":""}})";
        env.close();
        // Without the file the programs would reach the build-time preset.
        if (!env || std::filesystem::file_size(dir / "ovrin" / "env.json") < 10) {
            std::fprintf(stderr, "cannot write the environment file\n");
            std::exit(2);
        }
    }
    ~Home() { std::filesystem::remove_all(dir); }
};

struct Child
{
    pid_t pid = -1;
    int errFd = -1; // the child's stderr
};

// Starts `argv` with HOME in `home` and the child's stderr on a pipe.
Child spawn(const std::vector<std::string> &args, const Home &home)
{
    std::vector<std::string> envStrings;
    for (char **e = environ; *e; ++e) {
        if (std::strncmp(*e, "HOME=", 5) && std::strncmp(*e, "XDG_CONFIG_HOME=", 16)
            && std::strncmp(*e, "XDG_DATA_HOME=", 14) && std::strncmp(*e, "XDG_CACHE_HOME=", 15))
            envStrings.emplace_back(*e);
    }
    envStrings.push_back("HOME=" + home.dir.string());
    envStrings.push_back("XDG_CONFIG_HOME=" + (home.dir / ".config").string());
    envStrings.push_back("XDG_DATA_HOME=" + (home.dir / ".local/share").string());
    envStrings.push_back("XDG_CACHE_HOME=" + (home.dir / ".cache").string());
    std::vector<char *> envp;
    for (auto &s : envStrings)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argStrings = args;
    std::vector<char *> argv;
    for (auto &s : argStrings)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        std::exit(2);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    Child child;
    if (posix_spawn(&child.pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
        std::perror(argv[0]);
        std::exit(2);
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    child.errFd = pipeFds[0];
    return child;
}

double hwmMiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atof(line.c_str() + 6) / 1024.0;
    }
    return -1;
}

struct Ended
{
    int exitCode = -1;
    double peakMiB = -1;
    double seconds = 0;
};

// Waits for a child that ends by itself (killed after `limitS`).
Ended waitFor(const Child &child, Clock::time_point started, int limitS)
{
    Ended e;
    int status = 0;
    rusage usage{};
    for (;;) {
        const pid_t r = ::wait4(child.pid, &status, WNOHANG, &usage);
        if (r == child.pid)
            break;
        if (Clock::now() - started > std::chrono::seconds(limitS))
            ::kill(child.pid, SIGKILL);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    e.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    e.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    e.peakMiB = double(usage.ru_maxrss) / 1024.0;
    ::close(child.errFd);
    return e;
}

// Reads the child's stderr until `marker` shows, and returns what came.
std::string readUntil(int fd, const std::string &marker, int limitS)
{
    std::string text;
    const auto until = Clock::now() + std::chrono::seconds(limitS);
    char buf[4096];
    while (text.find(marker) == std::string::npos && Clock::now() < until) {
        timeval tv{1, 0};
        fd_set set;
        FD_ZERO(&set);
        FD_SET(fd, &set);
        if (::select(fd + 1, &set, nullptr, nullptr, &tv) <= 0)
            continue;
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        text.append(buf, size_t(n));
    }
    return text;
}

void stop(const Child &child)
{
    ::kill(child.pid, SIGTERM);
    int status = 0;
    const auto until = Clock::now() + std::chrono::seconds(10);
    while (::waitpid(child.pid, &status, WNOHANG) == 0) {
        if (Clock::now() > until) {
            ::kill(child.pid, SIGKILL);
            ::waitpid(child.pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::close(child.errFd);
}

// Waits until the peer has seen `count` exchanges end, or `limitS` passed.
int waitForExchanges(HostilePeer &peer, int count, int limitS)
{
    peer.waitForEnded(count, limitS * 1000);
    return peer.ended();
}

double mostSentMiB(HostilePeer &peer)
{
    int64_t most = 0;
    for (int i = 1; i <= peer.ended(); ++i)
        most = std::max(most, peer.waitForEnded(i, 0).wireBytes);
    return double(most) / (1024.0 * 1024.0);
}

void line(const char *name, double value, const char *unit) { std::printf("%s: %.2f %s\n", name, value, unit); }

// A blocking GET of `path` on 127.0.0.1:`port`; the status line's code, 0 on failure.
int httpGet(int port, const std::string &path, int limitS, std::string *whole = nullptr)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    timeval tv{limitS, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return 0;
    }
    const std::string req = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    if (::send(fd, req.data(), req.size(), MSG_NOSIGNAL) != ssize_t(req.size())) {
        ::close(fd);
        return 0;
    }
    std::string reply;
    char buf[4096];
    ssize_t n;
    while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0)
        reply.append(buf, size_t(n));
    ::close(fd);
    if (whole)
        *whole = reply;
    return reply.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(reply.c_str() + 9) : 0;
}

struct Paths
{
    std::string client = OVRIN_CLIENT_EXE;
    std::string ctl = OVRINCTL_EXE;
};

// The window opens on the Work Item screen, whose seven node requests go out
// at once; it ends when the peer has seen them all end (or after a while).
void window(const Paths &paths)
{
    double peaks[2] = {-1, -1};
    for (int hostile = 0; hostile < 2; ++hostile) {
        HostilePeer peer(hostile ? kHugeUnsized : kNotFound);
        Home home(peer.origin());
        const Child child = spawn({paths.client}, home);
        const int calls = waitForExchanges(peer, 7, 120);
        // What is still on its way back to the screens settles first.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        peaks[hostile] = hwmMiB(child.pid);
        stop(child);
        if (hostile) {
            line("hostile_reply_window_calls", calls, "count");
            line("hostile_reply_window_most_sent_mib", mostSentMiB(peer), "MiB");
            // The window tells no one; the peer seeing every reader hang up
            // before the end is the refusal.
            int notRefused = 0;
            for (int i = 1; i <= peer.ended(); ++i)
                notRefused += peer.waitForEnded(i, 0).readerHungUp ? 0 : 1;
            line("hostile_reply_window_not_refused", calls >= 7 ? notRefused : 1, "count");
        }
    }
    line("hostile_reply_window_peak_mib", peaks[1], "MiB");
    line("hostile_reply_window_baseline_peak_mib", peaks[0], "MiB");
    line("hostile_reply_window_peak_growth_mib", peaks[1] - peaks[0], "MiB");
}

void ctl(const Paths &paths)
{
    double peaks[2] = {-1, -1};
    for (int hostile = 0; hostile < 2; ++hostile) {
        HostilePeer peer(hostile ? kHugeUnsized : kNotFound);
        Home home(peer.origin());
        const auto started = Clock::now();
        const Child child = spawn({paths.ctl, "--timeout", "10", "status"}, home);
        const Ended e = waitFor(child, started, 120);
        peaks[hostile] = e.peakMiB;
        if (hostile) {
            line("hostile_reply_ctl_seconds", e.seconds, "s");
            line("hostile_reply_ctl_calls", peer.ended(), "count");
            line("hostile_reply_ctl_most_sent_mib", mostSentMiB(peer), "MiB");
            line("hostile_reply_ctl_not_refused", e.exitCode == 1 ? 0 : 1, "count");
        }
    }
    line("hostile_reply_ctl_peak_mib", peaks[1], "MiB");
    line("hostile_reply_ctl_baseline_peak_mib", peaks[0], "MiB");
    line("hostile_reply_ctl_peak_growth_mib", peaks[1] - peaks[0], "MiB");
}

void trickle(const Paths &paths)
{
    int notRefused = 0;
    for (const char *shape : {"/dribble/1000", "/slowhead/1000"}) {
        HostilePeer peer(shape);
        Home home(peer.origin());
        const auto started = Clock::now();
        const Child child = spawn({paths.ctl, "--timeout", "10", "status"}, home);
        const Ended e = waitFor(child, started, 60);
        line(std::strstr(shape, "dribble") ? "hostile_reply_ctl_trickle_seconds"
                                           : "hostile_reply_ctl_slow_head_seconds",
             e.seconds, "s");
        notRefused += e.exitCode == 1 ? 0 : 1;
    }
    line("hostile_reply_ctl_trickle_not_refused", notRefused, "count");
}

// One exporter: a probe of a 404 peer first (the baseline peak), then one of
// the hostile peer.
void exporter(const Paths &paths)
{
    HostilePeer quiet(kNotFound);
    HostilePeer huge(kHugeUnsized);
    Home home(quiet.origin());
    const Child child = spawn({paths.ctl, "serve-metrics", "--listen", "127.0.0.1:0", "--timeout", "60"}, home);
    const std::string marker = "serving metrics on http://127.0.0.1:";
    const std::string err = readUntil(child.errFd, marker, 30);
    const size_t at = err.find(marker);
    if (at == std::string::npos) {
        std::fprintf(stderr, "the exporter did not come up: %s\n", err.c_str());
        stop(child);
        line("hostile_reply_exporter_not_refused", 1, "count");
        return;
    }
    const int port = std::atoi(err.c_str() + at + marker.size());
    const int quietStatus = httpGet(port, "/probe?target=" + quiet.origin(), 120);
    const double baseline = hwmMiB(child.pid);
    const int hugeStatus = httpGet(port, "/probe?target=" + huge.origin(), 120);
    const double peak = hwmMiB(child.pid);
    // Two bytes an element: as many elements as a reply within the cap holds.
    ovrin::sim::Simulator longList;
    longList.setGpus(nlohmann::json::array_t(4000000, 0));
    const bool listServed = longList.start();
    std::string listReply;
    const int listStatus = listServed ? httpGet(port, "/probe?target=" + longList.nodeOrigin(), 120, &listReply) : 0;
    const double listPeak = hwmMiB(child.pid);
    stop(child);
    // A probe answers its own failure in the metrics (probe_success 0): the
    // status says only that the exporter was still there to answer.
    line("hostile_reply_exporter_calls", huge.ended(), "count");
    line("hostile_reply_exporter_most_sent_mib", mostSentMiB(huge), "MiB");
    line("hostile_reply_exporter_not_refused", quietStatus == 200 && hugeStatus == 200 && listStatus == 200 ? 0 : 1,
         "count");
    line("hostile_reply_exporter_peak_mib", peak, "MiB");
    line("hostile_reply_exporter_baseline_peak_mib", baseline, "MiB");
    line("hostile_reply_exporter_peak_growth_mib", peak - baseline, "MiB");
    line("hostile_reply_exporter_long_list_peak_growth_mib", listPeak - baseline, "MiB");
    line("hostile_reply_exporter_long_list_not_read",
         listReply.find("\novrin_gpus 4000000\n") == std::string::npos ? 1 : 0, "count");
}

} // namespace

int main(int argc, char *argv[])
{
    ::signal(SIGPIPE, SIG_IGN);
    Paths paths;
    std::string only;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--only"))
            only = argv[i + 1];
        else if (!std::strcmp(argv[i], "--client"))
            paths.client = argv[i + 1];
        else if (!std::strcmp(argv[i], "--ctl"))
            paths.ctl = argv[i + 1];
    }
    if (only.empty() || only == "window")
        window(paths);
    if (only.empty() || only == "ctl")
        ctl(paths);
    if (only.empty() || only == "trickle")
        trickle(paths);
    if (only.empty() || only == "exporter")
        exporter(paths);
    return 0;
}
