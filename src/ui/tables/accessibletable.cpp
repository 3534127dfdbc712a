/*
 * Answers accessibility queries for a table drawn by plain items, and moves a current cell through
 * it by keyboard. The factory gives a table its interface, which makes header and cell interfaces
 * on demand and reads texts and boxes back from the item. Changes of rows, titles or empty text
 * meet in shapeChanged, which puts the current cell back inside the page and drops the cells made
 * so far. Screen readers hear of the current cell through a queued call, so the cell is looked up
 * only after that dropping is done.
 */
#include "accessibletable.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QHash>
#include <QKeyEvent>
#include <QQmlProperty>
#include <QQuickWindow>
#include <QtQml/qqml.h>
#include <algorithm>

namespace ovrin {

namespace {

class TableInterface;

// A header cell (row -1), a cell, or the text shown while there are no rows
// (row -2): made by the table's interface, which owns it through the cache.
class CellInterface : public QAccessibleInterface, public QAccessibleTableCellInterface
{
public:
    // Keeps a bare pointer to the table's interface, so a cell must not outlive it; the interface
    // deletes its cells in its destructor.
    CellInterface(TableInterface *table, int row, int column) : m_tableIface(table), m_row(row), m_column(column) {}

    bool isValid() const override;
    QObject *object() const override { return nullptr; }
    QWindow *window() const override;
    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override;
    QAccessible::Role role() const override
    {
        return m_row == -1 ? QAccessible::ColumnHeader : (m_row == -2 ? QAccessible::StaticText : QAccessible::Cell);
    }
    QAccessible::State state() const override;
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // Headers and the empty text have negative rows, so they offer no cell interface and are
        // known by role and name alone.
        return type == QAccessible::TableCellInterface && m_row >= 0
                   ? static_cast<QAccessibleTableCellInterface *>(this)
                   : nullptr;
    }

    // Cell
    bool isSelected() const override { return false; }
    QList<QAccessibleInterface *> columnHeaderCells() const override;
    QList<QAccessibleInterface *> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return m_column; }
    int rowIndex() const override { return m_row; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface *table() const override;

private:
    TableInterface *m_tableIface;
    int m_row;
    int m_column;
};

// Maps one flat child index to headers, cells or the empty text, and makes the interface for an
// index when it is first asked for. The table item may be destroyed first, so methods check
// m_table before they use it.
class TableInterface : public QAccessibleObject, public QAccessibleTableInterface, public QAccessibleActionInterface
{
public:
    explicit TableInterface(AccessibleTable *table) : QAccessibleObject(table)
    {
        // Cells are remade for the new shape: the old ones may name rows
        // that are gone.
        // (Cut when this goes, which may be before the table does.)
        m_shapeChanged = QObject::connect(table, &AccessibleTable::shapeChanged, table, [this] { dropCells(); });
        m_table = table;
    }
    // The shape connection captures this, and the cells point back to it, so both must go before
    // the interface does.
    ~TableInterface() override
    {
        QObject::disconnect(m_shapeChanged);
        dropCells();
    }

    AccessibleTable *item() const { return m_table; }

