/*
 * Holds the table of commands, the help texts made from it, and plain scans of the arguments that
 * work without a parser. The scans come first because the options a parser should accept depend on
 * the command: commandName() picks out its name and findCommand() looks it up. asksOnlyForHelp()
 * and mentionsOption() let the caller decide early whether the env file will be needed. Lookup and
 * help share the table, so a new entry appears in both.
 */
#include "cliopts.h"

#include <algorithm>

namespace ovrin::ctl {

namespace {

// Shared by the commands that ask a service and print one result. The others spell theirs out: env
// takes no origins, watch and serve-metrics no --json.
constexpr unsigned kReadOpts = OptJson | OptTimeout | OptOrigins;

// An entry gives the name, the arguments as the help shows them, the summary, the fewest and most
// arguments, the options, the kind, the function and the services used. The main help keeps this
// order. The function may be null only for env, watch and the exporter, which are started by their
// kind; for the rest it is called without a test. A summary must not be empty, and starts in lower
// case without a full stop at its end, because commandHelp() raises the first letter and adds the
// stop.
const CommandDef kCommands[] = {
    {"status", "",
     "the node at work: receiving, rate, running time, tasks, lag, location, GPUs, machine load, profit account and "
     "its reward",
     0, 0, kReadOpts | OptFull, Kind::Node, &runStatus, UsesBoth},
    {"start", "", "start receiving tasks", 0, 0, kReadOpts, Kind::Node, &runStart},
    {"stop", "", "stop receiving tasks", 0, 0, kReadOpts, Kind::Node, &runStop},
    {"mode", "1|2|3", "choose the work mode", 1, 1, kReadOpts, Kind::Node, &runMode},
    {"switch-account", "[ADDRESS]", "move the node to ADDRESS, or to the next profit account of its list", 0, 1,
     kReadOpts | OptFull, Kind::Node, &runSwitchAccount},
    {"gpus", "", "every GPU: model, temperature, load, power, memory, status", 0, 0, kReadOpts, Kind::Node, &runGpus},
    {"hardware", "", "node ID, CPU, memory, disk and GPUs", 0, 0, kReadOpts, Kind::Node, &runHardware},
    {"accounts", "", "the profit accounts with balance, total revenue and amount withdrawn", 0, 0, kReadOpts | OptFull,
     Kind::Node, &runAccounts, UsesBoth},
    {"income", "ADDRESS", "the income records of one profit account", 1, 1, kReadOpts, Kind::Node, &runIncome,
     UsesConsole},
    {"workload", "", "the node's workload and tasks per day beside the network's", 0, 0, kReadOpts | OptDays,
     Kind::Node, &runWorkload, UsesBoth},
    {"tasks", "", "the node's tasks with the income each brought", 0, 0, kReadOpts | OptFull, Kind::Node, &runTasks,
     UsesBoth},
    {"network", "", "the network's figures: workload, tasks, nodes", 0, 0, kReadOpts, Kind::Node, &runNetwork,
     UsesConsole},
    {"env", "show|set-node URL|set-console URL|reset",
     "show or change ~/ovrin/env.json, where the two services are reached", 1, 2, OptJson | OptTimeout, Kind::Env,
     nullptr},
    {"watch", "",
     "poll the node and the console and tell of each change: node unreachable or back, receiving off or on, no "
     "completed task, a GPU too hot, the reward grown",
     0, 0, OptTimeout | OptOrigins | OptFull | OptWatch, Kind::Watch, nullptr, UsesBoth},
    {"serve-metrics", "", "serve the node's figures to Prometheus: /metrics, and /probe?target=ORIGIN for a fleet", 0,
     0, OptTimeout | OptOrigins | OptFull | OptListen, Kind::Exporter, nullptr, UsesBoth},
};

} // namespace

// Compares exactly, case included, and returns null for an unknown or empty name. The pointer
// leads into the static table, so it stays valid for the whole run and must not be deleted.
const CommandDef *findCommand(const QString &name)
{
    for (const auto &command : kCommands) {
        if (name == QLatin1String(command.name))
            return &command;
    }
    return nullptr;
}

// An empty `value` makes the option a plain switch: QCommandLineOption expects a value only when
// it has a name for one, and optionHelp() prints that name after the option.
QCommandLineOption opt(const QStringList &names, const QString &help, const QString &value, const QString &defaultValue)
{
    QCommandLineOption option(names, help, value, defaultValue);
    return option;
}

namespace {

QString optionHelp(const QList<QCommandLineOption> &options)
{
    QString out;
    for (const auto &option : options) {
        QStringList names;
        // A one-letter name gets one dash and a longer one two, so the names h and help give "-h,
        // --help".
        for (const QString &n : option.names())
            names << (n.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + n;
        QString left = names.join(QStringLiteral(", "));
        if (!option.valueName().isEmpty())
            left += u' ' + option.valueName();
        // Padded to 24: those 10 characters get 14 blanks, and the description starts after 28
        // columns. A longer left side is not cut but pushes its description to the right.
        out += QStringLiteral("  %1  %2\n").arg(left.leftJustified(24), option.description());
    }
    return out;
}

} // namespace

// The lists of commands and options are generated; the exit statuses and the JSON keys are written
// by hand and have to be changed along with the code that yields them, such as the 2 returned by
// usageError().
QString mainHelp(const Options &o)
{
    QString text = QStringLiteral(
        "Usage: ovrinctl [OPTIONS] COMMAND [ARGS]\n"
        "Watch and steer a compute node from a terminal, and serve its figures to Prometheus.\n"
        "The services are reached as ~/ovrin/env.json says. Only when there is no such file is the built-in\n"
        "preset used, with a warning on stderr; a file that cannot be read or holds no usable address is an\n"
        "error naming the file and the reason. A command given every address it uses (--node, --console)\n"
        "does not read the file and leaves the home folder as it is.\n"
        "An origin may end in one slash (http://127.0.0.1:9091/); it is taken without it.\n\n"
        "Commands:\n");
    for (const auto &command : kCommands) {
        // "mode 1|2|3" fits the column of 24; env with its arguments is longer and simply runs
        // past it.
        QString left = QLatin1String(command.name);
        if (*command.args)
            left += u' ' + QLatin1String(command.args);
        text += QStringLiteral("  %1  %2\n").arg(left.leftJustified(24), QLatin1String(command.summary));
    }
    text += QStringLiteral("\nOptions:\n") + optionHelp(o.forCommand(nullptr));
    text += QStringLiteral(
        "\nExit status:\n"
        "  0  success\n"
        "  1  the node service failed: not reached, timed out, or a reply that cannot be used; or the env file\n"
        "     cannot be used (the reason on stderr)\n"
        "  2  wrong usage\n"
        "  3  only the console service failed; all that was asked of the node service was read\n"
        "status prints every figure it read and marks each part that failed, whatever its exit status;\n"
        "the reason of each failed part is also one line on stderr. Text from the services is printed with\n"
        "control characters escaped (\\x1b, \\u009b).\n\n"
        "JSON output (--json), \"schema\": 1 in every document:\n"
        "  status    node, receiving, rate_tp_per_second, running_time, uptime_seconds, completed_tasks,\n"
        "            network_lag, network_lag_seconds, location, gpus (seq, model, temperature_celsius,\n"
        "            utilization_percent, power_watts, memory_bytes), cpu_utilization_percent,\n"
        "            ram_utilization_percent, disk_utilization_percent, account, account_total_reward,\n"
        "            errors (by part: receiving, rate, state, gpus, hardware, account, reward); the figures of\n"
        "            a failed part are null. With several --node: nodes, a list of these objects in order.\n"
        "  gpus      gpus (as above, and status)\n"
        "  hardware  node_id, cpu_name, cpu_frequency, cpu_utilization_percent, ram_bytes,\n"
        "            ram_utilization_percent, disk_bytes, disk_utilization_percent, gpus\n"
        "  accounts  accounts (account, total, claimed, unclaimed)\n"
        "  income    account, records (time, type, income)\n"
        "  workload  days (time, exec_duration, global_workload, global_tasks, total_workload, total_tasks)\n"
        "  tasks     tasks (time, id, type, base_model, workload, income, profit_acc)\n"
        "  network   total_workload, total_tasks, nodes\n"
        "  start, stop  receiving;  mode  mode;  switch-account  account, previous_account\n"
        "  env       file, node, console, profile\n"
        "Account addresses are masked (0x1111****1111) unless --full is given.\n\n"
        "Run 'ovrinctl COMMAND --help' for the options of one command.\n");
    return text;
}

// `command` must not be null. The kinds env, watch and exporter get a paragraph of their own
// between the summary and the options.
QString commandHelp(const CommandDef *command, const Options &o)
{
    // All three places are filled in one arg() call, so a percent sign in a summary would not be
    // taken for a place to fill. For mode this gives "Usage: ovrinctl mode [OPTIONS] 1|2|3" and
    // below it "Choose the work mode."
    QString text =
        QStringLiteral("Usage: ovrinctl %1 [OPTIONS]%2\n%3.\n")
            .arg(QLatin1String(command->name), *command->args ? u' ' + QLatin1String(command->args) : QString(),
                 QString(QLatin1String(command->summary)).replace(0, 1, QChar(command->summary[0]).toUpper()));
    if (command->kind == Kind::Env)
        text += QStringLiteral(
            "\n  show             the file's node and console addresses (the preset's when there is no file)\n"
            "  set-node URL     keep URL (an http or https origin) as the node service's address\n"
            "  set-console URL  keep URL as the console service's address\n"
            "  reset            remove the folder ~/ovrin with the file; the built-in preset serves again\n"
            "Writes replace the file whole and take turns with other writers.\n");
    if (command->kind == Kind::Watch)
        text += QStringLiteral(
            "\nEach change of state is told once, when it has held for --hold polls: a desktop notification\n"
            "(the session bus's org.freedesktop.Notifications), a line of JSON on stdout (schema, event, time,\n"
            "node, summary, message and the event's own keys), and --exec PROGRAM if given. Events:\n"
            "node-down (reason), node-up, receiving-off, receiving-on, stalled (completed_tasks), completing,\n"
            "gpu-hot (gpu, temperature_celsius), gpu-cool, console-down (reason), console-up,\n"
            "reward (account, reward, previous_reward). It runs until stopped.\n");
    if (command->kind == Kind::Exporter)
        text += QStringLiteral(
            "\nServes the text exposition format 0.0.4. /metrics probes the node of the env file (or --node);\n"
            "/probe?target=ORIGIN probes the node service at ORIGIN (http or https only). Each probe ends\n"
            "before the scrape's time-out; a node that fails gives ovrin_up 0 and no made-up figures.\n"
            "Targets outside --allow-target are answered 403. Listening beyond loopback needs that list,\n"
            "or --allow-any-target. A probe follows no redirect to another origin.\n");
    // The same list readCommand() gives the parser, so the help names the options this command is
    // parsed with.
    text += QStringLiteral("\nOptions:\n") + optionHelp(o.forCommand(command));
    return text;
}

// True as soon as one of these words stands anywhere, whatever else is there. startCli() uses it
// only to skip reading the env file ahead; a command that runs after all has it read in
// startRun(), just later.
bool asksOnlyForHelp(const QStringList &arguments)
{
    // The forms with one dash belong here because the parser is set to read them as long options.
    static const QStringList helpOnly{QStringLiteral("--help"), QStringLiteral("-h"), QStringLiteral("-help"),
                                      QStringLiteral("--version"), QStringLiteral("-version")};
    return std::any_of(arguments.begin(), arguments.end(), [](const QString &a) { return helpOnly.contains(a); });
}

// Finds the first argument that is neither an option nor the value of one, and returns an empty
// string if there is none. It has to run before the parser, whose options are chosen by the
// command.
QString commandName(const QStringList &arguments)
{
    // The options whose value may be the next argument. One that is added elsewhere and takes a
    // value belongs here too: without its entry, "--timeout 5 status" would yield "5" as the
    // command.
    static const QStringList withValue{QStringLiteral("--timeout"),      QStringLiteral("--node"),
                                       QStringLiteral("--console"),      QStringLiteral("--days"),
                                       QStringLiteral("--listen"),       QStringLiteral("--max-probes"),
                                       QStringLiteral("--allow-target"), QStringLiteral("--allow-targets-file"),
                                       QStringLiteral("--interval"),     QStringLiteral("--stall-after"),
                                       QStringLiteral("--gpu-temp-max"), QStringLiteral("--hold"),
                                       QStringLiteral("--exec")};
    // Starts at 1, as the first argument is the program's name.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &a = arguments[i];
        // After "--" nothing is an option, so the next argument is the name, whatever it begins
        // with; value() gives an empty string if none follows.
        if (a == u"--")
            return arguments.value(i + 1);
        if (withValue.contains(a)) {
            ++i;
            continue;
        }
        if (!a.startsWith(u'-'))
            return a;
    }
    return {};
}

// Looks at the text alone and does not check the value. A match only keeps startCli() from reading
// the env file ahead; whether the file is needed is decided again from the parsed options.
bool mentionsOption(const QStringList &arguments, QStringView name)
{
    for (const QString &a : arguments) {
        for (const QStringView dashes : {u"--", u"-"}) {
            // Compared whole or up to an equals sign: for the name node, "--node", "-node" and
            // "--node=URL" match, while "--nodes" does not.
            const QString plain = dashes.toString() + name.toString();
            if (a == plain || a.startsWith(plain + u'='))
                return true;
        }
    }
    return false;
}

} // namespace ovrin::ctl
