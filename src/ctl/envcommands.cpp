/*
 * Carries out the `env` actions and decides whether the environment file can serve a run. An
 * action goes through the asynchronous calls of `CtlServices`, and its callback turns the answer
 * into one `Outcome` for `finish`, with the profile laid out as both JSON and text. The checks for
 * a run work on a profile that has already been read and return the first problem found, or
 * nullopt. Whether the file exists is looked up on disk at the moment it matters, not remembered.
 */
#include "envcommands.h"

#include "output.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace ovrin::ctl {

namespace {

QString envFilePath() { return QDir::home().filePath(QStringLiteral("ovrin/env.json")); }

Outcome showProfile(const EndpointProfile &profile)
{
    // Tested when the answer is built, so after a reset the file shows as null in the JSON and as
    // the preset being in force in the text.
    const bool file = QFileInfo::exists(envFilePath());
    OrderedJson json = OrderedJson::object();
    json["file"] = file ? OrderedJson(envFilePath().toStdString()) : OrderedJson(nullptr);
    const auto node = profile.service("local_api");
    const auto console = profile.service("console_api");
    json["node"] = node ? OrderedJson(node->target.toStdString()) : OrderedJson(nullptr);
    json["console"] = console ? OrderedJson(console->target.toStdString()) : OrderedJson(nullptr);
    json["profile"] = profile.json();
    const QString none = QStringLiteral("(not set)");
    QString text = keyValueText({
        {QStringLiteral("File"), file ? envFilePath() : QStringLiteral("none, the built-in preset is in force")},
        {QStringLiteral("Node URL"), node ? node->target : none},
        {QStringLiteral("Data URL"), console ? console->target : none},
    });
    return Outcome::success(json, text);
}

// The profile with one entry's target set; an entry the profile lacks is
// made with the preset's base path, as the settings screen's "Done" does.
EndpointProfile withTarget(EndpointProfile profile, const char *entry, const QString &target)
{
    // Enough when the profile already has the entry: only its target changes and its own path
    // stays. The code below runs when setTarget() reports that it could not.
    if (profile.setTarget(entry, target))
        return profile;
    const EndpointProfile preset = CtlServices::preset();
    // Starts from the profile's own JSON so that its other entries survive the write; a profile
    // that is not an object has none to keep and starts as an empty one.
    OrderedJson json = profile.json().is_object() ? profile.json() : OrderedJson::object();
    json[entry] = {{"target", target.toStdString()},
                   {"path", preset.service(entry) ? preset.service(entry)->path.toStdString() : ""}};
    return EndpointProfile(std::move(json));
}

} // namespace

std::optional<QString> originProblem(const QString &url)
{
    const QUrl u(url, QUrl::StrictMode);
    // The scheme test also catches an address typed without one: `localhost:9091` parses with
    // `localhost` as its scheme and no host.
    if (!u.isValid() || (u.scheme() != u"http" && u.scheme() != u"https") || u.host().isEmpty())
        return QStringLiteral("'%1' is not an http or https origin such as http://127.0.0.1:9091").arg(url);
    if ((!u.path().isEmpty() && u.path() != u"/") || u.hasQuery() || u.hasFragment() || !u.userInfo().isEmpty())
        return QStringLiteral("'%1' must be an origin only: scheme, host and port, no path").arg(url);
    return std::nullopt;
}

QString normalOrigin(const QString &url) { return url.endsWith(u'/') ? url.chopped(1) : url; }

std::optional<QString> envProblem(const EndpointProfile &active, const std::optional<QString> &unread, bool node,
                                  bool console)
{
    const QString path = envFilePath();
    // Comes before the checks on the profile, because after a failed reading the active profile is
    // the preset and would pass for a good one.
    if (unread) {
        // "[json.exception.parse_error.101] parse error at ...": the reason without the parser's own tag.
        QString reason = unread->isEmpty() ? QStringLiteral("no reason given") : *unread;
        if (reason.startsWith(u'[') && reason.indexOf(QLatin1String("] ")) > 0)
            reason = reason.mid(reason.indexOf(QLatin1String("] ")) + 2);
        return QStringLiteral("cannot use %1: %2").arg(path, reason);
    }
    if (!QFileInfo::exists(path)) {
        printErr(QStringLiteral("warning: there is no %1; the built-in preset's addresses are used").arg(path));
        return std::nullopt;
    }
    // Equality with the preset cannot tell a file without a value from one that spells the preset
    // out, so the file is read again, up to 1,048,576 bytes. One that parses to an object goes on
    // to the checks below.
    if (active == CtlServices::preset()) {
        // The file was read but gave no value (empty, null, false, 0), unless
        // it holds the preset itself.
        QFile file(path);
        const QByteArray text = file.open(QIODevice::ReadOnly) ? file.read(1 << 20) : QByteArray();
        const auto parsed = parseOrderedJson(text);
        if (!parsed || !parsed->is_object())
            return QStringLiteral("cannot use %1: it holds no profile (an empty file, null, false or 0); "
                                  "`ovrinctl env reset` removes it")
                .arg(path);
    }
    if (!active.json().is_object())
        return QStringLiteral("cannot use %1: it holds no profile (not a JSON object)").arg(path);
    // Pairs each entry with the caller's flag for it, so a broken `console_api` does not stop a
    // run that asks for the node service only.
    const struct
    {
        bool used;
        const char *entry;
        const char *service;
    } entries[] = {{node, "local_api", "node"}, {console, "console_api", "console"}};
    for (const auto &e : entries) {
        if (!e.used)
            continue;
        const auto service = active.service(e.entry);
        if (!service)
            return QStringLiteral("cannot use %1: `%2` is not an object with the texts `target` and `path`")
                .arg(path, QLatin1String(e.entry));
        // Tested ahead of originProblem(), which would also reject an empty text but with a
        // message quoting nothing.
        if (service->target.isEmpty())
            return QStringLiteral("cannot use %1: `%2` gives no %3 service address")
                .arg(path, QLatin1String(e.entry), QLatin1String(e.service));
        if (const auto problem = originProblem(service->target))
            return QStringLiteral("cannot use %1: `%2`: %3").arg(path, QLatin1String(e.entry), *problem);
    }
    return std::nullopt;
}

