/*
 * Asks the node for its GPUs once, on opening, and hands the rows to the table as they came. The
 * memory column is the exception: the nested table's cellText override works it out from
 * `mem_total` each time a cell is asked for.
 */
#include "allgpuinformationviewmodel.h"
#include "headstart.h"

#include "formats.h"
#include "nodeservice.h"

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
    // This name marks a column and is not looked up in the row, so it has to stay the same as the
    // one in columns().
    if (field == QLatin1String(kGpuRamField))
        return gpuRamText(row);
    return RowTable::cellText(row, field);
}

void AllGPUInformationViewModel::open()
{
    step({.name = "GPUList"}, call(&NodeService::listGpuInfo), [this](const GpuList &list) {
        // Only isList is tested, not the length: an empty list still replaces the rows.
        if (list.isList)
            m_table.setRows(list.items);
    });
}

namespace {
const HeadStart::Registration<AllGPUInformationViewModel> kViewModel{"AllGPUInformation"};
} // namespace

} // namespace ovrin
