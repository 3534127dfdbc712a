/*
 * Chains two requests: the node's reply gives the worker account, then the console is asked for
 * that account's tasks and their rows go to the table unchanged. The second starts inside the
 * first's handler because the account is its argument, so without a good first reply the table is
 * not filled.
 */
#include "taskbenefitstatisticsviewmodel.h"
#include "headstart.h"

#include "consoleservice.h"
#include "nodeservice.h"

namespace ovrin {

TaskBenefitStatisticsViewModel::TaskBenefitStatisticsViewModel(QObject *parent) : ScreenViewModel(parent), m_table(this)
{
    m_table.setFields(columns());
}

QStringList TaskBenefitStatisticsViewModel::columns()
{
    // `profit_acc` is shown whole: this table is where the owner reads it.
    return {QStringLiteral("time"),       QStringLiteral("id"),       QStringLiteral("type"),
            QStringLiteral("base_model"), QStringLiteral("workload"), QStringLiteral("income"),
            QStringLiteral("profit_acc")};
}

void TaskBenefitStatisticsViewModel::open()
{
    step({.name = "workerAddress"}, call(&NodeService::getWorkerInfo),
         [this](const WorkerInfo &worker) { tasks(worker.workerAcc); });
}

void TaskBenefitStatisticsViewModel::tasks(const QJsonValue &workerAcc)
{
    step({.name = "tasks", .in = {valueForLog(workerAcc)}, .logsReply = true},
         call(&ConsoleService::taskReward, workerAcc), [this](RecordList list) {
             // A reply without a list leaves the table as it was; the list is taken by value so
             // its rows can be moved.
             if (list.hasRows)
                 m_table.setRows(std::move(list.rows));
         });
}

namespace {
const HeadStart::Registration<TaskBenefitStatisticsViewModel> kViewModel{"TaskBenefitStatistics"};
} // namespace

} // namespace ovrin
