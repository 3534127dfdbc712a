/*
 * Ties a command's name to the function that runs it and to the options it accepts. A record holds
 * the argument limits, a bit mask of option groups and the function; the lookup gives null for an
 * unknown name. The options are built once as Qt option objects, and the mask picks from them
 * those that belong to a command, while a null record picks the whole set. The functions that take
 * raw arguments work on the plain string list and need no option objects. A new option needs a
 * member, a place in its group's branch and one in the list for null.
 */
#pragma once

// The command line of ovrinctl as a table: its commands, their options and
// the help texts made from them.

#include "commands.h"

#include <QCommandLineOption>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace ovrin::ctl {

// Bits that are or-ed into CommandDef::options; the enum is unscoped so that this works without
// casts. A bit may stand for a group: OptOrigins brings two options, OptListen five and OptWatch
// six. Help and version have no bit, as they do not depend on the command.
enum Option : unsigned {
    OptJson = 1u << 0,
    OptTimeout = 1u << 1,
    OptOrigins = 1u << 2,
    OptFull = 1u << 3,
    OptDays = 1u << 4,
    OptListen = 1u << 5,
    OptWatch = 1u << 6,
};

enum class Kind { Node, Env, Exporter, Watch };

// The services a command reaches, whose addresses the env file must give
// unless the command line does.
enum Uses : unsigned { UsesNode = 1u << 0, UsesConsole = 1u << 1, UsesBoth = UsesNode | UsesConsole };

// A plain aggregate, so a table row can be written as a braced list in the order of the members;
// moving a member changes what existing rows mean. The text pointers are not owned and must
// outlive the record, as string literals do.
struct CommandDef
{
    const char *name;
    const char *args; // synopsis of the positional arguments
    const char *summary; // one line
    int minArgs;
    int maxArgs;
    // Option bits or-ed together; OptJson | OptTimeout is 1 | 2 = 3, and forCommand then returns
    // help, json and timeout.
    unsigned options;
    Kind kind;
    // A bare function pointer: a function or a lambda without captures fits, so whatever a run
    // needs has to come through its Session and CommandInput.
    CommandFn run;
    // Last and with a default, so a row that leaves it out counts as reaching the node service
    // alone.
    unsigned uses = UsesNode;
};

// The command named `name`; nullptr for none.
const CommandDef *findCommand(const QString &name);

// Makes one option (a helper for the table below).
QCommandLineOption opt(const QStringList &names, const QString &help, const QString &value = {},
                       const QString &defaultValue = {});

