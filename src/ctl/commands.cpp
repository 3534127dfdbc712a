#include "commands.h"

#include "consoleservice.h"
#include "formats.h"
#include "nodeservice.h"
#include "operations.h"
#include "output.h"
#include "revenuelookup.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>

#include <cmath>
#include <memory>

namespace ovrin::ctl {

namespace {

const QString kNoAccount = QStringLiteral("(none)");

// Runs `build` and turns a Failure it throws into a failed outcome.
template <typename Build>
void finishWith(const Finish &finish, Build build)
{
    try {
        finish(build());
    } catch (const Failure &failure) {
        finish(Outcome::failure(failure.text));
    }
}

// Collects the data of calls that run side by side; the first failure wins.
struct Gather
{
    QString error;
    std::map<QString, QJsonValue> data;

    Callback<QJsonValue> keep(const QString &key, std::function<void()> slot)
    {
        return [this, key, slot](Expected<QJsonValue> reply) {
            if (reply)
                data[key] = reply.value();
            else if (error.isEmpty())
                error = reply.error();
            slot();
        };
    }
    QJsonValue operator[](const QString &key) const
    {
        const auto it = data.find(key);
        return it == data.end() ? QJsonValue(QJsonValue::Undefined) : it->second;
    }
};

} // namespace

QString shownAccount(const QString &address, bool full) { return full ? address : maskAccount(QJsonValue(address)); }

namespace {

OrderedJson gpuJson(const QJsonValue &gpu, const QString &what, bool withStatus)
{
    OrderedJson out = OrderedJson::object();
    out["seq"] = toJson(shownField(gpu, "seq", what));
    out["model"] = textField(gpu, "model", what).toStdString();
    out["temperature_celsius"] = numberJson(numberField(gpu, "temp", what));
    out["utilization_percent"] = numberJson(numberField(gpu, "usage", what));
    out["power_watts"] = numberJson(numberField(gpu, "power_rating", what));
    out["memory_bytes"] = numberJson(numberField(gpu, "mem_total", what));
    if (withStatus) {
        const QJsonValue status = gpu.toObject().value(QLatin1String("status"));
        out["status"] = toJson(status);
    }
    return out;
}

QJsonValue fromJson(const OrderedJson &j)
{
    if (j.is_number_integer())
        return double(j.get<std::int64_t>());
    if (j.is_number())
        return j.get<double>();
    if (j.is_string())
        return QString::fromStdString(j.get<std::string>());
    if (j.is_boolean())
        return j.get<bool>();
    return QJsonValue(QJsonValue::Null);
}

QStringList gpuCells(const OrderedJson &gpu, bool withStatus)
{
    QStringList cells{displayAsReceived(fromJson(gpu["seq"])),
                      QString::fromStdString(gpu["model"].get<std::string>()),
                      withUnit(fromJson(gpu["temperature_celsius"]), QStringLiteral("℃")),
                      withUnit(fromJson(gpu["utilization_percent"]), QStringLiteral("%")),
                      withUnit(fromJson(gpu["power_watts"]), QStringLiteral("W")),
                      formatGiB(fromJson(gpu["memory_bytes"])) + QStringLiteral("G")};
    if (withStatus)
        cells.append(displayAsReceived(fromJson(gpu["status"])));
    return cells;
}

} // namespace

TextTable gpuTable(const OrderedJson &gpus, bool withStatus)
{
    QStringList header{QStringLiteral("GPU"),  QStringLiteral("MODEL"), QStringLiteral("TEMP"),
                       QStringLiteral("LOAD"), QStringLiteral("POWER"), QStringLiteral("MEMORY")};
    if (withStatus)
        header.append(QStringLiteral("STATUS"));
    TextTable table(header);
    for (const auto &gpu : gpus)
        table.addRow(gpuCells(gpu, withStatus));
    return table;
}

OrderedJson gpuList(const QJsonValue &data, bool withStatus)
{
    const QJsonArray list = arrayOf(data, QStringLiteral("the GPU list"));
    OrderedJson gpus = OrderedJson::array();
    for (qsizetype i = 0; i < list.size(); ++i)
        gpus.push_back(gpuJson(list.at(i), QStringLiteral("GPU %1 of the list").arg(i + 1), withStatus));
    return gpus;
}

QString percentText(double value) { return jsNumberToString(value) + u'%'; }

namespace {

void setReceiving(Session *s, bool on, Finish finish)
{
    s->post(Service::Node, QLatin1String(operations::node::updateRecvStatus),
            QJsonObject{{QStringLiteral("is_recv"), on}}, Check::CodeOnly, [on, finish](Expected<QJsonValue> reply) {
                if (!reply)
                    return finish(Outcome::failure(reply.error()));
                OrderedJson json = OrderedJson::object();
                json["receiving"] = on;
                finish(Outcome::success(json, keyValueText({{QStringLiteral("Receiving"),
                                                             on ? QStringLiteral("on") : QStringLiteral("off")}})));
            });
}

} // namespace

void runStart(Session *s, const CommandInput &, Finish finish) { setReceiving(s, true, std::move(finish)); }

void runStop(Session *s, const CommandInput &, Finish finish) { setReceiving(s, false, std::move(finish)); }

void runMode(Session *s, const CommandInput &input, Finish finish)
{
    const int mode = input.args.value(0).toInt();
    s->post(Service::Node, QLatin1String(operations::node::switchMode), QJsonObject{{QStringLiteral("type"), mode}},
            Check::CodeOnly, [mode, finish](Expected<QJsonValue> reply) {
                if (!reply)
                    return finish(Outcome::failure(reply.error()));
                OrderedJson json = OrderedJson::object();
                json["mode"] = mode;
                finish(Outcome::success(json, keyValueText({{QStringLiteral("Mode"), QString::number(mode)}})));
            });
}

namespace {

QStringList accountList(const QJsonValue &data)
{
    const QJsonArray list = arrayOf(data, QStringLiteral("the profit account list"));
    QStringList accounts;
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (!list.at(i).isString())
            throw Failure{QStringLiteral("profit account %1 of the list is not a text").arg(i + 1)};
        accounts.append(list.at(i).toString());
    }
    return accounts;
}

void joinAccount(Session *s, const QString &previous, const QString &address, const CommandInput &input, Finish finish)
{
    s->post(Service::Node, QLatin1String(operations::node::joinBenefitAcc),
            QJsonObject{{QStringLiteral("address"), address}}, Check::CodeOnly, [=](Expected<QJsonValue> reply) {
                if (!reply)
                    return finish(Outcome::failure(reply.error()));
                OrderedJson json = OrderedJson::object();
                json["account"] = shownAccount(address, input.full).toStdString();
                json["previous_account"] = previous.isEmpty()
                                               ? OrderedJson(nullptr)
                                               : OrderedJson(shownAccount(previous, input.full).toStdString());
                finish(Outcome::success(
                    json, keyValueText({{QStringLiteral("Profit Account"), shownAccount(address, input.full)},
                                        {QStringLiteral("Previous Account"),
                                         previous.isEmpty() ? kNoAccount : shownAccount(previous, input.full)}})));
            });
}

} // namespace

