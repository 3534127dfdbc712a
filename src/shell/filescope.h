#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace ovrin::shell {

// A compiled wildcard pattern: "*" matches a run of characters, "?" one
// character, "**" any rest; every other character matches only itself.
// Variables ("$HOME", ...) are replaced by their values when the pattern is
// compiled, and those values always match literally.
class ScopePattern
{
public:
    struct Options
    {
        bool literalSeparator = true; // "*" and "?" never match "/"
        bool literalLeadingDot = true; // a component's leading "." only matches a literal "."
        bool asciiCaseInsensitive = true; // A-Z and a-z match regardless of case
    };

    ScopePattern(QStringView pattern, const QHash<QString, QString> &variables, Options options);

    [[nodiscard]] bool matches(QStringView text) const;
    // The pattern with its variables expanded, for diagnostics.
    [[nodiscard]] const QString &text() const { return m_text; }

private:
    enum class Kind : quint8 { Literal, AnyChar, Star, AnyRest };
    struct Token
    {
        Kind kind;
        QChar ch;
    };
    void addLiteral(QChar c);

    QList<Token> m_tokens;
    QString m_text;
    Options m_options;
};

// True when the relative path has a ".." component.
[[nodiscard]] bool hasParentComponent(QStringView path);

// Drops "." components, repeated separators and a trailing separator; keeps
// ".." and a leading "/".
[[nodiscard]] QString normalizePath(QStringView path);

// The paths that the home-folder services may touch.
class FileScope
{
public:
    struct Folders
    {
        QString home; // $HOME
        QString appConfig; // $APPCONFIG: per-user settings folder + bundle identifier
        QString appData; // $APPDATA: per-user data folder + bundle identifier
    };

    // The current user's folders, read from the environment now.
    [[nodiscard]] static Folders systemFolders(const QString &bundleIdentifier);

    FileScope() = default;
    // Expands the variables once. A folder reached through a symbolic link is
    // also allowed under its canonical name, since existing paths are tested
    // in canonical form.
    FileScope(const QStringList &patterns, const Folders &folders);

    [[nodiscard]] const Folders &folders() const { return m_folders; }

    // Pure: whether some pattern matches `path` as given.
    [[nodiscard]] bool allows(QStringView path) const;

    // The form of an absolute path that the scope judges: the canonical path
    // when it exists; otherwise the path under its canonical existing
    // ancestor, with a dangling symbolic link followed to where it points.
    // Nothing when the path cannot be resolved (a link loop, for instance).
    [[nodiscard]] static std::optional<QString> pathToTest(const QString &absolutePath);

    // pathToTest() followed by allows().
    [[nodiscard]] bool permits(const QString &absolutePath) const;

private:
    Folders m_folders;
    QList<ScopePattern> m_patterns;
};

// The URLs that the relay may fetch; each pattern is matched against the
// whole URL text.
class HttpScope
{
public:
    HttpScope() = default;
    explicit HttpScope(const QStringList &patterns);
    [[nodiscard]] bool allows(QStringView url) const;

private:
    QList<ScopePattern> m_patterns;
};

} // namespace ovrin::shell
