#include "nodeservice.h"

#include "operations.h"
#include "request.h"

namespace ovrin {

void NodeService::get(const char *path, QObject *context, Callback<QJsonValue> done)
{
    m_request.FetchLocal(QLatin1String(path), RequestOptions{QStringLiteral("GET"), {}, {}}, context, std::move(done));
}

void NodeService::post(const char *path, QJsonObject body, QObject *context, Callback<QJsonValue> done)
{
    m_request.FetchLocal(QLatin1String(path), RequestOptions{QStringLiteral("POST"), std::move(body), {}}, context,
                         std::move(done));
}

RunningState RunningState::fromJson(const QJsonValue &data)
{
    return {jsonMember(data, "running_time"), jsonMember(data, "completed_task_count"), jsonMember(data, "nm_ip_addr"),
            jsonMember(data, "nm_location"), jsonMember(data, "nm_delay_time")};
}

GpuInfo GpuInfo::fromJson(const QJsonValue &data)
{
    return {jsonMember(data, "seq"),   jsonMember(data, "model"),        jsonMember(data, "temp"),
            jsonMember(data, "usage"), jsonMember(data, "power_rating"), jsonMember(data, "mem_total"),
            jsonMember(data, "status")};
}

HardwareInfo HardwareInfo::fromJson(const QJsonValue &data)
{
    return {jsonMember(data, "cpu_name"),  jsonMember(data, "cpu_frequency"), jsonMember(data, "cpu_usage"),
            jsonMember(data, "ram_usage"), jsonMember(data, "disk_usage"),    jsonMember(data, "ram_size"),
            jsonMember(data, "disk_size")};
}

QJsonValue nextAccount(const QJsonArray &accounts, const QJsonValue &current)
{
    qsizetype position = 0;
    for (qsizetype i = 0; i < accounts.size(); ++i) {
        if (accounts.at(i) == current) {
            position = i + 1;
            break;
        }
    }
    if (position >= accounts.size())
        position = 0;
    return position < accounts.size() ? accounts.at(position) : QJsonValue(QJsonValue::Undefined);
}

WorkerInfo WorkerInfo::fromJson(const QJsonValue &data) { return {jsonMember(data, "worker_acc")}; }

void NodeService::getRunningState(QObject *context, Callback<QJsonValue> done)
{
    get(operations::node::runningState, context, std::move(done));
}
void NodeService::getRunningTp(QObject *context, Callback<QJsonValue> done)
{
    get(operations::node::runningTp, context, std::move(done));
}
void NodeService::getRecvStatus(QObject *context, Callback<QJsonValue> done)
{
    get(operations::node::recvStatus, context, std::move(done));
}

void NodeService::updateRecvStatus(bool isRecv, QObject *context, Callback<QJsonValue> done)
{
    post(operations::node::updateRecvStatus, QJsonObject{{QStringLiteral("is_recv"), isRecv}}, context,
         std::move(done));
}

void NodeService::listGpuInfo(QObject *context, Callback<QJsonValue> done)
{
    get(operations::node::gpuInfo, context, std::move(done));
}
void NodeService::getHardwareInfo(QObject *context, Callback<QJsonValue> done)
{
    get(operations::node::hardwareInfo, context, std::move(done));
}
void NodeService::getCurrentBenefit(QObject *context, Callback<QJsonValue> done)
{
    get(operations::node::currentBenefit, context, std::move(done));
}
void NodeService::listBenefitAcc(QObject *context, Callback<QJsonValue> done)
{
    get(operations::node::benefitAccounts, context, std::move(done));
}

void NodeService::joinBenefitAcc(const QJsonValue &address, QObject *context, Callback<QJsonValue> done)
{
    QJsonObject body;
    if (!address.isUndefined())
        body.insert(QStringLiteral("address"), address);
    post(operations::node::joinBenefitAcc, body, context, std::move(done));
}

void NodeService::switchMode(int type, QObject *context, Callback<QJsonValue> done)
{
    post(operations::node::switchMode, QJsonObject{{QStringLiteral("type"), type}}, context, std::move(done));
}

void NodeService::getWorkerInfo(QObject *context, Callback<QJsonValue> done)
{
    get(operations::node::workerInfo, context, std::move(done));
}

} // namespace ovrin
