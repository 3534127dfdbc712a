/*
 * Asks one node, or several at once, for its status figures and turns the replies into JSON, text
 * and an exit code. readStatus sends the calls together, each reply is kept in a shared Replies,
 * and when the Join completes statusOutcome passes them part by part to a StatusBuilder. Each part
 * has a reader that converts its reply or gives a reason, so a failed call costs only its own
 * part. With several nodes the same path runs per session, and a second Join merges the outcomes.
 */
#include "status.h"

#include "formats.h"
#include "output.h"

#include <QDateTime>
#include <QJsonObject>

#include <cmath>
#include <map>
#include <memory>

namespace ovrin::ctl {

namespace {

// The replies of the status calls, each kept once it has come.
struct Replies
{
    // An empty optional means that no reply was stored, which part() words as "not asked"; a
    // stored Expected holds the value or the call's error. The reward stays empty when there is no
    // account to ask about.
    std::optional<Expected<QJsonValue>> receiving;
    std::optional<Expected<double>> rate;
    std::optional<Expected<RunningState>> state;
    std::optional<Expected<GpuList>> gpus;
    std::optional<Expected<HardwareInfo>> hardware;
    std::optional<Expected<QString>> account;
    std::optional<Expected<RewardSummary>> reward;

    // Makes the callback that stores a result in the given member and then fills the slot. The
    // store comes first because the last slot to be filled runs statusOutcome on these members.
    // The callback holds only a bare pointer to this object, which must live until the last reply.
    template <typename T>
    ReplyCallback<T> keep(std::optional<Expected<T>> Replies::*part, std::function<void()> slot)
    {
        return [this, part, slot](Reply<T> reply) {
            this->*part = std::move(reply.value);
            slot();
        };
    }
};

using Lines = QList<QPair<QString, QString>>;

// Builds the output part by part: a part's figures, or null figures and its
// reason when its call or its record failed.
class StatusBuilder
{
public:
    explicit StatusBuilder(const Session &session)
    {
        m_json["node"] = session.node() ? OrderedJson(session.node()->target.toStdString()) : OrderedJson(nullptr);
    }

    // Runs `read` on the part's value; it fills JSON keys and text lines, and
    // a table to follow them. When the call or `read` failed, the keys in
    // `keys` become null and the lines in `labels` are marked.
    template <typename T, typename Read>
    void part(const char *name, const std::optional<Expected<T>> &reply, std::initializer_list<const char *> keys,
              std::initializer_list<const char *> labels, Read read)
    {
        QString reason;
        if (!reply) {
            reason = QStringLiteral("not asked");
        } else if (!*reply) {
            reason = reply->error();
        } else {
            // The reader fills locals that are merged only after it succeeds, so one that fails
            // halfway leaves no partial figures in the output.
            OrderedJson json = OrderedJson::object();
            Lines lines;
            QString table;
            const Expected<Done> done = read(reply->value(), json, lines, table);
            if (done) {
                for (auto &[key, value] : json.items())
                    m_json[key] = value;
                m_lines += lines;
                // An empty table must not reach flushLines, which takes empty text as the sign to
                // lay out all blocks.
                if (!table.isEmpty())
                    flushLines(table);
                return;
            }
            reason = done.error();
        }
        failed(name, reason, keys, labels);
    }

    // A part that was not asked for and is no failure (no account in use).
    void absent(std::initializer_list<const char *> keys, const char *label)
    {
        for (const char *key : keys)
            m_json[key] = nullptr;
        m_lines.append({QLatin1String(label), QString()});
    }

