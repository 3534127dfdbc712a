#pragma once

// The commands that read or steer one node. Each runs its calls through a
// Session and ends with one Outcome: a JSON document and the same content as
// aligned text, or the one line that says why it failed.

#include "endpointprofile.h"
#include "recordfields.h"
#include "session.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace ovrin::ctl {

// The exit status of a run.
enum ExitCode : int {
    kExitOk = 0,
    kExitFailed = 1, // the node service (or the env file) failed; or a reply that cannot be used
    kExitUsage = 2,
    kExitConsoleFailed = 3, // the console service failed while all asked of the node service succeeded
};

struct Outcome
{
    int exitCode = kExitOk;
    OrderedJson json; // null: nothing to print on stdout
    QString text;
    QString error; // one line, set when exitCode is not 0
    QStringList problems; // further lines for stderr: what failed of a result printed all the same

    static Outcome success(OrderedJson json, QString text) { return {0, std::move(json), std::move(text), {}, {}}; }
    static Outcome failure(QString error, int code = kExitFailed) { return {code, nullptr, {}, std::move(error), {}}; }
    // A failure of the console service alone, or of a reply of it that
    // cannot be used, has its own exit status.
    static Outcome consoleFailure(QString error) { return failure(std::move(error), kExitConsoleFailed); }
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

// Shared by the commands' files: an account address as shown (masked unless
// `full`); the GPU list read into output records and shown as a table; a
// percentage as the screens show it; the profit account list; the first reason a record's fields could
// not be read, if any.
QString shownAccount(const QString &address, bool full);
Expected<OrderedJson> gpuList(const GpuList &list, bool withStatus);
class TextTable;
TextTable gpuTable(const OrderedJson &gpus, bool withStatus);
QString percentText(double value);
// The node's profit accounts, each a text, or why the list cannot be used.
Expected<QStringList> accountList(const AccountList &list);
template <typename R>
Expected<Done> readAll(const FieldReader<R> &reader)
{
    return reader.failure() ? Expected<Done>::failure(*reader.failure()) : Expected<Done>(Done{});
}

} // namespace ovrin::ctl
