/*
 * Turns the readings of successive polls into the events to be told. observe() runs one step per
 * kind of state; each step compares its part of the reading with members kept between polls and
 * appends to a shared list, so the order of the steps is the order of the events. Yes-or-no states
 * go through settle(), which holds a change back until enough polls in a row agree, while the
 * reward is compared directly with the last one read.
 */
#include "watchstate.h"

#include "formats.h"
#include "output.h"

namespace ovrin::ctl {

bool WatchTracker::settle(Flag &flag, bool value) const
{
    // Agreement with the reported state wipes the count, so only an unbroken run adds up. From a
    // reported no with hold 2, the values yes, no, yes, yes change it at the fourth.
    if (value == flag.reported) {
        flag.count = 0;
        return false;
    }
    // A hold of zero or less works as 1.
    if (++flag.count < std::max(1, m_limits.hold))
        return false;
    flag.reported = value;
    flag.count = 0;
    return true;
}

namespace {

// Appends one event to the poll's list.
struct Add
{
    std::vector<WatchEvent> &events;
    void operator()(const char *name, QString summary, QString body, bool critical,
                    OrderedJson fields = OrderedJson::object()) const
    {
        events.push_back({QLatin1String(name), std::move(summary), std::move(body), critical, std::move(fields)});
    }
};

} // namespace

std::vector<WatchEvent> WatchTracker::observe(const Observation &o)
{
    Events events;
    observeNode(o, events);
    // A node that does not answer tells nothing else; its other states wait.
    if (o.nodeError) {
        // Even a single failed poll restarts the stall clock, before node-down is settled. The
        // counts of the other flags stay and go on from there at the next answer.
        m_stallSinceMs = o.nowMs;
        return events;
    }
    observeReceiving(o, events);
    observeStall(o, events);
    observeGpus(o, events);
    observeConsole(o, events);
    observeReward(o, events);
    return events;
}

void WatchTracker::observeNode(const Observation &o, Events &events)
{
    const Add add{events};
    // When settle() returns true the reported state equals this poll's value, so nodeError is set
    // in the branch that dereferences it.
    if (settle(m_nodeDown, o.nodeError.has_value())) {
        if (m_nodeDown.reported)
            add("node-down", QStringLiteral("Node unreachable"), *o.nodeError, true,
                {{"reason", o.nodeError->toStdString()}});
        else
            add("node-up", QStringLiteral("Node reachable again"), QStringLiteral("The node service answers."), false);
    }
}

void WatchTracker::observeReceiving(const Observation &o, Events &events)
{
    const Add add{events};
    // Negated because a flag starts at no, which has to mean that all is well.
    if (o.receiving && settle(m_receivingOff, !*o.receiving)) {
        if (m_receivingOff.reported)
            add("receiving-off", QStringLiteral("Node stopped receiving tasks"),
                QStringLiteral("The node receives no tasks."), true);
        else
            add("receiving-on", QStringLiteral("Node receiving tasks again"),
                QStringLiteral("The node receives tasks."), false);
    }
}

void WatchTracker::observeStall(const Observation &o, Events &events)
{
    const Add add{events};
    // An unknown receiving state counts as not receiving, and the first count read differs from
    // the empty m_lastCompleted, so both restart the clock. So does any change of the count, even
    // downwards.
    if (m_limits.stallAfterMs > 0 && o.completedTasks) {
        // The time without a completed task counts only while the node receives.
        if (o.receiving != true || m_lastCompleted != o.completedTasks)
            m_stallSinceMs = o.nowMs;
        m_lastCompleted = o.completedTasks;
        // With the default limits and a poll every 60 s, a count that last changed at 0 s reaches
        // the limit at 1800 s and is reported at 1860 s.
        if (o.receiving == true && settle(m_stalled, o.nowMs - m_stallSinceMs >= m_limits.stallAfterMs)) {
            const QString count = jsNumberToString(*o.completedTasks);
            if (m_stalled.reported)
                add("stalled", QStringLiteral("No completed task"),
                    QStringLiteral("No task completed for %1 s although the node receives; completed tasks: %2.")
                        .arg(m_limits.stallAfterMs / 1000)
                        .arg(count),
                    true, {{"completed_tasks", numberJson(*o.completedTasks)}});
            else
                add("completing", QStringLiteral("Node completing tasks again"),
                    QStringLiteral("Completed tasks: %1.").arg(count), false,
                    {{"completed_tasks", numberJson(*o.completedTasks)}});
        }
    }
}

void WatchTracker::observeGpus(const Observation &o, Events &events)
{
    const Add add{events};
    if (m_limits.gpuTempMax && o.gpusRead) {
        // Rebuilt from this reading alone: a GPU that drops out while hot gets no gpu-cool event,
        // and starts as not hot if it returns.
        std::map<QString, Flag> seen;
        for (const auto &[seq, temperature] : o.gpuTemperatures) {
            Flag flag = m_hotGpus.count(seq) ? m_hotGpus[seq] : Flag{};
            if (settle(flag, temperature > *m_limits.gpuTempMax)) {
                const OrderedJson fields = {{"gpu", seq.toStdString()},
                                            {"temperature_celsius", numberJson(temperature)}};
                const QString degrees = jsNumberToString(temperature) + QStringLiteral(" ℃");
                if (flag.reported)
                    add("gpu-hot", QStringLiteral("GPU too hot"),
                        QStringLiteral("GPU %1 at %2, above %3 ℃.")
                            .arg(seq, degrees, jsNumberToString(*m_limits.gpuTempMax)),
                        true, fields);
                else
                    add("gpu-cool", QStringLiteral("GPU cool again"), QStringLiteral("GPU %1 at %2.").arg(seq, degrees),
                        false, fields);
            }
            seen[seq] = flag;
        }
        m_hotGpus = std::move(seen); // a GPU no longer listed is forgotten
    }
}

void WatchTracker::observeConsole(const Observation &o, Events &events)
{
    const Add add{events};
    if (o.consoleAsked && settle(m_consoleDown, o.consoleError.has_value())) {
        if (m_consoleDown.reported)
            add("console-down", QStringLiteral("Console service unreachable"), *o.consoleError, false,
                {{"reason", o.consoleError->toStdString()}});
        else
            add("console-up", QStringLiteral("Console service reachable again"),
                QStringLiteral("The console service answers."), false);
    }
}

void WatchTracker::observeReward(const Observation &o, Events &events)
{
    const Add add{events};
    if (o.reward) {
        // The second test covers a first reading without an account, whose empty text already
        // equals m_rewardAccount.
        if (o.account != m_rewardAccount || !m_rewardSeen) {
            m_rewardAccount = o.account; // a new account starts from what it has
        } else if (*o.reward > *m_rewardSeen) {
            add("reward", QStringLiteral("Reward grown"),
                QStringLiteral("Account %1: %2 ZUV, up %3 from %4.")
                    .arg(o.account, jsNumberToString(*o.reward), jsNumberToString(*o.reward - *m_rewardSeen),
                         jsNumberToString(*m_rewardSeen)),
                false,
                {{"account", o.account.toStdString()},
                 {"reward", numberJson(*o.reward)},
                 {"previous_reward", numberJson(*m_rewardSeen)}});
        }
        // Stored after a drop too, which is not told itself: readings of 10, 8 and 9 give one
        // event, up 1 from 8.
        m_rewardSeen = o.reward;
    }
}

} // namespace ovrin::ctl
