#pragma once

// The commands that read or steer one node. Each runs its calls through a
// Session and ends with one Outcome: a JSON document and the same content as
// aligned text, or the one line that says why it failed.

#include "endpointprofile.h"
#include "session.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace ovrin::ctl {

struct Outcome
{
    int exitCode = 0;
    OrderedJson json;
    QString text;
    QString error; // one line, set when exitCode is not 0

    static Outcome success(OrderedJson json, QString text) { return {0, std::move(json), std::move(text), {}}; }
    static Outcome failure(QString error) { return {1, nullptr, {}, std::move(error)}; }
};

struct CommandInput
{
    QStringList args; // positional arguments after the command's name
    bool full = false; // account addresses unmasked
    int days = 0; // workload: the newest N days only; 0: all
};

using Finish = std::function<void(Outcome)>;
using CommandFn = void (*)(Session *session, const CommandInput &input, Finish finish);

void runStatus(Session *session, const CommandInput &input, Finish finish);
void runStart(Session *session, const CommandInput &input, Finish finish);
void runStop(Session *session, const CommandInput &input, Finish finish);
void runMode(Session *session, const CommandInput &input, Finish finish);
void runSwitchAccount(Session *session, const CommandInput &input, Finish finish);
void runGpus(Session *session, const CommandInput &input, Finish finish);
void runHardware(Session *session, const CommandInput &input, Finish finish);
void runAccounts(Session *session, const CommandInput &input, Finish finish);
void runIncome(Session *session, const CommandInput &input, Finish finish);
void runWorkload(Session *session, const CommandInput &input, Finish finish);
void runTasks(Session *session, const CommandInput &input, Finish finish);
void runNetwork(Session *session, const CommandInput &input, Finish finish);

// The account after `current` in `accounts` by the Work Item screen's rule:
// the one after its first exact match, the first when it is not listed or
// is the last. nullopt for an empty list.
std::optional<QString> nextAccount(const QStringList &accounts, const QString &current);

} // namespace ovrin::ctl
