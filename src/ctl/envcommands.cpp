#include "envcommands.h"

#include "output.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <QUrl>

#include <memory>

namespace ovrin::ctl {

namespace {

QString envFilePath() { return QDir::home().filePath(QStringLiteral("ovrin/env.json")); }

// Writers of the file in different processes take turns through a lock that
// lives outside the folder (clearing the folder must not remove it).
std::unique_ptr<QLockFile> envLock()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return std::make_unique<QLockFile>(QDir(dir).filePath(envLockName(QDir::homePath())));
}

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

QString envLockName(const QString &home)
{
    const QByteArray id = QCryptographicHash::hash(home.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return QStringLiteral("ovrinctl-env-%1.lock").arg(QLatin1String(id));
}

std::optional<QString> originProblem(const QString &url)
{
    const QUrl u(url, QUrl::StrictMode);
    if (!u.isValid() || (u.scheme() != u"http" && u.scheme() != u"https") || u.host().isEmpty())
        return QStringLiteral("'%1' is not an http or https origin such as http://127.0.0.1:9091").arg(url);
    if (!u.path().isEmpty() || u.hasQuery() || u.hasFragment() || !u.userInfo().isEmpty())
        return QStringLiteral("'%1' must be an origin only: scheme, host and port, no path").arg(url);
    return std::nullopt;
}

void runEnv(CtlServices *services, const QString &action, const QString &value, QDeadlineTimer deadline,
            std::function<QString()> lastError, Finish finish)
{
    if (action == u"show") {
        services->loadEnv(services, [finish, lastError](bool completed, EndpointProfile profile) {
            if (!completed)
                return finish(Outcome::failure(QStringLiteral("cannot read %1: %2").arg(envFilePath(), lastError())));
            finish(showProfile(profile));
        });
        return;
    }

    std::shared_ptr<QLockFile> lock = envLock();
    lock->setStaleLockTime(30000);
    if (!lock->tryLock(int(std::max<qint64>(0, deadline.remainingTime()))))
        return finish(Outcome::failure(
            QStringLiteral("another program holds the lock on %1 (%2)").arg(envFilePath(), lock->fileName())));
    // The lock is let go when the run's last callback is done with it.
    auto done = [lock, finish](Outcome outcome) {
        lock->unlock();
        finish(std::move(outcome));
    };

    if (action == u"reset") {
        services->clearEnv(services, [services, done] {
            if (QFileInfo::exists(envFilePath()))
                return done(Outcome::failure(QStringLiteral("cannot remove %1").arg(QFileInfo(envFilePath()).path())));
            done(showProfile(services->preset()));
        });
        return;
    }

    const char *entry = action == u"set-node" ? "local_api" : "console_api";
    services->loadEnv(services, [services, entry, value, done, lastError](bool completed, EndpointProfile profile) {
        if (!completed)
            return done(Outcome::failure(QStringLiteral("cannot read %1 (%2); nothing was changed; "
                                                        "`ovrinctl env reset` removes it")
                                             .arg(envFilePath(), lastError())));
        const EndpointProfile changed = withTarget(std::move(profile), entry, value);
        services->saveEnv(changed, services, [changed, done, lastError](bool written) {
            if (!written)
                return done(Outcome::failure(QStringLiteral("cannot write %1: %2").arg(envFilePath(), lastError())));
            done(showProfile(changed));
        });
    });
}

} // namespace ovrin::ctl