void runSwitchAccount(Session *s, const CommandInput &input, Finish finish)
{
    auto g = std::make_shared<Gather>();
    const QString given = input.args.value(0);
    auto join = Join::create([s, g, input, given, finish] {
        if (!g->error.isEmpty())
            return finish(Outcome::failure(g->error));
        const QString current = g->operator[](QStringLiteral("current")).toString();
        QString address = given;
        if (address.isEmpty()) {
            QStringList accounts;
            try {
                accounts = accountList(g->operator[](QStringLiteral("list")));
            } catch (const Failure &failure) {
                return finish(Outcome::failure(failure.text));
            }
            const QJsonValue next = nextAccount(QJsonArray::fromStringList(accounts), current);
            if (next.isUndefined())
                return finish(Outcome::failure(QStringLiteral("the node lists no profit account to switch to")));
            address = next.toString();
        }
        joinAccount(s, current, address, input, finish);
    });
    s->get(Service::Node, QLatin1String(operations::node::currentBenefit), Check::Text,
           g->keep(QStringLiteral("current"), join->slot()));
    if (given.isEmpty())
        s->get(Service::Node, QLatin1String(operations::node::benefitAccounts), Check::Data,
               g->keep(QStringLiteral("list"), join->slot()));
    join->arm();
}

void runGpus(Session *s, const CommandInput &, Finish finish)
{
    s->get(Service::Node, QLatin1String(operations::node::gpuInfo), Check::Data, [finish](Expected<QJsonValue> reply) {
        if (!reply)
            return finish(Outcome::failure(reply.error()));
        finishWith(finish, [&] {
            const OrderedJson gpus = gpuList(reply.value(), true);
            OrderedJson json = OrderedJson::object();
            json["gpus"] = gpus;
            QString text = QStringLiteral("%1 GPUs\n").arg(gpus.size());
            if (!gpus.empty())
                text += gpuTable(gpus, true).render();
            return Outcome::success(json, text);
        });
    });
}