// An option given a value name as its third argument takes a value; one without it is a mere
// switch. The defaults quoted in the help texts are prose: none is passed to opt as defaultValue,
// so editing such a number here changes only what the help says.
struct Options
{
    QCommandLineOption help = opt({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    QCommandLineOption version = opt({QStringLiteral("version")}, QStringLiteral("Show the version and exit."));
    // The promise of stable keys binds the run functions: strings they write, such as
    // "temperature_celsius" or "previous_account", are an interface to scripts and cannot be
    // renamed freely.
    QCommandLineOption json = opt(
        {QStringLiteral("json")},
        QStringLiteral("Print one JSON document (stable keys, numbers as numbers, \"schema\": 1) instead of text."));
    QCommandLineOption timeout = opt({QStringLiteral("timeout")},
                                     QStringLiteral("Give up after SECONDS (default 10); for serve-metrics the longest "
                                                    "probe when Prometheus sends no scrape time-out."),
                                     QStringLiteral("SECONDS"));
    QCommandLineOption node = opt(
        {QStringLiteral("node")},
        QStringLiteral("Reach the node service at URL for this run (the env file is not changed); status takes it "
                       "more than once, one node after the other."),
        QStringLiteral("URL"));
    QCommandLineOption console = opt(
        {QStringLiteral("console")},
        QStringLiteral("Reach the console service at URL for this run (the env file is not changed)."),
        QStringLiteral("URL"));
    QCommandLineOption full = opt({QStringLiteral("full")},
                                  QStringLiteral("Show account addresses whole instead of masked."));
    QCommandLineOption days = opt({QStringLiteral("days")}, QStringLiteral("Only the newest N days."),
                                  QStringLiteral("N"));
    QCommandLineOption listen = opt(
        {QStringLiteral("listen")},
        QStringLiteral(
            "Listen on ADDR:PORT (default 127.0.0.1:9877); an address other than loopback only when given here."),
        QStringLiteral("ADDR:PORT"));
    QCommandLineOption maxProbes = opt({QStringLiteral("max-probes")},
                                       QStringLiteral("At most N probes at once; up to four times as many scrapes wait "
                                                      "their turn, and more are refused with 503 (default 256)."),
                                       QStringLiteral("N"));
    QCommandLineOption allowTarget = opt(
        {QStringLiteral("allow-target")},
        QStringLiteral("Let /probe reach PATTERN only (repeatable): a host name (node-b.lan), a name pattern "
                       "(*.lan), an address (192.168.1.20) or range (10.0.0.0/8, [fd00::/8]), each optionally with "
                       ":PORT. Without one, any target while listening on loopback."),
        QStringLiteral("PATTERN"));
    QCommandLineOption allowTargetsFile = opt(
        {QStringLiteral("allow-targets-file")},
        QStringLiteral("Read --allow-target patterns from FILE, one a line (# starts a comment line)."),
        QStringLiteral("FILE"));
    QCommandLineOption allowAnyTarget = opt(
        {QStringLiteral("allow-any-target")},
        QStringLiteral("Let /probe reach any target although listening beyond loopback."));

    QCommandLineOption interval = opt({QStringLiteral("interval")},
                                      QStringLiteral("watch: poll every SECONDS (default 60)."),
                                      QStringLiteral("SECONDS"));
    QCommandLineOption stallAfter = opt(
        {QStringLiteral("stall-after")},
        QStringLiteral("watch: tell when no task has completed for SECONDS while receiving (default 1800; 0: never)."),
        QStringLiteral("SECONDS"));
    QCommandLineOption gpuTempMax = opt(
        {QStringLiteral("gpu-temp-max")},
        QStringLiteral("watch: tell when a GPU is above CELSIUS (default 85; 0: never)."), QStringLiteral("CELSIUS"));
    QCommandLineOption hold = opt(
        {QStringLiteral("hold")},
        QStringLiteral("watch: a new state is told once it has held for N polls in a row (default 2)."),
        QStringLiteral("N"));
    QCommandLineOption exec = opt(
        {QStringLiteral("exec")},
        QStringLiteral("watch: run PROGRAM (no shell, no arguments) for each event, the event in OVRIN_EVENT, "
                       "OVRIN_NODE, OVRIN_TIME, OVRIN_SUMMARY, OVRIN_MESSAGE and OVRIN_<KEY> for its other keys."),
        QStringLiteral("PROGRAM"));
    QCommandLineOption noDesktop = opt({QStringLiteral("no-desktop")},
                                       QStringLiteral("watch: no desktop notifications, only the JSON lines."));

    // The options of one command, help first, then group by group in the order of the tests below.
    // Null stands for the program as a whole and gives the full set; only there does version
    // appear, so a command's own list never has it.
    QList<QCommandLineOption> forCommand(const CommandDef *command) const
    {
        QList<QCommandLineOption> list{help};
        // Written out by hand, so a new member of Options is missing from the program's set until
        // it is added here too.
        if (!command)
            return {help,   version,   json,        timeout,          node,           console,  full,       days,
                    listen, maxProbes, allowTarget, allowTargetsFile, allowAnyTarget, interval, stallAfter, gpuTempMax,
                    hold,   exec,      noDesktop};
        if (command->options & OptJson)
            list << json;
        if (command->options & OptTimeout)
            list << timeout;
        if (command->options & OptOrigins)
            list << node << console;
        if (command->options & OptFull)
            list << full;
        if (command->options & OptDays)
            list << days;
        // One bit brings the listening address together with the limits on what may be probed
        // through it, so a command cannot have the one without the others.
        if (command->options & OptListen)
            list << listen << maxProbes << allowTarget << allowTargetsFile << allowAnyTarget;
        if (command->options & OptWatch)
            list << interval << stallAfter << gpuTempMax << hold << exec << noDesktop;
        return list;
    }
};

// The help of the program and of one command.
QString mainHelp(const Options &o);
QString commandHelp(const CommandDef *command, const Options &o);

// Whether `arguments` ask only for help or the version: nothing is read or sent.
bool asksOnlyForHelp(const QStringList &arguments);
// The command's name: the first argument that is neither an option nor the
// value of one.
QString commandName(const QStringList &arguments);
// Whether `arguments` give the option `name` ("node") in any spelling.
bool mentionsOption(const QStringList &arguments, QStringView name);

} // namespace ovrin::ctl
