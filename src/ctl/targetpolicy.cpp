/*
 * Decides whether an origin may be probed, by matching it against rules read from text entries. An
 * entry is split into host and port, its host part becomes an address range, a name or a name
 * suffix, and the finished rule joins the list that allows() walks until one matches. Entries and
 * origins pass through the same hostAddress and hostName, so both sides are compared in one form.
 * With no rules nothing is allowed.
 */
#include "targetpolicy.h"

#include <QStringList>

namespace ovrin::ctl {

namespace {

// A host name as DNS spells one: labels of letters, digits, '-' and '_',
// none empty, joined by dots; a final dot is dropped.
std::optional<QString> hostName(QString name)
{
    // Only one final dot goes: "node.lan." reads as "node.lan", while "node.lan.." keeps an empty
    // last label and is refused below.
    if (name.endsWith(u'.'))
        name.chop(1);
    if (name.isEmpty() || name.size() > 253)
        return std::nullopt;
    for (const QString &label : name.split(u'.')) {
        if (label.isEmpty() || label.size() > 63)
            return std::nullopt;
        for (const QChar c : label) {
            const char16_t u = c.unicode();
            const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-'
                            || u == '_';
            if (!ok)
                return std::nullopt;
        }
    }
    return name.toLower();
}

// At most five characters keep toInt far from overflow. isDigit also accepts digits of other
// scripts, so the comparison with '9' limits them to ASCII. "65535" passes and "65536" fails the
// range check.
std::optional<int> portOf(const QString &text)
{
    if (text.isEmpty() || text.size() > 5)
        return std::nullopt;
    for (const QChar c : text) {
        if (!c.isDigit() || c.unicode() > '9')
            return std::nullopt;
    }
    const int port = text.toInt();
    if (port < 1 || port > 65535)
        return std::nullopt;
    return port;
}

} // namespace

std::optional<QHostAddress> hostAddress(const QString &host)
{
    QHostAddress address;
    if (host.isEmpty() || !address.setAddress(host))
        return std::nullopt;
    address.setScopeId({});
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    if (mapped && address.protocol() == QAbstractSocket::IPv6Protocol)
        address = QHostAddress(v4);
    return address;
}

namespace {

struct HostPort
{
    QString host;
    int port = 0; // 0: none given
};

// An entry split into its host part and its port.
Expected<HostPort> splitEntry(const QString &entry)
{
    QString host = entry;
    QString port;
    // Brackets set off an IPv6 host from its port: "[fd00::/8]:9091" gives host "fd00::/8" and
    // port 9091. Without them "fd00::/8" has two colons, skips both branches and is taken whole as
    // the host.
    if (entry.startsWith(u'[')) {
        const qsizetype close = entry.indexOf(u']');
        if (close < 0)
            return Expected<HostPort>::failure(QStringLiteral("'%1' has no closing ']'").arg(entry));
        host = entry.mid(1, close - 1);
        const QString rest = entry.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(u':'))
                return Expected<HostPort>::failure(QStringLiteral("'%1': only :PORT may follow ']'").arg(entry));
            port = rest.mid(1);
            if (port.isEmpty())
                return Expected<HostPort>::failure(QStringLiteral("'%1' has an empty port").arg(entry));
        }
    } else if (entry.count(u':') == 1) {
        // NAME:PORT or IPv4[/BITS]:PORT; more colons make an IPv6 address.
        const qsizetype colon = entry.indexOf(u':');
        host = entry.left(colon);
        port = entry.mid(colon + 1);
        if (port.isEmpty())
            return Expected<HostPort>::failure(QStringLiteral("'%1' has an empty port").arg(entry));
    }
    if (port.isEmpty())
        return HostPort{host, 0};
    const auto number = portOf(port);
    if (!number)
        return Expected<HostPort>::failure(
            QStringLiteral("'%1': the port must be a number from 1 to 65535").arg(entry));
    return HostPort{host, *number};
}

} // namespace

Expected<TargetPolicy::Rule> TargetPolicy::ruleFor(const QString &host, const QString &entry)
{
    if (host.isEmpty())
        return Expected<Rule>::failure(QStringLiteral("an empty entry names no target"));
    Rule rule;
    if (host.contains(u'/')) {
        const auto [network, bits] = QHostAddress::parseSubnet(host);
        if (network.isNull() || bits < 0)
            return Expected<Rule>::failure(
                QStringLiteral("'%1' is not an address range such as 10.0.0.0/8 or fd00::/8").arg(entry));
        rule.kind = Rule::Range;
        rule.network = network;
        rule.bits = bits;
    } else if (const auto address = hostAddress(host)) {
        rule.kind = Rule::Range;
        rule.network = *address;
        rule.bits = address->protocol() == QAbstractSocket::IPv4Protocol ? 32 : 128;
    } else if (host.startsWith(QStringLiteral("*."))) {
        const auto name = hostName(host.mid(2));
        if (!name)
            return Expected<Rule>::failure(
                QStringLiteral("'%1' is not a name pattern such as *.example.lan").arg(entry));
        rule.kind = Rule::Suffix;
        // The leading dot stays in the suffix, so "*.lan" matches "a.lan" and "a.b.lan" but
        // neither "lan" nor "mylan".
        rule.name = u'.' + *name;
    } else {
        const auto name = hostName(host);
        if (!name)
            return Expected<Rule>::failure(
                QStringLiteral("'%1' is neither a host name, an address nor an address range").arg(entry));
        rule.kind = Rule::Name;
        rule.name = *name;
    }
    return rule;
}

bool TargetPolicy::add(const QString &given, QString *problem)
{
    const QString entry = given.trimmed();
    const auto target = splitEntry(entry);
    if (!target) {
        *problem = target.error();
        return false;
    }
    auto rule = ruleFor(target.value().host, entry);
    if (!rule) {
        *problem = rule.error();
        return false;
    }
    rule.value().port = target.value().port;
    m_rules.push_back(std::move(rule.value()));
    return true;
}

// Stops at the first entry that does not read; the rules of earlier lines stay added. Blank and
// comment lines are counted too, so the reported number is the line's place in the text.
bool TargetPolicy::addLines(const QString &text, QString *problem)
{
    int number = 0;
    for (const QString &raw : text.split(u'\n')) {
        ++number;
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        QString why;
        if (!add(line, &why)) {
            *problem = QStringLiteral("line %1: %2").arg(number).arg(why);
            return false;
        }
    }
    return true;
}

bool TargetPolicy::allows(const QUrl &origin) const
{
    const int port = origin.port(origin.scheme() == u"https" ? 443 : 80);
    const auto address = hostAddress(origin.host());
    const auto name = address ? std::nullopt : hostName(origin.host());
    for (const Rule &rule : m_rules) {
        if (rule.port != 0 && rule.port != port)
            continue;
        switch (rule.kind) {
        case Rule::Range:
            if (address && address->isInSubnet(rule.network, rule.bits))
                return true;
            break;
        case Rule::Name:
            if (name && *name == rule.name)
                return true;
            break;
        case Rule::Suffix:
            if (name && name->endsWith(rule.name))
                return true;
            break;
        }
    }
    return false;
}

bool listensBeyondLoopback(const QString &host)
{
    if (const auto address = hostAddress(host))
        return !address->isLoopback();
    // A name other than localhost may resolve to any address.
    return host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0;
}

} // namespace ovrin::ctl