void runHardware(Session *s, const CommandInput &, Finish finish)
{
    auto g = std::make_shared<Gather>();
    auto join = Join::create([g, finish] {
        if (!g->error.isEmpty())
            return finish(Outcome::failure(g->error));
        finishWith(finish, [&] {
            const QString hw = QStringLiteral("the hardware record");
            const QJsonValue h = g->operator[](QStringLiteral("hardware"));
            const QString cpuName = textField(h, "cpu_name", hw);
            const QJsonValue frequency = shownField(h, "cpu_frequency", hw);
            const double cpu = numberField(h, "cpu_usage", hw);
            const double ram = numberField(h, "ram_usage", hw);
            const double disk = numberField(h, "disk_usage", hw);
            const double ramSize = numberField(h, "ram_size", hw);
            const double diskSize = numberField(h, "disk_size", hw);
            const QString nodeId = textField(g->operator[](QStringLiteral("worker")), "worker_acc",
                                             QStringLiteral("the worker record"));
            const OrderedJson gpus = gpuList(g->operator[](QStringLiteral("gpus")), true);

            OrderedJson json = OrderedJson::object();
            json["node_id"] = nodeId.toStdString();
            json["cpu_name"] = cpuName.toStdString();
            json["cpu_frequency"] = toJson(frequency);
            json["cpu_utilization_percent"] = numberJson(cpu);
            json["ram_bytes"] = numberJson(ramSize);
            json["ram_utilization_percent"] = numberJson(ram);
            json["disk_bytes"] = numberJson(diskSize);
            json["disk_utilization_percent"] = numberJson(disk);
            json["gpus"] = gpus;
            QString text = keyValueText({
                {QStringLiteral("Node ID"), nodeId},
                {QStringLiteral("CPU"), cpuName},
                {QStringLiteral("Speed"), displayAsReceived(frequency)},
                {QStringLiteral("RAM"), formatGiB(QJsonValue(ramSize)) + QStringLiteral(" GB")},
                {QStringLiteral("Hard Disk"), formatGiB(QJsonValue(diskSize)) + QStringLiteral("G")},
                {QStringLiteral("CPU Occupancy"), percentText(cpu)},
                {QStringLiteral("RAM Occupancy"), percentText(ram)},
                {QStringLiteral("Disk Occupancy"), percentText(disk)},
                {QStringLiteral("GPUs"), QString::number(gpus.size())},
            });
            if (!gpus.empty())
                text += gpuTable(gpus, true).render(QStringLiteral("  "));
            return Outcome::success(json, text);
        });
    });
    s->get(Service::Node, QLatin1String(operations::node::hardwareInfo), Check::Data,
           g->keep(QStringLiteral("hardware"), join->slot()));
    s->get(Service::Node, QLatin1String(operations::node::workerInfo), Check::Data,
           g->keep(QStringLiteral("worker"), join->slot()));
    s->get(Service::Node, QLatin1String(operations::node::gpuInfo), Check::Data,
           g->keep(QStringLiteral("gpus"), join->slot()));
    join->arm();
}

