/*
 * Makes up the accounts and figures of a simulated node and its console, and builds the JSON data
 * of their replies. Figures start from hashes of the seed and fixed keys, which pick() maps into
 * ranges, so one seed gives the same accounts and hardware on each run. Movement comes from the
 * steady clock: drift() turns it into slow waves, now() and today() into a date. Replies also read
 * the accounts, worker and receiving state, which reset() restores, while the start time, uptime
 * and GPU count set by the constructor stay.
 */
#include "simdata.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace ovrin::sim {

namespace {

std::uint64_t mix(std::uint64_t x)
{
    // splitmix64 finaliser: cheap and well spread, enough for made-up figures.
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

// FNV-1a over the lower-cased bytes, so 0xAB and 0xab reach the same hash and thus the same
// figures.
std::uint64_t hashText(std::string_view s)
{
    // Addresses differ only in hex case between wallets; give them one figure.
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (unsigned char c : s) {
        h ^= static_cast<unsigned char>(std::tolower(c));
        h *= 0x100000001b3ULL;
    }
    return h;
}

// Uniform in [lo, hi] from a hash.
std::int64_t pick(std::uint64_t h, std::int64_t lo, std::int64_t hi)
{
    // Needs hi >= lo, since the divisor is the number of values in the range. With lo 3 and hi 4
    // it is h % 2, giving 3 or 4.
    return lo + static_cast<std::int64_t>(h % static_cast<std::uint64_t>(hi - lo + 1));
}

double round1(double v) { return std::round(v * 10.0) / 10.0; }
// Amounts are kept in ten-thousandths so that parts add up exactly.
double amount(std::int64_t units) { return static_cast<double>(units) / 10000.0; }

bool sameAddress(std::string_view a, std::string_view b)
{
    // The size test must come first: std::equal gets no end for b and would read past a shorter
    // text.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

std::string addressFrom(std::uint64_t h)
{
    static constexpr char hex[] = "0123456789abcdef";
    std::string s = "0x";
    for (int i = 0; i < 40; ++i) {
        // One 64-bit value holds 16 hex digits, so h is mixed again at digits 0, 16 and 32; the
        // last block uses 8 of its 16 digits.
        if (i % 16 == 0)
            h = mix(h + static_cast<std::uint64_t>(i));
        s += hex[(h >> ((i % 16) * 4)) & 0xf];
    }
    return s;
}

struct GpuModel
{
    const char *name;
    int memGiB;
    int maxWatts;
};

// Models are chosen by hash modulo the table size, so adding or removing an entry changes which
// GPUs a given seed lists.
constexpr std::array<GpuModel, 5> kGpuModels{{
    {"RTX 4090 24G", 24, 450},
    {"RTX 4080 16G", 16, 320},
    {"RTX 3090 24G", 24, 350},
    {"RTX A6000 48G", 48, 300},
    {"RTX 4070 Ti 12G", 12, 285},
}};

struct CpuModel
{
    const char *name;
    const char *frequency;
    std::int64_t ramBytes;
    std::int64_t diskBytes;
};

constexpr std::int64_t GiB = 1024LL * 1024 * 1024;
constexpr std::array<CpuModel, 3> kCpuModels{{
    {"x86-64 16-Core Processor", "3.60GHz", 64 * GiB, 2000398934016LL},
    {"x86-64 24-Core Processor", "3.00GHz", 128 * GiB, 4000787030016LL},
    {"x86-64 32-Core Processor", "2.45GHz", 256 * GiB, 3840755982336LL},
}};

constexpr std::array<const char *, 6> kLocations{"Singapore", "Frankfurt", "Tokyo", "Toronto", "Sydney", "Amsterdam"};
constexpr std::array<const char *, 3> kTaskTypes{"Inference", "Fine-tuning", "Training"};
constexpr std::array<const char *, 5> kBaseModels{"text-gen-7b", "text-gen-70b", "image-diffusion-xl", "speech-asr-1b",
                                                  "embed-small"};

ojson recordList(ojson rows)
{
    ojson list = ojson::object();
    // The count has to be taken before the next line moves the rows away.
    list["total"] = rows.size();
    list["data"] = std::move(rows);
    return list;
}

std::string durationText(int minutes)
{
    // Hours are not wrapped and minutes are not padded: 1439 gives "23h 59m" and 1440 gives "24h
    // 0m".
    return std::to_string(minutes / 60) + "h " + std::to_string(minutes % 60) + "m";
}

} // namespace

std::string dayText(Day day)
{
    using namespace std::chrono;
    const year_month_day ymd{sys_days{days{day}}};
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                  static_cast<unsigned>(ymd.day()));
    return buf;
}

std::optional<Day> dayFromText(std::string_view s)
{
    using namespace std::chrono;
    // The length test guards the fixed indexes below. Text after the tenth character is ignored,
    // so "2024-05-09T15:59:59.999Z" reads as 2024-05-09, which is day 19852.
    if (s.size() < 10 || s[4] != '-' || s[7] != '-')
        return std::nullopt;
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (!std::isdigit(static_cast<unsigned char>(s[i])))
            return std::nullopt;
    auto num = [&](std::size_t at, std::size_t len) {
        int v = 0;
        for (std::size_t i = at; i < at + len; ++i)
            v = v * 10 + (s[i] - '0');
        return v;
    };
    const year_month_day ymd{year{num(0, 4)}, month{static_cast<unsigned>(num(5, 2))},
                             day{static_cast<unsigned>(num(8, 2))}};
    // The digit test lets impossible dates such as 2023-02-30 through; ok() turns them down before
    // the conversion to a day count.
    if (!ymd.ok())
        return std::nullopt;
    return sys_days{ymd}.time_since_epoch().count();
}

std::string dateTimeText(std::int64_t secs)
{
    // Rounds down for times before 1970 as well, which keeps rest between 0 and 86399. For secs =
    // -1 the day is -1 and rest is 86399, giving "1969-12-31 23:59:59".
    const Day day = secs >= 0 ? secs / 86400 : (secs - 86399) / 86400;
    const std::int64_t rest = secs - day * 86400;
    char buf[16];
    std::snprintf(buf, sizeof buf, " %02d:%02d:%02d", static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60),
                  static_cast<int>(rest % 60));
    return dayText(day) + buf;
}

