#pragma once

#include "rowtable.h"

#include <QList>
#include <QPointer>
#include <QQuickItem>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace ovrin {

// The box of a paged table as one table in the accessibility tree: its
// column headers, then its cells row by row, each cell knowing its row and
// column, so that a screen reader moves by row and by column and says where
// it is. The table's own items draw it; this item holds them, and their
// texts and boxes are read from the rows and the column edges it is given.
// Its accessibility interface is written here (Qt Quick has none for a
// table made of plain items) and comes from the factory installed with the
// first such table.
class AccessibleTable : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ovrin::RowTable *table READ table WRITE setTable NOTIFY tableChanged)
    Q_PROPERTY(QStringList titles READ titles WRITE setTitles NOTIFY titlesChanged)
    // The x of each column's left edge, and of the last one's right edge.
    Q_PROPERTY(QList<qreal> edges READ edges WRITE setEdges NOTIFY edgesChanged)
    // The header row, and the item whose children are the rows shown, in
    // order, each with the object name "table_row".
    Q_PROPERTY(QQuickItem *header READ header WRITE setHeader NOTIFY headerChanged)
    Q_PROPERTY(QQuickItem *body READ body WRITE setBody NOTIFY bodyChanged)
    // Shown in place of the cells while the table has no rows.
    Q_PROPERTY(QString emptyText READ emptyText WRITE setEmptyText NOTIFY emptyTextChanged)
    // The cell under the keyboard while the table has the focus: the arrow
    // keys move it, Home and End go to the row's ends, Ctrl+Home and
    // Ctrl+End to the page's first and last cell. The screen reader is told
    // that cell has the focus. Its box, in this item's coordinates, is empty
    // while there is none.
    Q_PROPERTY(int currentRow READ currentRow NOTIFY currentChanged)
    Q_PROPERTY(int currentColumn READ currentColumn NOTIFY currentChanged)
    Q_PROPERTY(QRectF currentBox READ currentBox NOTIFY currentChanged)

public:
    explicit AccessibleTable(QQuickItem *parent = nullptr);

    RowTable *table() const { return m_table; }
    void setTable(RowTable *table);
    QStringList titles() const { return m_titles; }
    void setTitles(const QStringList &titles);
    QList<qreal> edges() const { return m_edges; }
    void setEdges(const QList<qreal> &edges);
    QQuickItem *header() const { return m_header; }
    void setHeader(QQuickItem *header);
    QQuickItem *body() const { return m_body; }
    void setBody(QQuickItem *body);
    QString emptyText() const { return m_emptyText; }
    void setEmptyText(const QString &text);

    // What the interface reads: the rows and columns shown, a cell's text,
    // and boxes in this item's coordinates (an empty box for none).
    int rowCount() const;
    int columnCount() const { return int(m_titles.size()); }
    QString cellText(int row, int column) const;
    QRectF cellRect(int row, int column) const;
    QRectF headerRect(int column) const;
    int currentRow() const { return m_currentRow; }
    int currentColumn() const { return m_currentColumn; }
    QRectF currentBox() const;

Q_SIGNALS:
    void tableChanged();
    void titlesChanged();
    void edgesChanged();
    void headerChanged();
    void bodyChanged();
    void emptyTextChanged();
    void currentChanged();
    // The rows or the columns changed: every cell the tree knows is gone.
    void shapeChanged();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void setCurrent(int row, int column);
    // Keeps the current cell inside the page shown and tells the screen
    // reader where the focus is.
    void clampCurrent();
    void announceCurrent();
    QQuickItem *rowItem(int row) const;
    QRectF columnSpan(int column, const QRectF &rowBox) const;

    QPointer<RowTable> m_table;
    QStringList m_titles;
    QList<qreal> m_edges;
    QPointer<QQuickItem> m_header;
    QPointer<QQuickItem> m_body;
    QString m_emptyText;
    QList<QMetaObject::Connection> m_tableConnections;
    int m_currentRow = 0;
    int m_currentColumn = 0;
};

} // namespace ovrin
