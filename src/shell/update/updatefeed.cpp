/*
 * Builds the update feed's address from the program's settings, reads the feed's JSON reply into
 * an offer, ranks versions and words the questions put to the user. The same UpdateSettings serve
 * feedUrl, which fills the address template, and parseFeed, which picks the package for the target
 * and arch and resolves its address against the feed URL passed in. isNewer compares an offered
 * version with the running one. Nothing is kept between calls and no request is sent; failures
 * come back as an Expected holding a readable text.
 */
#include "updatefeed.h"

#include "appconfig.h"
#include "semver.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace ovrin::update {
namespace {

template <typename T>
Expected<T> fail(const QString &why)
{
    return Expected<T>::failure(why);
}

// A slash inside a value becomes %2F, so a value cannot add a path level.
QString segment(const QString &value)
{
    // "+" (build metadata) is allowed in a path segment and stays as written.
    return QString::fromLatin1(QUrl::toPercentEncoding(value, "+"));
}

// A member that must be a non-empty string; `where` names its object.
Expected<QString> requiredText(const QJsonObject &object, const QString &name, const QString &where)
{
    // An absent member is told apart from one of the wrong type; a JSON null is present and so
    // gets the second message.
    const QJsonValue value = object.value(name);
    if (value.isUndefined())
        return fail<QString>(QStringLiteral("the feed has no `%1`%2").arg(name, where));
    if (!value.isString() || value.toString().isEmpty())
        return fail<QString>(QStringLiteral("the feed's `%1`%2 is not a non-empty string").arg(name, where));
    return value.toString();
}

} // namespace

UpdateSettings UpdateSettings::fromConfig(const AppConfig &config)
{
    UpdateSettings s;
    s.active = config.updateActive;
    s.productName = config.productName;
    s.version = config.version;
    s.feedTemplate = config.updateFeedTemplate;
    s.publicKey = config.updatePublicKey;
    s.target = config.updateTarget;
    s.arch = config.updateArch;
    return s;
}

QString disabledReason(const UpdateSettings &settings)
{
    if (!settings.active)
        return QStringLiteral("no update check: updates come from the system's package manager");
    if (settings.feedTemplate.isEmpty())
        return QStringLiteral("no update check: no feed address configured");
    return {};
}

