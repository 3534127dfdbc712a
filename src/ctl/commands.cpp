// The commands that read or steer the node alone, and what the commands'
// files share.

#include "commands.h"

#include "formats.h"
#include "nodeservice.h"
#include "output.h"

#include <QJsonArray>

#include <memory>

namespace ovrin::ctl {

namespace {

// Used in the text output only; the JSON document has null in the same place.
const QString kNoAccount = QStringLiteral("(none)");

// The GPU as output keys, or the first of its fields that cannot be read.
Expected<OrderedJson> gpuJson(const GpuInfo &gpu, const QString &what, bool withStatus)
{
    // The reader remembers the first field it could not read, so the fields are read in a row and
    // failure() is asked once, before anything in `out` is used.
    FieldReader<GpuInfo> read(gpu, what);
    OrderedJson out = OrderedJson::object();
    // gpuCells looks these keys up by name, so a key renamed here must be renamed there as well.
    out["seq"] = toJson(read.shown(&GpuInfo::seq));
    out["model"] = read.text(&GpuInfo::model).toStdString();
    out["temperature_celsius"] = numberJson(read.number(&GpuInfo::temp));
    out["utilization_percent"] = numberJson(read.number(&GpuInfo::usage));
    out["power_watts"] = numberJson(read.number(&GpuInfo::powerRating));
    out["memory_bytes"] = numberJson(read.number(&GpuInfo::memTotal));
    if (read.failure())
        return Expected<OrderedJson>::failure(*read.failure());
    // The status is taken from the record directly and not through the reader, so an odd status
    // never makes the GPU unreadable.
    if (withStatus)
        out["status"] = toJson(gpu.status);
    return out;
}

// The way back from output JSON to a Qt value, needed because the formatting functions take
// QJsonValue. Integers become doubles, exact up to 2^53; null, arrays and objects end as null.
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

// Takes only records made by gpuJson, and with the same `withStatus`: operator[] on a const JSON
// object cannot add a missing key, so the keys read here have to be present.
QStringList gpuCells(const OrderedJson &gpu, bool withStatus)
{
    // The cells follow the order of the headings in gpuTable; a column moved in one place must be
    // moved in the other.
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

QString shownAccount(const QString &address, bool full) { return full ? address : maskAccount(QJsonValue(address)); }

// `withStatus` must be the value the list was made with in gpuList, or the STATUS column would
// look for a key that the records lack.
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

// All or nothing: one GPU that cannot be read fails the whole list instead of leaving a gap. An
// empty list is a success and gives an empty array; only a reply that was no list at all is
// refused.
Expected<OrderedJson> gpuList(const GpuList &list, bool withStatus)
{
    if (!list.isList)
        return Expected<OrderedJson>::failure(QStringLiteral("the GPU list is not a list"));
    OrderedJson gpus = OrderedJson::array();
    for (qsizetype i = 0; i < list.size(); ++i) {
        // Messages count from 1, so the record at index 0 is reported as "GPU 1 of the list".
        auto gpu = gpuJson(list.at(i), QStringLiteral("GPU %1 of the list").arg(i + 1), withStatus);
        if (!gpu)
            return gpu;
        gpus.push_back(std::move(gpu.value()));
    }
    return gpus;
}

// The value is a percentage already and is not scaled: 12.5 gives "12.5%".
QString percentText(double value) { return jsNumberToString(value) + u'%'; }

namespace {

// Serves start and stop alike. The reply carries no state, so the output repeats the state that
// was asked for once the node has accepted it; it is not read back from the node.
void setReceiving(Session *s, bool on, Finish finish)
{
    s->nodeService().updateRecvStatus(on, s, [on, finish](Reply<Done> reply) {
        if (!reply.value)
            return finish(Outcome::failure(reply.value.error()));
        OrderedJson json = OrderedJson::object();
        json["receiving"] = on;
        finish(Outcome::success(
            json, keyValueText({{QStringLiteral("Receiving"), on ? QStringLiteral("on") : QStringLiteral("off")}})));
    });
}

} // namespace

void runStart(Session *s, const CommandInput &, Finish finish) { setReceiving(s, true, std::move(finish)); }

void runStop(Session *s, const CommandInput &, Finish finish) { setReceiving(s, false, std::move(finish)); }

void runMode(Session *s, const CommandInput &input, Finish finish)
{
    // The number is captured by the callback because the reply does not name the mode; what is
    // printed is the mode requested.
    const int mode = input.args.value(0).toInt();
    s->nodeService().switchMode(mode, s, [mode, finish](Reply<Done> reply) {
        if (!reply.value)
            return finish(Outcome::failure(reply.value.error()));
        OrderedJson json = OrderedJson::object();
        json["mode"] = mode;
        finish(Outcome::success(json, keyValueText({{QStringLiteral("Mode"), QString::number(mode)}})));
    });
}

// Keeps the node's order. One entry that is not a text fails the whole list, with its place
// counted from 1: a bad entry at index 1 is "profit account 2".
Expected<QStringList> accountList(const AccountList &list)
{
    if (!list.isList)
        return Expected<QStringList>::failure(QStringLiteral("the profit account list is not a list"));
    QStringList accounts;
    for (qsizetype i = 0; i < list.addresses.size(); ++i) {
        if (!list.addresses.at(i).isString())
            return Expected<QStringList>::failure(
                QStringLiteral("profit account %1 of the list is not a text").arg(i + 1));
        accounts.append(list.addresses.at(i).toString());
    }
    return accounts;
}

namespace {

// The last step of a switch. `previous` serves the output only, and `address` goes to the node
// whole; masking touches just what is printed.
void joinAccount(Session *s, const QString &previous, const QString &address, const CommandInput &input, Finish finish)
{
    // Captures by value, because the references passed in may be gone by the time the reply
    // arrives.
    s->nodeService().joinBenefitAcc(address, s, [=](Reply<Done> reply) {
        if (!reply.value)
            return finish(Outcome::failure(reply.value.error()));
        const QString shown = shownAccount(address, input.full);
        OrderedJson json = OrderedJson::object();
        json["account"] = shown.toStdString();
        // An empty previous account means that none was set: null in the JSON and kNoAccount in
        // the text, so that neither shows a masked empty string.
        json["previous_account"] = previous.isEmpty() ? OrderedJson(nullptr)
                                                      : OrderedJson(shownAccount(previous, input.full).toStdString());
        finish(Outcome::success(
            json, keyValueText({{QStringLiteral("Profit Account"), shown},
                                {QStringLiteral("Previous Account"),
                                 previous.isEmpty() ? kNoAccount : shownAccount(previous, input.full)}})));
    });
}

// The replies of calls that run side by side; the first failure to arrive wins.
struct Gather
{
    // Empty as long as no call has failed; later failures leave the first text as it is.
    QString error;
    // Makes the callback for one call: a good reply is stored in `into`, a failed one leaves it
    // empty and may set `error`. It holds plain pointers to this object and to `into`, so the
    // object must live until the last reply; the callers keep it in a shared_ptr that the joined
    // function captures.
    template <typename T>
    ReplyCallback<T> keep(std::optional<T> *into, std::function<void()> slot)
    {
        return [this, into, slot](Reply<T> reply) {
            if (reply.value)
                *into = std::move(reply.value.value());
            else if (error.isEmpty())
                error = reply.value.error();
            // Called after a failure too, or the join would wait for ever, and only after the
            // result is stored, as the joined function may run from this very call.
            slot();
        };
    }
};

struct SwitchReplies : Gather
{
    std::optional<QString> current;
    // Stays empty when the user named an account, since the list is then not asked for.
    std::optional<AccountList> list;
};

} // namespace

// Asks for the current account and, if no address was given, for the account list side by side;
// when the replies are in, it picks the address and hands over to joinAccount. The current account
// is needed in both cases, as the output names the previous one.
void runSwitchAccount(Session *s, const CommandInput &input, Finish finish)
{
    auto g = std::make_shared<SwitchReplies>();
    const QString given = input.args.value(0);
    auto join = Join::create([s, g, input, given, finish] {
        // Must come before the optionals are dereferenced: a failed call leaves its optional
        // empty.
        if (!g->error.isEmpty())
            return finish(Outcome::failure(g->error));
        const QString current = *g->current;
        QString address = given;
        // The same test as the one that decides whether the list is requested below; the two must
        // agree, or *g->list would be read without a value.
        if (address.isEmpty()) {
            const auto accounts = accountList(*g->list);
            if (!accounts)
                return finish(Outcome::failure(accounts.error()));
            const QJsonValue next = nextAccount(QJsonArray::fromStringList(accounts.value()), current);
            // An undefined value means there is no account to go to, and nothing is sent to the
            // node.
            if (next.isUndefined())
                return finish(Outcome::failure(QStringLiteral("the node lists no profit account to switch to")));
            address = next.toString();
        }
        joinAccount(s, current, address, input, finish);
    });
    s->nodeService().getCurrentBenefit(s, g->keep(&g->current, join->slot()));
    // With an address given the list is not fetched, so a failing list cannot stop an explicit
    // switch.
    if (given.isEmpty())
        s->nodeService().listBenefitAcc(s, g->keep(&g->list, join->slot()));
    // Comes after the last slot is taken, because the number of slots depends on the arguments.
    join->arm();
}

void runGpus(Session *s, const CommandInput &, Finish finish)
{
    s->nodeService().listGpuInfo(s, [finish](Reply<GpuList> reply) {
        if (!reply.value)
            return finish(Outcome::failure(reply.value.error()));
        const auto gpus = gpuList(reply.value.value(), true);
        if (!gpus)
            return finish(Outcome::failure(gpus.error()));
        OrderedJson json = OrderedJson::object();
        json["gpus"] = gpus.value();
        QString text = QStringLiteral("%1 GPUs\n").arg(gpus.value().size());
        // Without GPUs the output is just the line "0 GPUs", not a table of headings alone.
        if (!gpus.value().empty())
            text += gpuTable(gpus.value(), true).render();
        finish(Outcome::success(json, text));
    });
}

namespace {

struct HardwareReplies : Gather
{
    std::optional<HardwareInfo> hardware;
    std::optional<WorkerInfo> worker;
    std::optional<GpuList> gpus;
};

// Needs all three replies present; runHardware makes sure of it by looking at `error` first. The
// records are checked in the order hardware, worker, GPUs, and the first that cannot be read is
// the only one reported.
Outcome hardwareOutcome(const HardwareReplies &g)
{
    FieldReader<HardwareInfo> read(*g.hardware, QStringLiteral("the hardware record"));
    const QString cpuName = read.text(&HardwareInfo::cpuName);
    // The frequency is kept as the node sent it, while the figures below must be numbers, since
    // they are formatted as percentages or sizes.
    const QJsonValue frequency = read.shown(&HardwareInfo::cpuFrequency);
    const double cpu = read.number(&HardwareInfo::cpuUsage);
    const double ram = read.number(&HardwareInfo::ramUsage);
    const double disk = read.number(&HardwareInfo::diskUsage);
    const double ramSize = read.number(&HardwareInfo::ramSize);
    const double diskSize = read.number(&HardwareInfo::diskSize);
    if (read.failure())
        return Outcome::failure(*read.failure());
    FieldReader<WorkerInfo> readWorker(*g.worker, QStringLiteral("the worker record"));
    const QString nodeId = readWorker.text(&WorkerInfo::workerAcc);
    if (readWorker.failure())
        return Outcome::failure(*readWorker.failure());
    const auto listed = gpuList(*g.gpus, true);
    if (!listed)
        return Outcome::failure(listed.error());
    const OrderedJson &gpus = listed.value();

    // Sizes go into the JSON as the numbers read, under keys that say bytes; only the text below
    // turns them into GiB.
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
}

} // namespace

// Three calls run side by side, and the outcome is made once the last has answered. As any failure
// fails the command, no partial hardware record is printed.
void runHardware(Session *s, const CommandInput &, Finish finish)
{
    auto g = std::make_shared<HardwareReplies>();
    auto join = Join::create([g, finish] {
        if (!g->error.isEmpty())
            return finish(Outcome::failure(g->error));
        finish(hardwareOutcome(*g));
    });
    s->nodeService().getHardwareInfo(s, g->keep(&g->hardware, join->slot()));
    s->nodeService().getWorkerInfo(s, g->keep(&g->worker, join->slot()));
    s->nodeService().listGpuInfo(s, g->keep(&g->gpus, join->slot()));
    join->arm();
}

} // namespace ovrin::ctl
