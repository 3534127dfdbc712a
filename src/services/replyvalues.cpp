// Reply values cut to size, and written for the diagnostic log.

#include "request.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace ovrin {

namespace {

QString scalarJson(const QJsonValue &value)
{
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2)); // strip "[" and "]"
}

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
    if (out.size() > kLogChars)
        return;
    switch (value.type()) {
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        out += u'{';
        bool first = true;
        for (auto it = object.constBegin(); it != object.constEnd() && out.size() <= kLogChars; ++it) {
            if (!first)
                out += u',';
            first = false;
            out += scalarJson(QJsonValue(it.key()));
            out += u':';
            writeJsonForLog(it.value(), out);
        }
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
    case QJsonValue::Undefined:
        out += QStringLiteral("undefined");
        return;
    default:
        out += scalarJson(value);
        return;
    }
}

QString boundedForLog(QString text)
{
    if (text.size() <= kLogChars)
        return text;
    text.truncate(kLogChars);
    if (text.back().isHighSurrogate())
        text.chop(1);
    return text + QStringLiteral("… [cut: longer than %1 characters]").arg(kLogChars);
}

} // namespace

QJsonValue cutLongTexts(const QJsonValue &value, qsizetype limit, qsizetype *longest)
{
    qsizetype longestCut = 0;
    const std::function<bool(QJsonValue &)> cut = [&](QJsonValue &v) {
        switch (v.type()) {
        case QJsonValue::String: {
            const QString text = v.toString();
            if (text.size() <= limit)
                return false;
            longestCut = std::max(longestCut, text.size());
            v = cutText(text, limit);
            return true;
        }
        case QJsonValue::Array: {
            QJsonArray array = v.toArray();
            bool changed = false;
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
            bool changed = false;
            for (const QString &key : object.keys()) {
                QJsonValue member = object.value(key);
                if (cut(member)) {
                    object.insert(key, member);
                    changed = true;
                }
            }
            if (changed)
                v = object;
            return changed;
        }
        default:
            return false;
        }
    };
    QJsonValue result = value;
    cut(result);
    if (longest)
        *longest = longestCut;
    return result;
}

QJsonValue cutLongLists(const QJsonValue &value, qsizetype limit, qsizetype *longest)
{
    limit = std::max<qsizetype>(0, limit);
    qsizetype longestCut = 0;
    const std::function<bool(QJsonValue &)> cut = [&](QJsonValue &v) {
        switch (v.type()) {
        case QJsonValue::Array: {
            QJsonArray array = v.toArray();
            bool changed = false;
            if (array.size() > limit) {
                longestCut = std::max(longestCut, array.size());
                QJsonArray kept;
                for (qsizetype i = 0; i < limit; ++i)
                    kept.append(array.at(i));
                array = kept;
                changed = true;
            }
            for (qsizetype i = 0; i < array.size(); ++i) {
                QJsonValue element = array.at(i);
                if ((element.isArray() || element.isObject()) && cut(element)) {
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
            for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
                QJsonValue member = it.value();
                if ((member.isArray() || member.isObject()) && cut(member))
                    changedMembers.append({it.key(), member});
            }
            for (const auto &[key, member] : std::as_const(changedMembers))
                object.insert(key, member);
            if (!changedMembers.isEmpty())
                v = object;
            return !changedMembers.isEmpty();
        }
        default:
            return false;
        }
    };
    QJsonValue result = value;
    cut(result);
    if (longest)
        *longest = longestCut;
    return result;
}

QString jsonForLog(const QJsonValue &value)
{
    QString out;
    writeJsonForLog(value, out);
    return boundedForLog(std::move(out));
}

QString valueForLog(const QJsonValue &value)
{
    if (!value.isString())
        return jsonForLog(value);
    const QString text = value.toString();
    QString out;
    out.reserve(std::min(text.size(), kLogChars + 1));
    for (const QChar c : text) {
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

QString jsonText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Undefined:
        return QStringLiteral("undefined");
    default: {
        const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
    }
    }
}

} // namespace ovrin
