/*
 * Assembles the program's fixed settings from literals, build-time macros and the platform Qt
 * reports, and shares them as one read-only object. The settings are built on the first request
 * for them and reused afterwards. A separate check takes a configuration as an argument and
 * returns the first reason it cannot be used, leaving the caller to decide what happens then.
 */
#include "appconfig.h"

#include "semver.h"

#include <QRegularExpression>
#include <QSysInfo>

namespace ovrin {
namespace {

// Operating-system name as the update feed spells it.
QString buildTarget()
{
    const QString kernel = QSysInfo::kernelType();
    if (kernel == QLatin1String("winnt"))
        return QStringLiteral("windows");
    return kernel; // "linux", "darwin", "freebsd", ...
}

// Processor architecture of this build as the update feed spells it.
QString buildArch()
{
    const QString arch = QSysInfo::buildCpuArchitecture();
    if (arch == QLatin1String("arm64"))
        return QStringLiteral("aarch64");
    if (arch == QLatin1String("i386"))
        return QStringLiteral("i686");
    return arch; // "x86_64", "riscv64", ...
}

AppConfig buildConfig()
{
    AppConfig c;
    c.productName = QStringLiteral("ovrin-node-client");
    c.version = QStringLiteral("0.0.1");
    c.bundleIdentifier = QStringLiteral("com.ovrin.client");

    c.windowLabel = QStringLiteral("main");
    c.windowSize = QSize(800, 600);
    c.maximized = true;

    c.fileScope = {QStringLiteral("$APPCONFIG/*"), QStringLiteral("$APPDATA/*"), QStringLiteral("$HOME/*"),
                   QStringLiteral("$HOME/ovrin/*")};
    c.httpScope = {QStringLiteral("https://**"), QStringLiteral("http://**")};
    c.linkPattern = QStringLiteral(R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)");

    c.maxReplyBytes = qint64(OVRIN_MAX_REPLY_BYTES);
    c.requestTimeoutMs = int(OVRIN_REQUEST_TIMEOUT_MS);

    c.prodConsoleOrigin = QStringLiteral(OVRIN_PROD_CONSOLE_ORIGIN);
    c.buildPreset = QStringLiteral(OVRIN_BUILD_PRESET);

    // A program installed by the system's package manager is updated by it
    // and cannot replace its own files: such a build has no check.
    c.updateActive = !OVRIN_PACKAGE_MANAGED;
    c.updateDialog = true;
    // Without an active check the origin stays empty, which also leaves the template below empty.
    if (c.updateActive)
        c.updateFeedOrigin = QStringLiteral(OVRIN_UPDATE_FEED_ORIGIN);
    // An origin ending in "//" loses both slashes here, so joining it to the template's leading
    // "/" gives exactly one.
    while (c.updateFeedOrigin.endsWith(QLatin1Char('/')))
        c.updateFeedOrigin.chop(1);
    if (!c.updateFeedOrigin.isEmpty())
        c.updateFeedTemplate = c.updateFeedOrigin + QStringLiteral("/{{target}}/{{arch}}/{{current_version}}");
    c.updatePublicKey = QStringLiteral(OVRIN_UPDATE_PUBKEY);
    c.updateTarget = buildTarget();
    c.updateArch = buildArch();
    return c;
}

} // namespace

const AppConfig &appConfig()
{
    // Initialised once even when threads call together, and the returned reference stays valid
    // until static objects are destroyed at exit.
    static const AppConfig config = buildConfig();
    return config;
}

std::optional<QString> appConfigError(const AppConfig &config)
{
    QString reason;
    // The version is checked before the link pattern, so when both are bad only the version is
    // reported.
    if (!SemVer::parse(config.version, &reason))
        return QStringLiteral("the version `%1` is not a semantic version: %2").arg(config.version, reason);
    const QRegularExpression link(config.linkPattern);
    if (!link.isValid())
        return QStringLiteral("the link pattern `%1` is invalid: %2").arg(config.linkPattern, link.errorString());
    return std::nullopt;
}

} // namespace ovrin
