#pragma once

#include "modelwindow.h"

#include <QList>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>
#include <algorithm>

namespace ovrin {

// What a child of a LazyGrid says about its place: `LazyGrid.cell`, the cell
// it fills (none unless given).
class LazyGridAttached : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int cell READ cell WRITE setCell NOTIFY cellChanged)

public:
    using QObject::QObject;

    int cell() const { return m_cell; }
    void setCell(int cell);

Q_SIGNALS:
    void cellChanged();

private:
    int m_cell = -1;
};

// A grid of equal cells, `span` of 24 columns wide, that makes only the
// cells in sight. Its cells are the rows of `model` followed by `trailing`
// cells of its own; each child that gives `LazyGrid.cell` is placed at that
// cell. `shown` holds the rows of `model` near the part of the grid that is
// in sight (within the window and inside every clipping ancestor, such as
// the page's scroller), plus one line on either side: a Repeater over it
// makes their items. The grid keeps the height of all its lines, so the page
// scrolls as if every cell were there.
//
// Keyboard: the first and the last rows, the row with the focus and the rows
// beside it are always shown, so Tab and Shift+Tab go through the cells in
// order, and a cell that the keyboard moves the focus into is scrolled into
// sight.
//
// `columnGap` lies between the cells of a line and `rowGap` between lines,
// in pixels; the outermost cells stay flush with the edges, as in Grid24.
// With `spread`, a last line that is not full spreads its cells to both
// ends, as Grid24 spreads a line. A model of no more than `makeAllUpTo` rows
// has every row made, wherever it is: a list of a usual size is all there
// for a screen reader, and only a long one is made as it comes into sight.
class LazyGrid : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    QML_ATTACHED(ovrin::LazyGridAttached)
    Q_PROPERTY(QAbstractItemModel *model READ model WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(ovrin::ModelWindow *shown READ shown CONSTANT)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(int trailing READ trailing WRITE setTrailing NOTIFY trailingChanged)
    Q_PROPERTY(int span READ span WRITE setSpan NOTIFY spanChanged)
    Q_PROPERTY(qreal cellHeight READ cellHeight WRITE setCellHeight NOTIFY cellHeightChanged)
    Q_PROPERTY(qreal columnGap READ columnGap WRITE setColumnGap NOTIFY columnGapChanged)
    Q_PROPERTY(qreal rowGap READ rowGap WRITE setRowGap NOTIFY rowGapChanged)
    Q_PROPERTY(bool spread READ spread WRITE setSpread NOTIFY spreadChanged)
    Q_PROPERTY(int makeAllUpTo READ makeAllUpTo WRITE setMakeAllUpTo NOTIFY makeAllUpToChanged)

public:
    explicit LazyGrid(QQuickItem *parent = nullptr);

    QAbstractItemModel *model() const { return m_window.sourceModel(); }
    void setModel(QAbstractItemModel *model);
    ModelWindow *shown() { return &m_window; }
    // The rows of the model.
    int count() const { return m_count; }
    int trailing() const { return m_trailing; }
    void setTrailing(int trailing);
    int span() const { return m_span; }
    void setSpan(int span);
    qreal cellHeight() const { return m_cellHeight; }
    void setCellHeight(qreal height);
    qreal columnGap() const { return m_columnGap; }
    void setColumnGap(qreal gap);
    qreal rowGap() const { return m_rowGap; }
    void setRowGap(qreal gap);
    bool spread() const { return m_spread; }
    void setSpread(bool spread);
    int makeAllUpTo() const { return m_makeAllUpTo; }
    void setMakeAllUpTo(int rows);

    // The box of a cell, in the grid's coordinates.
    QRectF cellRect(int cell) const;
    // The rows to show for the part of the grid in sight (in the grid's
    // coordinates; empty when none is) and the focused cell (-1 for none):
    // pure, for tests.
    struct Layout
    {
        int count = 0;
        int perLine = 1;
        qreal cellHeight = 0;
        qreal rowGap = 0;
        int makeAllUpTo = 0;
    };
    static QList<int> rowsToShow(const Layout &layout, const QRectF &inSight, int focusCell);

    static LazyGridAttached *qmlAttachedProperties(QObject *object) { return new LazyGridAttached(object); }

Q_SIGNALS:
    void modelChanged();
    void countChanged();
    void trailingChanged();
    void spanChanged();
    void cellHeightChanged();
    void columnGapChanged();
    void rowGapChanged();
    void spreadChanged();
    void makeAllUpToChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &data) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void updatePolish() override;
    void componentComplete() override;

private:
    int perLine() const { return std::max(1, 24 / std::clamp(m_span, 1, 24)); }
    Layout layout() const { return {m_count, perLine(), m_cellHeight, m_rowGap, m_makeAllUpTo}; }
    // The part of the grid in sight, in its own coordinates.
    QRectF inSight() const;
    // Shows at once the rows that must be there now (no item goes here:
    // an item the focus or a signal handler still uses may be among the
    // others), and leaves the rest to the next polish.
    void refresh();
    void focusChanged();
    void scrollIntoSight(int cell);
    void watchAncestors();
    void watchWindow();
    void updateCount();
    void updateHeight();
    int cellOf(QQuickItem *item) const;
    void watch(QQuickItem *child);
    void place(QQuickItem *child) const;

    ModelWindow m_window;
    int m_count = 0;
    int m_trailing = 0;
    int m_span = 8;
    qreal m_cellHeight = 0;
    qreal m_columnGap = 0;
    qreal m_rowGap = 0;
    bool m_spread = false;
    int m_makeAllUpTo = 0;
    int m_focusCell = -1;
    int m_scrollToCell = -1;
    bool m_laying = false;
    QList<QMetaObject::Connection> m_ancestorConnections;
    QList<QMetaObject::Connection> m_windowConnections;
};

} // namespace ovrin
