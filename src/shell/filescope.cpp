/*
 * Compiles wildcard patterns into tokens and decides with them which file paths and URLs are
 * allowed. A file path is first normalized and resolved through its symbolic links, and only then
 * matched; a URL is matched as the text it is given. One matching pattern is enough, and an empty
 * pattern list allows nothing. The file patterns are expanded once, at construction, so folders
 * that change later do not alter them.
 */
#include "filescope.h"

#include "shelllog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <filesystem>
#include <system_error>
#include <vector>

namespace ovrin::shell {

// ---- ScopePattern ------------------------------------------------------------

ScopePattern::ScopePattern(QStringView pattern, const QHash<QString, QString> &variables, Options options)
    : m_options(options)
{
    const qsizetype n = pattern.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = pattern[i];
        if (c == u'*') {
            // Pairs are taken from the left, so `***` becomes AnyRest followed by Star.
            if (i + 1 < n && pattern[i + 1] == u'*') {
                m_tokens.append({Kind::AnyRest, {}});
                m_text += QLatin1String("**");
                ++i;
            } else {
                m_tokens.append({Kind::Star, {}});
                m_text += u'*';
            }
        } else if (c == u'?') {
            m_tokens.append({Kind::AnyChar, {}});
            m_text += u'?';
        } else if (c == u'$') {
            qsizetype end = i + 1;
            // Takes the longest run of ASCII letters, digits and `_`, so `$HOMEX` looks up HOMEX
            // and never HOME.
            while (end < n && (pattern[end].isLetterOrNumber() || pattern[end] == u'_') && pattern[end].unicode() < 128)
                ++end;
            const QString name = pattern.mid(i + 1, end - i - 1).toString();
            const auto it = variables.constFind(name);
            if (it != variables.constEnd()) {
                // Added as literals, so a `*` in a folder's name does not become a wildcard.
                for (QChar v : *it)
                    addLiteral(v);
                // The loop's own ++i then moves on to the first character after the name.
                i = end - 1;
                // A value that ends in "/" followed by "/" must not produce
                // "//", which no normalized path contains. Only this join is
                // collapsed: a "//" written in the pattern itself stays.
                if (it->endsWith(u'/') && end < n && pattern[end] == u'/')
                    i = end;
            } else {
                // For an unknown name only the `$` is consumed here; the name's characters follow
                // as ordinary literals.
                addLiteral(c);
            }
        } else {
            addLiteral(c);
        }
    }
}

void ScopePattern::addLiteral(QChar c)
{
    m_tokens.append({Kind::Literal, c});
    m_text += c;
}

namespace {

QChar foldAscii(QChar c) { return (c >= u'A' && c <= u'Z') ? QChar(c.unicode() + ('a' - 'A')) : c; }

} // namespace

// Fills a table from the last token back to the first, keeping two rows, so the time grows with
// tokens times characters and many stars cause no backtracking. For `a*` against `ab`, the Star
// row is true at 0, 1 and 2; the literal `a` then needs position 1 of that row, so position 0 is
// true and the text matches.
bool ScopePattern::matches(QStringView text) const
{
    const qsizetype t = text.size();
    const qsizetype p = m_tokens.size();

    // A "." that starts a path component, which only a literal "." may match.
    auto hiddenStart = [&](qsizetype ti) {
        return m_options.literalLeadingDot && text[ti] == u'.' && (ti == 0 || text[ti - 1] == u'/');
    };
    auto literalEqual = [&](QChar a, QChar b) {
        return m_options.asciiCaseInsensitive ? foldAscii(a) == foldAscii(b) : a == b;
    };

    // next[ti]: tokens from pi + 1 on match text from ti on; cur[ti] the same for pi.
    std::vector<char> next(t + 1, 0);
    std::vector<char> cur(t + 1, 0);
    // With no tokens left only the end of the text matches, which forces a pattern to cover the
    // whole text.
    next[t] = 1;
    for (qsizetype pi = p - 1; pi >= 0; --pi) {
        const Token &tok = m_tokens[pi];
        // Runs downwards because the two star kinds read cur[ti + 1], which must already belong to
        // this row.
        for (qsizetype ti = t; ti >= 0; --ti) {
            bool m = false;
            const bool more = ti < t;
            switch (tok.kind) {
            case Kind::Literal:
                m = more && literalEqual(tok.ch, text[ti]) && next[ti + 1];
                break;
            case Kind::AnyChar:
                m = more && !(m_options.literalSeparator && text[ti] == u'/') && !hiddenStart(ti) && next[ti + 1];
                break;
            case Kind::Star:
                // Either the star stops here and the next token takes over, or it swallows one
                // character and stays active.
                m = next[ti]
                    || (more && !(m_options.literalSeparator && text[ti] == u'/') && !hiddenStart(ti) && cur[ti + 1]);
                break;
            case Kind::AnyRest:
                // Unlike Star it crosses `/` whatever the options, yet it still stops at a hidden
                // component.
                m = next[ti] || (more && !hiddenStart(ti) && cur[ti + 1]);
                break;
            }
            cur[ti] = m;
        }
        std::swap(cur, next);
    }
    return next[0];
}

// ---- paths ---------------------------------------------------------------------

bool hasParentComponent(QStringView path)
{
    // Compares whole components: `a/../b` is caught, `a..b` is not.
    for (QStringView part : path.split(u'/')) {
        if (part == u"..")
            return true;
    }
    return false;
}