    // Children: the column headers, then the cells row by row; with no rows,
    // the empty text after the headers.
    int headerCount() const { return m_table ? m_table->columnCount() : 0; }
    // The empty text counts as a child only when it has something to say; childCount() and child()
    // must agree on this, or indexes would shift.
    bool showsEmpty() const { return m_table && m_table->rowCount() == 0 && !m_table->emptyText().isEmpty(); }
    int childCount() const override
    {
        if (!m_table)
            return 0;
        return headerCount() + m_table->rowCount() * m_table->columnCount() + (showsEmpty() ? 1 : 0);
    }
    QAccessibleInterface *child(int index) const override
    {
        if (!m_table || index < 0 || index >= childCount())
            return nullptr;
        // A child already made is returned again, so an index keeps one interface until the cells
        // are dropped. An index not in the hash gives id 0, which means none.
        if (const auto id = m_cells.value(index))
            return QAccessible::accessibleInterface(id);
        const int columns = m_table->columnCount();
        // Indexes below the column count are headers: row -1, with the index itself as the column.
        int row = -1;
        int column = index;
        if (index >= columns) {
            if (showsEmpty()) {
                row = -2;
                column = 0;
            } else {
                // With 3 columns, index 7 is 4 past the headers: row 4 / 3 = 1, column 4 % 3 = 1.
                // The divisor is not zero here, since without columns the empty text is the only
                // possible child and it was handled above.
                row = (index - columns) / columns;
                column = (index - columns) % columns;
            }
        }
        auto *cell = new CellInterface(const_cast<TableInterface *>(this), row, column);
        // Registering hands the cell to Qt's accessibility cache. Only the id is kept here, and
        // dropCells() uses it to have the cell deleted.
        m_cells.insert(index, QAccessible::registerAccessibleInterface(cell));
        return cell;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        const auto id = QAccessible::uniqueId(const_cast<QAccessibleInterface *>(child));
        // The hash is keyed by index, so finding an id means walking it. A child that is not among
        // the present cells gives -1.
        for (auto it = m_cells.cbegin(); it != m_cells.cend(); ++it) {
            if (it.value() == id)
                return it.key();
        }
        return -1;
    }
    // Takes screen coordinates, as rect() gives them, and makes the children as it goes. Headers
    // are tested first, which matters when there are no rows: the empty text's box covers the
    // whole table, headers included.
    QAccessibleInterface *childAt(int x, int y) const override
    {
        for (int i = 0; i < childCount(); ++i) {
            QAccessibleInterface *c = child(i);
            if (c && c->rect().contains(x, y))
                return c;
        }
        return nullptr;
    }
    QAccessibleInterface *parent() const override
    {
        if (!m_table)
            return nullptr;
        // The nearest ancestor in the tree, or the window.
        QQuickWindow *window = m_table->window();
        // Stops below the window's content item, for which the window's own interface answers
        // instead. Ancestors without an interface are passed over.
        for (QQuickItem *p = m_table->parentItem(); p && (!window || p != window->contentItem()); p = p->parentItem()) {
            if (QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(p))
                return iface;
        }
        return window ? QAccessible::queryAccessibleInterface(window) : nullptr;
    }
    QWindow *window() const override { return m_table ? m_table->window() : nullptr; }
    QString text(QAccessible::Text t) const override
    {
        if (!m_table)
            return {};
        // Name and description are what QML set through the Accessible attached property. The
        // item's QML context is passed so that the attached type's name can be resolved; a
        // property that can't be read gives an empty string.
        if (t == QAccessible::Name || t == QAccessible::Description)
            return QQmlProperty(m_table,
                                t == QAccessible::Name ? QStringLiteral("Accessible.name")
                                                       : QStringLiteral("Accessible.description"),
                                qmlContext(m_table))
                .read()
                .toString();
        return {};
    }
    QRect rect() const override
    {
        return m_table ? globalRect(m_table, QRectF(0, 0, m_table->width(), m_table->height())) : QRect();
    }
    QAccessible::Role role() const override { return QAccessible::Table; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!m_table || !m_table->isVisible())
            s.invisible = true;
        s.readOnly = true;
        if (m_table) {
            s.focusable = m_table->activeFocusOnTab();
            s.focused = m_table->hasActiveFocus();
        }
        return s;
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface *>(this);
        // Offered only while Tab can stop at the table. doAction() checks this again, because it
        // may have changed since the interface was handed out.
        if (type == QAccessible::ActionInterface && m_table && m_table->activeFocusOnTab())
            return static_cast<QAccessibleActionInterface *>(this);
        return nullptr;
    }

