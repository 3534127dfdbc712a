#include "taskbenefitstatisticsviewmodel.h"

#include "consoleservice.h"
#include "logging.h"
#include "nodeservice.h"
#include "request.h"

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

void TaskBenefitStatisticsViewModel::load()
{
    if (!services())
        return;
    setLoading(true);
    workerAddress();
}

void TaskBenefitStatisticsViewModel::workerAddress()
{
    qCInfo(lcUi).noquote() << "workerAddress in";
    requestWorkerAccount([this](std::optional<QJsonValue> account) {
        if (!account)
            return setLoading(false);
        tasks(*account);
    });
}

void TaskBenefitStatisticsViewModel::tasks(const QJsonValue &workerAcc)
{
    qCInfo(lcUi).noquote() << "tasks in" << valueForLog(workerAcc);
    services()->console().taskReward(workerAcc, requestContext(), [this](Expected<QJsonValue> reply) {
        if (reply.ok()) {
            qCInfo(lcUi).noquote() << "tasks res" << jsonForLog(reply.value());
            if (auto rows = goodRecordRows(reply.value()))
                m_table.setRows(std::move(*rows));
        }
        setLoading(false);
    });
}

} // namespace ovrin
