#pragma once

// The update feed: its address, its reply and the texts of the two questions.

#include "expected.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace ovrin {
struct AppConfig;
}

namespace ovrin::update {

// What the check needs to know about the running program.
struct UpdateSettings
{
    bool active = false;
    QString productName;
    QString version; // the running version, a semantic version
    QString feedTemplate; // origin + "/{{target}}/{{arch}}/{{current_version}}"; empty: no check
    QString publicKey; // Base64 of the minisign public-key file
    QString target; // "linux", ...
    QString arch; // "x86_64", ...

    static UpdateSettings fromConfig(const AppConfig &config);
};

// Why no check is made with these settings (one log line), or the empty
// text when the check may run.
QString disabledReason(const UpdateSettings &settings);

// The feed URL for this program: the template with its three placeholders
// filled in (each value percent-encoded as one path segment).
QUrl feedUrl(const UpdateSettings &settings);

// True for a loopback address (127.0.0.0/8, ::1) and the name "localhost".
bool isLoopbackHost(const QString &host);

// An offer read from the feed's reply.
struct UpdateOffer
{
    QString version; // as the feed wrote it
    QString notes;
    QString pubDate;
    QUrl packageUrl; // resolved against the feed URL
    QByteArray signature; // the text of the minisign signature file
};

// Reads the feed's reply: `version` (required), `notes`, `pub_date`, and the
// package from `platforms["<target>-<arch>"]` or from the top-level `url` and
// `signature`. `signature` is the signature file's text or its Base64.
Expected<UpdateOffer> parseFeed(const QByteArray &json, const UpdateSettings &settings, const QUrl &feedUrl);

// True when `offered` ranks above `running` by semantic-version precedence;
// a version that does not parse is a failure.
Expected<bool> isNewer(const QString &offered, const QString &running);

QString offerTitle(const UpdateSettings &settings);
QString offerMessage(const UpdateSettings &settings, const UpdateOffer &offer);
QString restartTitle();
QString restartMessage();

} // namespace ovrin::update
