// The scope matcher: a pattern against a path or a URL, checked against a
// plain backtracking matcher, and the two scopes the program builds.
// Input: one byte of options, the pattern, a NUL, the text.

#include "filescope.h"
#include "fuzzsupport.h"

#include <QHash>

#include <vector>

using ovrin::shell::ScopePattern;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::quietQtLogging();
    return 0;
}

namespace {

// The matching rules written out directly: "**" any rest, "*" a run and "?"
// one character (neither crossing "/" when separators are literal), a "."
// that starts a component only matched literally, every other character
// itself, A-Z/a-z regardless of case when asked. Memoised on positions.
class Reference
{
public:
    Reference(QStringView pattern, QStringView text, ScopePattern::Options options)
        : m_pattern(pattern),
          m_text(text),
          m_options(options),
          m_memo(size_t((pattern.size() + 1) * (text.size() + 1)), -1)
    {}

    bool match(qsizetype p = 0, qsizetype t = 0)
    {
        signed char &memo = m_memo[size_t(p * (m_text.size() + 1) + t)];
        if (memo < 0)
            memo = compute(p, t);
        return memo;
    }

private:
    bool hiddenStart(qsizetype t) const
    {
        return m_options.literalLeadingDot && m_text[t] == u'.' && (t == 0 || m_text[t - 1] == u'/');
    }
    bool separator(qsizetype t) const { return m_options.literalSeparator && m_text[t] == u'/'; }
    static QChar fold(QChar c) { return c >= u'A' && c <= u'Z' ? QChar(c.unicode() + 32) : c; }

    bool compute(qsizetype p, qsizetype t)
    {
        if (p == m_pattern.size())
            return t == m_text.size();
        const QChar c = m_pattern[p];
        const bool more = t < m_text.size();
        if (c == u'*' && p + 1 < m_pattern.size() && m_pattern[p + 1] == u'*')
            return match(p + 2, t) || (more && !hiddenStart(t) && match(p, t + 1));
        if (c == u'*')
            return match(p + 1, t) || (more && !separator(t) && !hiddenStart(t) && match(p, t + 1));
        if (c == u'?')
            return more && !separator(t) && !hiddenStart(t) && match(p + 1, t + 1);
        if (!more)
            return false;
        const bool equal = m_options.asciiCaseInsensitive ? fold(c) == fold(m_text[t]) : c == m_text[t];
        return equal && match(p + 1, t + 1);
    }

    QStringView m_pattern;
    QStringView m_text;
    ScopePattern::Options m_options;
    std::vector<signed char> m_memo;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const ScopePattern::Options options{bool(data[0] & 1), bool(data[0] & 2), bool(data[0] & 4)};
    const auto [patternBytes, textBytes] = fuzz::splitAtNul(fuzz::bytes(data + 1, size - 1));
    const QString pattern = QString::fromUtf8(patternBytes);
    const QString text = QString::fromUtf8(textBytes);

    // Without variables every character of the pattern stands for itself.
    const ScopePattern plain(pattern, {}, options);
    FUZZ_CHECK(plain.matches(text) == Reference(pattern, text, options).match());

    // With variables, as the file scope builds its patterns; a variable's value
    // matches literally.
    const QHash<QString, QString> variables{{QStringLiteral("HOME"), QStringLiteral("/home/u")},
                                            {QStringLiteral("APPDATA"), QStringLiteral("/home/u/.local/share/x")}};
    const ScopePattern expanded(pattern, variables, ScopePattern::Options{});
    (void)expanded.matches(text);

    // The relay's scope admits exactly the http and https URLs.
    static const ovrin::shell::HttpScope http({QStringLiteral("https://**"), QStringLiteral("http://**")});
    FUZZ_CHECK(http.allows(text) == (text.startsWith(u"https://") || text.startsWith(u"http://")));

    // Paths as the home-folder services judge them.
    const QString normal = ovrin::shell::normalizePath(text);
    FUZZ_CHECK(ovrin::shell::normalizePath(normal) == normal);
    FUZZ_CHECK(!normal.contains(QStringLiteral("//")));
    FUZZ_CHECK(ovrin::shell::hasParentComponent(text) == ovrin::shell::hasParentComponent(normal));
    return 0;
}