    // Moves the members into the outcome, so it can run only once per builder. The errors are an
    // empty object when no part failed. A node failure outranks a console failure in the exit
    // code.
    Outcome finish()
    {
        flushLines({});
        m_json["errors"] = m_errors;
        Outcome outcome = Outcome::success(std::move(m_json), std::move(m_text));
        outcome.problems = std::move(m_problems);
        outcome.exitCode = m_nodeFailed ? kExitFailed : m_consoleFailed ? kExitConsoleFailed : kExitOk;
        return outcome;
    }

private:
    // Nulls every key and marks every label, so the output keeps its shape. Only the first label
    // carries the reason: a state part that failed with "timed out" shows "FAILED: timed out" for
    // Running Time and "FAILED" for the other three. The part name also picks the exit code, as
    // only "reward" counts against the console.
    void failed(const char *name, const QString &reason, std::initializer_list<const char *> keys,
                std::initializer_list<const char *> labels)
    {
        for (const char *key : keys)
            m_json[key] = nullptr;
        bool first = true;
        for (const char *label : labels) {
            m_lines.append(
                {QLatin1String(label), first ? QStringLiteral("FAILED: ") + reason : QStringLiteral("FAILED")});
            first = false;
        }
        m_errors[name] = reason.toStdString();
        m_problems.append(QStringLiteral("%1: %2").arg(QLatin1String(name), reason));
        (qstrcmp(name, "reward") == 0 ? m_consoleFailed : m_nodeFailed) = true;
    }

    // Label lines are aligned in blocks between the tables.
    void flushLines(const QString &after)
    {
        // Each call closes one block and stores the text that follows it, so both lists stay the
        // same length. Layout waits for the last call because the width is taken over all blocks.
        m_blocks.append(m_lines);
        m_lines.clear();
        m_after.append(after);
        if (after.isEmpty()) {
            qsizetype width = 0;
            for (const auto &block : m_blocks)
                for (const auto &line : block)
                    width = std::max(width, line.first.size());
            for (qsizetype i = 0; i < m_blocks.size(); ++i) {
                // Padding the first label alone brings the block's longest label to the common
                // width. With a GPU table between the blocks, the longest labels, "Completed
                // Tasks" and "Account Balance", have 15 characters, so "Receiving" gains 6 spaces
                // and "CPU Occupancy" 2.
                QList<QPair<QString, QString>> padded = m_blocks[i];
                if (!padded.isEmpty())
                    padded.first().first = padded.first().first.leftJustified(width);
                m_text += keyValueText(padded) + m_after[i];
            }
        }
    }

