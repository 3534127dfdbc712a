/*
 * Shows a model in equal cells of a 24-column grid, asking only for the rows near the visible
 * area, around the focus and at both ends. Scrolling, resizing and focus changes call refresh(),
 * which only ever adds rows; updatePolish() later cuts them down to the wanted ones and places the
 * children by their attached `cell`. cellRect() derives a cell's place from its number, so cells
 * need no neighbours to be placed. Nothing is made until componentComplete() has hooked up the
 * watchers and read the count.
 */
#include "lazygrid.h"

#include <QQuickWindow>
#include <QtQml/qqml.h>

#include <algorithm>

namespace ovrin {

namespace {

// Looks without creating: a child that has no attached object gives -1, and place() then leaves it
// alone.
int cellGivenBy(QObject *child)
{
    const auto *attached = qobject_cast<LazyGridAttached *>(qmlAttachedPropertiesObject<LazyGrid>(child, false));
    return attached ? attached->cell() : -1;
}

} // namespace

void LazyGridAttached::setCell(int cell)
{
    if (cell == m_cell)
        return;
    m_cell = cell;
    Q_EMIT cellChanged();
}

LazyGrid::LazyGrid(QQuickItem *parent) : QQuickItem(parent)
{
    connect(&m_window, &ModelWindow::sourceRowsChanged, this, &LazyGrid::updateCount);
}

void LazyGrid::setModel(QAbstractItemModel *model)
{
    if (model == m_window.sourceModel())
        return;
    m_window.setSourceModel(model);
    Q_EMIT modelChanged();
}

void LazyGrid::setTrailing(int trailing)
{
    if (trailing == m_trailing)
        return;
    // Trailing cells come after the model's rows. They add to the height and can fill the last
    // line, but rowsToShow() does not deal with them, so no refresh() is needed here.
    m_trailing = std::max(0, trailing);
    Q_EMIT trailingChanged();
    updateHeight();
    polish();
}

void LazyGrid::setSpan(int span)
{
    if (span == m_span)
        return;
    m_span = span;
    Q_EMIT spanChanged();
    updateHeight();
    refresh();
    polish();
}

void LazyGrid::setCellHeight(qreal height)
{
    if (qFuzzyCompare(m_cellHeight, height))
        return;
    m_cellHeight = height;
    Q_EMIT cellHeightChanged();
    updateHeight();
    refresh();
    polish();
}

void LazyGrid::setColumnGap(qreal gap)
{
    if (qFuzzyCompare(m_columnGap, gap))
        return;
    m_columnGap = gap;
    Q_EMIT columnGapChanged();
    // The gap moves cells sideways only: the lines, and so the height and the rows in sight, stay
    // as they are.
    polish();
}

void LazyGrid::setRowGap(qreal gap)
{
    if (qFuzzyCompare(m_rowGap, gap))
        return;
    m_rowGap = gap;
    Q_EMIT rowGapChanged();
    updateHeight();
    refresh();
    polish();
}

void LazyGrid::setSpread(bool spread)
{
    if (spread == m_spread)
        return;
    m_spread = spread;
    Q_EMIT spreadChanged();
    polish();
}

void LazyGrid::setMakeAllUpTo(int rows)
{
    if (rows == m_makeAllUpTo)
        return;
    m_makeAllUpTo = std::max(0, rows);
    Q_EMIT makeAllUpToChanged();
    refresh();
    polish();
}

QRectF LazyGrid::cellRect(int cell) const
{
    // As Grid24 places cells of `span` columns, line after line.
    const qreal column = (width() + m_columnGap) / 24.0;
    const int line = cell / perLine();
    const int inLine = cell % perLine();
    const int used = inLine * m_span;
    qreal x = used * column;
    if (m_spread) {
        // Only the last line can be short; Grid24 shares its free columns
        // out between its cells.
        const qint64 cells = qint64(m_count) + m_trailing;
        const qint64 onLine = std::min<qint64>(perLine(), cells - qint64(line) * perLine());
        const int lineUsed = int(onLine) * std::clamp(m_span, 0, 24);
        if (onLine >= 2 && lineUsed < 24)
            x += (24 - lineUsed) * column / qreal(onLine - 1) * qreal(inLine);
    }
    return {x, line * (m_cellHeight + m_rowGap), std::max<qreal>(0, m_span * column - m_columnGap), m_cellHeight};
}

QList<int> LazyGrid::rowsToShow(const Layout &layout, const QRectF &inSight, int focusCell)
{
    QList<int> rows;
    if (layout.count <= 0)
        return rows;
    if (layout.count <= layout.makeAllUpTo) {
        rows.reserve(layout.count);
        for (int row = 0; row < layout.count; ++row)
            rows.append(row);
        return rows;
    }
    // Drops rows outside the model, so that the neighbours of the focus and a last line that is
    // not full need no checks of their own.
    const auto add = [&](qint64 row) {
        if (row >= 0 && row < layout.count)
            rows.append(int(row));
    };
    // Where Tab and Shift+Tab come in, and where the focus goes next.
    add(0);
    add(layout.count - 1);
    if (focusCell >= 0) {
        add(focusCell - 1);
        add(focusCell);
        add(focusCell + 1);
    }
    // The lines in sight and one more on either side.
    const qreal pitch = layout.cellHeight + layout.rowGap;
    if (!inSight.isEmpty() && layout.cellHeight > 0) {
        const qreal top = std::max<qreal>(0, inSight.top() - pitch);
        const qreal bottom = inSight.bottom() + pitch;
        const qint64 lines = (qint64(layout.count) + layout.perLine - 1) / layout.perLine;
        if (bottom >= 0 && top < qreal(lines) * pitch) {
            const qint64 firstLine = qint64(top / pitch);
            const qint64 lastLine = std::min<qint64>(qint64(bottom / pitch), lines - 1);
            for (qint64 row = firstLine * layout.perLine; row < (lastLine + 1) * layout.perLine; ++row)
                add(row);
        }
    }
    // refresh() passes this list to std::includes and std::set_union, which need sorted input, and
    // compares it with the rows already shown.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

QRectF LazyGrid::inSight() const
{
    QQuickWindow *w = window();
    if (!w || !isVisible() || !isComponentComplete())
        return {};
    // In the grid's own coordinates: a grid whose top is 500 above the window's, in a window 800
    // high, is seen from 500 to 1300. Each clipping ancestor then narrows this.
    QRectF area = mapRectFromScene(QRectF(0, 0, w->width(), w->height()));
    for (QQuickItem *ancestor = parentItem(); ancestor; ancestor = ancestor->parentItem()) {
        if (ancestor->clip())
            area = area.intersected(mapRectFromItem(ancestor, ancestor->clipRect()));
    }
    return area;
}

void LazyGrid::refresh()
{
    if (!isComponentComplete())
        return;
    const QList<int> wanted = rowsToShow(layout(), inSight(), m_focusCell);
    const QList<int> &shown = m_window.rows();
    // Rows already shown are kept even when no longer wanted: 0, 4, 5, 99 shown and 0, 5, 6, 99
    // wanted give 0, 4, 5, 6, 99. The polish asked for below then drops row 4.
    if (!std::includes(shown.cbegin(), shown.cend(), wanted.cbegin(), wanted.cend())) {
        QList<int> both;
        both.reserve(shown.size() + wanted.size());
        std::set_union(shown.cbegin(), shown.cend(), wanted.cbegin(), wanted.cend(), std::back_inserter(both));
        m_window.setRows(both);
    }
    if (m_window.rows() != wanted)
        polish();
}

void LazyGrid::updatePolish()
{
    // Children that come or go during this pass must not ask for another one; see itemChange().
    m_laying = true;
    // Rows out of sight go now, outside any signal handler.
    m_window.setRows(rowsToShow(layout(), inSight(), m_focusCell));
    const auto children = childItems();
    for (QQuickItem *child : children)
        place(child);
    // Done after the children are placed. The focus may have moved on since the request, so it is
    // looked up again; an item without a `visualFocus` property never scrolls the page.
    if (m_scrollToCell >= 0) {
        QQuickItem *focused = window() ? window()->activeFocusItem() : nullptr;
        // Only when the keyboard moved the focus: a click leaves the page where it is.
        if (cellOf(focused) == m_scrollToCell && focused->property("visualFocus").toBool())
            scrollIntoSight(m_scrollToCell);
        // Cleared whether or not it scrolled, so that a later pass for another reason does not
        // move the page.
        m_scrollToCell = -1;
    }
    m_laying = false;
}

void LazyGrid::watch(QQuickItem *child)
{
    // Made here when the child gives no cell yet: a delegate's binding may
    // give it only after the child has joined the grid.
    auto *attached = qobject_cast<LazyGridAttached *>(qmlAttachedPropertiesObject<LazyGrid>(child, true));
    if (!attached)
        return;
    // The cell number may come or change after the child was placed, or once it has left for
    // another parent, in which case it is not this grid's to move.
    connect(attached, &LazyGridAttached::cellChanged, this, [this, child = QPointer<QQuickItem>(child)] {
        if (child && child->parentItem() == this)
            place(child);
    });
}

void LazyGrid::place(QQuickItem *child) const
{
    const int cell = cellGivenBy(child);
    if (cell < 0)
        return;
    const QRectF box = cellRect(cell);
    // Only position and width are set; the child's height is its own, even where it differs from
    // the cell height.
    child->setPosition(box.topLeft());
    child->setWidth(box.width());
}

void LazyGrid::scrollIntoSight(int cell)
{
    QQuickItem *flickable = parentItem();
    while (flickable && !flickable->inherits("QQuickFlickable"))
        flickable = flickable->parentItem();
    if (!flickable)
        return;
    const QRectF box = mapRectToItem(flickable, cellRect(cell));
    // How far the content must move, in the flickable's coordinates. In a view 600 high, a cell
    // from 550 to 650 moves it by 50. One from 100 to 900 is taller than the view and moves it by
    // 100, not 300, so that its top stays visible.
    qreal by = 0;
    if (box.top() < 0)
        by = box.top();
    else if (box.bottom() > flickable->height())
        by = std::min(box.bottom() - flickable->height(), box.top());
    if (by == 0)
        return;
    const qreal origin = flickable->property("originY").toReal();
    // Content shorter than the view gives an end equal to the origin, which keeps the bounds in
    // the order std::clamp needs.
    const qreal end = origin + std::max<qreal>(0, flickable->property("contentHeight").toReal() - flickable->height());
    flickable->setProperty("contentY", std::clamp(flickable->property("contentY").toReal() + by, origin, end));
}

// Climbs from an item deep inside a cell to the grid's direct child, which carries the number. A
// null item or one outside the grid gives -1.
int LazyGrid::cellOf(QQuickItem *item) const
{
    for (; item; item = item->parentItem()) {
        if (item->parentItem() == this)
            return cellGivenBy(item);
    }
    return -1;
}

void LazyGrid::focusChanged()
{
    const int cell = cellOf(window() ? window()->activeFocusItem() : nullptr);
    // A trailing cell has no row to keep: with 10 rows, cell 11 gives -1 here but is still
    // scrolled to below.
    const int row = cell >= 0 && cell < m_count ? cell : -1;
    if (row != m_focusCell) {
        m_focusCell = row;
        // At once: the next key press may come before the next frame.
        refresh();
    }
    if (cell >= 0) {
        m_scrollToCell = cell;
        polish();
    }
}

void LazyGrid::updateCount()
{
    const int count = model() ? model()->rowCount() : 0;
    if (count != m_count) {
        m_count = count;
        if (m_focusCell >= m_count)
            m_focusCell = -1;
        Q_EMIT countChanged();
        updateHeight();
    }
    // Needed even when the count is unchanged: a count read before completion made no rows, as
    // refresh() returned early, and the call from componentComplete() must make them now.
    refresh();
    polish();
}

void LazyGrid::updateHeight()
{
    // Rounded up to whole lines: 10 rows and 1 trailing cell at four per line make 3 lines. With
    // cells of 100 and gaps of 20 that is 2 * 120 + 100 = 340, with no gap after the last line.
    const qint64 lines = (qint64(m_count) + m_trailing + perLine() - 1) / perLine();
    setImplicitHeight(lines > 0 ? qreal(lines - 1) * (m_cellHeight + m_rowGap) + m_cellHeight : 0);
}

void LazyGrid::watchAncestors()
{
    // The old chain is cut first: some of its items may no longer be above the grid, and those
    // that still are would be connected twice.
    for (const auto &connection : std::as_const(m_ancestorConnections))
        disconnect(connection);
    m_ancestorConnections.clear();
    // Whatever moves the grid against the window or a clipping ancestor
    // (a scroller's content moving, above all) changes what is in sight.
    for (QQuickItem *ancestor = parentItem(); ancestor; ancestor = ancestor->parentItem()) {
        m_ancestorConnections << connect(ancestor, &QQuickItem::xChanged, this, &LazyGrid::refresh)
                              << connect(ancestor, &QQuickItem::yChanged, this, &LazyGrid::refresh)
                              << connect(ancestor, &QQuickItem::widthChanged, this, &LazyGrid::refresh)
                              << connect(ancestor, &QQuickItem::heightChanged, this, &LazyGrid::refresh)
                              << connect(ancestor, &QQuickItem::parentChanged, this, [this] {
                                     // A new parent anywhere above changes the rest of the chain,
                                     // so all of it is connected anew.
                                     watchAncestors();
                                     refresh();
                                 });
    }
}

void LazyGrid::watchWindow()
{
    for (const auto &connection : std::as_const(m_windowConnections))
        disconnect(connection);
    m_windowConnections.clear();
    if (QQuickWindow *w = window()) {
        m_windowConnections << connect(w, &QWindow::widthChanged, this, &LazyGrid::refresh)
                            << connect(w, &QWindow::heightChanged, this, &LazyGrid::refresh)
                            << connect(w, &QQuickWindow::activeFocusItemChanged, this, &LazyGrid::focusChanged);
    }
}

void LazyGrid::componentComplete()
{
    QQuickItem::componentComplete();
    const auto children = childItems();
    // itemChange() ignores children that join before completion, so they are watched here.
    for (QQuickItem *child : children)
        watch(child);
    watchAncestors();
    watchWindow();
    updateCount();
}

void LazyGrid::itemChange(ItemChange change, const ItemChangeData &data)
{
    QQuickItem::itemChange(change, data);
    if (!isComponentComplete())
        return;
    switch (change) {
    case ItemChildAddedChange:
        // In its place from the start: a cell made for the focus or the
        // scroller is where it belongs before the next frame.
        if (data.item) {
            watch(data.item);
            place(data.item);
        }
        // During updatePolish() the loop there places the children anyway.
        if (!m_laying)
            polish();
        break;
    case ItemChildRemovedChange:
        if (!m_laying)
            polish();
        break;
    case ItemParentHasChanged:
        watchAncestors();
        refresh();
        break;
    case ItemSceneChange:
        watchWindow();
        refresh();
        break;
    case ItemVisibleHasChanged:
        refresh();
        break;
    default:
        break;
    }
}

void LazyGrid::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (!isComponentComplete())
        return;
    // Also for a mere move, which changes what is in sight; only a new width changes the cells'
    // own places.
    refresh();
    if (newGeometry.width() != oldGeometry.width())
        polish();
}

} // namespace ovrin
