#include "modelwindow.h"

#include <algorithm>
#include <limits>

namespace ovrin {

ModelWindow::ModelWindow(QObject *parent) : QAbstractListModel(parent) {}

void ModelWindow::setSourceModel(QAbstractItemModel *source)
{
    if (source == m_source)
        return;
    beginResetModel();
    for (const auto &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_source = source;
    m_rows.clear();
    m_cellRole = Qt::UserRole;
    if (source) {
        const auto names = source->roleNames();
        for (auto it = names.cbegin(); it != names.cend(); ++it)
            m_cellRole = std::max(m_cellRole, it.key() + 1);
        using M = QAbstractItemModel;
        m_connections = {
            connect(source, &M::modelAboutToBeReset, this, &ModelWindow::beginSourceChange),
            connect(source, &M::modelReset, this, &ModelWindow::endSourceChange),
            connect(source, &M::rowsAboutToBeInserted, this, &ModelWindow::beginSourceChange),
            connect(source, &M::rowsInserted, this, &ModelWindow::endSourceChange),
            connect(source, &M::rowsAboutToBeRemoved, this, &ModelWindow::beginSourceChange),
            connect(source, &M::rowsRemoved, this, &ModelWindow::endSourceChange),
            connect(source, &M::rowsAboutToBeMoved, this, &ModelWindow::beginSourceChange),
            connect(source, &M::rowsMoved, this, &ModelWindow::endSourceChange),
            connect(source, &M::layoutAboutToBeChanged, this, &ModelWindow::beginSourceChange),
            connect(source, &M::layoutChanged, this, &ModelWindow::endSourceChange),
            connect(source, &M::dataChanged, this, &ModelWindow::sourceDataChanged),
            connect(source, &QObject::destroyed, this, [this] { setSourceModel(nullptr); }),
        };
    }
    endResetModel();
    Q_EMIT sourceRowsChanged();
}

void ModelWindow::beginSourceChange()
{
    if (m_resetting)
        return;
    m_resetting = true;
    beginResetModel();
    m_rows.clear();
}

void ModelWindow::endSourceChange()
{
    if (!m_resetting)
        return;
    m_resetting = false;
    endResetModel();
    Q_EMIT sourceRowsChanged();
}

void ModelWindow::setRows(const QList<int> &rows)
{
    if (rows == m_rows || m_resetting)
        return;
    // Rows that leave, from the back so that the places before stay valid.
    for (qsizetype end = m_rows.size() - 1; end >= 0;) {
        if (std::binary_search(rows.cbegin(), rows.cend(), m_rows[end])) {
            --end;
            continue;
        }
        qsizetype first = end;
        while (first > 0 && !std::binary_search(rows.cbegin(), rows.cend(), m_rows[first - 1]))
            --first;
        beginRemoveRows({}, int(first), int(end));
        m_rows.remove(first, end - first + 1);
        endRemoveRows();
        end = first - 1;
    }
    // What is left is part of `rows`: insert the runs missing before each
    // kept row and after the last.
    for (qsizetype at = 0; at < rows.size();) {
        if (at < m_rows.size() && m_rows[at] == rows[at]) {
            ++at;
            continue;
        }
        const int next = at < m_rows.size() ? m_rows[at] : std::numeric_limits<int>::max();
        qsizetype end = at;
        while (end < rows.size() && rows[end] < next)
            ++end;
        beginInsertRows({}, int(at), int(end - 1));
        m_rows.insert(at, end - at, 0);
        std::copy(rows.cbegin() + at, rows.cbegin() + end, m_rows.begin() + at);
        endInsertRows();
        at = end;
    }
}

void ModelWindow::sourceDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles)
{
    if (topLeft.parent().isValid() || m_rows.isEmpty())
        return;
    // The rows shown in [top, bottom] are one run, the rows being sorted.
    const auto first = std::lower_bound(m_rows.cbegin(), m_rows.cend(), topLeft.row());
    const auto last = std::upper_bound(first, m_rows.cend(), bottomRight.row());
    if (first == last)
        return;
    Q_EMIT dataChanged(index(int(first - m_rows.cbegin())), index(int(last - m_rows.cbegin()) - 1), roles);
}

int ModelWindow::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant ModelWindow::data(const QModelIndex &index, int role) const
{
    if (!m_source || !index.isValid() || index.row() >= m_rows.size())
        return {};
    const int row = m_rows[index.row()];
    if (role == m_cellRole)
        return row;
    return m_source->data(m_source->index(row, 0), role);
}

QHash<int, QByteArray> ModelWindow::roleNames() const
{
    QHash<int, QByteArray> names = m_source ? m_source->roleNames() : QHash<int, QByteArray>{};
    names.insert(m_cellRole, QByteArrayLiteral("cell"));
    return names;
}

} // namespace ovrin