    OrderedJson m_json = OrderedJson::object();
    OrderedJson m_errors = OrderedJson::object();
    QStringList m_problems;
    Lines m_lines;
    QList<Lines> m_blocks;
    QStringList m_after;
    QString m_text;
    bool m_nodeFailed = false;
    bool m_consoleFailed = false;
};

// A reply without a value counts as off, while any other value that is not a boolean, null
// included, fails the part.
Expected<Done> readReceiving(const QJsonValue &data, OrderedJson &json, Lines &lines, QString &)
{
    if (!data.isUndefined() && !data.isBool())
        return Expected<Done>::failure(QStringLiteral("the receiving status is not true or false"));
    const bool receiving = data.toBool(false);
    json["receiving"] = receiving;
    lines.append({QStringLiteral("Receiving"), receiving ? QStringLiteral("on") : QStringLiteral("off")});
    return Done{};
}

Expected<Done> readRate(double rate, OrderedJson &json, Lines &lines, QString &)
{
    json["rate_tp_per_second"] = numberJson(rate);
    lines.append({QStringLiteral("Rate"), jsNumberToString(rate) + QStringLiteral(" TP/ s")});
    return Done{};
}

Expected<Done> readState(const RunningState &running, OrderedJson &json, Lines &lines, QString &)
{
    // The failure is checked once after all four reads and before any output, so the state is
    // reported whole or not at all.
    FieldReader<RunningState> read(running, QStringLiteral("the running state"));
    const double startedAt = read.number(&RunningState::runningTime);
    const double completed = read.number(&RunningState::completedTaskCount);
    const QJsonValue lag = read.shown(&RunningState::delayTime);
    const QString location = read.text(&RunningState::location);
    if (read.failure())
        return readAll(read);
    // runningTime is used as a start time in seconds since the epoch: a start of 1700000000 read
    // at 1700003600.5 gives 3600.5, which uptime_seconds floors to 3600.
    const double uptime = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - startedAt;
    json["running_time"] = formatDuration(QJsonValue(uptime)).toStdString();
    json["uptime_seconds"] = numberJson(std::floor(uptime));
    json["completed_tasks"] = numberJson(completed);
    json["network_lag"] = toJson(lag);
    // The lag is given as received and also in seconds, so "26ms" adds 0.026. A lag that does not
    // convert nulls only the seconds.
    const auto lagSecs = lagSeconds(lag);
    json["network_lag_seconds"] = lagSecs ? numberJson(*lagSecs) : OrderedJson(nullptr);
    json["location"] = location.toStdString();
    lines.append({QStringLiteral("Running Time"), formatDuration(QJsonValue(uptime))});
    lines.append({QStringLiteral("Completed Tasks"), jsNumberToString(completed)});
    lines.append({QStringLiteral("Network Lag"), displayAsReceived(lag)});
    lines.append({QStringLiteral("Location"), location});
    return Done{};
}

// The table is drawn from the same converted list that goes into the JSON, so both show the same
// GPUs. An empty list gives a count of 0 and no table, which is no failure.
Expected<Done> readGpus(const GpuList &list, OrderedJson &json, Lines &lines, QString &table)
{
    const auto gpus = gpuList(list, false);
    if (!gpus)
        return Expected<Done>::failure(gpus.error());
    json["gpus"] = gpus.value();
    lines.append({QStringLiteral("GPUs"), QStringLiteral("%1 GPUs Working").arg(gpus.value().size())});
    if (!gpus.value().empty())
        table = gpuTable(gpus.value(), false).render(QStringLiteral("  "));
    return Done{};
}

Expected<Done> readHardware(const HardwareInfo &hardware, OrderedJson &json, Lines &lines, QString &)
{
    FieldReader<HardwareInfo> read(hardware, QStringLiteral("the hardware record"));
    const double cpu = read.number(&HardwareInfo::cpuUsage);
    const double ram = read.number(&HardwareInfo::ramUsage);
    const double disk = read.number(&HardwareInfo::diskUsage);
    if (read.failure())
        return readAll(read);
    json["cpu_utilization_percent"] = numberJson(cpu);
    json["ram_utilization_percent"] = numberJson(ram);
    json["disk_utilization_percent"] = numberJson(disk);
    lines.append({QStringLiteral("CPU Occupancy"), percentText(cpu)});
    lines.append({QStringLiteral("RAM Occupancy"), percentText(ram)});
    lines.append({QStringLiteral("Disk Occupancy"), percentText(disk)});
    return Done{};
}

Expected<Done> readReward(const RewardSummary &reward, OrderedJson &json, Lines &lines, QString &)
{
    FieldReader<RewardSummary> read(reward, QStringLiteral("the reward record"));
    const QJsonValue total = read.shown(&RewardSummary::total);
    if (read.failure())
        return readAll(read);
    json["account_total_reward"] = toJson(total);
    lines.append({QStringLiteral("Account Balance"), displayAsReceived(total) + QStringLiteral(" ZUV")});
    return Done{};
}

// The order of these calls is the order of the text lines, and each part's name becomes its key
// under "errors".
Outcome statusOutcome(const Replies &replies, const Session &session, const CommandInput &input)
{
    StatusBuilder b(session);
    b.part("receiving", replies.receiving, {"receiving"}, {"Receiving"}, &readReceiving);
    b.part("rate", replies.rate, {"rate_tp_per_second"}, {"Rate"}, &readRate);
    b.part("state", replies.state,
           {"running_time", "uptime_seconds", "completed_tasks", "network_lag", "network_lag_seconds", "location"},
           {"Running Time", "Completed Tasks", "Network Lag", "Location"}, &readState);
    b.part("gpus", replies.gpus, {"gpus"}, {"GPUs"}, &readGpus);
    b.part("hardware", replies.hardware,
           {"cpu_utilization_percent", "ram_utilization_percent", "disk_utilization_percent"},
           {"CPU Occupancy", "RAM Occupancy", "Disk Occupancy"}, &readHardware);
    // part() runs its reader at once, so this is settled before the test below. It stays false
    // when the account is empty and also when its call failed; the balance is then blank instead
    // of a second failure.
    bool hasAccount = false;
    b.part("account", replies.account, {"account"}, {"Profit Account"},
           [&](const QString &account, OrderedJson &json, Lines &lines, QString &) {
               hasAccount = !account.isEmpty();
               json["account"] = hasAccount ? OrderedJson(shownAccount(account, input.full).toStdString())
                                            : OrderedJson(nullptr);
               lines.append({QStringLiteral("Profit Account"),
                             hasAccount ? shownAccount(account, input.full) : QStringLiteral("(none)")});
               return Expected<Done>(Done{});
           });
    if (hasAccount)
        b.part("reward", replies.reward, {"account_total_reward"}, {"Account Balance"}, &readReward);
    else
        b.absent({"account_total_reward"}, "Account Balance");
    return b.finish();
}

// The session is captured as a bare pointer and used again when the replies are in, so it must
// live until then.
void readStatus(Session *s, const CommandInput &input, Finish finish)
{
    auto r = std::make_shared<Replies>();
    auto join = Join::create([s, r, input, finish] { finish(statusOutcome(*r, *s, input)); });
    NodeService &node = s->nodeService();
    node.getRunningState(s, r->keep(&Replies::state, join->slot()));
    node.getRunningTp(s, r->keep(&Replies::rate, join->slot()));
    node.getRecvStatus(s, r->keep(&Replies::receiving, join->slot()));
    node.listGpuInfo(s, r->keep(&Replies::gpus, join->slot()));
    node.getHardwareInfo(s, r->keep(&Replies::hardware, join->slot()));
    // One call takes two slots because the reward call starts only inside its reply. With a single
    // slot, storing the account could complete the join before the reward was asked for.
    auto currentDone = join->slot();
    auto rewardDone = join->slot();
    node.getCurrentBenefit(s, [s, r, currentDone, rewardDone](Reply<QString> reply) {
        const bool asks = reply.value && !reply.value.value().isEmpty();
        const QString account = asks ? reply.value.value() : QString();
        r->keep(&Replies::account, currentDone)(std::move(reply));
        // With no reward call to fill it, the second slot is filled here; otherwise the join would
        // never complete.
        if (!asks)
            return rewardDone();
        s->consoleService().totalReward(account, s, r->keep(&Replies::reward, rewardDone));
    });
    join->arm();
}

} // namespace

void runStatus(Session *session, const CommandInput &input, Finish finish)
{
    readStatus(session, input, std::move(finish));
}

void runStatusOfNodes(const std::vector<Session *> &sessions, const CommandInput &input, Finish finish)
{
    // The places exist beforehand and each callback writes by index, so the report follows the
    // given order even when a later node answers first.
    auto outcomes = std::make_shared<std::vector<Outcome>>(sessions.size());
    auto join = Join::create([sessions, outcomes, finish] {
        OrderedJson nodes = OrderedJson::array();
        QString text;
        Outcome all = Outcome::success(OrderedJson::object(), {});
        bool nodeFailed = false;
        bool consoleFailed = false;
        for (size_t i = 0; i < outcomes->size(); ++i) {
            Outcome &one = (*outcomes)[i];
            const QString origin = sessions[i]->node() ? sessions[i]->node()->target : QString();
            nodes.push_back(std::move(one.json));
            text += (i ? QStringLiteral("\n") : QString()) + QStringLiteral("== %1 ==\n").arg(escapeControls(origin))
                    + one.text;
            for (const QString &problem : one.problems)
                all.problems.append(origin + QStringLiteral(": ") + problem);
            // The code is chosen only after all nodes are seen, so their order does not matter:
            // codes 3, 1 and 0 give 1.
            nodeFailed = nodeFailed || one.exitCode == kExitFailed;
            consoleFailed = consoleFailed || one.exitCode == kExitConsoleFailed;
        }
        all.json["nodes"] = std::move(nodes);
        all.text = text;
        all.exitCode = nodeFailed ? kExitFailed : consoleFailed ? kExitConsoleFailed : kExitOk;
        finish(std::move(all));
    });
    for (size_t i = 0; i < sessions.size(); ++i) {
        auto done = join->slot();
        readStatus(sessions[i], input, [outcomes, i, done](Outcome outcome) {
            (*outcomes)[i] = std::move(outcome);
            done();
        });
    }
    join->arm();
}

} // namespace ovrin::ctl
