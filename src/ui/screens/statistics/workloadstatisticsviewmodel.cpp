/*
 * Builds one table from two console replies. The worker account from the node selects the owner's
 * days, those days give the time window for the network's figures, and a worker job merges both
 * lists into the rows shown. Each stage starts in the handler of the one before, so a stage that
 * stops early leaves the table untouched.
 */
#include "workloadstatisticsviewmodel.h"
#include "headstart.h"

#include "consoleservice.h"
#include "logging.h"
#include "nodeservice.h"
#include "services.h"
#include "shellservices.h"

namespace ovrin {

WorkloadStatisticsViewModel::WorkloadStatisticsViewModel(QObject *parent) : ScreenViewModel(parent), m_table(this)
{
    m_table.setFields(columns());
}

QStringList WorkloadStatisticsViewModel::columns()
{
    return {QLatin1String(fields::time),           QLatin1String(fields::execDuration),
            QLatin1String(fields::globalWorkload), QLatin1String(fields::globalTasks),
            QLatin1String(fields::totalWorkload),  QLatin1String(fields::totalTasks)};
}

void WorkloadStatisticsViewModel::open()
{
    step({.name = "workerAddress"}, call(&NodeService::getWorkerInfo),
         [this](const WorkerInfo &worker) { totalTasks(worker.workerAcc); });
}

void WorkloadStatisticsViewModel::totalTasks(const QJsonValue &workerAcc)
{
    step({.name = "totalTasks", .logsData = true}, call(&ConsoleService::tasksPerDay, workerAcc),
         [this](const RecordList &owner) {
             // No days of the owner's: nothing to set beside the network's figures.
             if (owner.rows.isEmpty())
                 return;
             // The window comes from the owner's rows, which is why the two console requests
             // cannot run side by side.
             const auto window = globalTasksWindow(owner.rows);
             if (!window) {
                 qCWarning(lcUi).noquote() << "globalTasks window:" << window.error();
                 return;
             }
             globalTasks(owner.rows, window.value());
         });
}

void WorkloadStatisticsViewModel::globalTasks(const QJsonArray &ownerRows, const GlobalTasksWindow &window)
{
    step({.name = "globalTasks", .in = {valueForLog(window.startTime), valueForLog(window.endTime)}, .logsReply = true},
         call(&ConsoleService::globalTasksPerDay, window), [this, ownerRows](const RecordList &network) {
             // A reply without a list of days shows nothing; an empty list
             // shows the owner's days with the network's cells empty.
             if (!network.hasRows)
                 return;
             // On a worker: a long list of days takes a while to match.
             openingStepStarted();
             // The step started just above keeps the opening from ending while the merge is still
             // running. The job captures both arrays by value and uses no member, as it runs away
             // from this object's thread.
             services()->shell().workerJob<QJsonArray>(
                 requestContext(),
                 [ownerRows, networkRows = network.rows]() -> Expected<QJsonArray> {
                     return mergeDailyRows(ownerRows, networkRows);
                 },
                 [this](Expected<QJsonArray> merged) {
                     // A failed merge leaves the rows as they were.
                     if (merged)
                         m_table.setRows(std::move(merged.value()));
                     // Outside the check on purpose: it pairs with openingStepStarted() whether or
                     // not the merge succeeded, or the opening would stay unfinished.
                     openingStepEnded();
                 });
         });
}

namespace {
const HeadStart::Registration<WorkloadStatisticsViewModel> kViewModel{"WorkloadStatistics"};
} // namespace

} // namespace ovrin
