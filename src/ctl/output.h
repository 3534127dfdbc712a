#pragma once

// Machine and human output: JSON documents with stable keys, and aligned text.

#include "endpointprofile.h"

#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace ovrin::ctl {

// The version of the JSON documents' keys: raised when a key changes meaning
// or goes away, not when one is added.
inline constexpr int kJsonSchema = 1;

// Text safe to print on a terminal: control characters (C0, DEL and C1, ESC
// among them, line breaks and tabs too) become visible escapes such as \x1b
// and \u009b, so a service's text can neither move the cursor nor change
// what the terminal does.
QString escapeControls(const QString &text);
// The same, keeping line breaks: for whole blocks of the program's own text.
QString escapeControlsKeepLines(const QString &text);

// A reply value as JSON output: whole numbers as integers, others as they are.
OrderedJson toJson(const QJsonValue &value);
// A number for output: whole numbers as integers.
OrderedJson numberJson(double value);

// Label and value lines, the values starting in one column.
QString keyValueText(const QList<QPair<QString, QString>> &lines);

// A table with a header line; every column as wide as its widest cell.
class TextTable
{
public:
    explicit TextTable(QStringList header) : m_header(std::move(header)) {}
    void addRow(QStringList cells) { m_rows.append(std::move(cells)); }
    [[nodiscard]] QString render(const QString &indent = {}) const;

private:
    QStringList m_header;
    QList<QStringList> m_rows;
};

// Writes `text` to stdout as it is.
void printOut(const QString &text);
// Writes "ovrinctl: " and `line` on one line of stderr, control characters escaped.
void printErr(const QString &line);

// Shapes of the screens: "66℃", "92.1%", "402W", "24G", "16 GB".
QString withUnit(const QJsonValue &value, const QString &unit);

} // namespace ovrin::ctl
