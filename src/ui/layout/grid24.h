#pragma once

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace ovrin {

class Grid24;

// What a child of a Grid24 says about its cell: `Grid24.span`, its width in
// columns (24 unless given).
class Grid24Attached : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int span READ span WRITE setSpan NOTIFY spanChanged)

public:
    using QObject::QObject;

    int span() const { return m_span; }
    void setSpan(int span);

Q_SIGNALS:
    void spanChanged();

private:
    int m_span = 24;
};

// A line of 24 columns. Each child gives its width in columns through the
// attached property `Grid24.span` (default 24); cells whose spans exceed 24
// wrap onto a further line. `columnGap` lies between the cells of a line and `rowGap`
// between lines, in pixels; the outermost cells stay flush with the edges.
// With `spread` the cells of a line that does not fill 24 columns are pushed
// to its two ends with equal space between them.
class Grid24 : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    QML_ATTACHED(ovrin::Grid24Attached)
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

    static Grid24Attached *qmlAttachedProperties(QObject *object) { return new Grid24Attached(object); }

Q_SIGNALS:
    void columnGapChanged();
    void rowGapChanged();
    void spreadChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &data) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void updatePolish() override;

private:
    void watch(QQuickItem *child);

    qreal m_columnGap = 0;
    qreal m_rowGap = 0;
    bool m_spread = false;
    bool m_laying = false;
};

} // namespace ovrin
