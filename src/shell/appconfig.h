#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

namespace ovrin {

// Configuration compiled into the program. Nothing reads it from a file and
// nothing changes it while the program runs.
struct AppConfig
{
    // Identity
    QString productName;
    QString version; // a semantic version, checked at start-up
    QString bundleIdentifier; // names the per-user settings and data folders

    // Main window
    QString windowLabel;
    QSize windowSize; // size when the window leaves the maximized state
    bool maximized = true;

    // Scopes of the shell services
    QStringList fileScope; // patterns with $HOME, $APPCONFIG, $APPDATA
    QStringList httpScope; // patterns matched against the whole URL text
    QString linkPattern; // links handed to the system's default handler

    // Relay and request limits
    qint64 maxReplyBytes = 0; // a reply body beyond this fails
    int requestTimeoutMs = 0; // request layer time-out; 0 waits forever

    // Endpoint settings
    QString prodConsoleOrigin; // console origin of the "prod" preset
    QString buildPreset; // the preset in force at start

    // Update check
    bool updateActive = true; // false in a build for a system package
    bool updateDialog = true;
    QString updateFeedOrigin; // empty: no check is made
    QString updateFeedTemplate; // origin + "/{{target}}/{{arch}}/{{current_version}}"
    QString updatePublicKey; // Base64 of the two-line minisign public-key file
    QString updateTarget; // operating system of this build, e.g. "linux"
    QString updateArch; // processor architecture of this build, e.g. "x86_64"
};

// The program's one configuration.
const AppConfig &appConfig();

// Start-up check of a configuration: the reason why the program cannot run
// with it (a version text that is not a semantic version, a link pattern that
// does not compile), or nothing when it is usable.
std::optional<QString> appConfigError(const AppConfig &config);

} // namespace ovrin
