// Throughput of the loopback simulator: N keep-alive connections (64 by
// default) send requests back to back for a bounded time (3 s by default),
// cycling through node GETs and console POSTs. Prints
//   sim_throughput: <n> req/s
//   sim_latency_p50: <ms> ms
//   sim_latency_p99: <ms> ms
//   sim_errors: <n> count
//
//   bench_sim_throughput [--seconds S] [--connections N]

#include "simulator.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Drives the simulator from many threads at once and reports good replies per second, latency
// percentiles and errors. Main builds one read-only table of calls, starts the threads, then opens
// and closes the timed window with two atomic flags. Each thread walks the table in a loop and
// records latencies in a vector of its own, which main merges only after joining every thread.
struct Call
{
    bool console;
    const char *path;
    std::string body;
};

} // namespace

int main(int argc, char **argv)
{
    double seconds = 3.0;
    int connections = 64;
    // Arguments are read in pairs, so a flag without a value at the end is ignored. Text that is
    // not a number parses as 0 and is clamped up to the minimum, 0.1 s or 1 connection.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--seconds"))
            seconds = std::clamp(std::atof(argv[i + 1]), 0.1, 60.0);
        else if (!std::strcmp(argv[i], "--connections"))
            connections = std::clamp(std::atoi(argv[i + 1]), 1, 512);
    }

    ovrin::sim::Simulator sim;
    if (!sim.start()) {
        std::fprintf(stderr, "bench_sim_throughput: the simulator did not start\n");
        return 1;
    }
    const std::string worker = sim.workerAccount();
    const std::string account = sim.currentAccount();
    const std::vector<Call> calls{
        {false, "/api/v1/power/get/running/state", {}},
        {false, "/api/v1/power/get/running/tp", {}},
        {false, "/api/v1/power/get/recv/status", {}},
        {false, "/api/v1/power/list/gpu/info", {}},
        {false, "/api/v1/power/get/hardware/info", {}},
        {false, "/api/v1/power/list/benefit/acc", {}},
        {true, "/public/api/client/totalreward", R"({"profit_acc":")" + account + R"("})"},
        {true, "/public/api/client/globalstatistics", "{}"},
        {true, "/public/api/client/tasksperday", R"({"worker_acc":")" + worker + R"("})"},
    };

    std::atomic<bool> go{false};
    std::atomic<bool> done{false};
    std::atomic<long> errors{0};
    // Sized before any thread starts and never resized, so each thread can keep a reference to its
    // own slot and write there without a lock.
    std::vector<std::vector<float>> latencies(static_cast<size_t>(connections));
    std::vector<std::thread> threads;
    for (int c = 0; c < connections; ++c) {
        threads.emplace_back([&, c] {
            httplib::Client node("127.0.0.1", sim.nodePort());
            httplib::Client console("127.0.0.1", sim.consolePort());
            for (auto *cl : {&node, &console}) {
                cl->set_keep_alive(true);
                cl->set_tcp_nodelay(true);
                cl->set_read_timeout(10, 0);
            }
            auto &mine = latencies[static_cast<size_t>(c)];
            // Room for 65,536 samples up front keeps reallocation out of the early part of the
            // loop.
            mine.reserve(1 << 16);
            while (!go)
                std::this_thread::yield();
            // Starting at the thread's own number spreads the threads over the table: with 9
            // calls, thread 10 begins at entry 1.
            for (size_t i = static_cast<size_t>(c); !done; ++i) {
                const Call &call = calls[i % calls.size()];
                const auto t0 = std::chrono::steady_clock::now();
                auto r = call.console ? console.Post(call.path, call.body, "application/json") : node.Get(call.path);
                const auto t1 = std::chrono::steady_clock::now();
                // A status of 200 is not enough: the body must also begin with the success code.
                // Failures leave no latency sample, so they count towards neither throughput nor
                // percentiles.
                if (!r || r->status != 200 || r->body.find(R"({"code":200,)") != 0) {
                    ++errors;
                    continue;
                }
                mine.push_back(std::chrono::duration<float, std::milli>(t1 - t0).count());
            }
        });
    }

    const auto start = std::chrono::steady_clock::now();
    go = true;
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    done = true;
    // Measured, not taken from the setting, because a sleep may overrun.
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (auto &t : threads)
        t.join();
    sim.stop();

    std::vector<float> all;
    for (const auto &v : latencies)
        all.insert(all.end(), v.begin(), v.end());
    std::sort(all.begin(), all.end());
    // With 200 samples, 0.99 picks index 198; the cap keeps the index inside the vector, and no
    // samples give 0.
    auto pct = [&](double p) {
        return all.empty() ? 0.0 : double(all[std::min(all.size() - 1, size_t(p * double(all.size())))]);
    };
    std::printf("sim_throughput: %.0f req/s\n", double(all.size()) / elapsed);
    std::printf("sim_latency_p50: %.3f ms\n", pct(0.50));
    std::printf("sim_latency_p99: %.3f ms\n", pct(0.99));
    std::printf("sim_errors: %ld count\n", errors.load());
    // Fails only when errors occurred and no request succeeded; a mixed run still exits with 0,
    // its errors printed above.
    return errors > 0 && all.empty() ? 1 : 0;
}
