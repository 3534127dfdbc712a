// The commands that read the console service: the profit accounts' rewards,
// income records, daily workload, task rewards and the network's figures.
// A failure of a console call, or of a console reply that cannot be used,
// ends with the console's own exit status.

#include "commands.h"

#include "consoleservice.h"
#include "formats.h"
#include "output.h"
#include "revenuelookup.h"

#include <QJsonArray>
#include <QJsonObject>

#include <memory>

namespace ovrin::ctl {

namespace {

// Puts the accounts in the node's order, whatever the order in the map, and fails as a whole if
// one account's figures cannot be read. The failure counts as the console's, because the figures
// come from there.
Outcome accountsOutcome(const QStringList &accounts, const RewardMap &rewards, bool full)
{
    OrderedJson list = OrderedJson::array();
    TextTable table({QStringLiteral("#"), QStringLiteral("ACCOUNT"), QStringLiteral("BALANCE"),
                     QStringLiteral("TOTAL REVENUE"), QStringLiteral("WITHDRAWN")});
    int n = 0;
    for (const QString &address : accounts) {
        // Each account's figures are read as one record of their own.
        RewardSummary reward = rewards.value(address);
        // The entry is marked as a record before the reader gets it, so that what can fail here is
        // one of its three figures.
        reward.isObject = true;
        // `n` is raised only when the row is added, hence the + 1: for the first account n is
        // still 0, the message says "account 1" and the row is then numbered 1.
        FieldReader<RewardSummary> read(reward, QStringLiteral("the reward record of account %1").arg(n + 1));
        const QJsonValue total = read.shown(&RewardSummary::total);
        const QJsonValue claimed = read.shown(&RewardSummary::claimed);
        const QJsonValue unclaimed = read.shown(&RewardSummary::unclaimed);
        if (read.failure())
            return Outcome::consoleFailure(*read.failure());
        OrderedJson a = OrderedJson::object();
        a["account"] = shownAccount(address, full).toStdString();
        a["total"] = toJson(total);
        a["claimed"] = toJson(claimed);
        a["unclaimed"] = toJson(unclaimed);
        list.push_back(a);
        // The cells follow the headings, not the order of the JSON keys: the unclaimed amount
        // comes first, as the balance, then the total, then what was claimed.
        table.addRow(
            {QString::number(++n), shownAccount(address, full), displayAsReceived(unclaimed) + QStringLiteral(" ZUV"),
             displayAsReceived(total) + QStringLiteral(" ZVU"), displayAsReceived(claimed) + QStringLiteral(" ZVU")});
    }
    OrderedJson json = OrderedJson::object();
    json["accounts"] = list;
    return Outcome::success(json, QStringLiteral("%1 profit accounts\n").arg(accounts.size())
                                      + (accounts.isEmpty() ? QString() : table.render()));
}

// The screens' all-or-nothing lookup of every account's reward: its outcome,
// or the first reason a lookup failed.
void lookUpRewards(Session *s, const QStringList &accounts, const CommandInput &input, Finish finish)
{
    // Lives until one of its two signals arrives; both handlers release it. They use deleteLater
    // and not delete, because they run while the object is still emitting.
    auto *lookup = new RevenueLookup(s);
    // Shared by the fetch callbacks and the failure handler, since the failure handler gets no
    // reason with its signal.
    auto firstError = std::make_shared<QString>();
    lookup->setFetch([s, firstError](const QJsonValue &address, QObject *context, Callback<QJsonValue> done) {
        // The error text is kept before `done` is called: `done` may make the lookup report its
        // failure, and the handler reads the text at that moment.
        s->consoleService().totalReward(address, context, [firstError, done](Reply<RewardSummary> reply) {
            if (firstError->isEmpty() && !reply.value)
                *firstError = reply.value.error();
            // The envelope is passed on after a failure too, so that the lookup hears of every
            // answer and judges it by itself.
            done(std::move(reply.envelope));
        });
    });
    QObject::connect(lookup, &RevenueLookup::failed, s, [lookup, firstError, finish] {
        lookup->deleteLater();
        // The general text covers a failure the lookup finds in replies that had all been read
        // without an error.
        finish(
            Outcome::consoleFailure(firstError->isEmpty() ? QStringLiteral("a revenue lookup failed") : *firstError));
    });
    QObject::connect(lookup, &RevenueLookup::applied, s, [lookup, accounts, input, finish](const RewardMap &rewards) {
        lookup->deleteLater();
        finish(accountsOutcome(accounts, rewards, input.full));
    });
    // Last, because the fetch function and both handlers must be in place before the first request
    // goes out.
    lookup->run(QJsonArray::fromStringList(accounts));
}

// One column of a table of rows: the field, which is also its JSON key, and its heading.
struct Column
{
    // Used as a Latin-1 key into the received row and again as the key of the output row, so the
    // JSON keeps the service's own field names.
    const char *field;
    QString heading;
};

// Rows of a record list as JSON and as table cells, in the columns' order.
// The profit account column holds account addresses, masked unless `full`.
Outcome rowsOutcome(const QJsonArray &rows, const char *key, const QList<Column> &columns, OrderedJson json,
                    bool full = true)
{
    // `json` comes in by value with whatever keys the caller has set, such as "account" for the
    // income records, and the list is added to it last. One row that is no object fails the whole
    // list.
    OrderedJson list = OrderedJson::array();
    QStringList header;
    for (const Column &column : columns)
        header.append(column.heading);
    TextTable table(header);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (!rows.at(i).isObject())
            return Outcome::consoleFailure(QStringLiteral("row %1 of the list is not a JSON object").arg(i + 1));
        const QJsonObject row = rows.at(i).toObject();
        OrderedJson r = OrderedJson::object();
        QStringList cells;
        for (const Column &column : columns) {
            // A field the row lacks reads as undefined and is no failure: the row is printed with
            // what it has.
            QJsonValue v = row.value(QLatin1String(column.field));
            // qstrcmp compares the characters, not the pointers. The value is masked before it
            // goes into the row and the cells, so the JSON and the text agree. `full` is true by
            // default, so a caller whose columns include the profit account has to pass the user's
            // choice.
            if (!full && v.isString() && qstrcmp(column.field, fields::profitAcc) == 0)
                v = shownAccount(v.toString(), false);
            r[column.field] = toJson(v);
            cells.append(displayAsReceived(v));
        }
        list.push_back(r);
        table.addRow(cells);
    }
    json[key] = list;
    return Outcome::success(json, QStringLiteral("%1 rows\n").arg(rows.size())
                                      + (rows.isEmpty() ? QString() : table.render()));
}

// The rows of a record list as received, or why it holds none.
Expected<QJsonArray> recordRows(const RecordList &list, const QString &what)
{
    // An empty list of rows passes and comes back as an empty array; only a reply without any list
    // is an error. The caller turns the text into an Outcome, and with it chooses the exit status.
    if (!list.isObject || !list.hasRows)
        return Expected<QJsonArray>::failure(QStringLiteral("%1 holds no list of rows").arg(what));
    return list.rowsAsReceived;
}

// Reads the node's worker account, then runs `next` with it.
void withWorker(Session *s, const Finish &finish, std::function<void(const QString &)> next)
{
    // `finish` is called here only on failure, and `next` is not run then; otherwise `next` takes
    // over the duty to finish, so the command ends once. Both are copied into the callback, which
    // outlives this function.
    s->nodeService().getWorkerInfo(s, [finish, next](Reply<WorkerInfo> reply) {
        // Failures here are the node's and end with kExitFailed, even though the commands that use
        // this function go on to the console service.
        if (!reply.value)
            return finish(Outcome::failure(reply.value.error()));
        FieldReader<WorkerInfo> read(reply.value.value(), QStringLiteral("the worker record"));
        const QString worker = read.text(&WorkerInfo::workerAcc);
        if (read.failure())
            return finish(Outcome::failure(*read.failure()));
        next(worker);
    });
}

// Shared by the path without rows and the merged one, so both give the same columns.
const QList<Column> kDayColumns{{fields::time, QStringLiteral("DATE")},
                                {fields::execDuration, QStringLiteral("RUN TIME")},
                                {fields::globalWorkload, QStringLiteral("GLOBAL WORKLOAD")},
                                {fields::globalTasks, QStringLiteral("GLOBAL TASKS")},
                                {fields::totalWorkload, QStringLiteral("MY WORKLOAD")},
                                {fields::totalTasks, QStringLiteral("MY TASKS")}};

// The owner's daily rows beside the network's rows of the same days.
void mergeNetworkDays(Session *s, const QJsonArray &rows, Finish finish)
{
    // Without rows there are no days to ask the network about: the command succeeds with "0 rows"
    // and makes no second call.
    if (rows.isEmpty())
        return finish(rowsOutcome(rows, "days", kDayColumns, OrderedJson::object()));
    // The range of days is worked out from the owner's rows, so they must already be cut to the
    // days wanted. A range that cannot be worked out is the console's failure, as the rows came
    // from it.
    const auto window = globalTasksWindow(rows);
    if (!window)
        return finish(Outcome::consoleFailure(QStringLiteral("the daily rows: ") + window.error()));
    s->consoleService().globalTasksPerDay(window.value(), s, [rows, finish](Reply<RecordList> global) {
        if (!global.value)
            return finish(Outcome::consoleFailure(global.value.error()));
        const auto network = recordRows(global.value.value(), QStringLiteral("the network's daily rows"));
        if (!network)
            return finish(Outcome::consoleFailure(network.error()));
        // The rows are merged only after the second reply; if that fails, the owner's rows are not
        // printed alone.
        finish(rowsOutcome(mergeDailyRows(rows, network.value()), "days", kDayColumns, OrderedJson::object()));
    });
}

} // namespace

