#include "status.h"

#include "formats.h"
#include "operations.h"
#include "output.h"

#include <QDateTime>
#include <QJsonObject>

#include <cmath>
#include <map>
#include <memory>

namespace ovrin::ctl {

namespace {

struct Replies
{
    std::map<QString, Expected<QJsonValue>> parts;
    Callback<QJsonValue> keep(const char *part, std::function<void()> slot)
    {
        return [this, key = QLatin1String(part), slot](Expected<QJsonValue> reply) {
            parts.insert_or_assign(QString(key), std::move(reply));
            slot();
        };
    }
};

// Builds the output part by part: a part's figures, or null figures and its
// reason when its call or its record failed.
class StatusBuilder
{
public:
    StatusBuilder(const Replies &replies, const Session &session) : m_replies(replies)
    {
        m_json["node"] = session.node() ? OrderedJson(session.node()->target.toStdString()) : OrderedJson(nullptr);
    }

    // Runs `read` on the part's data; it fills JSON keys and text lines. On
    // failure the keys in `keys` become null and the lines in `labels` are marked.
    template <typename Read>
    void part(const char *name, std::initializer_list<const char *> keys, std::initializer_list<const char *> labels,
              Read read)
    {
        const auto it = m_replies.parts.find(QLatin1String(name));
        QString reason;
        if (it == m_replies.parts.end()) {
            reason = QStringLiteral("not asked");
        } else if (!it->second) {
            reason = it->second.error();
        } else {
            try {
                OrderedJson json = OrderedJson::object();
                QList<QPair<QString, QString>> lines;
                QString extra;
                read(it->second.value(), json, lines, extra);
                for (auto &[key, value] : json.items())
                    m_json[key] = value;
                m_lines += lines;
                if (!extra.isEmpty())
                    flushLines(extra);
                return;
            } catch (const Failure &failure) {
                reason = failure.text;
            }
        }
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

    // A part that was not asked for and is no failure (no account in use).
    void absent(std::initializer_list<const char *> keys, const char *label)
    {
        for (const char *key : keys)
            m_json[key] = nullptr;
        m_lines.append({QLatin1String(label), QString()});
    }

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
    // Label lines are aligned in blocks between the tables.
    void flushLines(const QString &after)
    {
        m_blocks.append(m_lines);
        m_lines.clear();
        m_after.append(after);
        if (after.isEmpty()) {
            qsizetype width = 0;
            for (const auto &block : m_blocks)
                for (const auto &line : block)
                    width = std::max(width, line.first.size());
            for (qsizetype i = 0; i < m_blocks.size(); ++i) {
                QList<QPair<QString, QString>> padded = m_blocks[i];
                if (!padded.isEmpty())
                    padded.first().first = padded.first().first.leftJustified(width);
                m_text += keyValueText(padded) + m_after[i];
            }
        }
    }

    const Replies &m_replies;
    OrderedJson m_json = OrderedJson::object();
    OrderedJson m_errors = OrderedJson::object();
    QStringList m_problems;
    QList<QPair<QString, QString>> m_lines;
    QList<QList<QPair<QString, QString>>> m_blocks;
    QStringList m_after;
    QString m_text;
    bool m_nodeFailed = false;
    bool m_consoleFailed = false;
};

using Lines = QList<QPair<QString, QString>>;

Outcome statusOutcome(const Replies &replies, const Session &session, const CommandInput &input)
{
    StatusBuilder b(replies, session);
    b.part("receiving", {"receiving"}, {"Receiving"},
           [](const QJsonValue &data, OrderedJson &json, Lines &lines, QString &) {
               if (!data.isUndefined() && !data.isBool())
                   throw Failure{QStringLiteral("the receiving status is not true or false")};
               const bool receiving = data.toBool(false);
               json["receiving"] = receiving;
               lines.append({QStringLiteral("Receiving"), receiving ? QStringLiteral("on") : QStringLiteral("off")});
           });
    b.part("rate", {"rate_tp_per_second"}, {"Rate"},
           [](const QJsonValue &data, OrderedJson &json, Lines &lines, QString &) {
               json["rate_tp_per_second"] = numberJson(data.toDouble());
               lines.append({QStringLiteral("Rate"), jsNumberToString(data.toDouble()) + QStringLiteral(" TP/ s")});
           });
    b.part("state",
           {"running_time", "uptime_seconds", "completed_tasks", "network_lag", "network_lag_seconds", "location"},
           {"Running Time", "Completed Tasks", "Network Lag", "Location"},
           [](const QJsonValue &running, OrderedJson &json, Lines &lines, QString &) {
               const QString state = QStringLiteral("the running state");
               const double startedAt = numberField(running, "running_time", state);
               const double completed = numberField(running, "completed_task_count", state);
               const QJsonValue lag = shownField(running, "nm_delay_time", state);
               const QString location = textField(running, "nm_location", state);
               const double uptime = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - startedAt;
               json["running_time"] = formatDuration(QJsonValue(uptime)).toStdString();
               json["uptime_seconds"] = numberJson(std::floor(uptime));
               json["completed_tasks"] = numberJson(completed);
               json["network_lag"] = toJson(lag);
               const auto lagSecs = lagSeconds(lag);
               json["network_lag_seconds"] = lagSecs ? numberJson(*lagSecs) : OrderedJson(nullptr);
               json["location"] = location.toStdString();
               lines.append({QStringLiteral("Running Time"), formatDuration(QJsonValue(uptime))});
               lines.append({QStringLiteral("Completed Tasks"), jsNumberToString(completed)});
               lines.append({QStringLiteral("Network Lag"), displayAsReceived(lag)});
               lines.append({QStringLiteral("Location"), location});
           });
    b.part("gpus", {"gpus"}, {"GPUs"}, [](const QJsonValue &data, OrderedJson &json, Lines &lines, QString &table) {
        const OrderedJson gpus = gpuList(data, false);
        json["gpus"] = gpus;
        lines.append({QStringLiteral("GPUs"), QStringLiteral("%1 GPUs Working").arg(gpus.size())});
        if (!gpus.empty())
            table = gpuTable(gpus, false).render(QStringLiteral("  "));
    });
    b.part("hardware", {"cpu_utilization_percent", "ram_utilization_percent", "disk_utilization_percent"},
           {"CPU Occupancy", "RAM Occupancy", "Disk Occupancy"},
           [](const QJsonValue &hardware, OrderedJson &json, Lines &lines, QString &) {
               const QString hw = QStringLiteral("the hardware record");
               const double cpu = numberField(hardware, "cpu_usage", hw);
               const double ram = numberField(hardware, "ram_usage", hw);
               const double disk = numberField(hardware, "disk_usage", hw);
               json["cpu_utilization_percent"] = numberJson(cpu);
               json["ram_utilization_percent"] = numberJson(ram);
               json["disk_utilization_percent"] = numberJson(disk);
               lines.append({QStringLiteral("CPU Occupancy"), percentText(cpu)});
               lines.append({QStringLiteral("RAM Occupancy"), percentText(ram)});
               lines.append({QStringLiteral("Disk Occupancy"), percentText(disk)});
           });
    bool hasAccount = false;
    b.part("account", {"account"}, {"Profit Account"},
           [&](const QJsonValue &data, OrderedJson &json, Lines &lines, QString &) {
               const QString account = data.toString();
               hasAccount = !account.isEmpty();
               json["account"] = hasAccount ? OrderedJson(shownAccount(account, input.full).toStdString())
                                            : OrderedJson(nullptr);
               lines.append({QStringLiteral("Profit Account"),
                             hasAccount ? shownAccount(account, input.full) : QStringLiteral("(none)")});
           });
    if (hasAccount) {
        b.part("reward", {"account_total_reward"}, {"Account Balance"},
               [](const QJsonValue &data, OrderedJson &json, Lines &lines, QString &) {
                   const QJsonValue total = shownField(data, "total", QStringLiteral("the reward record"));
                   json["account_total_reward"] = toJson(total);
                   lines.append({QStringLiteral("Account Balance"), displayAsReceived(total) + QStringLiteral(" ZUV")});
               });
    } else {
        b.absent({"account_total_reward"}, "Account Balance");
    }
    return b.finish();
}

void readStatus(Session *s, const CommandInput &input, Finish finish)
{
    auto r = std::make_shared<Replies>();
    auto join = Join::create([s, r, input, finish] { finish(statusOutcome(*r, *s, input)); });
    s->get(Service::Node, QLatin1String(operations::node::runningState), Check::Data, r->keep("state", join->slot()));
    s->get(Service::Node, QLatin1String(operations::node::runningTp), Check::Number, r->keep("rate", join->slot()));
    s->get(Service::Node, QLatin1String(operations::node::recvStatus), Check::CodeOnly,
           r->keep("receiving", join->slot()));
    s->get(Service::Node, QLatin1String(operations::node::gpuInfo), Check::Data, r->keep("gpus", join->slot()));
    s->get(Service::Node, QLatin1String(operations::node::hardwareInfo), Check::Data,
           r->keep("hardware", join->slot()));
    auto currentDone = join->slot();
    auto rewardDone = join->slot();
    s->get(Service::Node, QLatin1String(operations::node::currentBenefit), Check::Text,
           [s, r, currentDone, rewardDone](Expected<QJsonValue> reply) {
               const bool asks = reply && !reply.value().toString().isEmpty();
               const QJsonValue account = asks ? reply.value() : QJsonValue();
               r->keep("account", currentDone)(std::move(reply));
               if (!asks)
                   return rewardDone();
               s->post(Service::Console, QLatin1String(operations::console::totalReward),
                       QJsonObject{{QStringLiteral("profit_acc"), account}}, Check::Data,
                       r->keep("reward", rewardDone));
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
