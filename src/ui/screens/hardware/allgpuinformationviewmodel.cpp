#include "allgpuinformationviewmodel.h"

#include "formats.h"
#include "logging.h"
#include "nodeservice.h"
#include "request.h"

#include <QJsonObject>

namespace ovrin {

AllGPUInformationViewModel::AllGPUInformationViewModel(QObject *parent) : ScreenViewModel(parent), m_table(this)
{
    m_table.setFields(columns());
}

QStringList AllGPUInformationViewModel::columns()
{
    return {QStringLiteral("model"), QLatin1String(kGpuRamField), QStringLiteral("status")};
}

QString AllGPUInformationViewModel::gpuRamText(const QJsonObject &gpu)
{
    return formatGiB(gpu.value(QLatin1String("mem_total"))) + QStringLiteral("G");
}

QString AllGPUInformationViewModel::GpuTable::cellText(const QJsonObject &row, const QString &field) const
{
    if (field == QLatin1String(kGpuRamField))
        return gpuRamText(row);
    return RowTable::cellText(row, field);
}

void AllGPUInformationViewModel::load()
{
    if (!services())
        return;
    qCInfo(lcUi).noquote() << "GPUList in";
    setLoading(true);
    services()->node().listGpuInfo(requestContext(), [this](Expected<QJsonValue> reply) {
        if (reply.ok() && isGoodReply(reply.value())) {
            const QJsonValue data = replyData(reply.value());
            if (data.isArray())
                m_table.setRows(data.toArray());
        }
        setLoading(false);
    });
}

} // namespace ovrin
