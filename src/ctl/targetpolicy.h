#pragma once

// Which nodes the exporter may probe for /probe?target=: the owner's list of
// host names, name patterns and address ranges, each optionally with a port.
//
// A target named by an address is matched against the addresses and ranges;
// a target named by a host name only against the names and patterns, never
// against what the name resolves to, which could change between the check
// and the probe.

#include "expected.h"

#include <QHostAddress>
#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

namespace ovrin::ctl {

class TargetPolicy
{
public:
    // Adds one entry:
    //   node-b.lan           that host name
    //   *.lan                any name ending in .lan
    //   192.168.1.20, ::1    that address
    //   10.0.0.0/8, fd00::/8 an address range
    // each optionally followed by :PORT (an IPv6 address or range then goes in
    // brackets: [fd00::/8]:9091). False with the reason when it does not read.
    bool add(const QString &entry, QString *problem);
    // Adds every entry of a text, one a line; blank lines and lines starting
    // with # are skipped. False with the line and its reason.
    bool addLines(const QString &text, QString *problem);
    [[nodiscard]] bool isEmpty() const { return m_rules.empty(); }

    // Whether `origin` (an http or https origin) may be probed.
    [[nodiscard]] bool allows(const QUrl &origin) const;

private:
    struct Rule
    {
        enum Kind { Name, Suffix, Range } kind = Name;
        QString name; // Name: the whole name; Suffix: ".lan"
        QHostAddress network;
        int bits = 0;
        int port = 0; // 0: any
    };
    // The rule for an entry's host part, any port; `entry` is the whole
    // entry, which a problem names.
    static Expected<Rule> ruleFor(const QString &host, const QString &entry);
    std::vector<Rule> m_rules;
};

// The address a URL's host names when it is an address literal (an IPv4
// address inside IPv6 as IPv4); nullopt for a host name.
std::optional<QHostAddress> hostAddress(const QString &host);

// Whether the exporter listening at `host` (an address or a name) can be
// reached from beyond this machine.
bool listensBeyondLoopback(const QString &host);

} // namespace ovrin::ctl
