// ovrin-sim: serves the simulated node and console services on loopback for
// manual runs and benchmarks.
//
//   ovrin-sim [--node-port N] [--console-port M] [--seed S] [--latency MS]
//             [--fault OPERATION=KIND[:MS]]... [--bind 127.0.0.1] [--exit-on-eof]
//             [--nodes K] [--gpus G]
//
// With --nodes K it runs K independent simulated nodes, each with its own
// console, ports and data (seeds S, S+1, ...; ports counted up from the given
// ones). Once every service listens it prints one line for each, "node
// <origin>" and "console <origin>" (node by node), and runs until SIGINT or SIGTERM (or, with
// --exit-on-eof, until its standard input ends). While it runs, POST
// /__sim/fault, /__sim/data and /__sim/reset and GET /__sim/requests and
// /__sim/state on either port steer and inspect it.

#include "simulator.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <pthread.h>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

// Two ports each, all served by a handful of event-loop threads.
constexpr int kMaxNodes = 4096;

void usage(std::FILE *to)
{
    std::fprintf(to, "usage: ovrin-sim [--node-port N] [--console-port M] [--seed S] [--latency MS]\n"
                     "                 [--fault OPERATION=KIND[:MS]]... [--bind 127.0.0.1] [--exit-on-eof]\n"
                     "                 [--nodes K] [--gpus G]\n"
                     "K: independent nodes to run, each with its own console, ports and data (1 to 4096).\n"
                     "G: GPUs each node lists (1 to 1000000; by default the seed picks 3 or 4).\n"
                     "KIND: none http500Html invalidJson code500 dataZero dataFalse dataNull hang emptyBody\n"
                     "OPERATION: a service path below its base path, lower case (get/running/state,\n"
                     "client/totalreward), or * for every operation. MS: the fault's delay, by\n"
                     "default the --latency value, which also delays every other operation.\n");
}

bool toInt(const std::string &s, int lo, int hi, int &out)
{
    char *end = nullptr;
    const long v = std::strtol(s.c_str(), &end, 10);
    if (s.empty() || *end != '\0' || v < lo || v > hi)
        return false;
    out = static_cast<int>(v);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    using namespace ovrin::sim;
    Simulator::Options options;
    int latency = 0;
    bool exitOnEof = false;
    int nodes = 1;
    std::vector<std::pair<std::string, Fault>> faults;

    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "ovrin-sim: %s needs a value\n", arg.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        auto number = [&](int lo, int hi) {
            const std::string v = value();
            int n = 0;
            if (!toInt(v, lo, hi, n)) {
                std::fprintf(stderr, "ovrin-sim: %s wants a number from %d to %d, not '%s'\n", arg.c_str(), lo, hi,
                             v.c_str());
                std::exit(2);
            }
            return n;
        };
        if (arg == "--node-port") {
            options.nodePort = number(0, 65535);
        } else if (arg == "--console-port") {
            options.consolePort = number(0, 65535);
        } else if (arg == "--seed") {
            options.seed = static_cast<unsigned>(number(0, 1 << 30));
        } else if (arg == "--latency") {
            latency = number(0, 600000);
        } else if (arg == "--fault") {
            const std::string faultArg = value();
            const auto eq = faultArg.find('=');
            const auto colon = faultArg.find(':', eq == std::string::npos ? 0 : eq);
            const std::string kindName = eq == std::string::npos ? "" : faultArg.substr(eq + 1, colon - eq - 1);
            const auto kind = faultKindFromName(kindName);
            int ms = -1;
            if (eq == 0 || eq == std::string::npos || !kind
                || (colon != std::string::npos && !toInt(faultArg.substr(colon + 1), 0, 600000, ms))) {
                std::fprintf(stderr, "ovrin-sim: bad --fault '%s'\n", faultArg.c_str());
                usage(stderr);
                return 2;
            }
            faults.push_back({faultArg.substr(0, eq), Fault{ms, *kind}});
        } else if (arg == "--bind") {
            const std::string host = value();
            if (host != "127.0.0.1" && host != "localhost") {
                std::fprintf(stderr, "ovrin-sim: refusing to listen on %s: only 127.0.0.1 is served\n", host.c_str());
                return 2;
            }
        } else if (arg == "--nodes") {
            nodes = number(1, kMaxNodes);
        } else if (arg == "--gpus") {
            options.gpus = number(1, 1000000);
        } else if (arg == "--exit-on-eof") {
            exitOnEof = true;
        } else if (arg == "--help" || arg == "-h") {
            usage(stdout);
            return 0;
        } else {
            std::fprintf(stderr, "ovrin-sim: bad argument '%s'\n", arg.c_str());
            usage(stderr);
            return 2;
        }
    }

    // Block the stop signals in every thread; the main thread takes them with
    // sigwait(). A client that goes away mid-reply must not kill the process.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    // Two listening sockets per node, and the connections to them.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }

    // Each node: its own seed, so its own accounts, GPUs and figures.
    std::vector<std::unique_ptr<Simulator>> sims;
    for (int i = 0; i < nodes; ++i) {
        Simulator::Options o = options;
        o.seed = options.seed + static_cast<unsigned>(i);
        o.nodePort = options.nodePort ? options.nodePort + i : 0;
        o.consolePort = options.consolePort ? options.consolePort + i : 0;
        auto sim = std::make_unique<Simulator>(o);
        if (latency > 0)
            sim->setFault("*", Fault{latency, FaultKind::None});
        for (auto fault : faults) {
            if (fault.second.latencyMs < 0)
                fault.second.latencyMs = latency;
            sim->setFault(fault.first, fault.second);
        }
        if (!sim->start()) {
            std::fprintf(stderr, "ovrin-sim: cannot listen on 127.0.0.1 (node port %d, console port %d)\n", o.nodePort,
                         o.consolePort);
            return 1;
        }
        sims.push_back(std::move(sim));
    }
    for (const auto &sim : sims)
        std::printf("node %s\nconsole %s\n", sim->nodeOrigin().c_str(), sim->consoleOrigin().c_str());
    std::fflush(stdout);

    if (exitOnEof) {
        std::thread([] {
            char buf[256];
            while (read(STDIN_FILENO, buf, sizeof buf) > 0) {}
            kill(getpid(), SIGTERM);
        }).detach();
    }

    int sig = 0;
    sigwait(&stopSignals, &sig);
    for (const auto &sim : sims)
        sim->stop();
    return 0;
}
