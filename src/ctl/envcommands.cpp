#include "envcommands.h"

#include "output.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>


namespace ovrin::ctl {

namespace {

QString envFilePath() { return QDir::home().filePath(QStringLiteral("ovrin/env.json")); }

Outcome showProfile(const EndpointProfile &profile)
{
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
    if (profile.setTarget(entry, target))
        return profile;
    const EndpointProfile preset = CtlServices::preset();
    OrderedJson json = profile.json().is_object() ? profile.json() : OrderedJson::object();
    json[entry] = {{"target", target.toStdString()},
                   {"path", preset.service(entry) ? preset.service(entry)->path.toStdString() : ""}};
    return EndpointProfile(std::move(json));
}

} // namespace

std::optional<QString> originProblem(const QString &url)
{
    const QUrl u(url, QUrl::StrictMode);
    if (!u.isValid() || (u.scheme() != u"http" && u.scheme() != u"https") || u.host().isEmpty())
        return QStringLiteral("'%1' is not an http or https origin such as http://127.0.0.1:9091").arg(url);
    if ((!u.path().isEmpty() && u.path() != u"/") || u.hasQuery() || u.hasFragment() || !u.userInfo().isEmpty())
        return QStringLiteral("'%1' must be an origin only: scheme, host and port, no path").arg(url);
    return std::nullopt;
}

QString normalOrigin(const QString &url) { return url.endsWith(u'/') ? url.chopped(1) : url; }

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
    services->updateEnv(
        [entry, value](EndpointProfile profile) { return withTarget(std::move(profile), entry, value); }, deadline,
        services,
        [finish, reason](Endpoints::Update outcome, EndpointProfile profile, const QString &problem) {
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
