/*
 * Turns values into what the program prints: JSON values on one side, aligned text on the other,
 * and a writer each for stdout and stderr. keyValueText and TextTable escape the values and row
 * cells they are given, but not labels, headers or the indent. printOut escapes nothing, so text
 * from a service must have gone through one of the escaping functions before it gets there.
 */
#include "output.h"

#include "formats.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ovrin::ctl {

namespace {

QString escaped(const QString &text, bool keepLines)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (keepLines && u == u'\n') {
            out += c;
        } else if (u < 0x20 || u == 0x7f) {
            out += QStringLiteral("\\x%1").arg(unsigned(u), 2, 16, QLatin1Char('0'));
        } else if (u >= 0x80 && u <= 0x9f) {
            out += QStringLiteral("\\u%1").arg(unsigned(u), 4, 16, QLatin1Char('0'));
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

QString escapeControls(const QString &text) { return escaped(text, false); }

QString escapeControlsKeepLines(const QString &text) { return escaped(text, true); }

OrderedJson numberJson(double value)
{
    // Below 2 to the power 53 a whole double converts to a 64-bit integer exactly: 3.0 becomes 3,
    // while 0.5 and 1e16 stay doubles.
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 9.007199254740992e15)
        return static_cast<std::int64_t>(value);
    // JSON has no NaN or infinity, so null stands in for them.
    if (!std::isfinite(value))
        return nullptr;
    return value;
}

OrderedJson toJson(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Double:
        return numberJson(value.toDouble());
    case QJsonValue::String:
        return value.toString().toStdString();
    case QJsonValue::Array: {
        OrderedJson out = OrderedJson::array();
        for (const QJsonValue &v : value.toArray())
            out.push_back(toJson(v));
        return out;
    }
    case QJsonValue::Object: {
        OrderedJson out = OrderedJson::object();
        const QJsonObject object = value.toObject();
        // QJsonObject is walked in its own sorted key order; the order in which a service sent the
        // keys is not kept.
        for (auto it = object.begin(); it != object.end(); ++it)
            out[it.key().toStdString()] = toJson(it.value());
        return out;
    }
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return nullptr;
}

QString keyValueText(const QList<QPair<QString, QString>> &lines)
{
    qsizetype width = 0;
    for (const auto &line : lines)
        width = std::max(width, line.first.size());
    QString out;
    for (const auto &[label, value] : lines) {
        // With labels of 3 and 6 characters the width is 6, and both values start after 8.
        QString line = label.leftJustified(width + 2) + escapeControls(value);
        while (line.endsWith(u' '))
            line.chop(1);
        out += line + u'\n';
    }
    return out;
}

QString TextTable::render(const QString &indent) const
{
    QList<qsizetype> widths;
    auto measure = [&](const QStringList &cells) {
        for (qsizetype i = 0; i < cells.size(); ++i) {
            if (widths.size() <= i)
                widths.append(0);
            widths[i] = std::max(widths[i], cells[i].size());
        }
    };
    // Cells are escaped before they are measured, because escaping lengthens them: one ESC takes
    // four characters, and columns measured earlier would not line up.
    QList<QStringList> rows;
    rows.reserve(m_rows.size());
    for (const auto &row : m_rows) {
        QStringList cells;
        for (const QString &cell : row)
            cells.append(escapeControls(cell));
        rows.append(std::move(cells));
    }
    measure(m_header);
    for (const auto &row : rows)
        measure(row);
    auto line = [&](const QStringList &cells) {
        QString out = indent;
        // A row's last cell is not padded; blanks left by empty cells at the end are cut below.
        for (qsizetype i = 0; i < cells.size(); ++i)
            out += i + 1 < cells.size() ? cells[i].leftJustified(widths[i] + 2) : cells[i];
        while (out.endsWith(u' '))
            out.chop(1);
        return out + u'\n';
    };
    QString out = line(m_header);
    for (const auto &row : rows)
        out += line(row);
    return out;
}

QString withUnit(const QJsonValue &value, const QString &unit)
{
    const QString shown = displayAsReceived(value);
    // A missing value stays empty instead of showing a lone unit.
    return shown.isEmpty() ? QString() : shown + unit;
}

void printOut(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

void printErr(const QString &line)
{
    QString one = line;
    // Done before escaping, which would otherwise show each line break as \x0a.
    one.replace(u'\n', u' ');
    one = escapeControls(one);
    const QByteArray bytes = (QStringLiteral("ovrinctl: ") + one + u'\n').toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

} // namespace ovrin::ctl