    // Action: the table can be given the focus, as Tab gives it.
    QStringList actionNames() const override { return {setFocusAction()}; }
    void doAction(const QString &action) override
    {
        if (action == setFocusAction() && m_table && m_table->activeFocusOnTab())
            m_table->forceActiveFocus(Qt::TabFocusReason);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

    // Table
    QAccessibleInterface *caption() const override { return nullptr; }
    QAccessibleInterface *summary() const override { return nullptr; }
    QAccessibleInterface *cellAt(int row, int column) const override
    {
        if (!m_table || row < 0 || column < 0 || row >= m_table->rowCount() || column >= m_table->columnCount())
            return nullptr;
        // The reverse of the sum in child(): with 4 columns, row 2, column 1 is 4 + 2 * 4 + 1 =
        // 13. The bounds are checked first, since a column too large would otherwise land in the
        // next row.
        return child(headerCount() + row * m_table->columnCount() + column);
    }
    QAccessibleInterface *headerAt(int column) const
    {
        return m_table && column >= 0 && column < headerCount() ? child(column) : nullptr;
    }
    int selectedCellCount() const override { return 0; }
    QList<QAccessibleInterface *> selectedCells() const override { return {}; }
    QString columnDescription(int column) const override
    {
        // value() gives an empty string for a column outside the titles.
        return m_table ? m_table->titles().value(column) : QString();
    }
    int columnCount() const override { return m_table ? m_table->columnCount() : 0; }
    QString rowDescription(int) const override { return {}; }
    int rowCount() const override { return m_table ? m_table->rowCount() : 0; }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return 0; }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override { return {}; }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int) const override { return false; }
    bool selectRow(int) override { return false; }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent *) override { dropCells(); }

    // Goes from the item to the scene, then to the screen by the window's origin. Rounding is
    // outward so that the box is covered whole: x 10.4 and width 20.2 become x 10 and width 21. An
    // empty box gives a null rectangle, which contains no point.
    static QRect globalRect(const QQuickItem *item, const QRectF &box)
    {
        if (!item || !item->window() || box.isEmpty())
            return {};
        const QRectF scene = item->mapRectToScene(box);
        const QPoint origin = item->window()->mapToGlobal(QPoint(0, 0));
        return scene.translated(origin).toAlignedRect();
    }

private:
    void dropCells()
    {
        // The hash is emptied before the deletions, so a lookup made while they run can't find a
        // cell that is going.
        const auto cells = std::exchange(m_cells, {});
        for (const auto id : cells)
            QAccessible::deleteAccessibleInterface(id);
    }

    // Becomes null by itself when the item is destroyed, which is how this interface and its cells
    // notice.
    QPointer<AccessibleTable> m_table;
    QMetaObject::Connection m_shapeChanged;
    // Child index to cache id. Mutable because child() is const and fills it on demand.
    mutable QHash<int, QAccessible::Id> m_cells;
};

// A cell stays valid as long as the item exists; a change of shape deletes the cell instead of
// marking it.
bool CellInterface::isValid() const { return m_tableIface->item() != nullptr; }

QWindow *CellInterface::window() const { return m_tableIface->window(); }

QAccessibleInterface *CellInterface::parent() const { return m_tableIface; }

QAccessibleInterface *CellInterface::table() const { return m_tableIface; }

QList<QAccessibleInterface *> CellInterface::columnHeaderCells() const
{
    QAccessibleInterface *header = m_tableIface->headerAt(m_column);
    return header ? QList<QAccessibleInterface *>{header} : QList<QAccessibleInterface *>{};
}

QString CellInterface::text(QAccessible::Text t) const
{
    const AccessibleTable *table = m_tableIface->item();
    // Only the name carries text. Other kinds of text, such as the description, come back empty.
    if (!table || t != QAccessible::Name)
        return {};
    if (m_row == -2)
        return table->emptyText();
    if (m_row == -1)
        return table->titles().value(m_column);
    return table->cellText(m_row, m_column);
}

QRect CellInterface::rect() const
{
    const AccessibleTable *table = m_tableIface->item();
    if (!table)
        return {};
    if (m_row == -2)
        return TableInterface::globalRect(table, QRectF(0, 0, table->width(), table->height()));
    // Empty when the row has no item on screen or the column has no edges.
    return TableInterface::globalRect(table,
                                      m_row == -1 ? table->headerRect(m_column) : table->cellRect(m_row, m_column));
}

QAccessible::State CellInterface::state() const
{
    QAccessible::State s;
    s.readOnly = true;
    const AccessibleTable *table = m_tableIface->item();
    if (!table || !table->isVisible())
        s.invisible = true;
    // A cell takes the focus through its table.
    if (table && m_row >= 0) {
        s.focusable = table->activeFocusOnTab();
        // At most one cell matches, the current one, and only while the table itself has the
        // focus.
        s.focused = table->hasActiveFocus() && table->currentRow() == m_row && table->currentColumn() == m_column;
    }
    return s;
}

QAccessibleInterface *tableFactory(const QString &, QObject *object)
{
    if (auto *table = qobject_cast<AccessibleTable *>(object))
        return new TableInterface(table);
    // Null for other objects lets Qt go on to ask the remaining factories.
    return nullptr;
}

} // namespace

