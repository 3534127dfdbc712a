/*
 * Lays child items out in lines of 24 columns. Setters and changes of the children or of the width
 * only call polish(), so that several changes share one updatePolish(). That pass collects the
 * visible children and their spans, lets place() work out x, width and line from the numbers
 * alone, then moves the items and adds up the line heights. m_laying keeps height changes caused
 * by the pass itself from asking for another.
 */
#include "grid24.h"

#include <QtQml/qqml.h>

#include <algorithm>

namespace ovrin {

void Grid24Attached::setSpan(int span)
{
    if (span == m_span)
        return;
    // Stored as given; place() brings it into 0 to 24.
    m_span = span;
    Q_EMIT spanChanged();
}

Grid24::Grid24(QQuickItem *parent) : QQuickItem(parent) {}

void Grid24::setColumnGap(qreal gap)
{
    if (qFuzzyCompare(m_columnGap, gap))
        return;
    m_columnGap = gap;
    Q_EMIT columnGapChanged();
    polish();
}

void Grid24::setRowGap(qreal gap)
{
    if (qFuzzyCompare(m_rowGap, gap))
        return;
    m_rowGap = gap;
    Q_EMIT rowGapChanged();
    polish();
}

void Grid24::setSpread(bool spread)
{
    if (m_spread == spread)
        return;
    m_spread = spread;
    Q_EMIT spreadChanged();
    polish();
}

// With width 1180 and gap 20 a column is 50: two cells of span 12 lie at 0 and 600, each 580 wide,
// and the second ends at 1180.
QList<Grid24::Cell> Grid24::place(const QList<int> &spans, qreal width, qreal columnGap, bool spread)
{
    QList<Cell> cells;
    cells.reserve(spans.size());
    // A column is a 24th of the width plus one gap; each cell gives up one gap.
    const qreal column = (width + columnGap) / 24.0;
    int line = 0;
    int used = 0;
    qsizetype lineStart = 0;
    // Shares the free columns of a line out between its cells. Three cells of span 6 with columns
    // of 50 leave 300 free, 150 for each space, so x goes from 0, 300, 600 to 0, 450, 900. A
    // single cell stays at the left.
    auto finishLine = [&](qsizetype end) {
        if (!spread || end - lineStart < 2 || used >= 24)
            return;
        const qreal free = (24 - used) * column;
        const qreal extra = free / qreal(end - lineStart - 1);
        for (qsizetype i = lineStart + 1; i < end; ++i)
            cells[i].x += extra * qreal(i - lineStart);
    };
    for (qsizetype i = 0; i < spans.size(); ++i) {
        const int span = std::clamp(spans[i], 0, 24);
        if (used + span > 24 && used > 0) {
            finishLine(i);
            ++line;
            used = 0;
            lineStart = i;
        }
        cells.append(Cell{used * column, std::max<qreal>(0, span * column - columnGap), line});
        used += span;
    }
    // The last line never reaches the wrap above, so it is finished here.
    finishLine(spans.size());
    return cells;
}

void Grid24::itemChange(ItemChange change, const ItemChangeData &data)
{
    if (change == ItemChildAddedChange && data.item) {
        watch(data.item);
        polish();
    } else if (change == ItemChildRemovedChange) {
        polish();
    }
    QQuickItem::itemChange(change, data);
}

void Grid24::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.width() != oldGeometry.width())
        polish();
}

void Grid24::watch(QQuickItem *child)
{
    connect(child, &QQuickItem::heightChanged, this, [this] {
        if (!m_laying)
            polish();
    });
    connect(child, &QQuickItem::visibleChanged, this, &QQuickItem::polish);
    // Made here when the child gives no span, so that one given later is
    // seen too.
    auto *cell = qobject_cast<Grid24Attached *>(qmlAttachedPropertiesObject<Grid24>(child, true));
    if (cell)
        connect(cell, &Grid24Attached::spanChanged, this, &QQuickItem::polish);
}

void Grid24::updatePolish()
{
    m_laying = true;
    QList<QQuickItem *> items;
    QList<int> spans;
    const auto children = childItems();
    for (QQuickItem *child : children) {
        // A Repeater is a child too, but it only makes the cells: it takes
        // no place in a line.
        if (!child->isVisible() || child->inherits("QQuickRepeater"))
            continue;
        const auto *cell = qobject_cast<Grid24Attached *>(qmlAttachedPropertiesObject<Grid24>(child, false));
        items.append(child);
        spans.append(cell ? cell->span() : 24);
    }
    const QList<Cell> cells = place(spans, width(), m_columnGap, m_spread);
    qreal lineTop = 0;
    qreal lineHeight = 0;
    int line = 0;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (cells[i].line != line) {
            lineTop += lineHeight + m_rowGap;
            lineHeight = 0;
            line = cells[i].line;
        }
        items[i]->setX(cells[i].x);
        items[i]->setY(lineTop);
        items[i]->setWidth(cells[i].width);
        // Read after the width is set: a child whose height follows its width, such as wrapped
        // text, may just have changed it.
        lineHeight = std::max(lineHeight, items[i]->height());
    }
    setImplicitHeight(items.isEmpty() ? 0 : lineTop + lineHeight);
    m_laying = false;
}

} // namespace ovrin
