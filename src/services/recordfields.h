#pragma once

// The fields of the services' records under the names the services send them
// with, and the checked reading of a record whose fields a caller must have:
// the reason a field cannot be read names the record and the field.

#include "expected.h"
#include "request.h"

#include <QJsonValue>
#include <QString>

#include <cmath>
#include <cstddef>
#include <optional>

namespace ovrin {

// One field of the record type R: its member and its name in the reply.
template <typename R>
struct RecordField
{
    QJsonValue R::*member;
    const char *name;
};

// A record read from `data` by its fields; `isObject` says whether `data`
// was an object at all.
template <typename R, std::size_t N>
R readRecord(const QJsonValue &data, const RecordField<R> (&fields)[N])
{
    R record;
    record.isObject = data.isObject();
    for (const RecordField<R> &field : fields)
        record.*(field.member) = jsonMember(data, field.name);
    return record;
}

// The name of `member` among `fields` ("" when it is none of them).
template <typename R, std::size_t N>
const char *recordFieldName(const RecordField<R> (&fields)[N], QJsonValue R::*member)
{
    for (const RecordField<R> &field : fields) {
        if (field.member == member)
            return field.name;
    }
    return "";
}

// Reads fields of one record in turn, each of a kind it must be; the first
// that cannot be read gives the reason, and every read after it is ignored.
// R names its fields with `static const char *fieldName(QJsonValue R::*)`.
//
//     FieldReader<RunningState> read(state, QStringLiteral("the running state"));
//     const double started = read.number(&RunningState::runningTime);
//     if (read.failure()) ... // "the running state has no `running_time`"
template <typename R>
class FieldReader
{
public:
    FieldReader(const R &record, QString what) : m_record(record), m_what(std::move(what)) {}

    // A finite number.
    double number(QJsonValue R::*field)
    {
        const QJsonValue value = present(field);
        if (!m_failure && (!value.isDouble() || !std::isfinite(value.toDouble())))
            fail(field, "is not a number");
        return m_failure ? 0.0 : value.toDouble();
    }
    QString text(QJsonValue R::*field)
    {
        const QJsonValue value = present(field);
        if (!m_failure && !value.isString())
            fail(field, "is not a text");
        return m_failure ? QString() : value.toString();
    }
    // A text or a number, for a value shown as received.
    QJsonValue shown(QJsonValue R::*field)
    {
        const QJsonValue value = present(field);
        if (!m_failure && !value.isString() && !value.isDouble())
            fail(field, "is neither a text nor a number");
        return m_failure ? QJsonValue() : value;
    }

    // The reason of the first field that could not be read; nullopt: none.
    [[nodiscard]] const std::optional<QString> &failure() const { return m_failure; }

private:
    QJsonValue present(QJsonValue R::*field)
    {
        if (m_failure)
            return {};
        if (!m_record.isObject) {
            m_failure = QStringLiteral("%1 is not a JSON object").arg(m_what);
            return {};
        }
        const QJsonValue value = m_record.*field;
        if (value.isUndefined() || value.isNull())
            m_failure = QStringLiteral("%1 has no `%2`").arg(m_what, QLatin1String(R::fieldName(field)));
        return value;
    }
    void fail(QJsonValue R::*field, const char *why)
    {
        m_failure = QStringLiteral("%1: `%2` %3").arg(m_what, QLatin1String(R::fieldName(field)), QLatin1String(why));
    }

    const R &m_record;
    QString m_what;
    std::optional<QString> m_failure;
};

} // namespace ovrin
