#pragma once

// The temporary home of one start-up run of the client: a folder whose
// ovrin/env.json sends both services to loopback origins, or breaks that
// file on purpose (no file, a folder in its place, 8 MiB: over the reading
// limit), so that the client falls back to its built-in preset. The runs
// with a broken file belong in a network namespace without any route.
// bench_startup makes the folder before it starts the clock, so that the
// time it measures is the client's alone.

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

namespace ovrin::bench {

enum class EnvFile { Good, Missing, Unreadable, Huge };

// http://127.0.0.1:PORT, PORT from 1 to 65535.
inline bool isLoopbackOrigin(const QString &origin)
{
    static const QLatin1String prefix("http://127.0.0.1:");
    if (!origin.startsWith(prefix))
        return false;
    const QStringView port = QStringView(origin).mid(prefix.size());
    bool ok = false;
    const int number = port.toInt(&ok);
    return ok && port.size() <= 5 && !port.startsWith(u'+') && !port.startsWith(u'0') && number >= 1 && number <= 65535;
}

// Makes `folder`/ovrin and writes its env.json as `kind` says; false when
// that fails.
inline bool writeHome(const QString &folder, EnvFile kind, const QString &nodeOrigin, const QString &consoleOrigin)
{
    if (!QDir(folder).mkpath(QStringLiteral("ovrin")))
        return false;
    const QString envPath = folder + QStringLiteral("/ovrin/env.json");
    switch (kind) {
    case EnvFile::Good: {
        const QByteArray json = QStringLiteral(R"({"console_api":{"target":"%1","path":"/public/api/"},)"
                                               R"("local_api":{"target":"%2","path":"/api/v1/power/"},)"
                                               R"("chain_api":{"target":"","path":""}})")
                                    .arg(consoleOrigin, nodeOrigin)
                                    .toUtf8();
        QFile env(envPath);
        return env.open(QIODevice::WriteOnly) && env.write(json) == json.size() && env.flush();
    }
    case EnvFile::Missing:
        return true;
    case EnvFile::Unreadable:
        // A folder where the file should be: no reading succeeds, also as root.
        return QDir().mkpath(envPath);
    case EnvFile::Huge: {
        QFile env(envPath);
        const QByteArray chunk(1 << 20, ' ');
        bool written = env.open(QIODevice::WriteOnly);
        for (int i = 0; written && i < 8; ++i)
            written = env.write(chunk) == chunk.size();
        return written && env.flush();
    }
    }
    return false;
}

// Whether `folder`/ovrin/env.json sends both services to loopback origins.
inline bool homeIsLoopback(const QString &folder)
{
    QFile env(folder + QStringLiteral("/ovrin/env.json"));
    if (!env.open(QIODevice::ReadOnly) || env.size() > (64 << 10))
        return false;
    const QJsonObject profile = QJsonDocument::fromJson(env.readAll()).object();
    return isLoopbackOrigin(
               profile.value(QLatin1String("console_api")).toObject().value(QLatin1String("target")).toString())
           && isLoopbackOrigin(
               profile.value(QLatin1String("local_api")).toObject().value(QLatin1String("target")).toString());
}

} // namespace ovrin::bench
