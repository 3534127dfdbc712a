#pragma once

#include "expected.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>

// The node service: typed calls and records. Every call hands back the whole
// reply value (normally a `ResponseEnvelope`); the caller judges it with
// isGoodReply() and reads `data`. Record fields keep their JSON form, so values
// shown as received stay as the service sent them; a field of an unexpected
// type is simply absent or unusable, never a crash.

namespace ovrin {

struct RunningState
{
    QJsonValue runningTime; // `running_time`: start in seconds since 1970 (UTC)
    QJsonValue completedTaskCount; // `completed_task_count`
    QJsonValue ipAddr; // `nm_ip_addr`
    QJsonValue location; // `nm_location`
    QJsonValue delayTime; // `nm_delay_time`, shown as received
    static RunningState fromJson(const QJsonValue &data);
};

struct GpuInfo
{
    QJsonValue seq; // identity within the list, compared for equality
    QJsonValue model;
    QJsonValue temp; // °C
    QJsonValue usage; // percent
    QJsonValue powerRating; // W
    QJsonValue memTotal; // bytes
    QJsonValue status; // shown as received
    static GpuInfo fromJson(const QJsonValue &data);
};

struct HardwareInfo
{
    QJsonValue cpuName;
    QJsonValue cpuFrequency; // shown as received
    QJsonValue cpuUsage;
    QJsonValue ramUsage;
    QJsonValue diskUsage;
    QJsonValue ramSize; // bytes
    QJsonValue diskSize; // bytes
    static HardwareInfo fromJson(const QJsonValue &data);
};

// The profit account that follows `current` in `accounts`: the one after its
// first exact match, the first when `current` is not listed or is the last.
// Undefined for an empty list.
QJsonValue nextAccount(const QJsonArray &accounts, const QJsonValue &current);

struct WorkerInfo
{
    QJsonValue workerAcc; // `worker_acc`
    static WorkerInfo fromJson(const QJsonValue &data);
};

class RequestLayer;

// The node service's calls, each answering with the whole reply.
class NodeService
{
public:
    explicit NodeService(RequestLayer &request) : m_request(request) {}

    void getRunningState(QObject *context, Callback<QJsonValue> done); // get/running/state
    void getRunningTp(QObject *context, Callback<QJsonValue> done); // get/running/tp
    void getRecvStatus(QObject *context, Callback<QJsonValue> done); // get/recv/status
    void updateRecvStatus(bool isRecv, QObject *context, Callback<QJsonValue> done); // update/recv/status
    void listGpuInfo(QObject *context, Callback<QJsonValue> done); // list/gpu/info
    void getHardwareInfo(QObject *context, Callback<QJsonValue> done); // get/hardware/info
    void getCurrentBenefit(QObject *context, Callback<QJsonValue> done); // get/current/benefit
    void listBenefitAcc(QObject *context, Callback<QJsonValue> done); // list/benefit/acc
    // `address` absent (undefined) sends a body without the member.
    void joinBenefitAcc(const QJsonValue &address, QObject *context, Callback<QJsonValue> done); // join/benefit/acc
    void switchMode(int type, QObject *context, Callback<QJsonValue> done); // switch/mode
    void getWorkerInfo(QObject *context, Callback<QJsonValue> done); // get/worker/info

private:
    void get(const char *path, QObject *context, Callback<QJsonValue> done);
    void post(const char *path, QJsonObject body, QObject *context, Callback<QJsonValue> done);

    RequestLayer &m_request;
};

} // namespace ovrin
