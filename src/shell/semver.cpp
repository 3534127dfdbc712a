/*
 * Parses, prints and orders semantic versions. Parsing cuts the text into core, pre-release and
 * build parts, checks them in that order and stops at the first failure, whose reason goes to the
 * caller's error string if one was given. Comparison relies on what parsing has checked:
 * identifiers are non-empty ASCII, and numeric pre-release identifiers have no leading zeros. The
 * fields are public, so a value filled in by hand has not been through these checks.
 */
#include "semver.h"

namespace ovrin {
namespace {

bool isIdentifierChar(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'-';
}

// Accepts ASCII digits only, unlike QChar::isDigit, which also takes digits of other scripts.
// Empty text does not count as a number.
bool isDigits(QStringView s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

std::optional<quint64> parseNumber(QStringView s, const char *what, QString *error)
{
    auto fail = [&](const QString &reason) -> std::optional<quint64> {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    if (s.isEmpty())
        return fail(QStringLiteral("empty %1 version number").arg(QLatin1String(what)));
    if (!isDigits(s))
        return fail(
            QStringLiteral("unexpected character in %1 version number `%2`").arg(QLatin1String(what), s.toString()));
    // A single "0" passes, "01" does not.
    if (s.size() > 1 && s.front() == u'0')
        return fail(
            QStringLiteral("invalid leading zero in %1 version number `%2`").arg(QLatin1String(what), s.toString()));
    // Only digits get this far, so overflow is the one failure left: 18446744073709551615 is the
    // largest number accepted.
    bool ok = false;
    const quint64 value = s.toULongLong(&ok);
    if (!ok)
        return fail(QStringLiteral("%1 version number `%2` is too large").arg(QLatin1String(what), s.toString()));
    return value;
}

// Splits dot-separated identifiers and checks each; numeric ones in a
// pre-release may not have a leading zero.
std::optional<QStringList> parseIdentifiers(QStringView s, bool preRelease, QString *error)
{
    const char *what = preRelease ? "pre-release" : "build metadata";
    QStringList out;
    // The split keeps empty parts, so "a..b", "a." and an empty text each yield an empty
    // identifier, which is refused below.
    for (QStringView id : s.split(u'.')) {
        auto fail = [&](const QString &reason) -> std::optional<QStringList> {
            if (error)
                *error = reason;
            return std::nullopt;
        };
        if (id.isEmpty())
            return fail(QStringLiteral("empty identifier in %1").arg(QLatin1String(what)));
        for (QChar c : id) {
            if (!isIdentifierChar(c))
                return fail(QStringLiteral("unexpected character `%1` in %2").arg(c, QLatin1String(what)));
        }
        // In a pre-release "0" and "0a" pass and "007" fails; build metadata may contain "007".
        if (preRelease && id.size() > 1 && id.front() == u'0' && isDigits(id))
            return fail(QStringLiteral("invalid leading zero in pre-release identifier `%1`").arg(id.toString()));
        out.append(id.toString());
    }
    return out;
}

// Identifiers of digits only compare numerically and sort before the others,
// which compare in ASCII order.
std::weak_ordering compareIdentifier(const QString &a, const QString &b)
{
    const bool an = isDigits(a);
    const bool bn = isDigits(b);
    if (an && bn) {
        // No leading zeros, so a longer number is larger; this also works past 64 bits.
        if (a.size() != b.size())
            return a.size() <=> b.size();
        // With equal lengths, character order is numeric order: "19" sorts before "21".
        const int c = QString::compare(a, b);
        return c <=> 0;
    }
    if (an != bn)
        return an ? std::weak_ordering::less : std::weak_ordering::greater;
    const int c = QString::compare(a, b, Qt::CaseSensitive);
    return c <=> 0;
}

} // namespace

std::optional<SemVer> SemVer::parse(QStringView text, QString *error)
{
    QStringView rest = text;
    QStringView buildText;
    QStringView preText;
    // These flags tell an absent part from an empty one: "1.2.3-" must fail on its empty
    // identifier, not pass as "1.2.3".
    bool hasBuild = false;
    bool hasPre = false;

    // The build part goes first because it may contain "-": in "1.2.3+a-b" the dash belongs to the
    // metadata and starts no pre-release.
    if (const qsizetype plus = rest.indexOf(u'+'); plus >= 0) {
        buildText = rest.mid(plus + 1);
        rest = rest.left(plus);
        hasBuild = true;
    }
    // Only the first dash separates, so "1.2.3-x-y" has the pre-release "x-y".
    if (const qsizetype dash = rest.indexOf(u'-'); dash >= 0) {
        preText = rest.mid(dash + 1);
        rest = rest.left(dash);
        hasPre = true;
    }

    const QList<QStringView> core = rest.split(u'.');
    if (core.size() != 3) {
        if (error)
            *error = QStringLiteral("expected MAJOR.MINOR.PATCH, got `%1`").arg(rest.toString());
        return std::nullopt;
    }
    SemVer v;
    const auto major = parseNumber(core[0], "major", error);
    if (!major)
        return std::nullopt;
    const auto minor = parseNumber(core[1], "minor", error);
    if (!minor)
        return std::nullopt;
    const auto patch = parseNumber(core[2], "patch", error);
    if (!patch)
        return std::nullopt;
    v.major = *major;
    v.minor = *minor;
    v.patch = *patch;

    if (hasPre) {
        auto ids = parseIdentifiers(preText, true, error);
        if (!ids)
            return std::nullopt;
        v.preRelease = *ids;
    }
    if (hasBuild) {
        auto ids = parseIdentifiers(buildText, false, error);
        if (!ids)
            return std::nullopt;
        v.build = *ids;
    }
    return v;
}

// For a parsed version this gives back the text it was parsed from, since no number has leading
// zeros and identifiers are kept as written.
QString SemVer::toString() const
{
    QString s = QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(patch);
    if (!preRelease.isEmpty())
        s += u'-' + preRelease.join(u'.');
    if (!build.isEmpty())
        s += u'+' + build.join(u'.');
    return s;
}

std::weak_ordering operator<=>(const SemVer &a, const SemVer &b)
{
    if (a.major != b.major)
        return a.major <=> b.major;
    if (a.minor != b.minor)
        return a.minor <=> b.minor;
    if (a.patch != b.patch)
        return a.patch <=> b.patch;
    // A pre-release ranks below the release it leads up to.
    if (a.preRelease.isEmpty() != b.preRelease.isEmpty())
        return a.preRelease.isEmpty() ? std::weak_ordering::greater : std::weak_ordering::less;
    // The first differing pair decides: for "rc.2" and "rc.10", "rc" ties, then 2 ranks below 10.
    const qsizetype n = std::min(a.preRelease.size(), b.preRelease.size());
    for (qsizetype i = 0; i < n; ++i) {
        const auto c = compareIdentifier(a.preRelease[i], b.preRelease[i]);
        if (c != 0)
            return c;
    }
    // All shared identifiers are equal here, so the longer list ranks higher: "rc" comes before
    // "rc.1".
    return a.preRelease.size() <=> b.preRelease.size();
}

} // namespace ovrin
