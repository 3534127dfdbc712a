#include "columnwidths.h"

#include "rowtable.h"

#include <QFontMetricsF>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace ovrin {

namespace {

// Beyond this many characters a text is wider than any window: the rest
// is not measured.
constexpr qsizetype kMeasuredChars = 512;

} // namespace

ColumnWidths::ColumnWidths(QObject *parent) : QObject(parent) {}

void ColumnWidths::componentComplete()
{
    m_complete = true;
    measure();
}

void ColumnWidths::setTable(RowTable *table)
{
    if (table == m_table)
        return;
    for (const auto &connection : std::as_const(m_tableConnections))
        disconnect(connection);
    m_tableConnections.clear();
    m_table = table;
    if (table) {
        // Any change of the page shown: new rows, another page, another size.
        m_tableConnections << connect(table, &QAbstractItemModel::modelReset, this, &ColumnWidths::measure)
                           << connect(table, &QAbstractItemModel::rowsInserted, this, &ColumnWidths::measure)
                           << connect(table, &QAbstractItemModel::rowsRemoved, this, &ColumnWidths::measure)
                           << connect(table, &QAbstractItemModel::dataChanged, this, &ColumnWidths::measure);
    }
    Q_EMIT inputChanged();
    measure();
}

void ColumnWidths::setTitles(const QStringList &titles)
{
    if (titles == m_titles)
        return;
    m_titles = titles;
    Q_EMIT inputChanged();
    measure();
}

void ColumnWidths::setFont(const QFont &font)
{
    if (font == m_font)
        return;
    m_font = font;
    Q_EMIT inputChanged();
    measure();
}

void ColumnWidths::setHeaderFont(const QFont &font)
{
    if (font == m_headerFont)
        return;
    m_headerFont = font;
    Q_EMIT inputChanged();
    measure();
}

void ColumnWidths::setPadding(qreal padding)
{
    if (qFuzzyCompare(padding, m_padding))
        return;
    m_padding = padding;
    Q_EMIT inputChanged();
    measure();
}

void ColumnWidths::setAvailable(qreal available)
{
    if (qFuzzyCompare(available, m_available))
        return;
    m_available = available;
    Q_EMIT inputChanged();
    layOut();
}

void ColumnWidths::setLongWord(qreal width)
{
    if (qFuzzyCompare(width, m_longWord))
        return;
    m_longWord = width;
    Q_EMIT inputChanged();
    measure();
}

ColumnWidths::Need ColumnWidths::need(const QString &text, const QFontMetricsF &metrics, qreal longWord)
{
    Need need;
    const QString measured = text.left(kMeasuredChars);
    // The widest line, as the text's own line breaks divide it.
    for (const QStringView line : QStringView(measured).split(u'\n'))
        need.most = std::max(need.most, metrics.horizontalAdvance(line.toString()));
    // The widest piece between two places where a line may break, as the
    // text item breaks lines: at every space, and where the line breaking
    // rules allow within the words (after a hyphen between letters, say).
    qsizetype from = 0;
    while (from < measured.size()) {
        while (from < measured.size() && measured.at(from).isSpace())
            ++from;
        qsizetype to = from;
        while (to < measured.size() && !measured.at(to).isSpace())
            ++to;
        if (to > from) {
            const QString word = measured.mid(from, to - from);
            QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, word);
            qsizetype start = 0;
            while (start < word.size()) {
                qsizetype end = breaks.toNextBoundary();
                if (end <= start || end > word.size())
                    end = word.size();
                need.least = std::max(need.least,
                                      std::min(longWord, metrics.horizontalAdvance(word.mid(start, end - start))));
                start = end;
            }
        }
        from = to;
    }
    // Whole pixels, so that rounding in the text item never wraps a word.
    need.least = std::ceil(need.least);
    need.most = std::max(need.least, std::ceil(need.most));
    return need;
}

QList<qreal> ColumnWidths::distribute(const QList<Need> &needs, qreal available)
{
    QList<qreal> widths;
    widths.reserve(needs.size());
    const qreal least = std::accumulate(needs.cbegin(), needs.cend(), 0.0,
                                        [](qreal sum, const Need &n) { return sum + n.least; });
    const qreal most = std::accumulate(needs.cbegin(), needs.cend(), 0.0,
                                       [](qreal sum, const Need &n) { return sum + n.most; });
    for (const Need &n : needs) {
        if (most <= available) {
            // Every text on one line; the room left goes to the columns in
            // proportion to their widths.
            widths.append(most > 0 ? n.most + (available - most) * n.most / most : available / needs.size());
        } else if (least < available) {
            // Each column as much more than its longest word as the room
            // allows, in proportion to what it lacks.
            widths.append(n.least + (available - least) * (n.most - n.least) / (most - least));
        } else {
            widths.append(n.least);
        }
    }
    return widths;
}

void ColumnWidths::measure()
{
    // While QML sets the inputs one by one, nothing is measured: once, when
    // they are all there.
    if (!m_complete)
        return;
    const qsizetype columns = m_titles.size();
    QList<Need> needs(columns);
    const QFontMetricsF header(m_headerFont);
    const QFontMetricsF body(m_font);
    for (qsizetype c = 0; c < columns; ++c)
        needs[c] = need(m_titles.at(c), header, m_longWord);
    if (m_table) {
        const int rows = m_table->rowCount();
        for (int r = 0; r < rows; ++r) {
            const QStringList cells = m_table->data(m_table->index(r), RowTable::CellsRole).toStringList();
            for (qsizetype c = 0; c < std::min(columns, cells.size()); ++c) {
                const Need n = need(cells.at(c), body, m_longWord);
                needs[c].least = std::max(needs[c].least, n.least);
                needs[c].most = std::max(needs[c].most, n.most);
            }
        }
    }
    for (Need &n : needs) {
        n.least += 2 * m_padding;
        n.most += 2 * m_padding;
    }
    m_needs = needs;
    layOut();
}

void ColumnWidths::layOut()
{
    if (!m_complete)
        return;
    QList<qreal> edges{0};
    for (const qreal width : distribute(m_needs, m_available))
        edges.append(edges.last() + width);
    if (edges != m_edges) {
        m_edges = edges;
        Q_EMIT edgesChanged();
    }
}

} // namespace ovrin