AccessibleTable::AccessibleTable(QQuickItem *parent) : QQuickItem(parent)
{
    // After Qt Quick's own, so that it is asked first.
    static const bool installed = [] {
        // Runs once per process, however many tables are made; a second installation would add
        // nothing.
        QAccessible::installFactory(tableFactory);
        return true;
    }();
    Q_UNUSED(installed);
    // New titles can change the column count, so they count as a new shape: the current cell is
    // clamped and the cells are dropped.
    connect(this, &AccessibleTable::titlesChanged, this, &AccessibleTable::shapeChanged);
    connect(this, &AccessibleTable::shapeChanged, this, &AccessibleTable::clampCurrent);
    // currentBox is worked out from the edges but notifies through currentChanged, so moved edges
    // must raise that signal too.
    connect(this, &AccessibleTable::edgesChanged, this, &AccessibleTable::currentChanged);
}

QRectF AccessibleTable::currentBox() const
{
    return rowCount() > 0 ? cellRect(m_currentRow, m_currentColumn) : QRectF();
}

void AccessibleTable::setCurrent(int row, int column)
{
    // The upper bound is held at 0 when there are no rows, because std::clamp needs a low bound no
    // greater than the high one. With 5 rows, Down from row 4 asks for 5, gets 4, and returns
    // below without a signal.
    row = std::clamp(row, 0, std::max(0, rowCount() - 1));
    column = std::clamp(column, 0, std::max(0, columnCount() - 1));
    if (row == m_currentRow && column == m_currentColumn)
        return;
    m_currentRow = row;
    m_currentColumn = column;
    Q_EMIT currentChanged();
    announceCurrent();
}

void AccessibleTable::clampCurrent()
{
    const int row = m_currentRow;
    const int column = m_currentColumn;
    // No clamped row equals -1, so setCurrent() always gets past its early return. With 5 rows on
    // the new page, row 7 becomes 4, while row 2 stays 2 and is still announced.
    m_currentRow = -1; // a new page: told again even where the place stays
    setCurrent(row, column);
}

void AccessibleTable::announceCurrent()
{
    // After the focus event of the table itself, which comes once the focus
    // has moved; cells are made anew when the page changes.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Checked when the call is delivered, not when it was queued: the focus may have moved
            // on or the rows may have gone meanwhile. The current cell is read then as well, so
            // the latest place is the one announced.
            if (!hasActiveFocus() || rowCount() == 0 || !QAccessible::isActive())
                return;
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(this);
            QAccessibleTableInterface *table = iface ? iface->tableInterface() : nullptr;
            if (QAccessibleInterface *cell = table ? table->cellAt(m_currentRow, m_currentColumn) : nullptr) {
                QAccessibleEvent ev(cell, QAccessible::Focus);
                QAccessible::updateAccessibility(&ev);
            }
        },
        Qt::QueuedConnection);
}

void AccessibleTable::keyPressEvent(QKeyEvent *event)
{
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    // Is -1 with no rows, as lastColumn is with no columns; setCurrent() turns both into 0.
    const int lastRow = rowCount() - 1;
    const int lastColumn = columnCount() - 1;
    switch (event->key()) {
    case Qt::Key_Up:
        setCurrent(m_currentRow - 1, m_currentColumn);
        break;
    case Qt::Key_Down:
        setCurrent(m_currentRow + 1, m_currentColumn);
        break;
    case Qt::Key_Left:
        setCurrent(m_currentRow, m_currentColumn - 1);
        break;
    case Qt::Key_Right:
        setCurrent(m_currentRow, m_currentColumn + 1);
        break;
    case Qt::Key_Home:
        setCurrent(ctrl ? 0 : m_currentRow, 0);
        break;
    case Qt::Key_End:
        setCurrent(ctrl ? lastRow : m_currentRow, lastColumn);
        break;
    default:
        // Other keys are left to the base class, and the return skips the accept below.
        QQuickItem::keyPressEvent(event);
        return;
    }
    // Accepted even where nothing moved, so Down on the last row does not travel on to a parent
    // item.
    event->accept();
}

void AccessibleTable::focusInEvent(QFocusEvent *event)
{
    QQuickItem::focusInEvent(event);
    // The place is the same, but the signal makes bindings read currentBox again. It is computed
    // from the row item's geometry, whose changes raise no signal here.
    Q_EMIT currentChanged();
    announceCurrent();
}

