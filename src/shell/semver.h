#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <compare>
#include <optional>

namespace ovrin {

// A semantic version (semver.org 2.0.0): MAJOR.MINOR.PATCH, an optional
// pre-release after "-" and optional build metadata after "+".
struct SemVer
{
    quint64 major = 0;
    quint64 minor = 0;
    quint64 patch = 0;
    QStringList preRelease; // dot-separated identifiers after "-"
    QStringList build; // dot-separated identifiers after "+"; no effect on precedence

    // Parses the whole text; nothing may precede or follow the version. On
    // failure `error`, when given, receives the reason.
    [[nodiscard]] static std::optional<SemVer> parse(QStringView text, QString *error = nullptr);

    [[nodiscard]] QString toString() const;

    // Precedence order: build metadata is ignored, so two versions that differ
    // only in their build metadata are equivalent, not identical.
    friend std::weak_ordering operator<=>(const SemVer &a, const SemVer &b);
    friend bool operator==(const SemVer &a, const SemVer &b) { return (a <=> b) == std::weak_ordering::equivalent; }
};

} // namespace ovrin