// Works on the text alone, without touching the disk: `/a//./b/` gives `/a/b`, `/` stays `/`, and
// an empty path stays empty, which the FileScope constructor relies on to detect unknown folders.
QString normalizePath(QStringView path)
{
    QStringList parts;
    for (QStringView part : path.split(u'/')) {
        if (!part.isEmpty() && part != u".")
            parts.append(part.toString());
    }
    QString out = parts.join(u'/');
    if (path.startsWith(u'/'))
        out.prepend(u'/');
    return out;
}

namespace {

// Climbs to the nearest existing ancestor, then appends the missing names on the way back. If `/h`
// links to `/data/h`, the missing `/h/new/a` becomes `/data/h/new/a`. The budget is shared by
// reference, so it limits all nested calls together.
std::optional<QString> resolveForScope(const QString &path, int &budget)
{
    if (--budget < 0)
        return std::nullopt; // a link loop or an absurdly deep path
    const QFileInfo info(path);
    // exists() follows links, so a dangling link counts as missing and reaches the isSymLink()
    // test below.
    if (info.exists()) {
        const QString canonical = info.canonicalFilePath();
        if (canonical.isEmpty())
            return std::nullopt;
        return canonical;
    }

    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0 || path == u"/")
        return path;
    const QString parent = slash == 0 ? QStringLiteral("/") : path.left(slash);
    const QString name = path.mid(slash + 1);

    if (info.isSymLink()) {
        // A dangling link: judge the place it points to, since writing through
        // it would create the file there.
        std::error_code ec;
        const auto raw = std::filesystem::read_symlink(std::filesystem::path(QFile::encodeName(path).toStdString()),
                                                       ec);
        if (ec)
            return std::nullopt;
        QString target = QFile::decodeName(QByteArray::fromStdString(raw.string()));
        if (!target.startsWith(u'/')) {
            // A relative target counts from the folder holding the link, so that folder is
            // resolved first: `../x` in `/h`, itself a link to `/data/h`, leads to `/data/x`.
            const auto base = resolveForScope(parent, budget);
            if (!base)
                return std::nullopt;
            target = *base + u'/' + target;
        }
        // The target may be another link or be missing too, so it goes through the same steps.
        return resolveForScope(normalizePath(QDir::cleanPath(target)), budget);
    }

    const auto base = resolveForScope(parent, budget);
    if (!base)
        return std::nullopt;
    return *base == u"/" ? u'/' + name : *base + u'/' + name;
}

} // namespace

// ---- FileScope -------------------------------------------------------------

FileScope::Folders FileScope::systemFolders(const QString &bundleIdentifier)
{
    Folders f;
    f.home = normalizePath(QDir::homePath());
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // Without this test an empty location would give a folder directly under `/`; left empty, the
    // field makes the constructor drop the patterns that use it.
    if (!config.isEmpty())
        f.appConfig = normalizePath(config + u'/' + bundleIdentifier);
    if (!data.isEmpty())
        f.appData = normalizePath(data + u'/' + bundleIdentifier);
    return f;
}

FileScope::FileScope(const QStringList &patterns, const Folders &folders) : m_folders(folders)
{
    const QHash<QString, QString> raw{{QStringLiteral("HOME"), normalizePath(folders.home)},
                                      {QStringLiteral("APPCONFIG"), normalizePath(folders.appConfig)},
                                      {QStringLiteral("APPDATA"), normalizePath(folders.appData)}};
    QHash<QString, QString> canonical = raw;
    for (auto it = canonical.begin(); it != canonical.end(); ++it) {
        const QString c = QFileInfo(it.value()).canonicalFilePath();
        // A folder that does not exist yet has no canonical path and keeps its plain one.
        if (!it.value().isEmpty() && !c.isEmpty())
            it.value() = c;
    }

    QStringList seen;
    for (const QString &pattern : patterns) {
        // An unknown folder must not turn "$HOME/*" into "/*".
        bool usable = true;
        for (auto it = raw.cbegin(); it != raw.cend(); ++it) {
            // A plain substring test, so `$HOMEX` also counts as a use of `$HOME` when the home
            // folder is unknown.
            if (it.value().isEmpty() && pattern.contains(u'$' + it.key())) {
                qCWarning(lcShell) << "scope pattern" << pattern << "dropped: $" << it.key() << "is unknown";
                usable = false;
            }
        }
        if (!usable)
            continue;
        for (const QHash<QString, QString> *vars : {&raw, static_cast<const QHash<QString, QString> *>(&canonical)}) {
            ScopePattern compiled(pattern, *vars, ScopePattern::Options{});
            if (seen.contains(compiled.text()))
                continue;
            seen.append(compiled.text());
            m_patterns.append(std::move(compiled));
        }
    }
    qCDebug(lcShell) << "file scope" << seen;
}

bool FileScope::allows(QStringView path) const
{
    for (const ScopePattern &p : m_patterns) {
        if (p.matches(path))
            return true;
    }
    return false;
}

std::optional<QString> FileScope::pathToTest(const QString &absolutePath)
{
    // Each step up to a parent and each link followed costs one.
    int budget = 256;
    return resolveForScope(normalizePath(absolutePath), budget);
}

bool FileScope::permits(const QString &absolutePath) const
{
    const auto tested = pathToTest(absolutePath);
    // A path that cannot be resolved is refused.
    return tested && allows(*tested);
}

// ---- HttpScope -------------------------------------------------------------

HttpScope::HttpScope(const QStringList &patterns)
{
    const ScopePattern::Options options{false, false, false};
    for (const QString &pattern : patterns)
        m_patterns.append(ScopePattern(pattern, {}, options));
}

// sendRelay() passes the fully encoded URL, so patterns have to match that form.
bool HttpScope::allows(QStringView url) const
{
    for (const ScopePattern &p : m_patterns) {
        if (p.matches(url))
            return true;
    }
    return false;
}

} // namespace ovrin::shell
