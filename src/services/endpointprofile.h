#pragma once

#include <nlohmann/json.hpp>

#include <QString>

#include <optional>

namespace ovrin {

// JSON that keeps the order of object members as read or inserted.
using OrderedJson = nlohmann::ordered_json;

// Where one service is reached: an origin and a base path under it.
struct ServiceTarget
{
    QString target; // "http://127.0.0.1:9091"; empty: none set
    QString path; // "/api/v1/power/"; may be empty
};

// One target per service. A profile read from the environment file is kept
// whole, with the file's member order and any further members, and is not
// checked: a missing or malformed entry only makes requests to that service fail.
class EndpointProfile
{
public:
    EndpointProfile() = default;
    explicit EndpointProfile(OrderedJson json) : m_json(std::move(json)) {}

    // The entry `console_api`, `local_api` or `chain_api`, when it is an object
    // whose `target` and `path` are both texts.
    [[nodiscard]] std::optional<ServiceTarget> service(const char *name) const;

    // The `target` text of an entry, when the entry exists and holds a text `target`.
    [[nodiscard]] std::optional<QString> target(const char *name) const;
    // Sets an entry's `target` in place; creates nothing when the entry is missing
    // or is not an object. Returns whether it was set.
    bool setTarget(const char *name, const QString &target);

    [[nodiscard]] const OrderedJson &json() const { return m_json; }
    // Compact UTF-8 JSON, members in the order the profile holds them.
    [[nodiscard]] QByteArray toCompactJson() const;

    bool operator==(const EndpointProfile &other) const { return m_json == other.m_json; }

private:
    OrderedJson m_json = OrderedJson::object();
};

// The built-in presets "dev", "test" and "prod"; an unknown name gives nullopt.
std::optional<EndpointProfile> presetProfile(QStringView name);
// A fresh copy of the preset selected when the program was built.
EndpointProfile buildTimePreset();

// Parses JSON text into an order-keeping value. Fails on invalid JSON, invalid
// UTF-8 and nesting deeper than a sane limit (which would exhaust the stack).
std::optional<OrderedJson> parseOrderedJson(const QByteArray &utf8, QString *error = nullptr);

} // namespace ovrin
