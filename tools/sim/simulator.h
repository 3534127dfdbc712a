#pragma once

// A loopback stand-in for the two outside services the client talks to: the
// node service (under /api/v1/power/) and the console service (under
// /public/api/). Both are served on 127.0.0.1 only, each on its own port,
// with believable data that drifts slowly while the simulator runs. Every
// simulator of the process is served by the same few event-loop threads, so
// a process can run a thousand of them.
//
// Tests use it in-process to see what the client sent (requests()), to swap
// in the data they need (setData(), setAccounts(), ...) and to make any one
// operation fail in a chosen way (setFault()). The `ovrin-sim` executable
// serves the same routes for manual runs and benchmarks.
//
// Every public member is thread-safe.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ovrin::sim {

// How one operation misbehaves.
enum class FaultKind {
    None, // a normal reply (after the fault's latency, if any)
    Http500Html, // HTTP 500 with a small HTML page
    InvalidJson, // HTTP 200, JSON content type, a body cut off mid-object
    Code500, // HTTP 200, envelope with code 500 and data null
    DataZero, // envelope code 200, data 0
    DataFalse, // envelope code 200, data false
    DataNull, // envelope code 200, data null
    Hang, // reads the request and never answers; stop() closes the connection
    // (a safety limit answers 504 after two minutes)
    EmptyBody, // HTTP 200 with an empty body
};

// The names used by the control route and the command line ("http500Html",
// "dataZero", ...); matched without regard to case.
std::optional<FaultKind> faultKindFromName(std::string_view name);
std::string_view faultKindName(FaultKind kind);

struct Fault
{
    int latencyMs = 0; // delay before the reply; stop() cuts it short
    FaultKind kind = FaultKind::None;
};

// One request as the simulator received it (control routes are not logged).
struct Request
{
    std::string service; // "node" or "console"
    std::string method; // "GET", "POST", ...
    std::string path; // the URL path as received, e.g. "/api/v1/power/get/running/state"
    std::string operation; // the path below the service's base path, e.g. "get/running/state";
        // empty when the path is not under the base path
    std::string contentType; // the Content-Type header, empty when absent
    std::string body;
    // When the request had arrived whole: std::chrono::steady_clock (on Linux
    // CLOCK_MONOTONIC, comparable across processes), in nanoseconds.
    std::int64_t receivedNs = 0;
};

class Simulator
{
public:
    struct Options
    {
        int nodePort = 0; // 0: an ephemeral port
        int consolePort = 0; // 0: an ephemeral port
        unsigned seed = 1; // picks accounts, GPUs and figures
        // The simulator's notion of "now" at start, in seconds since 1970 (UTC);
        // 0 takes the clock. Fixes running_time and the dates of daily rows.
        std::int64_t startTime = 0;
        int gpus = 0; // GPUs the node lists; 0: as the seed picks (3 or 4)
        // Not used any more: every simulator of the process is served by the
        // same few event-loop threads, whatever the connections in flight.
        int threads = 256;
    };

    Simulator();
    explicit Simulator(Options options);
    ~Simulator(); // stops
    Simulator(const Simulator &) = delete;
    Simulator &operator=(const Simulator &) = delete;

    // Binds both ports on 127.0.0.1 and serves them. False when a port cannot be
    // bound (then nothing is left running) or when already running. State,
    // faults, data overrides and the request log survive a stop() and start().
    bool start();
    // Stops both services: open connections are closed, and hanging and
    // delayed requests with them, unanswered. Safe to call twice.
    void stop();
    bool isRunning() const;

    int nodePort() const; // 0 until started
    int consolePort() const;
    std::string nodeOrigin() const; // "http://127.0.0.1:<nodePort>"
    std::string consoleOrigin() const;

    // Faults by operation name: the path below the service's base path, lower
    // case, as the client sends it ("get/running/state", "client/totalreward").
    // The name "*" sets the default for every operation without its own entry.
    void setFault(const std::string &operation, Fault fault);
    void clearFaults();

    // Replaces the `data` member of one operation's good reply. Requests still
    // change state as usual (update/recv/status, join/benefit/acc, switch/mode).
    void setData(const std::string &operation, const nlohmann::json &data);
    void clearData(const std::string &operation);
    void setGpus(const nlohmann::json &gpus); // same as setData("list/gpu/info", gpus)

    // Node state. setAccounts() leaves the current account as it is, also when it
    // is not in the new list.
    void setAccounts(std::vector<std::string> accounts);
    std::vector<std::string> accounts() const;
    void setCurrentAccount(std::string address);
    std::string currentAccount() const;
    void setWorkerAccount(std::string address);
    std::string workerAccount() const;
    void setReceiving(bool receiving);
    bool receiving() const;
    int mode() const; // last type accepted by switch/mode; 1 at start

    // The request log, oldest first. It keeps the latest 10000 requests;
    // requestCount() counts every request since the last clearRequests().
    std::vector<Request> requests() const;
    std::vector<Request> requests(const std::string &operation) const;
    std::size_t requestCount() const;
    void clearRequests();

    // Back to the state right after construction: faults, data overrides and
    // the request log cleared, accounts, worker, receiving and mode as seeded.
    void reset();

    // Seeded addresses for a seed, as the simulator starts with them.
    static std::vector<std::string> seededAccounts(unsigned seed);
    static std::string seededWorkerAccount(unsigned seed);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace ovrin::sim
