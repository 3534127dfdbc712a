#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace ovrin {

// Some rows of a list model, as a model of their own: a sorted set of the
// source's rows, in the source's order, with the source's roles and one more,
// `cell`, the row's place in the source. When the set changes only the rows
// that leave it are removed and only those that join it inserted, so a view
// keeps the items of the rows that stay. A change of the source's rows
// (reset, insert, remove, move) empties the set and says so with
// sourceRowsChanged(); changed data reaches the rows in the set.
class ModelWindow : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the view that shows it")

public:
    explicit ModelWindow(QObject *parent = nullptr);

    QAbstractItemModel *sourceModel() const { return m_source; }
    void setSourceModel(QAbstractItemModel *source);
    // The source's rows shown, sorted and distinct.
    const QList<int> &rows() const { return m_rows; }
    // Shows these rows of the source: sorted, distinct, each below the
    // source's row count.
    void setRows(const QList<int> &rows);
    int cellRole() const { return m_cellRole; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void sourceRowsChanged();

private:
    void beginSourceChange();
    void endSourceChange();
    void sourceDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles);

    QPointer<QAbstractItemModel> m_source;
    QList<QMetaObject::Connection> m_connections;
    QList<int> m_rows;
    int m_cellRole = Qt::UserRole;
    bool m_resetting = false;
};

} // namespace ovrin