void runAccounts(Session *s, const CommandInput &input, Finish finish)
{
    s->get(
        Service::Node, QLatin1String(operations::node::benefitAccounts), Check::Data,
        [s, input, finish](Expected<QJsonValue> reply) {
            if (!reply)
                return finish(Outcome::failure(reply.error()));
            QStringList accounts;
            try {
                accounts = accountList(reply.value());
            } catch (const Failure &failure) {
                return finish(Outcome::failure(failure.text));
            }
            // The screens' all-or-nothing lookup: every account's figures, or none.
            auto *lookup = new RevenueLookup(s);
            auto firstError = std::make_shared<QString>();
            lookup->setFetch([s, firstError](const QJsonValue &address, QObject *context, Callback<QJsonValue> done) {
                s->totalReward(address, context, [firstError, done](Expected<QJsonValue> r) {
                    if (firstError->isEmpty()) {
                        if (!r)
                            *firstError = r.error();
                        else if (auto judged = judgeReply(r.value(), Check::Data); !judged)
                            *firstError = QStringLiteral("console service, client/TotalReward: ") + judged.error();
                    }
                    done(std::move(r));
                });
            });
            QObject::connect(lookup, &RevenueLookup::failed, s, [lookup, firstError, finish] {
                lookup->deleteLater();
                finish(Outcome::failure(firstError->isEmpty() ? QStringLiteral("a revenue lookup failed") : *firstError,
                                        kExitConsoleFailed));
            });
            QObject::connect(
                lookup, &RevenueLookup::applied, s, [lookup, accounts, input, finish](const RewardMap &rewards) {
                    lookup->deleteLater();
                    finishWith(finish, [&] {
                        OrderedJson list = OrderedJson::array();
                        TextTable table({QStringLiteral("#"), QStringLiteral("ACCOUNT"), QStringLiteral("BALANCE"),
                                         QStringLiteral("TOTAL REVENUE"), QStringLiteral("WITHDRAWN")});
                        int n = 0;
                        for (const QString &address : accounts) {
                            const RewardSummary r = rewards.value(address);
                            const QString what = QStringLiteral("the reward record of account %1").arg(n + 1);
                            QJsonObject record{{QStringLiteral("total"), r.total},
                                               {QStringLiteral("claimed"), r.claimed},
                                               {QStringLiteral("unclaimed"), r.unclaimed}};
                            const QJsonValue total = shownField(record, "total", what);
                            const QJsonValue claimed = shownField(record, "claimed", what);
                            const QJsonValue unclaimed = shownField(record, "unclaimed", what);
                            OrderedJson a = OrderedJson::object();
                            a["account"] = shownAccount(address, input.full).toStdString();
                            a["total"] = toJson(total);
                            a["claimed"] = toJson(claimed);
                            a["unclaimed"] = toJson(unclaimed);
                            list.push_back(a);
                            table.addRow({QString::number(++n), shownAccount(address, input.full),
                                          displayAsReceived(unclaimed) + QStringLiteral(" ZUV"),
                                          displayAsReceived(total) + QStringLiteral(" ZVU"),
                                          displayAsReceived(claimed) + QStringLiteral(" ZVU")});
                        }
                        OrderedJson json = OrderedJson::object();
                        json["accounts"] = list;
                        return Outcome::success(json, QStringLiteral("%1 profit accounts\n").arg(accounts.size())
                                                          + (accounts.isEmpty() ? QString() : table.render()));
                    });
                });
            QJsonArray addresses;
            for (const QString &a : accounts)
                addresses.append(a);
            lookup->run(addresses);
        });
}

