#pragma once

#include "rowtable.h"
#include "screenviewmodel.h"

#include <QJsonArray>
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

    // The field that holds a row's GPU RAM text.
    static constexpr char kGpuRamField[] = "gpu_ram";
    static QStringList columns();
    // The rows of a GPU list: each GPU with its GPU RAM text added.
    static QJsonArray rowsFor(const QJsonArray &gpus);

    Q_INVOKABLE void load();

Q_SIGNALS:

private:
    RowTable m_table;
};

} // namespace ovrin
