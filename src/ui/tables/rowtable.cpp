#include "rowtable.h"

#include "formats.h"

#include <QJsonObject>

#include <algorithm>

namespace ovrin {

namespace paging {

int pageCount(qsizetype rows, int pageSize)
{
    if (pageSize <= 0 || rows <= 0)
        return 1;
    return int((rows + pageSize - 1) / pageSize);
}

int clampPage(int page, qsizetype rows, int pageSize) { return std::clamp(page, 1, pageCount(rows, pageSize)); }

QList<int> pagerItems(int page, int count)
{
    QList<int> items;
    if (count <= 9) {
        for (int p = 1; p <= count; ++p)
            items.append(p);
        return items;
    }
    // First, last, and two pages either side of the current one.
    int from = std::max(2, page - 2);
    int to = std::min(count - 1, page + 2);
    if (page <= 4)
        to = 5;
    if (page >= count - 3)
        from = count - 4;
    items.append(1);
    if (from > 2)
        items.append(0);
    for (int p = from; p <= to; ++p)
        items.append(p);
    if (to < count - 1)
        items.append(0);
    items.append(count);
    return items;
}

} // namespace paging

RowTable::RowTable(QObject *parent) : QAbstractListModel(parent) {}

void RowTable::setFields(const QStringList &fields)
{
    if (m_fields == fields)
        return;
    beginResetModel();
    m_fields = fields;
    endResetModel();
    Q_EMIT fieldsChanged();
}

void RowTable::setRows(QJsonArray rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    m_page = 1;
    endResetModel();
    Q_EMIT rowsChanged();
    Q_EMIT pageChanged();
}

void RowTable::setPage(int page)
{
    page = paging::clampPage(page, m_rows.size(), m_pageSize);
    if (page == m_page)
        return;
    beginResetModel();
    m_page = page;
    endResetModel();
    Q_EMIT pageChanged();
}

void RowTable::setPageSize(int size)
{
    if (size <= 0 || size == m_pageSize)
        return;
    beginResetModel();
    m_pageSize = size;
    m_page = paging::clampPage(m_page, m_rows.size(), m_pageSize);
    endResetModel();
    Q_EMIT pageChanged();
}

int RowTable::pageCount() const { return paging::pageCount(m_rows.size(), m_pageSize); }

QVariantList RowTable::pagerItems() const
{
    QVariantList items;
    if (m_rows.isEmpty())
        return items;
    for (int p : paging::pagerItems(m_page, pageCount()))
        items.append(p);
    return items;
}

int RowTable::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    const qsizetype left = m_rows.size() - pageStart();
    return int(std::clamp<qsizetype>(left, 0, m_pageSize));
}

QVariant RowTable::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const qsizetype at = pageStart() + index.row();
    if (role == StripeRole)
        return index.row() % 2 == 0;
    if (role != CellsRole || at >= m_rows.size())
        return {};
    const QJsonObject row = m_rows.at(at).toObject();
    QStringList cells;
    cells.reserve(m_fields.size());
    for (const QString &field : m_fields)
        cells.append(cellText(row, field));
    return cells;
}

QString RowTable::cellText(const QJsonObject &row, const QString &field) const
{
    return displayAsReceived(row.value(field));
}

QVariantList RowTable::pageSizeChoices()
{
    QVariantList choices;
    for (const int size : paging::kPageSizes)
        choices.append(QVariantMap{{QStringLiteral("value"), size},
                                   {QStringLiteral("text"), QStringLiteral("%1 / page").arg(size)}});
    return choices;
}

QHash<int, QByteArray> RowTable::roleNames() const { return {{CellsRole, "cells"}, {StripeRole, "stripe"}}; }

} // namespace ovrin