// Two stages with different exit statuses: the account list comes from the node and fails with
// kExitFailed, the rewards come from the console and fail with kExitConsoleFailed.
void runAccounts(Session *s, const CommandInput &input, Finish finish)
{
    s->nodeService().listBenefitAcc(s, [s, input, finish](Reply<AccountList> reply) {
        if (!reply.value)
            return finish(Outcome::failure(reply.value.error()));
        const auto accounts = accountList(reply.value.value());
        if (!accounts)
            return finish(Outcome::failure(accounts.error()));
        lookUpRewards(s, accounts.value(), input, finish);
    });
}

void runIncome(Session *s, const CommandInput &input, Finish finish)
{
    const QString address = input.args.value(0);
    // The address comes from the command line, so the node is not called and only the console can
    // fail.
    s->consoleService().incomeRecord(address, s, [address, finish](Reply<RecordList> reply) {
        if (!reply.value)
            return finish(Outcome::consoleFailure(reply.value.error()));
        const auto rows = recordRows(reply.value.value(), QStringLiteral("the income records"));
        if (!rows)
            return finish(Outcome::consoleFailure(rows.error()));
        // Set before the rows are added, so that the account stands ahead of "records" in the
        // document.
        OrderedJson json = OrderedJson::object();
        json["account"] = address.toStdString();
        finish(rowsOutcome(rows.value(), "records",
                           {{fields::time, QStringLiteral("TIME")},
                            {fields::type, QStringLiteral("TYPE")},
                            {fields::income, QStringLiteral("AMOUNT")}},
                           json));
    });
}