std::optional<ServiceTarget> serviceOf(const EndpointProfile &profile, const char *entry, const QString &override)
{
    // Without an override the entry must come from the profile itself: a missing one gives
    // nullopt, with no fallback to the preset. Its trailing slash is dropped here because the file
    // may hold either form.
    if (override.isEmpty()) {
        auto target = profile.service(entry);
        if (target)
            target->target = normalOrigin(target->target);
        return target;
    }
    // The override replaces the address only and is used as given. The path comes from the
    // profile's entry, else from the preset's, else stays empty.
    ServiceTarget target{override, {}};
    if (const auto own = profile.service(entry))
        target.path = own->path;
    else if (const auto preset = CtlServices::preset().service(entry))
        target.path = preset->path;
    return target;
}


// Returns once the work is asked for; the result reaches `finish` from the callback. An action
// other than `show`, `reset` or `set-node` is treated as `set-console`, and `value` is stored
// without being checked or normalised here.
void runEnv(CtlServices *services, const QString &action, const QString &value, QDeadlineTimer deadline, Finish finish)
{
    auto reason = [](const QString &problem) {
        return problem.isEmpty() ? QStringLiteral("no reason given") : problem;
    };
    if (action == u"show") {
        services->loadEnv(services, [finish, reason](bool completed, EndpointProfile profile, const QString &problem) {
            if (!completed)
                return finish(
                    Outcome::failure(QStringLiteral("cannot read %1: %2").arg(envFilePath(), reason(problem))));
            finish(showProfile(profile));
        });
        return;
    }

    if (action == u"reset") {
        services->clearEnv(deadline, services, [services, finish](const QString &problem) {
            // An empty problem alone does not count as success: the file must also be gone. The
            // message names the folder, since that is what the reset removes.
            if (!problem.isEmpty() || QFileInfo::exists(envFilePath()))
                return finish(
                    Outcome::failure(QStringLiteral("cannot remove %1: %2")
                                         .arg(QFileInfo(envFilePath()).path(),
                                              problem.isEmpty() ? QStringLiteral("it is still there") : problem)));
            finish(showProfile(services->preset()));
        });
        return;
    }

    // Read, change and write as one step under the writers' lock, so a save
    // by the window or another run in between is never undone.
    const char *entry = action == u"set-node" ? "local_api" : "console_api";
    // The change is a function rather than a finished profile, so it is applied to what the file
    // holds at the time of the write. `entry` may be captured as a bare pointer because both
    // choices are string literals, which outlive this call.
    services->updateEnv(
        [entry, value](EndpointProfile profile) { return withTarget(std::move(profile), entry, value); }, deadline,
        services,
        [finish, reason](Endpoints::Update outcome, EndpointProfile profile, const QString &problem) {
            // Each outcome leads to a single call of `finish`: Written and Unread return from
            // their case, while Unwritten leaves the switch for the failure below it.
            switch (outcome) {
            case Endpoints::Update::Written:
                return finish(showProfile(profile));
            case Endpoints::Update::Unread:
                return finish(Outcome::failure(QStringLiteral("cannot read %1 (%2); nothing was changed; "
                                                              "`ovrinctl env reset` removes it")
                                                   .arg(envFilePath(), reason(problem))));
            case Endpoints::Update::Unwritten:
                break;
            }
            finish(Outcome::failure(QStringLiteral("cannot write %1: %2").arg(envFilePath(), reason(problem))));
        });
}

} // namespace ovrin::ctl