namespace {

// Rows of a record list as JSON and as table cells, in the given fields' order.
// Columns named `profit_acc` hold account addresses, masked unless `full`.
Outcome rowsOutcome(const QJsonArray &rows, const char *key, const QList<QPair<const char *, QString>> &columns,
                    OrderedJson json, bool full = true)
{
    OrderedJson list = OrderedJson::array();
    QStringList header;
    for (const auto &column : columns)
        header.append(column.second);
    TextTable table(header);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QJsonObject row = objectOf(rows.at(i), QStringLiteral("row %1 of the list").arg(i + 1));
        OrderedJson r = OrderedJson::object();
        QStringList cells;
        for (const auto &column : columns) {
            QJsonValue v = row.value(QLatin1String(column.first));
            if (!full && v.isString() && qstrcmp(column.first, "profit_acc") == 0)
                v = shownAccount(v.toString(), false);
            r[column.first] = toJson(v);
            cells.append(displayAsReceived(v));
        }
        list.push_back(r);
        table.addRow(cells);
    }
    json[key] = list;
    return Outcome::success(json, QStringLiteral("%1 rows\n").arg(rows.size())
                                      + (rows.isEmpty() ? QString() : table.render()));
}

QJsonArray recordRows(const QJsonValue &data, const QString &what)
{
    const RecordList list = RecordList::fromJson(data);
    if (!data.isObject() || !list.hasRows)
        throw Failure{QStringLiteral("%1 holds no list of rows").arg(what)};
    return arrayOf(data.toObject().value(QLatin1String("data")), what);
}

// Reads the node's worker account, then runs `next` with it.
void withWorker(Session *s, const Finish &finish, std::function<void(const QString &)> next)
{
    s->get(Service::Node, QLatin1String(operations::node::workerInfo), Check::Data,
           [finish, next](Expected<QJsonValue> reply) {
               if (!reply)
                   return finish(Outcome::failure(reply.error()));
               QString worker;
               try {
                   worker = textField(reply.value(), "worker_acc", QStringLiteral("the worker record"));
               } catch (const Failure &failure) {
                   return finish(Outcome::failure(failure.text));
               }
               next(worker);
           });
}

} // namespace

void runIncome(Session *s, const CommandInput &input, Finish finish)
{
    const QString address = input.args.value(0);
    s->post(Service::Console, QLatin1String(operations::console::incomeRecord),
            QJsonObject{{QStringLiteral("profit_acc"), address}}, Check::Data,
            [address, finish](Expected<QJsonValue> reply) {
                if (!reply)
                    return finish(Outcome::failure(reply.error()));
                finishWith(finish, [&] {
                    OrderedJson json = OrderedJson::object();
                    json["account"] = address.toStdString();
                    return rowsOutcome(recordRows(reply.value(), QStringLiteral("the income records")), "records",
                                       {{"time", QStringLiteral("TIME")},
                                        {"type", QStringLiteral("TYPE")},
                                        {"income", QStringLiteral("AMOUNT")}},
                                       json);
                });
            });
}