void runWorkload(Session *s, const CommandInput &input, Finish finish)
{
    // Only the number of days is captured, because `input` is a reference that need not live until
    // the replies arrive.
    withWorker(s, finish, [s, days = input.days, finish](const QString &worker) {
        s->consoleService().tasksPerDay(worker, s, [s, days, finish](Reply<RecordList> reply) {
            if (!reply.value)
                return finish(Outcome::consoleFailure(reply.value.error()));
            auto rows = recordRows(reply.value.value(), QStringLiteral("the daily rows"));
            if (!rows)
                return finish(Outcome::consoleFailure(rows.error()));
            QJsonArray newest = rows.value();
            // Takes rows from the front, which relies on the service sending the newest first.
            // With 10 rows and days = 3, rows 0 to 2 stay; with days = 0, or days = 20, all 10
            // stay. The way through a QVariantList is there because QJsonArray has no mid() of its
            // own.
            if (days > 0 && newest.size() > days)
                newest = QJsonArray::fromVariantList(newest.toVariantList().mid(0, days));
            // Cutting comes before merging, so the network is asked only about the days that are
            // shown.
            mergeNetworkDays(s, newest, finish);
        });
    });
}

void runTasks(Session *s, const CommandInput &input, Finish finish)
{
    // The worker account is the key to the task rewards, so a node that does not answer ends the
    // command before the console is called.
    withWorker(s, finish, [s, full = input.full, finish](const QString &worker) {
        s->consoleService().taskReward(worker, s, [full, finish](Reply<RecordList> reply) {
            if (!reply.value)
                return finish(Outcome::consoleFailure(reply.value.error()));
            const auto rows = recordRows(reply.value.value(), QStringLiteral("the task rewards"));
            if (!rows)
                return finish(Outcome::consoleFailure(rows.error()));
            // The one list here with a profit account column, hence the one call that passes
            // `full` on.
            finish(rowsOutcome(rows.value(), "tasks",
                               {{fields::time, QStringLiteral("TIME")},
                                {fields::id, QStringLiteral("TASK ID")},
                                {fields::type, QStringLiteral("TYPE")},
                                {fields::baseModel, QStringLiteral("BASE MODEL")},
                                {fields::workload, QStringLiteral("WORKLOAD")},
                                {fields::income, QStringLiteral("INCOME")},
                                {fields::profitAcc, QStringLiteral("PROFIT ACCOUNT")}},
                               OrderedJson::object(), full));
        });
    });
}

void runNetwork(Session *s, const CommandInput &, Finish finish)
{
    s->consoleService().globalStatistics(s, [finish](Reply<NetworkTotals> reply) {
        if (!reply.value)
            return finish(Outcome::consoleFailure(reply.value.error()));
        FieldReader<NetworkTotals> read(reply.value.value(), QStringLiteral("the network figures"));
        // The workload has to be a number, as the text groups its digits in thousands; the two
        // counts are shown as received.
        const double workload = read.number(&NetworkTotals::totalWorkload);
        const QJsonValue tasks = read.shown(&NetworkTotals::totalTask);
        const QJsonValue nodes = read.shown(&NetworkTotals::nodeNums);
        // One unreadable figure fails the command, so the output never mixes good figures with
        // gaps.
        if (read.failure())
            return finish(Outcome::consoleFailure(*read.failure()));
        OrderedJson json = OrderedJson::object();
        json["total_workload"] = numberJson(workload);
        json["total_tasks"] = toJson(tasks);
        json["nodes"] = toJson(nodes);
        finish(Outcome::success(
            json,
            keyValueText({{QStringLiteral("Global Completion Of Workload"), formatThousands(QJsonValue(workload))},
                          {QStringLiteral("Global Completion Of Tasks"), displayAsReceived(tasks)},
                          {QStringLiteral("Global Work Nodes"), displayAsReceived(nodes)}})));
    });
}

} // namespace ovrin::ctl
