/*
 * Keeps a list of GPUs and the selected one, held as a copy of its JSON value instead of an index.
 * setList() replaces the list, hands it to the row model and selects the first entry. previous()
 * and next() look up the selection's place by `seq` each time and select its neighbour. The place
 * depends on both the list and the selection, so either signal also raises placeChanged.
 */
#include "gpucarousel.h"

#include "formats.h"
#include "request.h"

#include <QJsonObject>


namespace ovrin {

void GpuModelList::setList(const QJsonArray &list)
{
    beginResetModel();
    m_list = list;
    endResetModel();
}

int GpuModelList::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_list.size()); }

QVariant GpuModelList::data(const QModelIndex &index, int role) const
{
    // The index check keeps at() within the list, and nested indexes get no value.
    if (role != GpuModelRole || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const QJsonValue gpu = m_list.at(index.row());
    return displayAsReceived(gpu.isObject() ? gpu.toObject().value(QLatin1String("model")) : QJsonValue());
}

QHash<int, QByteArray> GpuModelList::roleNames() const { return {{GpuModelRole, "gpuModel"}}; }

GpuCarousel::GpuCarousel(QObject *parent) : QObject(parent), m_models(this)
{
    connect(this, &GpuCarousel::listChanged, this, &GpuCarousel::placeChanged);
    connect(this, &GpuCarousel::selectionChanged, this, &GpuCarousel::placeChanged);
}

void GpuCarousel::setList(const QJsonValue &gpus)
{
    m_list = gpus.isArray() ? gpus.toArray() : QJsonArray();
    // Set before listChanged goes out, so that a handler finds the row model and the list alike.
    m_models.setList(m_list);
    Q_EMIT listChanged();
    if (!m_list.isEmpty())
        select(0);
}

qsizetype GpuCarousel::position() const
{
    if (!m_hasSelection)
        return -1;
    const QJsonValue seq = selectedField("seq");
    for (qsizetype i = m_list.size() - 1; i >= 0; --i) {
        if (jsonMember(m_list.at(i), "seq") == seq)
            return i;
    }
    return -1;
}

void GpuCarousel::previous()
{
    const qsizetype at = position();
    // At the first GPU "<" selects the one already shown: nothing changes,
    // so nothing is redrawn either.
    if (at <= 0)
        return;
    select(at - 1);
}

void GpuCarousel::next()
{
    const qsizetype at = position();
    // A selection that the list no longer holds has position -1, and stepping from it does
    // nothing.
    if (at < 0 || at + 1 >= m_list.size())
        return;
    select(at + 1);
}

void GpuCarousel::select(qsizetype index)
{
    m_selected = m_list.at(index);
    m_hasSelection = true;
    Q_EMIT selectionChanged();
}

QJsonValue GpuCarousel::selectedField(const char *name) const { return jsonMember(m_selected, name); }

QString GpuCarousel::model() const { return displayAsReceived(selectedField("model")); }
QVariant GpuCarousel::temp() const { return gaugeValue(selectedField("temp")); }
QVariant GpuCarousel::usage() const { return gaugeValue(selectedField("usage")); }
QVariant GpuCarousel::powerRating() const { return gaugeValue(selectedField("power_rating")); }

QVariant gaugeValue(const QJsonValue &value)
{
    const auto number = numberFromVariant(value.toVariant());
    // Tests whether there is a number, not its value: 0 is shown as 0.
    return number ? QVariant(*number) : QVariant();
}

} // namespace ovrin
