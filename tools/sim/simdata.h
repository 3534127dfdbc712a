#pragma once

// The simulated node and console: their state and the `data` of every reply.
// Not thread-safe; the Simulator guards it with its own lock.

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ovrin::sim {

using ojson = nlohmann::ordered_json;

// Days since 1970-01-01 (UTC calendar).
using Day = std::int64_t;

std::string dayText(Day day); // "2024-05-09"
std::optional<Day> dayFromText(std::string_view s); // leading "YYYY-MM-DD"
std::string dateTimeText(std::int64_t secs); // "2024-05-09 14:03:27" (UTC)

// A well-formed account address: "0x" and 40 hex digits.
bool isAddress(std::string_view s);

class World
{
public:
    // `gpus` above 0 sets how many GPUs the node lists (else the seed picks 3 or 4).
    World(unsigned seed, std::int64_t startTime, int gpus = 0);

    void reset(); // state back to the seeded start

    // Node state, changed by the client's POSTs and by tests.
    std::vector<std::string> accounts;
    std::string current;
    std::string worker;
    int mode = 1;
    void setReceiving(bool on);
    bool receiving() const { return m_receiving; }

    static std::vector<std::string> seededAccounts(unsigned seed);
    static std::string seededWorkerAccount(unsigned seed);

    // Node replies.
    ojson runningState() const;
    ojson runningTp() const;
    ojson gpuList() const;
    ojson hardwareInfo() const;
    ojson workerInfo() const;

    // Console replies. Figures of a profit account depend only on its address;
    // the worker's figures exist only for the node's worker account.
    ojson totalReward(const std::string &profitAcc) const;
    ojson globalStatistics() const;
    ojson statistics(const std::string &workerAcc) const;
    ojson tasksPerDay(const std::string &workerAcc) const;
    ojson globalTasksPerDay(Day first, Day last) const;
    ojson taskReward(const std::string &workerAcc) const;
    ojson incomeRecord(const std::string &profitAcc) const;

    static constexpr int kWorkerDays = 28; // rows of client/tasksperday
    static constexpr int kMaxWindowDays = 400; // cap of client/globaltasksperday

private:
    double elapsed() const; // seconds since construction
    std::int64_t now() const;
    Day today() const;
    double drift(std::uint64_t key, double period) const; // -1 .. 1, slowly varying
    std::uint64_t hash(std::uint64_t a, std::uint64_t b = 0, std::uint64_t c = 0) const;

    unsigned m_seed;
    std::int64_t m_startTime;
    std::chrono::steady_clock::time_point m_started;
    std::int64_t m_nodeStartedAt; // running_time
    bool m_receiving = true;
    double m_receivedSecs = 0; // receiving time before m_receivingSince
    std::chrono::steady_clock::time_point m_receivingSince;
    int m_gpuCount;
};

} // namespace ovrin::sim
