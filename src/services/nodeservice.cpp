/*
 * Turns the node service's operations into typed calls. A call pairs an operation's path with a
 * reply check and a reader, and get() or post() hands these to the ServiceCalls member along with
 * the caller's context and callback. The record readers walk constant tables that tie a struct
 * member to its name in the reply, and fieldName() looks names up in the same tables, so reading
 * and error texts cannot disagree. The methods here store nothing between calls.
 */
#include "nodeservice.h"

#include "operations.h"
#include "recordfields.h"
#include "request.h"

namespace ovrin {

namespace {

// An undefined address gives the empty body {}, while a null one is still sent, as {"address":
// null}.
QJsonObject addressBody(const QJsonValue &address)
{
    QJsonObject body;
    if (!address.isUndefined())
        body.insert(QStringLiteral("address"), address);
    return body;
}

QJsonObject recvBody(bool isRecv) { return QJsonObject{{QStringLiteral("is_recv"), isRecv}}; }
QJsonObject modeBody(int type) { return QJsonObject{{QStringLiteral("type"), type}}; }

// Reader for the calls whose reply matters only by its code; whatever `data` holds is dropped.
Done nothing(const QJsonValue &) { return Done{}; }
QJsonValue asReceived(const QJsonValue &data) { return data; }

} // namespace

namespace {

// A member added to the struct needs a row here too: without one readRecord() leaves it at its
// default, a JSON null, and recordFieldName() answers "" for it. The row count is deduced, so
// nothing else has to change.
const RecordField<RunningState> kRunningState[] = {{&RunningState::runningTime, "running_time"},
                                                   {&RunningState::completedTaskCount, "completed_task_count"},
                                                   {&RunningState::ipAddr, "nm_ip_addr"},
                                                   {&RunningState::location, "nm_location"},
                                                   {&RunningState::delayTime, "nm_delay_time"}};
const RecordField<GpuInfo> kGpuInfo[] = {{&GpuInfo::seq, "seq"},
                                         {&GpuInfo::model, "model"},
                                         {&GpuInfo::temp, "temp"},
                                         {&GpuInfo::usage, "usage"},
                                         {&GpuInfo::powerRating, "power_rating"},
                                         {&GpuInfo::memTotal, "mem_total"},
                                         {&GpuInfo::status, "status"}};
const RecordField<HardwareInfo> kHardwareInfo[] = {
    {&HardwareInfo::cpuName, "cpu_name"},     {&HardwareInfo::cpuFrequency, "cpu_frequency"},
    {&HardwareInfo::cpuUsage, "cpu_usage"},   {&HardwareInfo::ramUsage, "ram_usage"},
    {&HardwareInfo::diskUsage, "disk_usage"}, {&HardwareInfo::ramSize, "ram_size"},
    {&HardwareInfo::diskSize, "disk_size"}};
const RecordField<WorkerInfo> kWorkerInfo[] = {{&WorkerInfo::workerAcc, "worker_acc"}};

} // namespace

RunningState RunningState::fromJson(const QJsonValue &data) { return readRecord(data, kRunningState); }
// For example, &RunningState::ipAddr gives "nm_ip_addr", the name FieldReader puts into its
// failure texts.
const char *RunningState::fieldName(QJsonValue RunningState::*field) { return recordFieldName(kRunningState, field); }

GpuInfo GpuInfo::fromJson(const QJsonValue &data) { return readRecord(data, kGpuInfo); }
const char *GpuInfo::fieldName(QJsonValue GpuInfo::*field) { return recordFieldName(kGpuInfo, field); }

HardwareInfo HardwareInfo::fromJson(const QJsonValue &data) { return readRecord(data, kHardwareInfo); }
const char *HardwareInfo::fieldName(QJsonValue HardwareInfo::*field) { return recordFieldName(kHardwareInfo, field); }

// Elements are taken over unchecked; one that is not an object shows up only in at(), as a GpuInfo
// with isObject false.
GpuList GpuList::fromJson(const QJsonValue &data)
{
    GpuList list;
    // Kept apart from the items because an empty array and data that is no array both end with
    // size 0.
    list.isList = data.isArray();
    if (list.isList)
        list.items = data.toArray();
    return list;
}

// The addresses are not checked to be texts, so an odd element stays in its place and can be
// passed on as it came.
AccountList AccountList::fromJson(const QJsonValue &data)
{
    AccountList list;
    list.isList = data.isArray();
    if (list.isList)
        list.addresses = data.toArray();
    return list;
}

// With [A, B, C], A gives B, C wraps round to A, and an unlisted D gives A. A repeated address
// counts at its first place: in [A, B, A], A gives B.
QJsonValue nextAccount(const QJsonArray &accounts, const QJsonValue &current)
{
    // Stays 0 when the loop finds no match, which selects the first account.
    qsizetype position = 0;
    for (qsizetype i = 0; i < accounts.size(); ++i) {
        // QJsonValue equality compares the type as well, so the text "1" does not match the number
        // 1.
        if (accounts.at(i) == current) {
            position = i + 1;
            break;
        }
    }
    // A match on the last of three accounts leaves position at 3, one past the end, and starts
    // over at 0.
    if (position >= accounts.size())
        position = 0;
    // Only an empty list still fails this test, since position 0 is not below size 0.
    return position < accounts.size() ? accounts.at(position) : QJsonValue(QJsonValue::Undefined);
}

WorkerInfo WorkerInfo::fromJson(const QJsonValue &data) { return readRecord(data, kWorkerInfo); }
const char *WorkerInfo::fieldName(QJsonValue WorkerInfo::*field) { return recordFieldName(kWorkerInfo, field); }

// ---- Typed replies -----------------------------------------------------------

void NodeService::getRunningState(QObject *context, ReplyCallback<RunningState> done)
{
    get<RunningState>(operations::node::runningState, ReplyCheck::Data, &RunningState::fromJson, context,
                      std::move(done));
}

void NodeService::getRunningTp(QObject *context, ReplyCallback<double> done)
{
    get<double>(
        operations::node::runningTp, ReplyCheck::Number, [](const QJsonValue &data) { return data.toDouble(); },
        context, std::move(done));
}

void NodeService::getRecvStatus(QObject *context, ReplyCallback<QJsonValue> done)
{
    // The value is passed on whatever its type, so the caller has to test for a boolean itself.
    get<QJsonValue>(operations::node::recvStatus, ReplyCheck::CodeOnly, &asReceived, context, std::move(done));
}

void NodeService::updateRecvStatus(bool isRecv, QObject *context, ReplyCallback<Done> done)
{
    post<Done>(operations::node::updateRecvStatus, recvBody(isRecv), ReplyCheck::CodeOnly, &nothing, context,
               std::move(done));
}

void NodeService::listGpuInfo(QObject *context, ReplyCallback<GpuList> done)
{
    get<GpuList>(operations::node::gpuInfo, ReplyCheck::Data, &GpuList::fromJson, context, std::move(done));
}

void NodeService::getHardwareInfo(QObject *context, ReplyCallback<HardwareInfo> done)
{
    get<HardwareInfo>(operations::node::hardwareInfo, ReplyCheck::Data, &HardwareInfo::fromJson, context,
                      std::move(done));
}

void NodeService::getCurrentBenefit(QObject *context, ReplyCallback<QString> done)
{
    // toString() gives an empty text for a value that is not a text, so without ReplyCheck::Text a
    // malformed reply would read as no account in use.
    get<QString>(
        operations::node::currentBenefit, ReplyCheck::Text, [](const QJsonValue &data) { return data.toString(); },
        context, std::move(done));
}

void NodeService::listBenefitAcc(QObject *context, ReplyCallback<AccountList> done)
{
    get<AccountList>(operations::node::benefitAccounts, ReplyCheck::Data, &AccountList::fromJson, context,
                     std::move(done));
}

void NodeService::joinBenefitAcc(const QJsonValue &address, QObject *context, ReplyCallback<Done> done)
{
    // The undefined value that nextAccount() gives for an empty list can be passed straight in and
    // leads to a body without the member.
    post<Done>(operations::node::joinBenefitAcc, addressBody(address), ReplyCheck::CodeOnly, &nothing, context,
               std::move(done));
}

void NodeService::switchMode(int type, QObject *context, ReplyCallback<Done> done)
{
    // `type` goes out as given, with no range check on this side.
    post<Done>(operations::node::switchMode, modeBody(type), ReplyCheck::CodeOnly, &nothing, context, std::move(done));
}

void NodeService::getWorkerInfo(QObject *context, ReplyCallback<WorkerInfo> done)
{
    get<WorkerInfo>(operations::node::workerInfo, ReplyCheck::Data, &WorkerInfo::fromJson, context, std::move(done));
}

} // namespace ovrin
