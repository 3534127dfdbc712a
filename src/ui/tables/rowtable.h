#pragma once

#include <QAbstractListModel>
#include <QJsonArray>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace ovrin {

// Page arithmetic of the paged tables, kept pure so it can be checked by table.
namespace paging {
int pageCount(qsizetype rows, int pageSize);
// Clamps a 1-based page into 1..pageCount.
int clampPage(int page, qsizetype rows, int pageSize);
// The pager's items: page numbers, with 0 standing for a gap ("…") when
// there are too many pages to list them all.
QList<int> pagerItems(int page, int pageCount);
// The page-size choice is offered above this many rows.
inline constexpr qsizetype kSizeChoiceAbove = 50;
inline constexpr int kDefaultPageSize = 10;
inline constexpr int kPageSizes[] = {10, 20, 50, 100};
} // namespace paging

// The rows of a data table, shown a page at a time. It holds every row that a
// reply brought; the model exposes only the current page, each row as the
// texts of its cells ("as received": see displayAsReceived), so a table of
// 100,000 rows costs one page of delegates.
class RowTable : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList fields READ fields WRITE setFields NOTIFY fieldsChanged)
    Q_PROPERTY(int rowCount READ totalRows NOTIFY rowsChanged)
    Q_PROPERTY(int page READ page WRITE setPage NOTIFY pageChanged)
    Q_PROPERTY(int pageSize READ pageSize WRITE setPageSize NOTIFY pageChanged)
    Q_PROPERTY(int pageCount READ pageCount NOTIFY pageChanged)
    Q_PROPERTY(QVariantList pagerItems READ pagerItems NOTIFY pageChanged)
    Q_PROPERTY(bool sizeChoice READ sizeChoice NOTIFY rowsChanged)
    // The page-size choice: [{ value: 10, text: "10 / page" }, …].
    Q_PROPERTY(QVariantList pageSizeChoices READ pageSizeChoices CONSTANT)

public:
    enum Roles { CellsRole = Qt::UserRole + 1, StripeRole };

    explicit RowTable(QObject *parent = nullptr);
    ~RowTable() override = default;

    QStringList fields() const { return m_fields; }
    void setFields(const QStringList &fields);
    int totalRows() const { return int(m_rows.size()); }
    int page() const { return m_page; }
    void setPage(int page);
    int pageSize() const { return m_pageSize; }
    void setPageSize(int size);
    int pageCount() const;
    QVariantList pagerItems() const;
    bool sizeChoice() const { return m_rows.size() > paging::kSizeChoiceAbove; }
    static QVariantList pageSizeChoices();

    // Replaces all rows and goes back to page 1.
    Q_INVOKABLE void setRows(QJsonArray rows);
    const QJsonArray &rows() const { return m_rows; }

    Q_INVOKABLE void previous() { setPage(m_page - 1); }
    Q_INVOKABLE void next() { setPage(m_page + 1); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void fieldsChanged();
    void rowsChanged();
    void pageChanged();

protected:
    // The text of one cell of a row: the field as received. A table whose
    // rows carry a derived field works it out here, for the rows shown only.
    virtual QString cellText(const QJsonObject &row, const QString &field) const;

private:
    qsizetype pageStart() const { return qsizetype(m_page - 1) * m_pageSize; }

    QStringList m_fields;
    QJsonArray m_rows;
    int m_page = 1;
    int m_pageSize = paging::kDefaultPageSize;
};

} // namespace ovrin
