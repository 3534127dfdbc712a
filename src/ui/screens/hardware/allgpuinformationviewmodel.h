#pragma once

#include "rowtable.h"
#include "screenviewmodel.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace ovrin {

// The All GPU Information screen: every GPU of the node in a paged table,
// with its memory in whole gibibytes and its status as received.
class AllGPUInformationViewModel : public ovrin::ScreenViewModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ovrin::RowTable *table READ table CONSTANT)

public:
    explicit AllGPUInformationViewModel(QObject *parent = nullptr);

    RowTable *table() { return &m_table; }

    // The field that stands for a row's GPU RAM text.
    static constexpr char kGpuRamField[] = "gpu_ram";
    static QStringList columns();
    // A GPU's GPU RAM text: formatGiB of its `mem_total` followed by "G".
    static QString gpuRamText(const QJsonObject &gpu);

Q_SIGNALS:

private:
    // Step `GPUList`.
    void open() override;

    // The GPUs as received; each row's GPU RAM text is worked out when the
    // row is shown, so a list of any length is taken as it came.
    class GpuTable : public RowTable
    {
    public:
        using RowTable::RowTable;

    protected:
        QString cellText(const QJsonObject &row, const QString &field) const override;
    };

    GpuTable m_table;
};

} // namespace ovrin
