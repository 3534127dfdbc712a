#pragma once

#include "rowtable.h"

#include <QFont>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class QFontMetricsF;

namespace ovrin {

// The columns of a data table, laid out as a browser lays out a table whose
// columns have no set width: each column is at least as wide as the longest
// word of its title and of the cells of the page shown, so a word breaks
// only when it is longer than `longWord` pixels (an ID, an address); room
// beyond that goes to the columns whose texts want more, in proportion to
// what they lack. When even the longest words do not fit, the table is wider
// than `available` and scrolls sideways.
class ColumnWidths : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(ovrin::RowTable *table READ table WRITE setTable NOTIFY inputChanged)
    Q_PROPERTY(QStringList titles READ titles WRITE setTitles NOTIFY inputChanged)
    Q_PROPERTY(QFont font READ font WRITE setFont NOTIFY inputChanged)
    Q_PROPERTY(QFont headerFont READ headerFont WRITE setHeaderFont NOTIFY inputChanged)
    Q_PROPERTY(qreal padding READ padding WRITE setPadding NOTIFY inputChanged)
    Q_PROPERTY(qreal available READ available WRITE setAvailable NOTIFY inputChanged)
    Q_PROPERTY(qreal longWord READ longWord WRITE setLongWord NOTIFY inputChanged)
    // The left edge of every column and, last, the right edge of the table.
    Q_PROPERTY(QList<qreal> edges READ edges NOTIFY edgesChanged)
    Q_PROPERTY(qreal contentWidth READ contentWidth NOTIFY edgesChanged)

public:
    explicit ColumnWidths(QObject *parent = nullptr);

    RowTable *table() const { return m_table; }
    void setTable(RowTable *table);
    QStringList titles() const { return m_titles; }
    void setTitles(const QStringList &titles);
    QFont font() const { return m_font; }
    void setFont(const QFont &font);
    QFont headerFont() const { return m_headerFont; }
    void setHeaderFont(const QFont &font);
    qreal padding() const { return m_padding; }
    void setPadding(qreal padding);
    qreal available() const { return m_available; }
    void setAvailable(qreal available);
    qreal longWord() const { return m_longWord; }
    void setLongWord(qreal width);

    const QList<qreal> &edges() const { return m_edges; }
    qreal contentWidth() const { return m_edges.isEmpty() ? 0 : m_edges.last(); }

    // What a column of texts needs: the widest word (at most `longWord`)
    // and the widest text on one line.
    struct Need
    {
        qreal least = 0;
        qreal most = 0;
    };
    static Need need(const QString &text, const QFontMetricsF &metrics, qreal longWord);
    // The widths of columns with these needs (padding included) in
    // `available` pixels; pure, for tests.
    static QList<qreal> distribute(const QList<Need> &needs, qreal available);

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void inputChanged();
    void edgesChanged();

private:
    // The needs of the columns, from their texts; then the edges.
    void measure();
    // The edges, from the needs and the width available: a new width costs
    // no measuring.
    void layOut();

    QPointer<RowTable> m_table;
    QList<QMetaObject::Connection> m_tableConnections;
    QStringList m_titles;
    QFont m_font;
    QFont m_headerFont;
    qreal m_padding = 16;
    qreal m_available = 0;
    qreal m_longWord = 240;
    QList<Need> m_needs;
    QList<qreal> m_edges;
    bool m_complete = false;
};

} // namespace ovrin
