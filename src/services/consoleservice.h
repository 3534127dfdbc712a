#pragma once

#include "expected.h"
#include "reply.h"
#include "servicecalls.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>

#include <optional>

// The console service: typed calls (all POST) and records. As with the node
// service, each call hands back a Reply<T>: the envelope and its judged,
// typed `data`.

namespace ovrin {

struct RewardSummary
{
    QJsonValue total; // revenue obtained
    QJsonValue unclaimed; // account balance
    QJsonValue claimed; // withdrawn
    bool isObject = false; // the data was an object
    static RewardSummary fromJson(const QJsonValue &data);
    static const char *fieldName(QJsonValue RewardSummary::*field);
};

struct NetworkTotals
{
    QJsonValue totalWorkload;
    QJsonValue totalTask;
    QJsonValue nodeNums;
    bool isObject = false; // the data was an object
    static NetworkTotals fromJson(const QJsonValue &data);
    static const char *fieldName(QJsonValue NetworkTotals::*field);
};

struct WorkerTotals
{
    QJsonValue totalWorkload;
    QJsonValue totalTask;
    bool isObject = false; // the data was an object
    static WorkerTotals fromJson(const QJsonValue &data);
    static const char *fieldName(QJsonValue WorkerTotals::*field);
};

// `total` and the rows `data` of a list reply. Rows that are not objects are
// kept as empty objects so that a table still shows one row for each.
struct RecordList
{
    QJsonValue total;
    bool isObject = false; // the data was an object
    bool hasRows = false; // `data` is an array
    QJsonArray rows;
    QJsonArray rowsAsReceived; // the rows of `data` as they came, objects or not
    static RecordList fromJson(const QJsonValue &data);
};

// The rows of a good reply whose `data` is a RecordList with a `data` list;
// nullopt for any other reply.
std::optional<QJsonArray> goodRecordRows(const QJsonValue &reply);

// Field names of the rows, as the console sends them.
namespace fields {
inline constexpr char time[] = "time";
inline constexpr char execDuration[] = "exec_duration";
inline constexpr char totalWorkload[] = "total_workload";
inline constexpr char totalTasks[] = "total_tasks";
inline constexpr char id[] = "id";
inline constexpr char type[] = "type";
inline constexpr char baseModel[] = "base_model";
inline constexpr char workload[] = "workload";
inline constexpr char income[] = "income";
inline constexpr char profitAcc[] = "profit_acc";
inline constexpr char globalWorkload[] = "global_workload";
inline constexpr char globalTasks[] = "global_tasks";
} // namespace fields

// The bounds of the network-wide daily rows that go with the owner's rows.
struct GlobalTasksWindow
{
    QJsonValue startTime; // `time` of the last (oldest) owner row, as received
    QString endTime; // 23:59:59.999 local time of the newest row's day, ISO 8601 UTC
};

// How a `time` value is read as a local calendar day: a date-only text
// ("2024-05-09", "2024/05/09") is that calendar day; a date-time text with an
// offset or "Z" is converted to local time; one without an offset is local
// time; a number is milliseconds since 1970-01-01 UTC. Anything else fails.
std::optional<QDate> localDayOf(const QJsonValue &time);

// The window for owner rows listed newest first; fails when the list is empty
// or the newest row's `time` does not read as a day.
Expected<GlobalTasksWindow> globalTasksWindow(const QJsonArray &ownerRows);

// Adds `global_tasks` and `global_workload` to every owner row from the last
// network row with an equal `time` (same JSON type and value; no date
// parsing). Linear time: the network rows are indexed once.
QJsonArray mergeDailyRows(const QJsonArray &ownerRows, const QJsonArray &networkRows);

class RequestLayer;

// The console service's calls (all POST), over the active profile or a given
// target (see NodeService). Every reply is judged with ReplyCheck::Data:
//   totalReward        RewardSummary
//   globalStatistics   NetworkTotals
//   statistics         WorkerTotals
//   tasksPerDay        RecordList of daily rows
//   globalTasksPerDay  RecordList of the network's daily rows
//   taskReward         RecordList of task rewards
//   incomeRecord       RecordList of income rows
class ConsoleService
{
public:
    explicit ConsoleService(RequestLayer &request, RequestTarget target = {})
        : m_calls(request, "console_api", "console service", std::move(target))
    {}

    [[nodiscard]] const RequestTarget &target() const { return m_calls.target(); }

    void totalReward(const QJsonValue &profitAcc, QObject *context, ReplyCallback<RewardSummary> done);
    void globalStatistics(QObject *context, ReplyCallback<NetworkTotals> done);
    void statistics(const QJsonValue &workerAcc, QObject *context, ReplyCallback<WorkerTotals> done);
    void tasksPerDay(const QJsonValue &workerAcc, QObject *context, ReplyCallback<RecordList> done);
    void globalTasksPerDay(const GlobalTasksWindow &window, QObject *context, ReplyCallback<RecordList> done);
    void taskReward(const QJsonValue &workerAcc, QObject *context, ReplyCallback<RecordList> done);
    void incomeRecord(const QJsonValue &profitAcc, QObject *context, ReplyCallback<RecordList> done);

private:
    template <typename T>
    void post(const char *path, QJsonObject body, T (*read)(const QJsonValue &), QObject *context,
              ReplyCallback<T> done)
    {
        m_calls.typed<T>(path, QStringLiteral("POST"), std::move(body), ReplyCheck::Data, read, context,
                         std::move(done));
    }

    ServiceCalls m_calls;
};

} // namespace ovrin
