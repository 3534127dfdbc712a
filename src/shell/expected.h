#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <variant>

namespace ovrin {

// Placeholder value for operations that succeed without a result.
using Done = std::monostate;

// The outcome of an operation: either a value or the text of a failure.
template <typename T>
class Expected
{
public:
    Expected(T value) : m_value(std::move(value)) {}

    static Expected failure(QString error)
    {
        Expected e;
        e.m_error = std::move(error);
        return e;
    }

    [[nodiscard]] bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }
    [[nodiscard]] const T &value() const { return *m_value; }
    [[nodiscard]] T &value() { return *m_value; }
    [[nodiscard]] const QString &error() const { return m_error; }

private:
    Expected() = default;
    std::optional<T> m_value;
    QString m_error;
};

// Completion handler of an asynchronous service. It always runs on the main
// thread, and only while the context object handed to the service still lives.
template <typename T>
using Callback = std::function<void(Expected<T>)>;

} // namespace ovrin