void AccessibleTable::focusOutEvent(QFocusEvent *event)
{
    QQuickItem::focusOutEvent(event);
    // Nothing is announced here, since announceCurrent() speaks only while the table has the
    // focus.
    Q_EMIT currentChanged();
}

void AccessibleTable::setTable(RowTable *table)
{
    if (table == m_table)
        return;
    // Without this the former model would go on resetting the shape of a table that no longer
    // shows it.
    for (const auto &c : std::exchange(m_tableConnections, {}))
        disconnect(c);
    m_table = table;
    if (table) {
        // The page shown is the model: a new page, page size or set of rows
        // resets it.
        m_tableConnections = {connect(table, &QAbstractItemModel::modelReset, this, &AccessibleTable::shapeChanged),
                              connect(table, &QAbstractItemModel::rowsInserted, this, &AccessibleTable::shapeChanged),
                              connect(table, &QAbstractItemModel::rowsRemoved, this, &AccessibleTable::shapeChanged)};
    }
    Q_EMIT tableChanged();
    // Sent for a null table too: the row count falls to 0, and the cells made for the former rows
    // must go.
    Q_EMIT shapeChanged();
}

void AccessibleTable::setTitles(const QStringList &titles)
{
    if (titles == m_titles)
        return;
    m_titles = titles;
    Q_EMIT titlesChanged();
}

void AccessibleTable::setEdges(const QList<qreal> &edges)
{
    if (edges == m_edges)
        return;
    m_edges = edges;
    Q_EMIT edgesChanged();
}

void AccessibleTable::setHeader(QQuickItem *header)
{
    if (header == m_header)
        return;
    m_header = header;
    Q_EMIT headerChanged();
}

void AccessibleTable::setBody(QQuickItem *body)
{
    if (body == m_body)
        return;
    m_body = body;
    Q_EMIT bodyChanged();
}

void AccessibleTable::setEmptyText(const QString &text)
{
    if (text == m_emptyText)
        return;
    m_emptyText = text;
    Q_EMIT emptyTextChanged();
    // The empty text is itself a child while there are no rows, so setting or clearing it can
    // change the child count.
    Q_EMIT shapeChanged();
}

int AccessibleTable::rowCount() const { return m_table ? m_table->rowCount() : 0; }

QString AccessibleTable::cellText(int row, int column) const
{
    if (!m_table)
        return {};
    // A row with fewer cells than there are titles gives an empty string for the rest.
    return m_table->data(m_table->index(row), RowTable::CellsRole).toStringList().value(column);
}

QQuickItem *AccessibleTable::rowItem(int row) const
{
    if (!m_body)
        return nullptr;
    int n = 0;
    for (QQuickItem *child : m_body->childItems()) {
        // Only children named as rows are counted, so other items in the body don't shift the
        // numbering: with a row, another item and a row, row 1 is the third child. The child order
        // must match the model's.
        if (child->objectName() != u"table_row")
            continue;
        if (n++ == row)
            return child;
    }
    return nullptr;
}

QRectF AccessibleTable::columnSpan(int column, const QRectF &rowBox) const
{
    // A column needs both its edges, so n columns take n + 1 of them. With edges 0, 120, 200,
    // column 1 starts at 120 and is 80 wide, and column 2 has no box.
    if (column < 0 || column + 1 >= m_edges.size() || rowBox.isEmpty())
        return {};
    return QRectF(m_edges.at(column), rowBox.y(), m_edges.at(column + 1) - m_edges.at(column), rowBox.height());
}

QRectF AccessibleTable::cellRect(int row, int column) const
{
    QQuickItem *item = rowItem(row);
    if (!item)
        return {};
    // Only the y and height of the mapped box are used; x and width come from the edges, which
    // must therefore be in this item's coordinates.
    return columnSpan(column, item->mapRectToItem(this, QRectF(0, 0, item->width(), item->height())));
}

QRectF AccessibleTable::headerRect(int column) const
{
    if (!m_header)
        return {};
    // Uses the same edges as the cells, so a header lines up with its column.
    return columnSpan(column, m_header->mapRectToItem(this, QRectF(0, 0, m_header->width(), m_header->height())));
}

} // namespace ovrin
