#include "taskbenefitstatisticsviewmodel.h"

#include "consoleservice.h"
#include "logging.h"
#include "nodeservice.h"
#include "request.h"

namespace ovrin {

TaskBenefitStatisticsViewModel::TaskBenefitStatisticsViewModel(QObject *parent) : QObject(parent), m_table(this)
{
    m_table.setFields(columns());
}

QStringList TaskBenefitStatisticsViewModel::columns()
{
    // `profit_acc` is shown whole: this table is where the owner reads it.
    return {QStringLiteral("time"),     QStringLiteral("id"),     QStringLiteral("type"),
            QStringLiteral("base_model"), QStringLiteral("workload"), QStringLiteral("income"),
            QStringLiteral("profit_acc")};
}

void TaskBenefitStatisticsViewModel::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    Q_EMIT loadingChanged();
}

void TaskBenefitStatisticsViewModel::load()
{
    setLoading(true);
    workerAddress();
}

void TaskBenefitStatisticsViewModel::workerAddress()
{
    qCInfo(lcUi).noquote() << "workerAddress in";
    node::getWorkerInfo(this, [this](Expected<QJsonValue> reply) {
        if (!reply.ok() || !isGoodReply(reply.value())) {
            setLoading(false);
            return;
        }
        tasks(WorkerInfo::fromJson(replyData(reply.value())).workerAcc);
    });
}

void TaskBenefitStatisticsViewModel::tasks(const QJsonValue &workerAcc)
{
    qCInfo(lcUi).noquote() << "tasks in" << jsonForLog(workerAcc);
    console::taskReward(workerAcc, this, [this](Expected<QJsonValue> reply) {
        if (reply.ok()) {
            qCInfo(lcUi).noquote() << "tasks res" << jsonForLog(reply.value());
            if (auto rows = goodRecordRows(reply.value()))
                m_table.setRows(std::move(*rows));
        }
        setLoading(false);
    });
}

} // namespace ovrin
