#pragma once

#include <QAbstractListModel>
#include <QJsonArray>
#include <QJsonValue>
#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace ovrin {

// The GPU list of a carousel as a list model of the GPUs' `model` texts
// (role `gpuModel`), read from the list when a view asks for a row, so that a
// view that makes only the rows in sight costs only those.
class GpuModelList : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by a GPU carousel")

public:
    enum Roles { GpuModelRole = Qt::UserRole + 1 };
    using QAbstractListModel::QAbstractListModel;

    void setList(const QJsonArray &list); // shares the list's data
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QJsonArray m_list;
};

// The GPU list of a screen and the GPU selected in its carousel. Stepping
// never wraps: "<" stops at the first GPU, ">" at the last. The selected GPU
// is found again in the list as the last element with an equal `seq`.
class GpuCarousel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by a screen's view-model")
    Q_PROPERTY(int count READ count NOTIFY listChanged)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY selectionChanged)
    Q_PROPERTY(QString model READ model NOTIFY selectionChanged)
    Q_PROPERTY(QVariant temp READ temp NOTIFY selectionChanged)
    Q_PROPERTY(QVariant usage READ usage NOTIFY selectionChanged)
    Q_PROPERTY(QVariant powerRating READ powerRating NOTIFY selectionChanged)
    Q_PROPERTY(ovrin::GpuModelList *models READ models CONSTANT)
    // The selected GPU's place in the list, counted from 1 (0: none), which
    // tells GPUs of one model apart.
    Q_PROPERTY(int place READ place NOTIFY placeChanged)

public:
    explicit GpuCarousel(QObject *parent = nullptr);

    // Takes the `data` of a good GPU list reply. A list that is not an array
    // counts as empty. A non-empty list selects its first GPU; an empty one
    // keeps the selection as it was.
    void setList(const QJsonValue &gpus);
    [[nodiscard]] const QJsonArray &list() const { return m_list; }
    [[nodiscard]] QJsonValue selected() const { return m_selected; }

    int count() const { return int(m_list.size()); }
    bool hasSelection() const { return m_hasSelection; }
    QString model() const;
    QVariant temp() const;
    QVariant usage() const;
    QVariant powerRating() const;
    // The `model` of every GPU, as a list model.
    GpuModelList *models() { return &m_models; }
    int place() const { return int(position() + 1); }

    // Position of the selected GPU in the list (last equal `seq`), or -1.
    [[nodiscard]] qsizetype position() const;

    Q_INVOKABLE void previous();
    Q_INVOKABLE void next();

Q_SIGNALS:
    void listChanged();
    void selectionChanged();
    void placeChanged();

private:
    void select(qsizetype index);
    QJsonValue selectedField(const char *name) const;

    QJsonArray m_list;
    GpuModelList m_models;
    QJsonValue m_selected;
    bool m_hasSelection = false;
};

// The number a gauge shows for a field: a JSON number, or a text that reads
// as a number; anything else is absent (an invalid QVariant).
QVariant gaugeValue(const QJsonValue &value);

} // namespace ovrin
