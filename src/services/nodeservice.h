#pragma once

#include "expected.h"
#include "reply.h"
#include "servicecalls.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>

// The node service: typed calls and records. Each call hands back a
// Reply<T>: the envelope as received and its `data` judged by the
// operation's one rule and read into T. Record
// fields keep their JSON form, so values shown as received stay as the
// service sent them; a field of an unexpected type is simply absent or
// unusable, never a crash.

namespace ovrin {

struct RunningState
{
    QJsonValue runningTime; // `running_time`: start in seconds since 1970 (UTC)
    QJsonValue completedTaskCount; // `completed_task_count`
    QJsonValue ipAddr; // `nm_ip_addr`
    QJsonValue location; // `nm_location`
    QJsonValue delayTime; // `nm_delay_time`, shown as received
    bool isObject = false; // the data was an object
    static RunningState fromJson(const QJsonValue &data);
    static const char *fieldName(QJsonValue RunningState::*field); // "running_time" for runningTime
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
    bool isObject = false; // the data was an object
    static GpuInfo fromJson(const QJsonValue &data);
    static const char *fieldName(QJsonValue GpuInfo::*field);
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
    bool isObject = false; // the data was an object
    static HardwareInfo fromJson(const QJsonValue &data);
    static const char *fieldName(QJsonValue HardwareInfo::*field);
};

// The `data` of `list/gpu/info`: the GPUs in display order. An element is
// read as a record when it is asked for: a list within the reply's size cap
// can hold millions of elements, and a record of each would take several
// times the list's own memory.
struct GpuList
{
    bool isList = false; // `data` is an array; otherwise there are no GPUs
    QJsonArray items; // the elements as received
    [[nodiscard]] qsizetype size() const { return items.size(); }
    [[nodiscard]] GpuInfo at(qsizetype i) const { return GpuInfo::fromJson(items.at(i)); }
    static GpuList fromJson(const QJsonValue &data);
};

// The `data` of `list/benefit/acc`: the profit account addresses in display order.
struct AccountList
{
    bool isList = false; // `data` is an array; otherwise there are no accounts
    QJsonArray addresses; // the elements as received (texts, unless the service errs)
    static AccountList fromJson(const QJsonValue &data);
};

// The profit account that follows `current` in `accounts`: the one after its
// first exact match, the first when `current` is not listed or is the last.
// Undefined for an empty list.
QJsonValue nextAccount(const QJsonArray &accounts, const QJsonValue &current);

struct WorkerInfo
{
    QJsonValue workerAcc; // `worker_acc`
    bool isObject = false; // the data was an object
    static WorkerInfo fromJson(const QJsonValue &data);
    static const char *fieldName(QJsonValue WorkerInfo::*field);
};

class RequestLayer;

// The node service's calls. Built over the active profile (the window's) or a
// given target with a deadline and reply limits (the terminal program's: see
// RequestTarget and ServiceCalls, which also says how failures are worded).
//
// The typed form and the check each operation's reply goes through:
//   getRunningState    RunningState  ReplyCheck::Data
//   getRunningTp       double        ReplyCheck::Number (0, an idle node, is a rate)
//   getRecvStatus      QJsonValue    ReplyCheck::CodeOnly (`data` as received: true while receiving)
//   updateRecvStatus   Done          ReplyCheck::CodeOnly
//   listGpuInfo        GpuList       ReplyCheck::Data
//   getHardwareInfo    HardwareInfo  ReplyCheck::Data
//   getCurrentBenefit  QString       ReplyCheck::Text (empty: no account in use)
//   listBenefitAcc     AccountList   ReplyCheck::Data
//   joinBenefitAcc     Done          ReplyCheck::CodeOnly
//   switchMode         Done          ReplyCheck::CodeOnly
//   getWorkerInfo      WorkerInfo    ReplyCheck::Data
// A caller that asks more of a reply than its operation's check (the screens
// take neither a rate of 0 nor an empty account) judges the envelope itself
// with isGoodReply().
class NodeService
{
public:
    explicit NodeService(RequestLayer &request, RequestTarget target = {})
        : m_calls(request, "local_api", "node service", std::move(target))
    {}

    [[nodiscard]] const RequestTarget &target() const { return m_calls.target(); }

    void getRunningState(QObject *context, ReplyCallback<RunningState> done);
    void getRunningTp(QObject *context, ReplyCallback<double> done);
    void getRecvStatus(QObject *context, ReplyCallback<QJsonValue> done);
    void updateRecvStatus(bool isRecv, QObject *context, ReplyCallback<Done> done);
    void listGpuInfo(QObject *context, ReplyCallback<GpuList> done);
    void getHardwareInfo(QObject *context, ReplyCallback<HardwareInfo> done);
    void getCurrentBenefit(QObject *context, ReplyCallback<QString> done);
    void listBenefitAcc(QObject *context, ReplyCallback<AccountList> done);
    // `address` absent (undefined) sends a body without the member.
    void joinBenefitAcc(const QJsonValue &address, QObject *context, ReplyCallback<Done> done);
    void switchMode(int type, QObject *context, ReplyCallback<Done> done);
    void getWorkerInfo(QObject *context, ReplyCallback<WorkerInfo> done);

private:
    template <typename T, typename Read>
    void get(const char *path, ReplyCheck check, Read read, QObject *context, ReplyCallback<T> done)
    {
        m_calls.typed<T>(path, QStringLiteral("GET"), {}, check, std::move(read), context, std::move(done));
    }
    template <typename T, typename Read>
    void post(const char *path, QJsonObject body, ReplyCheck check, Read read, QObject *context, ReplyCallback<T> done)
    {
        m_calls.typed<T>(path, QStringLiteral("POST"), std::move(body), check, std::move(read), context,
                         std::move(done));
    }

    ServiceCalls m_calls;
};

} // namespace ovrin