bool isLoopbackHost(const QString &host)
{
    // QHostAddress parses numeric addresses only and looks no name up, so the name is compared as
    // text first.
    if (host.compare(u"localhost", Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QUrl feedUrl(const UpdateSettings &settings)
{
    QString text = settings.feedTemplate;
    // A value that itself contains "{{arch}}" goes in with its braces encoded, so the next
    // replacement does not match inside it.
    text.replace(QLatin1String("{{target}}"), segment(settings.target));
    text.replace(QLatin1String("{{arch}}"), segment(settings.arch));
    text.replace(QLatin1String("{{current_version}}"), segment(settings.version));
    // Strict parsing makes a malformed address an invalid QUrl instead of repairing it, which a
    // caller can tell with isValid().
    return QUrl(text, QUrl::StrictMode);
}

Expected<UpdateOffer> parseFeed(const QByteArray &json, const UpdateSettings &settings, const QUrl &feedUrl)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        return fail<UpdateOffer>(QStringLiteral("the feed's reply is not valid JSON: %1 at offset %2")
                                     .arg(error.errorString())
                                     .arg(error.offset));
    if (!doc.isObject())
        return fail<UpdateOffer>(QStringLiteral("the feed's reply is not a JSON object"));
    const QJsonObject root = doc.object();

    UpdateOffer offer;
    const auto version = requiredText(root, QStringLiteral("version"), {});
    if (!version)
        return fail<UpdateOffer>(version.error());
    offer.version = version.value();
    const QJsonValue notes = root.value(QLatin1String("notes"));
    // Notes may be missing or null, and toString() then gives the empty text.
    if (!notes.isUndefined() && !notes.isNull() && !notes.isString())
        return fail<UpdateOffer>(QStringLiteral("the feed's `notes` is not a string"));
    offer.notes = notes.toString();
    offer.pubDate = root.value(QLatin1String("pub_date")).toString();

    // The package: this platform's entry when the feed lists platforms,
    // otherwise the members at the top level.
    QJsonObject package = root;
    // Stays empty for top-level members, so that later messages name the platform entry only when
    // the package came from one.
    QString where;
    const QJsonValue platforms = root.value(QLatin1String("platforms"));
    if (!platforms.isUndefined() && !platforms.isNull()) {
        if (!platforms.isObject())
            return fail<UpdateOffer>(QStringLiteral("the feed's `platforms` is not an object"));
        const QString key = settings.target + QLatin1Char('-') + settings.arch;
        // Target "linux" and arch "x86_64" look up "linux-x86_64". A missing entry still falls
        // back to the top level when a url is there; a null entry does not, being neither an
        // object nor undefined.
        const QJsonValue entry = platforms.toObject().value(key);
        if (entry.isObject()) {
            package = entry.toObject();
            where = QStringLiteral(" in platforms[\"%1\"]").arg(key);
        } else if (!entry.isUndefined()) {
            return fail<UpdateOffer>(QStringLiteral("the feed's platforms[\"%1\"] is not an object").arg(key));
        } else if (!root.contains(QLatin1String("url"))) {
            return fail<UpdateOffer>(QStringLiteral("the feed has no package for %1").arg(key));
        }
    }

    const auto url = requiredText(package, QStringLiteral("url"), where);
    if (!url)
        return fail<UpdateOffer>(url.error());
    const QUrl relative(url.value(), QUrl::StrictMode);
    offer.packageUrl = feedUrl.resolved(relative);
    const QString scheme = offer.packageUrl.scheme();
    // The package text's own validity is tested too, because a relative path takes its scheme from
    // the feed URL and the scheme alone does not show that the text parsed.
    if (!relative.isValid() || (scheme != u"https" && scheme != u"http"))
        return fail<UpdateOffer>(
            QStringLiteral("the feed's package url `%1` is not an http(s) address").arg(url.value()));

    const auto signature = requiredText(package, QStringLiteral("signature"), where);
    if (!signature)
        return fail<UpdateOffer>(signature.error());
    const QByteArray sigText = signature.value().toUtf8();
    // A space and a colon are outside the Base64 alphabet, so encoded text cannot contain this
    // marker.
    if (sigText.contains("untrusted comment:")) {
        offer.signature = sigText;
    } else {
        // Strict decoding rejects foreign characters instead of skipping them, so a trailing
        // newline has to be trimmed first.
        auto decoded = QByteArray::fromBase64Encoding(sigText.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return fail<UpdateOffer>(
                QStringLiteral("the feed's `signature`%1 is neither a signature file nor its Base64").arg(where));
        offer.signature = std::move(decoded.decoded);
    }
    return offer;
}

Expected<bool> isNewer(const QString &offered, const QString &running)
{
    QString why;
    const auto a = SemVer::parse(offered, &why);
    if (!a)
        return fail<bool>(QStringLiteral("the offered version `%1` is not a semantic version: %2").arg(offered, why));
    const auto b = SemVer::parse(running, &why);
    if (!b)
        return fail<bool>(QStringLiteral("the running version `%1` is not a semantic version: %2").arg(running, why));
    // Strictly greater: versions of equal rank give false, so the running release is not reported
    // as newer.
    return *a > *b;
}

QString offerTitle(const UpdateSettings &settings)
{
    return QStringLiteral("A new version of ") + settings.productName + QStringLiteral(" is available! ");
}

QString offerMessage(const UpdateSettings &settings, const UpdateOffer &offer)
{
    // The notes go last, so that notes of many lines do not push the question down; empty notes
    // leave the heading with nothing under it.
    return settings.productName + QLatin1Char(' ') + offer.version + QStringLiteral(" is now available -- you have ")
           + settings.version + QStringLiteral(".")
           + QStringLiteral("\n\nWould you like to install it now?\n\nRelease Notes:\n") + offer.notes;
}

QString restartTitle() { return QStringLiteral("Ready to Restart"); }

QString restartMessage()
{
    return QStringLiteral("The installation was successful, do you want to restart the application now?");
}

} // namespace ovrin::update
