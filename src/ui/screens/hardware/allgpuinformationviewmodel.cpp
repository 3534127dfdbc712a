/*
 * Fetches the node's GPU list and turns it into table rows: load() sends the request, and a good
 * reply that holds an array goes through rowsFor() into m_table, whose fields are set once in the
 * constructor.
 */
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

QJsonArray AllGPUInformationViewModel::rowsFor(const QJsonArray &gpus)
{
    QJsonArray rows;
    for (const QJsonValue &gpu : gpus) {
        QJsonObject row = gpu.toObject();
        // Inserting under an existing key replaces its value, so a `gpu_ram` already in the entry
        // gives way to this text; `mem_total` stays in the row.
        row.insert(QLatin1String(kGpuRamField), formatGiB(row.value(QLatin1String("mem_total"))) + QStringLiteral("G"));
        rows.append(row);
    }
    return rows;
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
                m_table.setRows(rowsFor(data.toArray()));
        }
        // Reached on failure too; the table then keeps its former rows.
        setLoading(false);
    });
}

} // namespace ovrin
