#pragma once

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace ovrin {

// A line of 24 columns. Each child gives its width in columns through a
// property `span` (default 24); cells whose spans exceed 24 wrap onto a
// further line. `columnGap` lies between the cells of a line and `rowGap`
// between lines, in pixels; the outermost cells stay flush with the edges.
// With `spread` the cells of a line that does not fill 24 columns are pushed
// to its two ends with equal space between them.
class Grid24 : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal columnGap READ columnGap WRITE setColumnGap NOTIFY columnGapChanged)
    Q_PROPERTY(qreal rowGap READ rowGap WRITE setRowGap NOTIFY rowGapChanged)
    Q_PROPERTY(bool spread READ spread WRITE setSpread NOTIFY spreadChanged)

public:
    explicit Grid24(QQuickItem *parent = nullptr);

    qreal columnGap() const { return m_columnGap; }
    void setColumnGap(qreal gap);
    qreal rowGap() const { return m_rowGap; }
    void setRowGap(qreal gap);
    bool spread() const { return m_spread; }
    void setSpread(bool spread);

    struct Cell
    {
        qreal x = 0;
        qreal width = 0;
        int line = 0;
    };
    // Places cells of the given spans across `width`: pure, for tests.
    static QList<Cell> place(const QList<int> &spans, qreal width, qreal columnGap, bool spread);

Q_SIGNALS:
    void columnGapChanged();
    void rowGapChanged();
    void spreadChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &data) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void updatePolish() override;

private:
    Q_SLOT void relayout() { polish(); }
    void watch(QQuickItem *child);

    qreal m_columnGap = 0;
    qreal m_rowGap = 0;
    bool m_spread = false;
    bool m_laying = false;
};

} // namespace ovrin
