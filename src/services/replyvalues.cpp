// Reply values cut to size, and written for the diagnostic log.

#include "request.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace ovrin {

namespace {

// A JSON document holds an array or an object at its top level, so a lone value is wrapped in a
// one-element array to get Qt's quoting and escaping: the text a"b becomes ["a\"b"] and then
// "a\"b".
QString scalarJson(const QJsonValue &value)
{
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2)); // strip "[" and "]"
}

// The result, ellipsis included, has at most `limit` UTF-16 units: "abcdefgh" with limit 5 gives
// "abcd…". A limit of 0 or less counts as 1 and leaves the ellipsis alone.
QString cutText(const QString &text, qsizetype limit)
{
    QString cut = text.left(std::max<qsizetype>(1, limit) - 1);
    // Not between the two halves of a surrogate pair.
    if (!cut.isEmpty() && cut.back().isHighSurrogate())
        cut.chop(1);
    cut += QChar(0x2026);
    return cut;
}

// Writes the compact JSON of `value` after `out` until `out` is longer than
// the log's limit.
void writeJsonForLog(const QJsonValue &value, QString &out)
{
    // Stops only past the limit, not at it: the overrun is how boundedForLog() later knows that
    // something was left out.
    if (out.size() > kLogChars)
        return;
    switch (value.type()) {
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        out += u'{';
        bool first = true;
        // The size is tested again before each member, so a huge object costs little more than the
        // part that is shown. A single long text is still appended whole.
        for (auto it = object.constBegin(); it != object.constEnd() && out.size() <= kLogChars; ++it) {
            if (!first)
                out += u',';
            first = false;
            out += scalarJson(QJsonValue(it.key()));
            out += u':';
            writeJsonForLog(it.value(), out);
        }
        // Added even when the loop stopped early; in that case `out` is already over the limit and
        // boundedForLog() cuts the bracket off again.
        out += u'}';
        return;
    }
    case QJsonValue::Array: {
        const QJsonArray array = value.toArray();
        out += u'[';
        for (qsizetype i = 0; i < array.size() && out.size() <= kLogChars; ++i) {
            if (i > 0)
                out += u',';
            writeJsonForLog(array.at(i), out);
        }
        out += u']';
        return;
    }
    // Needs its own case, because an array stores an undefined value as null and scalarJson()
    // would then print "null".
    case QJsonValue::Undefined:
        out += QStringLiteral("undefined");
        return;
    default:
        out += scalarJson(value);
        return;
    }
}

// A text of exactly kLogChars passes unchanged. The limit covers the kept part only, so a cut text
// ends up longer than it by the length of the notice.
QString boundedForLog(QString text)
{
    if (text.size() <= kLogChars)
        return text;
    text.truncate(kLogChars);
    // Truncating may have split a surrogate pair; its lone first half is dropped too.
    if (text.back().isHighSurrogate())
        text.chop(1);
    return text + QStringLiteral("… [cut: longer than %1 characters]").arg(kLogChars);
}

// One walk over a reply value that cuts its long texts and its long lists.
struct Cutter
{
    qsizetype textLimit;
    // Must not be negative, since cut() starts an index from it; cutLongValues() sees to that.
    qsizetype listLimit;
    // Sizes as they were before cutting, and only of texts and lists that were over their limit.
    CutValue::Longest longest;

