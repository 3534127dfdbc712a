#pragma once

// What `watch` makes of its polls: the states of a node that its owner wants
// to hear about, each reported once per change, and only once it has held for
// a number of polls in a row, so that a flapping node does not spam.

#include "endpointprofile.h"

#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace ovrin::ctl {

// What one poll read. A part not read is nullopt.
struct Observation
{
    qint64 nowMs = 0; // a monotonic clock
    std::optional<QString> nodeError; // set when the node service did not answer its running state
    std::optional<bool> receiving;
    std::optional<double> completedTasks;
    std::vector<std::pair<QString, double>> gpuTemperatures; // by GPU `seq`, as text
    bool gpusRead = false;
    QString account; // the profit account in use, as shown; empty: none
    bool consoleAsked = false;
    std::optional<QString> consoleError;
    std::optional<double> reward; // the account's total reward
};

struct WatchEvent
{
    QString name; // "node-down", "node-up", "receiving-off", ...
    QString summary; // a short title, the program's own words
    QString body; // the detail, with text from the services
    bool critical = false;
    OrderedJson fields = OrderedJson::object(); // further members of the event's JSON line
};

struct WatchLimits
{
    int hold = 2; // polls a new state must hold before it is reported
    qint64 stallAfterMs = 30 * 60 * 1000; // 0: never
    std::optional<double> gpuTempMax = 85.0; // nullopt: never
};

class WatchTracker
{
public:
    explicit WatchTracker(WatchLimits limits) : m_limits(limits) {}

    // The changes this poll completes, in the order they are to be told.
    std::vector<WatchEvent> observe(const Observation &observation);

private:
    // One yes-or-no state: the one reported (no at start: all is well) and
    // a different one seen `count` polls in a row.
    struct Flag
    {
        bool reported = false;
        int count = 0;
    };
    // Whether the state reported changes with this poll's value.
    bool settle(Flag &flag, bool value) const;

    // Each kind of state, its events added to `events` in the order told.
    using Events = std::vector<WatchEvent>;
    void observeNode(const Observation &o, Events &events);
    void observeReceiving(const Observation &o, Events &events);
    void observeStall(const Observation &o, Events &events);
    void observeGpus(const Observation &o, Events &events);
    void observeConsole(const Observation &o, Events &events);
    void observeReward(const Observation &o, Events &events);

    WatchLimits m_limits;
    Flag m_nodeDown;
    Flag m_receivingOff;
    Flag m_stalled;
    Flag m_consoleDown;
    std::map<QString, Flag> m_hotGpus;
    std::optional<double> m_lastCompleted;
    qint64 m_stallSinceMs = 0;
    QString m_rewardAccount;
    std::optional<double> m_rewardSeen;
};

} // namespace ovrin::ctl
