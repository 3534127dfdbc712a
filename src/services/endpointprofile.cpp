/*
 * Builds, reads and edits the JSON that says where the services are reached. Presets are assembled
 * in code, and outside text enters through `parseOrderedJson`, which bounds its nesting before
 * parsing. A profile accepts whatever JSON it is given, so each accessor checks the shape of an
 * entry when asked, and a malformed one shows up as nullopt or false.
 */
#include "endpointprofile.h"

#include "appconfig.h"

namespace ovrin {

namespace {

// The deepest nesting still accepted: 256 levels pass and 257 fail.
constexpr int kMaxJsonDepth = 256;

OrderedJson serviceTarget(const QString &target, const char *path)
{
    OrderedJson entry = OrderedJson::object();
    entry["target"] = target.toStdString();
    entry["path"] = path;
    return entry;
}

OrderedJson profile(const QString &console, const char *consolePath, const QString &local, const char *localPath,
                    const QString &chain, const char *chainPath)
{
    // Insertion order is the order `toCompactJson` writes, so a preset comes out as console,
    // local, chain.
    OrderedJson json = OrderedJson::object();
    json["console_api"] = serviceTarget(console, consolePath);
    json["local_api"] = serviceTarget(local, localPath);
    json["chain_api"] = serviceTarget(chain, chainPath);
    return json;
}

// Deepest nesting of arrays and objects in a JSON text, strings skipped.
int nestingDepth(const QByteArray &text)
{
    // For `{"a":["[["]}` the result is 2: the brace and the outer bracket count, the brackets
    // inside the string do not.
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        // A backslash marks just the next character as escaped, so `\"` does not end the string,
        // while the quote after `\\` does.
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            deepest = std::max(deepest, ++depth);
            break;
        case ']':
        case '}':
            // Closers without an opener take the count below zero; judging whether the text is
            // valid is left to the parser.
            --depth;
            break;
        default:
            break;
        }
    }
    return deepest;
}

} // namespace

namespace {

// The entry `name` of a profile when the profile is an object holding it as an object.
const OrderedJson *entryOf(const OrderedJson &profile, const char *name)
{
    if (!profile.is_object())
        return nullptr;
    const auto entry = profile.find(name);
    // The pointer leads into `profile` itself, so it must not outlive the profile or be kept
    // across a change to it.
    return entry != profile.end() && entry->is_object() ? &*entry : nullptr;
}

std::optional<QString> textMember(const OrderedJson &entry, const char *name)
{
    // The type is checked first because `get<std::string>` throws on any other type. An empty text
    // counts as present.
    const auto member = entry.find(name);
    if (member == entry.end() || !member->is_string())
        return std::nullopt;
    return QString::fromStdString(member->get<std::string>());
}

} // namespace

std::optional<ServiceTarget> EndpointProfile::service(const char *name) const
{
    const OrderedJson *entry = entryOf(m_json, name);
    if (!entry)
        return std::nullopt;
    auto target = textMember(*entry, "target");
    auto path = textMember(*entry, "path");
    // Both members are needed here: an entry with a target but no path gives nullopt, although
    // `target()` still returns its text.
    if (!target || !path)
        return std::nullopt;
    return ServiceTarget{std::move(*target), std::move(*path)};
}

std::optional<QString> EndpointProfile::target(const char *name) const
{
    const OrderedJson *entry = entryOf(m_json, name);
    return entry ? textMember(*entry, "target") : std::nullopt;
}

bool EndpointProfile::setTarget(const char *name, const QString &target)
{
    // Without this check, `operator[]` below would create a missing entry, or throw on a profile
    // that is neither an object nor null.
    if (!entryOf(m_json, name))
        return false;
    m_json[name]["target"] = target.toStdString();
    return true;
}

QByteArray EndpointProfile::toCompactJson() const
{
    // Invalid UTF-8 is written as the replacement character; the default handler would throw
    // instead.
    const std::string text = m_json.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
    return QByteArray(text.data(), qsizetype(text.size()));
}

std::optional<EndpointProfile> presetProfile(QStringView name)
{
    if (name == u"dev")
        return EndpointProfile(profile(QStringLiteral("http://127.0.0.1:8087"), "/public/api/",
                                       QStringLiteral("http://192.168.1.102:9091"), "/api/v1/power/",
                                       QStringLiteral("http://localhost:8000"), ""));
    // The entries exist with empty texts, so `service()` still answers for them and `setTarget`
    // can fill them in.
    if (name == u"test")
        return EndpointProfile(profile({}, "", {}, "", {}, ""));
    if (name == u"prod")
        return EndpointProfile(profile(appConfig().prodConsoleOrigin, "/public/api/",
                                       QStringLiteral("http://127.0.0.1:9091"), "/api/v1/power/", {}, ""));
    return std::nullopt;
}

EndpointProfile buildTimePreset()
{
    // An unknown preset name falls back to "dev", which `presetProfile` always has, so the
    // dereference below holds.
    if (auto preset = presetProfile(appConfig().buildPreset))
        return *preset;
    return *presetProfile(u"dev");
}

std::optional<OrderedJson> parseOrderedJson(const QByteArray &utf8, QString *error)
{
    // Measured on the raw bytes, so text that is too deep is turned away before any value is built
    // from it.
    if (nestingDepth(utf8) > kMaxJsonDepth) {
        if (error)
            *error = QStringLiteral("JSON nested deeper than %1 levels").arg(kMaxJsonDepth);
        return std::nullopt;
    }
    try {
        // The parser reports bad input by throwing; it is turned into nullopt here, with the
        // message in `error` when the caller gave one.
        return OrderedJson::parse(utf8.constBegin(), utf8.constEnd());
    } catch (const OrderedJson::exception &e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return std::nullopt;
    }
}

} // namespace ovrin