void runWorkload(Session *s, const CommandInput &input, Finish finish)
{
    withWorker(s, finish, [s, input, finish](const QString &worker) {
        s->post(Service::Console, QLatin1String(operations::console::tasksPerDay),
                QJsonObject{{QStringLiteral("worker_acc"), worker}}, Check::Data,
                [s, input, finish](Expected<QJsonValue> reply) {
                    if (!reply)
                        return finish(Outcome::failure(reply.error()));
                    QJsonArray rows;
                    try {
                        rows = recordRows(reply.value(), QStringLiteral("the daily rows"));
                    } catch (const Failure &failure) {
                        return finish(Outcome::failure(failure.text));
                    }
                    if (input.days > 0 && rows.size() > input.days)
                        rows = QJsonArray::fromVariantList(rows.toVariantList().mid(0, input.days));
                    const QList<QPair<const char *, QString>> columns{
                        {"time", QStringLiteral("DATE")},
                        {"exec_duration", QStringLiteral("RUN TIME")},
                        {"global_workload", QStringLiteral("GLOBAL WORKLOAD")},
                        {"global_tasks", QStringLiteral("GLOBAL TASKS")},
                        {"total_workload", QStringLiteral("MY WORKLOAD")},
                        {"total_tasks", QStringLiteral("MY TASKS")}};
                    if (rows.isEmpty())
                        return finishWith(finish,
                                          [&] { return rowsOutcome(rows, "days", columns, OrderedJson::object()); });
                    const auto window = globalTasksWindow(rows);
                    if (!window)
                        return finish(Outcome::failure(QStringLiteral("the daily rows: ") + window.error()));
                    QJsonObject body{{QStringLiteral("start_time"), window.value().startTime},
                                     {QStringLiteral("end_time"), window.value().endTime}};
                    s->post(Service::Console, QLatin1String(operations::console::globalTasksPerDay), body, Check::Data,
                            [rows, columns, finish](Expected<QJsonValue> global) {
                                if (!global)
                                    return finish(Outcome::failure(global.error()));
                                finishWith(finish, [&] {
                                    const QJsonArray network = recordRows(global.value(),
                                                                          QStringLiteral("the network's daily rows"));
                                    return rowsOutcome(mergeDailyRows(rows, network), "days", columns,
                                                       OrderedJson::object());
                                });
                            });
                });
    });
}

void runTasks(Session *s, const CommandInput &input, Finish finish)
{
    withWorker(s, finish, [s, full = input.full, finish](const QString &worker) {
        s->post(Service::Console, QLatin1String(operations::console::taskReward),
                QJsonObject{{QStringLiteral("worker_acc"), worker}}, Check::Data,
                [full, finish](Expected<QJsonValue> reply) {
                    if (!reply)
                        return finish(Outcome::failure(reply.error()));
                    finishWith(finish, [&] {
                        return rowsOutcome(recordRows(reply.value(), QStringLiteral("the task rewards")), "tasks",
                                           {{"time", QStringLiteral("TIME")},
                                            {"id", QStringLiteral("TASK ID")},
                                            {"type", QStringLiteral("TYPE")},
                                            {"base_model", QStringLiteral("BASE MODEL")},
                                            {"workload", QStringLiteral("WORKLOAD")},
                                            {"income", QStringLiteral("INCOME")},
                                            {"profit_acc", QStringLiteral("PROFIT ACCOUNT")}},
                                           OrderedJson::object(), full);
                    });
                });
    });
}

void runNetwork(Session *s, const CommandInput &, Finish finish)
{
    s->post(Service::Console, QLatin1String(operations::console::globalStatistics), QJsonObject{}, Check::Data,
            [finish](Expected<QJsonValue> reply) {
                if (!reply)
                    return finish(Outcome::failure(reply.error()));
                finishWith(finish, [&] {
                    const QString what = QStringLiteral("the network figures");
                    const double workload = numberField(reply.value(), "total_workload", what);
                    const QJsonValue tasks = shownField(reply.value(), "total_task", what);
                    const QJsonValue nodes = shownField(reply.value(), "node_nums", what);
                    OrderedJson json = OrderedJson::object();
                    json["total_workload"] = numberJson(workload);
                    json["total_tasks"] = toJson(tasks);
                    json["nodes"] = toJson(nodes);
                    return Outcome::success(
                        json, keyValueText({{QStringLiteral("Global Completion Of Workload"),
                                             formatThousands(QJsonValue(workload))},
                                            {QStringLiteral("Global Completion Of Tasks"), displayAsReceived(tasks)},
                                            {QStringLiteral("Global Work Nodes"), displayAsReceived(nodes)}}));
                });
            });
}

} // namespace ovrin::ctl
