#include "consoleservice.h"

#include "operations.h"
#include "recordfields.h"
#include "request.h"

#include <QDateTime>
#include <QHash>
#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>

namespace ovrin {

namespace {

// An undefined value leaves the member out, so the body is `{}`; null is sent as an explicit null.
QJsonObject bodyWith(const char *name, const QJsonValue &value)
{
    QJsonObject body;
    if (!value.isUndefined())
        body.insert(QLatin1String(name), value);
    return body;
}

QJsonObject windowBody(const GlobalTasksWindow &window)
{
    QJsonObject body = bodyWith("start_time", window.startTime);
    body.insert(QStringLiteral("end_time"), window.endTime);
    return body;
}

// Key under which a `time` value is indexed: equal keys exactly when the two
// values are of the same JSON type with the same value. Objects and arrays
// are never equal to a value of another row, so they get no key.
std::optional<QString> timeKey(const QJsonValue &time)
{
    // The leading letter keeps the types apart: the text "5" becomes "s5" and the number 5 becomes
    // "n5", so they never match.
    switch (time.type()) {
    case QJsonValue::String:
        return QStringLiteral("s") + time.toString();
    case QJsonValue::Double: {
        const double d = time.toDouble();
        // Negative zero equals zero but would print as "-0", so both are written from 0.0.
        // Seventeen significant digits are enough to tell any two different doubles apart.
        return QStringLiteral("n") + QString::number(d == 0.0 ? 0.0 : d, 'g', 17);
    }
    case QJsonValue::Bool:
        return time.toBool() ? QStringLiteral("b1") : QStringLiteral("b0");
    case QJsonValue::Null:
        return QStringLiteral("z");
    case QJsonValue::Undefined:
        // Rows without a `time` share this key, so an owner row lacking one matches the last
        // network row lacking one.
        return QStringLiteral("u");
    case QJsonValue::Array:
    case QJsonValue::Object:
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

namespace {

const RecordField<RewardSummary> kRewardSummary[] = {
    {&RewardSummary::total, "total"}, {&RewardSummary::unclaimed, "unclaimed"}, {&RewardSummary::claimed, "claimed"}};
const RecordField<NetworkTotals> kNetworkTotals[] = {{&NetworkTotals::totalWorkload, "total_workload"},
                                                     {&NetworkTotals::totalTask, "total_task"},
                                                     {&NetworkTotals::nodeNums, "node_nums"}};
const RecordField<WorkerTotals> kWorkerTotals[] = {{&WorkerTotals::totalWorkload, "total_workload"},
                                                   {&WorkerTotals::totalTask, "total_task"}};

} // namespace

RewardSummary RewardSummary::fromJson(const QJsonValue &data) { return readRecord(data, kRewardSummary); }
const char *RewardSummary::fieldName(QJsonValue RewardSummary::*field)
{
    return recordFieldName(kRewardSummary, field);
}

NetworkTotals NetworkTotals::fromJson(const QJsonValue &data) { return readRecord(data, kNetworkTotals); }
const char *NetworkTotals::fieldName(QJsonValue NetworkTotals::*field)
{
    return recordFieldName(kNetworkTotals, field);
}

WorkerTotals WorkerTotals::fromJson(const QJsonValue &data) { return readRecord(data, kWorkerTotals); }
const char *WorkerTotals::fieldName(QJsonValue WorkerTotals::*field) { return recordFieldName(kWorkerTotals, field); }

RecordList RecordList::fromJson(const QJsonValue &data)
{
    RecordList list;
    list.isObject = data.isObject();
    list.total = jsonMember(data, "total");
    const QJsonValue rows = jsonMember(data, "data");
    list.hasRows = rows.isArray();
    if (list.hasRows) {
        list.rowsAsReceived = rows.toArray();
        for (const QJsonValue &row : std::as_const(list.rowsAsReceived))
            list.rows.append(row.isObject() ? row : QJsonValue(QJsonObject()));
    }
    return list;
}

// An empty list still counts as rows and comes back as an empty array; nullopt means the reply was
// not good or carried no list.
std::optional<QJsonArray> goodRecordRows(const QJsonValue &reply)
{
    if (!isGoodReply(reply))
        return std::nullopt;
    RecordList list = RecordList::fromJson(replyData(reply));
    if (!list.hasRows)
        return std::nullopt;
    // `rows` is a member of a local, which a plain return would copy; the move hands the array
    // over instead.
    return std::move(list.rows);
}

std::optional<QDate> localDayOf(const QJsonValue &time)
{
    if (time.isDouble()) {
        // The limit is 100,000,000 days either side of 1970. It also keeps the cast to qint64
        // below in range, since converting NaN or an oversized double is undefined; fractions of a
        // millisecond are cut off.
        const double ms = time.toDouble();
        // The range of dates that a JavaScript Date can hold.
        if (!std::isfinite(ms) || std::fabs(ms) > 8.64e15)
            return std::nullopt;
        const QDate day = QDateTime::fromMSecsSinceEpoch(qint64(ms), Qt::LocalTime).date();
        return day.isValid() ? std::optional(day) : std::nullopt;
    }
    if (!time.isString())
        return std::nullopt;
    QString text = time.toString().trimmed();
    // Tried before the date-time reading so that a bare date never passes through a time zone,
    // which could shift it by a day. One-digit months and days are accepted: "2024/5/9" is 9 May.
    // "2024-02-30" matches the pattern but is no valid QDate, so it fails.
    static const QRegularExpression dateOnly(QStringLiteral(R"(^(\d{4})[-/](\d{1,2})[-/](\d{1,2})$)"));
    if (const auto m = dateOnly.match(text); m.hasMatch()) {
        const QDate day(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        return day.isValid() ? std::optional(day) : std::nullopt;
    }
    // Turns "2024-05-09 10:00:00" into "2024-05-09T10:00:00". The digit after the space is
    // captured and put back, and text of any other shape is left as it is.
    static const QRegularExpression dateTimeSpace(QStringLiteral(R"(^(\d{4}-\d{2}-\d{2}) (\d))"));
    text.replace(dateTimeSpace, QStringLiteral("\\1T\\2"));
    const QDateTime moment = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!moment.isValid())
        return std::nullopt;
    // The conversion can change the day: "2024-05-09T23:30:00Z" is 10 May where local time is
    // UTC+2. A text without an offset was already read as local time and keeps its day.
    return moment.toLocalTime().date();
}

Expected<GlobalTasksWindow> globalTasksWindow(const QJsonArray &ownerRows)
{
    if (ownerRows.isEmpty())
        return Expected<GlobalTasksWindow>::failure(QStringLiteral("no rows to take a window from"));
    // Only the newest row's time has to read as a day. The oldest row's time is passed on
    // unparsed, and with a single row both bounds come from that row.
    const QJsonValue newest = jsonMember(ownerRows.first(), fields::time);
    const auto day = localDayOf(newest);
    if (!day)
        return Expected<GlobalTasksWindow>::failure(
            QStringLiteral("the newest row's time does not read as a day: %1").arg(jsonForLog(newest)));
    // The end of the day is taken in local time and then converted: for 2024-05-09 at UTC+2 the
    // text is "2024-05-09T21:59:59.999Z". The "Z" in the format is a fixed letter, true only
    // because `toUTC` comes first.
    const QDateTime end(*day, QTime(23, 59, 59, 999), Qt::LocalTime);
    return GlobalTasksWindow{jsonMember(ownerRows.last(), fields::time),
                             end.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"))};
}

QJsonArray mergeDailyRows(const QJsonArray &ownerRows, const QJsonArray &networkRows)
{
    // Later rows overwrite earlier ones, so the index keeps the last match.
    QHash<QString, qsizetype> lastByTime;
    lastByTime.reserve(networkRows.size());
    // With equal times at positions 0 and 3, the index ends up holding 3. Rows whose time is an
    // object or array get no key and are left out.
    for (qsizetype i = 0; i < networkRows.size(); ++i) {
        if (const auto key = timeKey(jsonMember(networkRows.at(i), fields::time)))
            lastByTime.insert(*key, i);
    }
    QJsonArray merged;
    for (const QJsonValue &ownerRow : ownerRows) {
        // Passed through unchanged, so the result has as many rows as `ownerRows`, in the same
        // order.
        if (!ownerRow.isObject()) {
            merged.append(ownerRow);
            continue;
        }
        QJsonObject row = ownerRow.toObject();
        const auto key = timeKey(row.value(QLatin1String(fields::time)));
        const auto match = key ? lastByTime.constFind(*key) : lastByTime.constEnd();
        // An owner row without a match is kept as it came, without the two network members being
        // added.
        if (match != lastByTime.constEnd()) {
            const QJsonValue network = networkRows.at(*match);
            // Overwrites a member of the same name in the owner row. Inserting an undefined value
            // into a QJsonObject removes the member, so it does not turn into null.
            row.insert(QLatin1String(fields::globalTasks), jsonMember(network, fields::totalTasks));
            row.insert(QLatin1String(fields::globalWorkload), jsonMember(network, fields::totalWorkload));
        }
        merged.append(row);
    }
    return merged;
}

// ---- Typed replies -----------------------------------------------------------

void ConsoleService::totalReward(const QJsonValue &profitAcc, QObject *context, ReplyCallback<RewardSummary> done)
{
    post<RewardSummary>(operations::console::totalReward, bodyWith("profit_acc", profitAcc), &RewardSummary::fromJson,
                        context, std::move(done));
}

void ConsoleService::globalStatistics(QObject *context, ReplyCallback<NetworkTotals> done)
{
    post<NetworkTotals>(operations::console::globalStatistics, QJsonObject(), &NetworkTotals::fromJson, context,
                        std::move(done));
}

void ConsoleService::statistics(const QJsonValue &workerAcc, QObject *context, ReplyCallback<WorkerTotals> done)
{
    post<WorkerTotals>(operations::console::statistics, bodyWith("worker_acc", workerAcc), &WorkerTotals::fromJson,
                       context, std::move(done));
}

void ConsoleService::tasksPerDay(const QJsonValue &workerAcc, QObject *context, ReplyCallback<RecordList> done)
{
    post<RecordList>(operations::console::tasksPerDay, bodyWith("worker_acc", workerAcc), &RecordList::fromJson,
                     context, std::move(done));
}

void ConsoleService::globalTasksPerDay(const GlobalTasksWindow &window, QObject *context,
                                       ReplyCallback<RecordList> done)
{
    post<RecordList>(operations::console::globalTasksPerDay, windowBody(window), &RecordList::fromJson, context,
                     std::move(done));
}

void ConsoleService::taskReward(const QJsonValue &workerAcc, QObject *context, ReplyCallback<RecordList> done)
{
    post<RecordList>(operations::console::taskReward, bodyWith("worker_acc", workerAcc), &RecordList::fromJson, context,
                     std::move(done));
}

void ConsoleService::incomeRecord(const QJsonValue &profitAcc, QObject *context, ReplyCallback<RecordList> done)
{
    post<RecordList>(operations::console::incomeRecord, bodyWith("profit_acc", profitAcc), &RecordList::fromJson,
                     context, std::move(done));
}

} // namespace ovrin