bool isAddress(std::string_view s)
{
    return s.size() == 42 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')
           && std::all_of(s.begin() + 2, s.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

// Fixes what lasts for the life of the object: an uptime of 5 to 72 hours and the GPU count.
// reset() comes last because it needs m_seed and fills in the state that can change.
World::World(unsigned seed, std::int64_t startTime, int gpus)
    : m_seed(seed), m_startTime(startTime), m_started(std::chrono::steady_clock::now())
{
    // The node has been up for some hours when the simulator starts.
    const std::int64_t upSecs = pick(hash(1), 5 * 3600, 72 * 3600);
    m_nodeStartedAt = m_startTime - upSecs;
    m_gpuCount = gpus > 0 ? gpus : static_cast<int>(pick(hash(2), 3, 4));
    reset();
}

// Depends on the seed alone, so it can be called without a World. Gives 3 or 4 addresses, built
// from indexes 1000 upward; the worker address uses 999, so its hash input differs from theirs.
std::vector<std::string> World::seededAccounts(unsigned seed)
{
    const int n = 3 + static_cast<int>(mix(seed * 7919ULL + 3) % 2);
    std::vector<std::string> list;
    for (int i = 0; i < n; ++i)
        list.push_back(addressFrom(mix(seed) ^ mix(1000 + static_cast<std::uint64_t>(i))));
    return list;
}

std::string World::seededWorkerAccount(unsigned seed) { return addressFrom(mix(seed) ^ mix(999)); }

// Receiving starts again from zero seconds, so the completed task count drops back to its seeded
// base. The drift waves run on from m_started and do not jump.
void World::reset()
{
    accounts = seededAccounts(m_seed);
    current = accounts.front();
    worker = seededWorkerAccount(m_seed);
    mode = 1;
    m_receivedSecs = 0;
    m_receiving = true;
    m_receivingSince = std::chrono::steady_clock::now();
}

void World::setReceiving(bool on)
{
    if (on == m_receiving)
        return;
    const auto t = std::chrono::steady_clock::now();
    // Switching off banks the seconds of the interval that ends here; runningState() adds the open
    // interval itself while receiving is on. After 30 seconds on and then off, m_receivedSecs is
    // 30 and stays there.
    if (m_receiving)
        m_receivedSecs += std::chrono::duration<double>(t - m_receivingSince).count();
    m_receiving = on;
    m_receivingSince = t;
}

double World::elapsed() const
{
    // The steady clock keeps simulated time moving forward even when the system clock is set.
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_started).count();
}

std::int64_t World::now() const { return m_startTime + static_cast<std::int64_t>(elapsed()); }

Day World::today() const
{
    const std::int64_t t = now();
    return t >= 0 ? t / 86400 : (t - 86399) / 86400;
}

std::uint64_t World::hash(std::uint64_t a, std::uint64_t b, std::uint64_t c) const
{
    // The offsets keep b and c apart: without them, equal values such as the two default zeros
    // would cancel out in the XOR.
    return mix(mix(mix(m_seed ^ 0x5157ULL) ^ a) ^ mix(b + 0x100) ^ mix(c + 0x200));
}

double World::drift(std::uint64_t key, double period) const
{
    // Two slow waves with seeded phases: smooth, never periodic-looking.
    const double t = elapsed();
    // The remainder, 0 to 6282, becomes a phase of 0 to 6.282 radians, about one full turn.
    const double p1 = static_cast<double>(hash(key, 1) % 6283) / 1000.0;
    const double p2 = static_cast<double>(hash(key, 2) % 6283) / 1000.0;
    const double w = 2 * std::numbers::pi / period;
    // The weights 0.7 and 0.3 add up to 1, which keeps the result within -1 and 1. Callers rely on
    // this for their ranges, for example 26 + 9 * drift for a delay of 17 to 35 ms.
    return 0.7 * std::sin(w * t + p1) + 0.3 * std::sin(2.7 * w * t + p2);
}

ojson World::runningState() const
{
    double received = m_receivedSecs;
    if (m_receiving)
        received += std::chrono::duration<double>(std::chrono::steady_clock::now() - m_receivingSince).count();
    ojson o = ojson::object();
    // Despite its key, this is the moment the node started, in seconds since 1970, so it does not
    // grow between calls.
    o["running_time"] = m_nodeStartedAt;
    // One more task for every 15 seconds spent receiving; the count stands still while receiving
    // is off.
    o["completed_task_count"] = pick(hash(10), 1200, 5200) + static_cast<std::int64_t>(received / 15);
    // An address from the documentation range: shown, never dialled.
    o["nm_ip_addr"] = "203.0.113." + std::to_string(pick(hash(11), 2, 250));
    o["nm_location"] = kLocations[hash(12) % kLocations.size()];
    o["nm_delay_time"] = std::to_string(static_cast<int>(std::lround(26 + 9 * drift(13, 90)))) + "ms";
    return o;
}

ojson World::runningTp() const
{
    const double base = static_cast<double>(pick(hash(20), 120, 480));
    return std::max(0.1, round1(base * (1 + 0.15 * drift(21, 120))));
}

ojson World::gpuList() const
{
    ojson list = ojson::array();
    for (int i = 0; i < m_gpuCount; ++i) {
        const auto &model = kGpuModels[hash(30, static_cast<std::uint64_t>(i)) % kGpuModels.size()];
        // Steps of ten give each GPU its own keys, k to k + 2, so that usage, temperature and
        // power move independently between GPUs.
        const std::uint64_t k = 100 + static_cast<std::uint64_t>(i) * 10;
        // Usage runs from 62 to 98 percent while receiving and from 0 to 4 percent while idle.
        const double usage = m_receiving ? std::clamp(80 + 18 * drift(k, 150), 0.0, 100.0)
                                         : std::clamp(2 + 2 * drift(k, 150), 0.0, 100.0);
        const double temp = m_receiving ? 58 + usage * 0.15 + 4 * drift(k + 1, 200) : 36 + 3 * drift(k + 1, 200);
        // 22 W is the idle draw, and the last factor, at most 0.98, keeps the result below
        // maxWatts. A 450 W model at 80 percent with no drift gives 22 + 428 * 0.8 * 0.9, about
        // 330 W.
        const double watts = 22 + (model.maxWatts - 22) * usage / 100.0 * (0.9 + 0.08 * drift(k + 2, 60));
        ojson g = ojson::object();
        g["seq"] = i;
        g["model"] = model.name;
        g["temp"] = std::lround(temp);
        g["usage"] = round1(usage);
        g["power_rating"] = std::lround(watts);
        g["mem_total"] = static_cast<std::int64_t>(model.memGiB) * GiB;
        g["status"] = m_receiving ? "Working" : "Idle";
        list.push_back(std::move(g));
    }
    return list;
}

ojson World::hardwareInfo() const
{
    const auto &cpu = kCpuModels[hash(40) % kCpuModels.size()];
    const double diskBase = static_cast<double>(pick(hash(41), 40, 72));
    ojson o = ojson::object();
    o["cpu_name"] = cpu.name;
    o["cpu_frequency"] = cpu.frequency;
    o["cpu_usage"] = round1(m_receiving ? 38 + 18 * drift(42, 45) : 7 + 3 * drift(42, 45));
    o["ram_usage"] = round1(52 + 12 * drift(43, 300));
    // The disk fills by a tenth of a percent per hour.
    o["disk_usage"] = round1(std::min(99.0, diskBase + elapsed() / 36000.0 + 0.3 * drift(44, 600)));
    o["ram_size"] = cpu.ramBytes;
    o["disk_size"] = cpu.diskBytes;
    return o;
}

ojson World::workerInfo() const
{
    ojson o = ojson::object();
    o["worker_acc"] = worker;
    return o;
}

ojson World::totalReward(const std::string &profitAcc) const
{
    std::int64_t total = 0;
    std::int64_t claimed = 0;
    // A malformed address is not an error: it gets three zero amounts.
    if (isAddress(profitAcc)) {
        const std::uint64_t h = hash(hashText(profitAcc), 50);
        total = pick(h, 200'0000, 9000'0000);
        // Whole-number division drops the fraction, and the unclaimed part is taken as the
        // difference, so both parts add up to the total. 2000001 units at 33 percent give 660000
        // claimed and 1340001 unclaimed, or 66 and 134.0001.
        claimed = total * pick(mix(h), 20, 70) / 100;
    }
    ojson o = ojson::object();
    o["total"] = amount(total);
    o["unclaimed"] = amount(total - claimed);
    o["claimed"] = amount(claimed);
    return o;
}

ojson World::globalStatistics() const
{
    // The network finishes a few tasks every second.
    const std::int64_t tasks = pick(hash(60), 18'000'000, 24'000'000) + static_cast<std::int64_t>(elapsed() * 3);
    ojson o = ojson::object();
    // The workload per task is fixed by the seed, so the total workload rises in step with the
    // task count.
    o["total_workload"] = tasks * pick(hash(61), 1700, 2100);
    o["total_task"] = tasks;
    o["node_nums"] = pick(hash(62), 1800, 2600) + std::lround(6 * drift(63, 600));
    return o;
}

ojson World::statistics(const std::string &workerAcc) const
{
    std::int64_t workload = 0;
    std::int64_t tasks = 0;
    // Two empty texts compare equal, so the second test keeps an empty request from matching a
    // cleared worker.
    if (sameAddress(workerAcc, worker) && !worker.empty()) {
        // Everything before the listed days, then the listed days themselves.
        tasks = pick(hash(70), 20'000, 60'000);
        workload = tasks * 1500;
        // Copied by value because the list returned by tasksPerDay() is a temporary that ends with
        // this statement; a reference into it would dangle.
        const ojson days = tasksPerDay(workerAcc)["data"];
        for (const auto &row : days) {
            tasks += row["total_tasks"].get<std::int64_t>();
            workload += row["total_workload"].get<std::int64_t>();
        }
    }
    ojson o = ojson::object();
    o["total_workload"] = workload;
    o["total_task"] = tasks;
    return o;
}

ojson World::tasksPerDay(const std::string &workerAcc) const
{
    ojson rows = ojson::array();
    if (sameAddress(workerAcc, worker) && !worker.empty()) {
        const Day last = today();
        const std::uint64_t w = hashText(worker);
        for (Day d = last; d > last - kWorkerDays; --d) {
            // Keyed by the day number and not by the row, so a day keeps its figures when midnight
            // moves the window.
            const std::uint64_t h = hash(w, 80, static_cast<std::uint64_t>(d));
            const int minutes = static_cast<int>(pick(h, 14 * 60, 24 * 60));
            // The daily count is scaled by the time worked: a pick of 200 with 1080 of 1440
            // minutes gives 150 tasks.
            const std::int64_t tasks = pick(mix(h), 40, 400) * minutes / (24 * 60);
            ojson r = ojson::object();
            r["time"] = dayText(d);
            r["exec_duration"] = durationText(minutes);
            r["total_workload"] = tasks * pick(mix(h + 1), 800, 2500);
            r["total_tasks"] = tasks;
            rows.push_back(std::move(r));
        }
    }
    return recordList(std::move(rows));
}

ojson World::globalTasksPerDay(Day first, Day last) const
{
    ojson rows = ojson::array();
    // Keeps the newest 400 days of a longer range: with last = 19852, an earlier first becomes
    // 19453. If first is after last, the loop does not run and the list is empty.
    first = std::max(first, last - (kMaxWindowDays - 1));
    for (Day d = last; d >= first; --d) {
        const std::uint64_t h = hash(90, static_cast<std::uint64_t>(d));
        const std::int64_t tasks = pick(h, 45'000, 75'000);
        ojson r = ojson::object();
        r["time"] = dayText(d);
        r["exec_duration"] = "24h 0m";
        r["total_workload"] = tasks * pick(mix(h), 1700, 2100);
        r["total_tasks"] = tasks;
        rows.push_back(std::move(r));
    }
    return recordList(std::move(rows));
}

ojson World::taskReward(const std::string &workerAcc) const
{
    ojson rows = ojson::array();
    if (sameAddress(workerAcc, worker) && !worker.empty()) {
        // Anchored at the start so that the list stays the same between calls.
        std::int64_t t = m_startTime;
        const std::uint64_t w = hashText(worker);
        for (int i = 0; i < 40; ++i) {
            const std::uint64_t h = hash(w, 100, static_cast<std::uint64_t>(i));
            // Walks back 5 to 55 minutes per row, so the rows come out newest first.
            t -= pick(h, 5 * 60, 55 * 60);
            const std::int64_t workload = pick(mix(h), 20, 900);
            char id[24];
            std::snprintf(id, sizeof id, "%016llx", static_cast<unsigned long long>(mix(h + 7)));
            ojson r = ojson::object();
            r["time"] = dateTimeText(t);
            r["id"] = id;
            r["type"] = kTaskTypes[mix(h + 1) % kTaskTypes.size()];
            r["base_model"] = kBaseModels[mix(h + 2) % kBaseModels.size()];
            r["workload"] = workload;
            r["income"] = amount(workload * pick(mix(h + 3), 8, 15));
            // The modulo needs a non-empty list, and setAccounts() can empty it; the current
            // account then stands in.
            r["profit_acc"] = accounts.empty() ? current : accounts[mix(h + 4) % accounts.size()];
            rows.push_back(std::move(r));
        }
    }
    return recordList(std::move(rows));
}

ojson World::incomeRecord(const std::string &profitAcc) const
{
    ojson rows = ojson::array();
    if (isAddress(profitAcc)) {
        std::int64_t t = m_startTime;
        const std::uint64_t a = hashText(profitAcc);
        for (int i = 0; i < 20; ++i) {
            const std::uint64_t h = hash(a, 110, static_cast<std::uint64_t>(i));
            t -= pick(h, 6 * 3600, 30 * 3600);
            // Rows 5, 11 and 17 are withdrawals of 100 to 900; the others are rewards of 0.2 to
            // 90.
            const bool withdraw = i % 6 == 5;
            ojson r = ojson::object();
            r["time"] = dateTimeText(t);
            r["type"] = withdraw ? "Withdraw" : "Task Reward";
            r["income"] = amount(withdraw ? pick(mix(h), 100'0000, 900'0000) : pick(mix(h), 2000, 90'0000));
            rows.push_back(std::move(r));
        }
    }
    return recordList(std::move(rows));
}

} // namespace ovrin::sim
