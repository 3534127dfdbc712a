#include "workloadstatisticsviewmodel.h"

#include "consoleservice.h"
#include "logging.h"
#include "nodeservice.h"
#include "request.h"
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

void WorkloadStatisticsViewModel::load()
{
    if (!services())
        return;
    setLoading(true);
    workerAddress();
}

void WorkloadStatisticsViewModel::workerAddress()
{
    qCInfo(lcUi).noquote() << "workerAddress in";
    requestWorkerAccount([this](std::optional<QJsonValue> account) {
        if (!account)
            return setLoading(false);
        totalTasks(*account);
    });
}

void WorkloadStatisticsViewModel::totalTasks(const QJsonValue &workerAcc)
{
    qCInfo(lcUi).noquote() << "totalTasks in";
    services()->console().tasksPerDay(workerAcc, requestContext(), [this](Expected<QJsonValue> reply) {
        if (!reply.ok() || !isGoodReply(reply.value())) {
            setLoading(false);
            return;
        }
        const QJsonValue data = replyData(reply.value());
        qCInfo(lcUi).noquote() << "totalTasks data" << jsonForLog(data);
        const RecordList owner = RecordList::fromJson(data);
        if (owner.rows.isEmpty()) {
            // No days of the owner's: nothing to set beside the network's figures.
            setLoading(false);
            return;
        }
        const auto window = globalTasksWindow(owner.rows);
        if (!window) {
            qCWarning(lcUi).noquote() << "globalTasks window:" << window.error();
            setLoading(false);
            return;
        }
        globalTasks(owner.rows, window.value());
    });
}

void WorkloadStatisticsViewModel::globalTasks(const QJsonArray &ownerRows, const GlobalTasksWindow &window)
{
    qCInfo(lcUi).noquote() << "globalTasks in" << valueForLog(window.startTime) << valueForLog(window.endTime);
    services()->console().globalTasksPerDay(window, requestContext(), [this, ownerRows](Expected<QJsonValue> reply) {
        if (reply.ok()) {
            qCInfo(lcUi).noquote() << "globalTasks res" << jsonForLog(reply.value());
            if (isGoodReply(reply.value())) {
                const RecordList network = RecordList::fromJson(replyData(reply.value()));
                // A reply without a list of days shows nothing; an empty list
                // shows the owner's days with the network's cells empty.
                if (network.hasRows) {
                    // On a worker: a long list of days takes a while to match.
                    services()->shell().workerJob<QJsonArray>(
                        requestContext(),
                        [ownerRows, networkRows = network.rows]() -> Expected<QJsonArray> {
                            return mergeDailyRows(ownerRows, networkRows);
                        },
                        [this](Expected<QJsonArray> merged) {
                            if (merged)
                                m_table.setRows(std::move(merged.value()));
                            setLoading(false);
                        });
                    return;
                }
            }
        }
        setLoading(false);
    });
}

} // namespace ovrin