    // Cuts `v` in place; whether anything in it changed.
    bool cut(QJsonValue &v)
    {
        switch (v.type()) {
        case QJsonValue::String: {
            const QString text = v.toString();
            if (text.size() <= textLimit)
                return false;
            // Measured before the cut: with a limit of 5, a text of 8 notes 8 and then becomes 4
            // characters and the ellipsis.
            longest.text = std::max(longest.text, text.size());
            v = cutText(text, textLimit);
            return true;
        }
        case QJsonValue::Array: {
            QJsonArray array = v.toArray();
            bool changed = false;
            // The list is shortened before its elements are cut, so no work goes into rewriting
            // elements that are dropped. With a limit of 2, a list of 5 notes 5 and keeps the
            // first two. Lists nested inside the dropped elements are not noted, only their texts.
            if (array.size() > listLimit) {
                longest.list = std::max(longest.list, array.size());
                QJsonArray kept;
                for (qsizetype i = 0; i < listLimit; ++i)
                    kept.append(array.at(i));
                // The texts of what is dropped count among the texts cut.
                for (qsizetype i = listLimit; i < array.size(); ++i)
                    measureTexts(array.at(i));
                array = kept;
                changed = true;
            }
            // Works on a copy of the element and writes it back only when it changed, which spares
            // untouched arrays a deep copy.
            for (qsizetype i = 0; i < array.size(); ++i) {
                QJsonValue element = array.at(i);
                if (cut(element)) {
                    array.replace(i, element);
                    changed = true;
                }
            }
            if (changed)
                v = array;
            return changed;
        }
        case QJsonValue::Object: {
            QJsonObject object = v.toObject();
            // Read without a copy of the object; only one that changes is written.
            QList<std::pair<QString, QJsonValue>> changedMembers;
            // Changes are collected first because inserting into the object during the walk could
            // invalidate its iterators. Keys are never cut, whatever their length.
            for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
                QJsonValue member = it.value();
                if (cut(member))
                    changedMembers.append({it.key(), member});
            }
            // These keys already exist, so insert() replaces values and the number of members
            // stays the same.
            for (const auto &[key, member] : std::as_const(changedMembers))
                object.insert(key, member);
            if (!changedMembers.isEmpty())
                v = object;
            return !changedMembers.isEmpty();
        }
        default:
            return false;
        }
    }

    // Notes the longest text over the limit in `v`, changing nothing.
    void measureTexts(const QJsonValue &v)
    {
        switch (v.type()) {
        case QJsonValue::String:
            // The same strict comparison as in cut(), so a text of exactly the limit counts in
            // neither.
            if (const qsizetype size = v.toString().size(); size > textLimit)
                longest.text = std::max(longest.text, size);
            return;
        case QJsonValue::Array:
            for (const QJsonValue &element : v.toArray())
                measureTexts(element);
            return;
        case QJsonValue::Object: {
            const QJsonObject object = v.toObject();
            for (auto it = object.constBegin(); it != object.constEnd(); ++it)
                measureTexts(it.value());
            return;
        }
        default:
            return;
        }
    }
};

} // namespace

// Works on its own copy, so the caller's value stays whole.
CutValue cutLongValues(const QJsonValue &value, qsizetype textLimit, qsizetype listLimit)
{
    // Only the list limit is raised to 0 here; cutText() guards the text limit itself.
    Cutter cutter{textLimit, std::max<qsizetype>(0, listLimit), {}};
    CutValue result{value, {}};
    cutter.cut(result.value);
    // Has to follow cut(), which fills in the sizes during its walk.
    result.longest = cutter.longest;
    return result;
}

QString jsonForLog(const QJsonValue &value)
{
    QString out;
    writeJsonForLog(value, out);
    return boundedForLog(std::move(out));
}

// A top-level text is written without quotes, while texts inside a list or an object keep their
// JSON form.
QString valueForLog(const QJsonValue &value)
{
    if (!value.isString())
        return jsonForLog(value);
    const QString text = value.toString();
    QString out;
    out.reserve(std::min(text.size(), kLogChars + 1));
    for (const QChar c : text) {
        // Leaves the loop only once past the limit, so that boundedForLog() still sees the overrun
        // and adds its notice.
        if (out.size() > kLogChars)
            break;
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7f || u == 0x2028 || u == 0x2029 || u == 0x85)
            out += QStringLiteral("\\u%1").arg(int(u), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return boundedForLog(std::move(out));
}

// `element` is called with rising indexes from 0 and no longer once the limit is passed, so a
// caller can log a long list without building it first. A count of 0 gives "[]".
QString jsonListForLog(qsizetype count, const std::function<QJsonValue(qsizetype)> &element)
{
    QString out(u'[');
    for (qsizetype i = 0; i < count && out.size() <= kLogChars; ++i) {
        if (i > 0)
            out += u',';
        writeJsonForLog(element(i), out);
    }
    out += u']';
    return boundedForLog(std::move(out));
}

// The complete compact JSON with no length limit, unlike jsonForLog(). An undefined value gives
// the word undefined, which is not valid JSON, so the result cannot always be parsed back.
QString jsonText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Undefined:
        return QStringLiteral("undefined");
    // Scalars take the same detour through a one-element array as in scalarJson().
    default: {
        const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
    }
    }
}

} // namespace ovrin
