#include "cli.h"

#include "appconfig.h"
#include "commands.h"
#include "ctlservices.h"
#include "envcommands.h"
#include "exporter.h"
#include "output.h"
#include "services.h"
#include "shellservices.h"
#include "status.h"
#include "watch.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace ovrin::ctl {

namespace {

QtMessageHandler g_previousHandler = nullptr;

void quietHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtFatalMsg || qEnvironmentVariableIsSet("OVRINCTL_DEBUG"))
        g_previousHandler(type, context, message);
}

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

struct CommandDef
{
    const char *name;
    const char *args; // synopsis of the positional arguments
    const char *summary; // one line
    int minArgs;
    int maxArgs;
    unsigned options;
    Kind kind;
    CommandFn run;
    unsigned uses = UsesNode;
};

constexpr unsigned kReadOpts = OptJson | OptTimeout | OptOrigins;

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

const CommandDef *findCommand(const QString &name)
{
    for (const auto &command : kCommands) {
        if (name == QLatin1String(command.name))
            return &command;
    }
    return nullptr;
}

QCommandLineOption opt(const QStringList &names, const QString &help, const QString &value = {},
                       const QString &defaultValue = {})
{
    QCommandLineOption option(names, help, value, defaultValue);
    return option;
}

struct Options
{
    QCommandLineOption help = opt({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    QCommandLineOption version = opt({QStringLiteral("version")}, QStringLiteral("Show the version and exit."));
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

    QList<QCommandLineOption> forCommand(const CommandDef *command) const
    {
        QList<QCommandLineOption> list{help};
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
        if (command->options & OptListen)
            list << listen << maxProbes << allowTarget << allowTargetsFile << allowAnyTarget;
        if (command->options & OptWatch)
            list << interval << stallAfter << gpuTempMax << hold << exec << noDesktop;
        return list;
    }
};

QString optionHelp(const QList<QCommandLineOption> &options)
{
    QString out;
    for (const auto &option : options) {
        QStringList names;
        for (const QString &n : option.names())
            names << (n.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + n;
        QString left = names.join(QStringLiteral(", "));
        if (!option.valueName().isEmpty())
            left += u' ' + option.valueName();
        out += QStringLiteral("  %1  %2\n").arg(left.leftJustified(24), option.description());
    }
    return out;
}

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

QString commandHelp(const CommandDef *command, const Options &o)
{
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
    text += QStringLiteral("\nOptions:\n") + optionHelp(o.forCommand(command));
    return text;
}

void printOut(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

void printErr(const QString &line)
{
    QString one = line;
    one.replace(u'\n', u' ');
    one = escapeControls(one);
    const QByteArray bytes = (QStringLiteral("ovrinctl: ") + one + u'\n').toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

int usageError(const QString &message, const CommandDef *command)
{
    printErr(message);
    const QString hint = command ? QStringLiteral("Try 'ovrinctl %1 --help'.\n").arg(QLatin1String(command->name))
                                 : QStringLiteral("Try 'ovrinctl --help'.\n");
    std::fputs(hint.toUtf8().constData(), stderr);
    return 2;
}

// The command's name: the first argument that is neither an option nor the
// value of one.
// --help and --version only print; nothing is read or sent.
bool asksOnlyForHelp(const QStringList &arguments)
{
    static const QStringList helpOnly{QStringLiteral("--help"), QStringLiteral("-h"), QStringLiteral("-help"),
                                      QStringLiteral("--version"), QStringLiteral("-version")};
    return std::any_of(arguments.begin(), arguments.end(), [](const QString &a) { return helpOnly.contains(a); });
}

QString commandName(const QStringList &arguments)
{
    static const QStringList withValue{QStringLiteral("--timeout"),      QStringLiteral("--node"),
                                       QStringLiteral("--console"),      QStringLiteral("--days"),
                                       QStringLiteral("--listen"),       QStringLiteral("--max-probes"),
                                       QStringLiteral("--allow-target"), QStringLiteral("--allow-targets-file"),
                                       QStringLiteral("--interval"),     QStringLiteral("--stall-after"),
                                       QStringLiteral("--gpu-temp-max"), QStringLiteral("--hold"),
                                       QStringLiteral("--exec")};
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &a = arguments[i];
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

std::optional<double> positiveSeconds(const QString &text)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || !std::isfinite(v) || v <= 0 || v > 86400)
        return std::nullopt;
    return v;
}

bool mentionsOption(const QStringList &arguments, QStringView name)
{
    for (const QString &a : arguments) {
        for (const QStringView dashes : {u"--", u"-"}) {
            const QString plain = dashes.toString() + name.toString();
            if (a == plain || a.startsWith(plain + u'='))
                return true;
        }
    }
    return false;
}

QString envFile() { return QDir::home().filePath(QStringLiteral("ovrin/env.json")); }

// Whether the env file, once read (`unread` is why it could not be), can
// serve the entries in `uses`: the reason it cannot, naming the file. Only an
// absent file leaves the built-in preset in force, and then a warning says so.
std::optional<QString> envProblem(const EndpointProfile &active, const std::optional<QString> &unread, unsigned uses)
{
    const QString path = envFile();
    if (unread) {
        // "[json.exception.parse_error.101] parse error at ...": the reason without the parser's own tag.
        QString reason = unread->isEmpty() ? QStringLiteral("no reason given") : *unread;
        if (reason.startsWith(u'[') && reason.indexOf(QLatin1String("] ")) > 0)
            reason = reason.mid(reason.indexOf(QLatin1String("] ")) + 2);
        return QStringLiteral("cannot use %1: %2").arg(path, reason);
    }
    if (!QFileInfo::exists(path)) {
        printErr(QStringLiteral("warning: there is no %1; the built-in preset's addresses are used").arg(path));
        return std::nullopt;
    }
    if (active == CtlServices::preset()) {
        // The file was read but gave no value (empty, null, false, 0), unless
        // it holds the preset itself.
        QFile file(path);
        const QByteArray text = file.open(QIODevice::ReadOnly) ? file.read(1 << 20) : QByteArray();
        const auto parsed = parseOrderedJson(text);
        if (!parsed || !parsed->is_object())
            return QStringLiteral("cannot use %1: it holds no profile (an empty file, null, false or 0); "
                                  "`ovrinctl env reset` removes it")
                .arg(path);
    }
    if (!active.json().is_object())
        return QStringLiteral("cannot use %1: it holds no profile (not a JSON object)").arg(path);
    const struct
    {
        unsigned flag;
        const char *entry;
        const char *service;
    } entries[] = {{UsesNode, "local_api", "node"}, {UsesConsole, "console_api", "console"}};
    for (const auto &e : entries) {
        if (!(uses & e.flag))
            continue;
        const auto service = active.service(e.entry);
        if (!service)
            return QStringLiteral("cannot use %1: `%2` is not an object with the texts `target` and `path`")
                .arg(path, QLatin1String(e.entry));
        if (service->target.isEmpty())
            return QStringLiteral("cannot use %1: `%2` gives no %3 service address")
                .arg(path, QLatin1String(e.entry), QLatin1String(e.service));
        if (const auto problem = originProblem(service->target))
            return QStringLiteral("cannot use %1: `%2`: %3").arg(path, QLatin1String(e.entry), *problem);
    }
    return std::nullopt;
}

// The active profile with the run's overrides; an entry the profile lacks
// gets the preset's base path.
std::optional<ServiceTarget> serviceOf(const EndpointProfile &profile, const char *entry, const QString &override)
{
    if (override.isEmpty()) {
        auto target = profile.service(entry);
        if (target)
            target->target = normalOrigin(target->target);
        return target;
    }
    ServiceTarget target{override, {}};
    if (const auto own = profile.service(entry))
        target.path = own->path;
    else if (const auto preset = CtlServices::preset().service(entry))
        target.path = preset->path;
    return target;
}

// A JSON document as printed: the schema version first.
QString jsonDocument(const OrderedJson &json)
{
    OrderedJson doc = OrderedJson::object();
    doc["schema"] = kJsonSchema;
    if (json.is_object()) {
        for (const auto &[key, value] : json.items())
            doc[key] = value;
    }
    return QString::fromStdString(doc.dump(-1, ' ', false, OrderedJson::error_handler_t::replace)) + u'\n';
}

// Ends the run once: prints the outcome and leaves the event loop.
void finishRun(const Outcome &outcome, bool json)
{
    static bool finished = false;
    if (finished)
        return;
    finished = true;
    if (!outcome.json.is_null()) {
        if (json)
            printOut(jsonDocument(outcome.json));
        else
            printOut(escapeControlsKeepLines(outcome.text));
    }
    for (const QString &problem : outcome.problems)
        printErr(problem);
    if (!outcome.error.isEmpty())
        printErr(outcome.error);
    // Queued: a command may finish before the event loop has started, and an
    // exit asked for then would be lost, leaving the program waiting forever.
    QMetaObject::invokeMethod(
        qApp, [code = outcome.exitCode] { QCoreApplication::exit(code); }, Qt::QueuedConnection);
}

} // namespace

bool servesMetrics(const QStringList &arguments)
{
    const CommandDef *command = findCommand(commandName(arguments));
    return command && command->kind == Kind::Exporter && !asksOnlyForHelp(arguments);
}

void installQuietLog() { g_previousHandler = qInstallMessageHandler(&quietHandler); }

int startCli(const QStringList &arguments)
{
    static const Options o;
    const QString name = commandName(arguments);
    const CommandDef *command = name.isEmpty() ? nullptr : findCommand(name);

    // The shell services and the services over them, for the whole run.
    CtlServices *services = nullptr;
    auto serviceObjects = [&services] {
        if (!services) {
            auto *shell = new shell::ShellServices(qApp);
            auto *serviceLayer = new Services(*shell, qApp);
            services = new CtlServices(*serviceLayer, qApp);
        }
        return services;
    };
    // A command that talks to a service has the env file read while the rest
    // of its command line is checked; one that only shows its help does not,
    // nor one given every address it uses, which leaves the home folder alone.
    if (command && command->kind != Kind::Env && !asksOnlyForHelp(arguments)
        && (((command->uses & UsesNode) && !mentionsOption(arguments, u"node"))
            || ((command->uses & UsesConsole) && !mentionsOption(arguments, u"console"))))
        serviceObjects()->readEnvAhead();

    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOptions(o.forCommand(command));
    if (!command)
        parser.addOption(o.version);
    if (!parser.parse(arguments))
        return usageError(parser.errorText(), command);
    if (parser.isSet(o.help)) {
        printOut(command ? commandHelp(command, o) : mainHelp(o));
        return 0;
    }
    if (!command && parser.isSet(o.version)) {
        printOut(QStringLiteral("ovrinctl %1\n").arg(appConfig().version));
        return 0;
    }
    if (name.isEmpty())
        return usageError(QStringLiteral("no command given"), nullptr);
    if (!command)
        return usageError(QStringLiteral("unknown command '%1'").arg(name), nullptr);

    // Options this command does not take are not asked for (the parser would
    // warn about each).
    auto given = [&](const QCommandLineOption &option, Option flag) {
        return (command->options & flag) && parser.isSet(option);
    };
    QStringList args = parser.positionalArguments();
    args.removeFirst(); // the command's name
    if (args.size() < command->minArgs || args.size() > command->maxArgs)
        return usageError(QStringLiteral("%1 takes %2")
                              .arg(QLatin1String(command->name),
                                   *command->args ? QLatin1String(command->args) : QLatin1String("no arguments")),
                          command);

    double timeoutSecs = 10.0;
    if (given(o.timeout, OptTimeout)) {
        const auto t = positiveSeconds(parser.value(o.timeout));
        if (!t)
            return usageError(
                QStringLiteral("--timeout wants a number of seconds above 0, not '%1'").arg(parser.value(o.timeout)),
                command);
        timeoutSecs = *t;
    }
    QStringList nodeOverrides;
    QString consoleOverride;
    for (const QCommandLineOption *origin : {&o.node, &o.console}) {
        if (!given(*origin, OptOrigins))
            continue;
        const QStringList values = parser.values(*origin);
        const QString name = origin->names().first();
        if (values.size() > 1 && !(origin == &o.node && command->run == &runStatus))
            return usageError(QStringLiteral("--%1 is given %2 times; %3")
                                  .arg(name)
                                  .arg(values.size())
                                  .arg(origin == &o.node ? QStringLiteral("only status takes several nodes")
                                                         : QStringLiteral("give it once")),
                              command);
        for (const QString &value : values) {
            if (const auto problem = originProblem(value))
                return usageError(QStringLiteral("--%1: %2").arg(name, *problem), command);
            (origin == &o.node ? nodeOverrides.append(normalOrigin(value))
                               : void(consoleOverride = normalOrigin(value)));
        }
    }

    CommandInput input;
    input.args = args;
    input.full = given(o.full, OptFull);
    if (given(o.days, OptDays)) {
        bool ok = false;
        input.days = parser.value(o.days).toInt(&ok);
        if (!ok || input.days < 1)
            return usageError(QStringLiteral("--days wants a whole number above 0, not '%1'").arg(parser.value(o.days)),
                              command);
    }
    WatchOptions watchOptions;
    if (command->kind == Kind::Watch) {
        const struct
        {
            const QCommandLineOption *option;
            double min;
            double max;
            const char *wants;
        } numbers[] = {{&o.interval, 0.01, 86400, "a number of seconds from 0.01 to 86400"},
                       {&o.stallAfter, 0, 30 * 86400, "a number of seconds, 0 for never"},
                       {&o.gpuTempMax, 0, 1000, "a temperature in ℃, 0 for never"},
                       {&o.hold, 1, 1000, "a whole number of polls from 1 to 1000"}};
        double values[4] = {60, 1800, 85, 2};
        for (int i = 0; i < 4; ++i) {
            if (!parser.isSet(*numbers[i].option))
                continue;
            bool ok = false;
            const QString text = parser.value(*numbers[i].option);
            const double v = text.toDouble(&ok);
            if (!ok || !std::isfinite(v) || v < numbers[i].min || v > numbers[i].max
                || (numbers[i].option == &o.hold && v != std::floor(v)))
                return usageError(
                    QStringLiteral("--%1 wants %2, not '%3'")
                        .arg(numbers[i].option->names().first(), QString::fromUtf8(numbers[i].wants), text),
                    command);
            values[i] = v;
        }
        watchOptions.intervalMs = int(std::ceil(values[0] * 1000));
        watchOptions.limits.stallAfterMs = qint64(std::ceil(values[1] * 1000));
        watchOptions.limits.gpuTempMax = values[2] > 0 ? std::optional(values[2]) : std::nullopt;
        watchOptions.limits.hold = int(values[3]);
        watchOptions.desktop = !parser.isSet(o.noDesktop);
        watchOptions.full = given(o.full, OptFull);
        if (parser.isSet(o.exec)) {
            // The owner's program, as a path or a name on PATH; never a shell.
            const QString program = parser.value(o.exec);
            const QString found = program.contains(u'/')
                                      ? (QFileInfo(program).isExecutable() && QFileInfo(program).isFile() ? program
                                                                                                          : QString())
                                      : QStandardPaths::findExecutable(program);
            if (found.isEmpty())
                return usageError(QStringLiteral("--exec: '%1' is not a program that can be run").arg(program),
                                  command);
            watchOptions.program = QFileInfo(found).absoluteFilePath();
        }
    }
    if (command->run == &runMode
        && !QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}.contains(args.value(0)))
        return usageError(QStringLiteral("mode takes 1, 2 or 3, not '%1'").arg(args.value(0)), command);

    const bool json = given(o.json, OptJson);
    const qint64 timeoutMs = qint64(std::ceil(timeoutSecs * 1000.0));
    // One deadline for the whole run, reading the env file included, so that
    // --timeout bounds what the user waits for, not only the calls.
    const QDeadlineTimer deadline(timeoutMs);
    // Ends a run whose calls have not all come back by the deadline.
    auto backstop = [deadline, timeoutSecs](bool json) {
        QTimer::singleShot(std::max<qint64>(0, deadline.remainingTime()) + 500, qApp, [timeoutSecs, json] {
            finishRun(Outcome::failure(QStringLiteral("timed out after %1 s").arg(timeoutSecs)), json);
        });
    };
    serviceObjects();

    if (command->kind == Kind::Env) {
        const QString action = args.value(0);
        const bool takesUrl = action == u"set-node" || action == u"set-console";
        if (!takesUrl && action != u"show" && action != u"reset")
            return usageError(QStringLiteral("unknown env action '%1'").arg(action), command);
        if (takesUrl != (args.size() == 2))
            return usageError(takesUrl ? QStringLiteral("env %1 takes a URL").arg(action)
                                       : QStringLiteral("env %1 takes no argument").arg(action),
                              command);
        if (takesUrl) {
            if (const auto problem = originProblem(args.value(1)))
                return usageError(*problem, command);
            args[1] = normalOrigin(args[1]);
        }
        backstop(json);
        runEnv(services, action, args.value(1), deadline, [json](Outcome outcome) { finishRun(outcome, json); });
        return -1;
    }

    ExporterOptions exporterOptions;
    if (command->kind == Kind::Exporter) {
        if (given(o.listen, OptListen)) {
            const auto listen = parseListen(parser.value(o.listen));
            if (!listen)
                return usageError(
                    QStringLiteral("--listen wants ADDR:PORT such as 127.0.0.1:9877 or [::1]:9877, not '%1'")
                        .arg(parser.value(o.listen)),
                    command);
            exporterOptions.host = listen->first;
            exporterOptions.port = listen->second;
        }
        if (given(o.maxProbes, OptListen)) {
            bool ok = false;
            exporterOptions.maxProbes = parser.value(o.maxProbes).toInt(&ok);
            if (!ok || exporterOptions.maxProbes < 1 || exporterOptions.maxProbes > 1024)
                return usageError(QStringLiteral("--max-probes wants a whole number from 1 to 1024"), command);
        }
        exporterOptions.probeTimeoutMs = int(timeoutMs);
        exporterOptions.full = input.full;
        TargetPolicy policy;
        for (const QString &entry : parser.values(o.allowTarget)) {
            QString problem;
            if (!policy.add(entry, &problem))
                return usageError(QStringLiteral("--allow-target: ") + problem, command);
        }
        if (given(o.allowTargetsFile, OptListen)) {
            const QString path = parser.value(o.allowTargetsFile);
            QFile file(path);
            QString problem;
            if (!file.open(QIODevice::ReadOnly))
                return usageError(
                    QStringLiteral("--allow-targets-file: cannot read %1: %2").arg(path, file.errorString()), command);
            const QByteArray text = file.read(1024 * 1024 + 1);
            if (text.size() > 1024 * 1024)
                return usageError(QStringLiteral("--allow-targets-file: %1 is larger than 1 MiB").arg(path), command);
            if (!policy.addLines(QString::fromUtf8(text), &problem))
                return usageError(QStringLiteral("--allow-targets-file: %1: %2").arg(path, problem), command);
            if (policy.isEmpty())
                return usageError(QStringLiteral("--allow-targets-file: %1 names no target").arg(path), command);
        }
        const bool anyTarget = given(o.allowAnyTarget, OptListen);
        if (anyTarget && !policy.isEmpty())
            return usageError(QStringLiteral("--allow-any-target and a list of allowed targets exclude each other"),
                              command);
        if (!policy.isEmpty())
            exporterOptions.allowedTargets = policy;
        else if (!anyTarget && listensBeyondLoopback(exporterOptions.host))
            return usageError(
                QStringLiteral("listening on %1 reaches beyond this machine, and anyone who reaches the exporter "
                               "could have it probe any address: say which targets it may probe with --allow-target "
                               "or --allow-targets-file, or give --allow-any-target")
                    .arg(exporterOptions.host),
                command);
    }

    const QString nodeOverride = nodeOverrides.value(0);
    // The entries the env file must give.
    const unsigned fromFile = (nodeOverrides.isEmpty() ? (command->uses & UsesNode) : 0u)
                              | (consoleOverride.isEmpty() ? (command->uses & UsesConsole) : 0u);
    auto run = [=] {
        const EndpointProfile profile = fromFile ? services->activeProfile() : EndpointProfile();
        const auto node = serviceOf(profile, "local_api", nodeOverride);
        const auto console = serviceOf(profile, "console_api", consoleOverride);
        if (command->kind == Kind::Watch) {
            WatchOptions options = watchOptions;
            options.timeoutMs = int(timeoutMs);
            auto *watch = new Watch(services, node, console, options, qApp);
            printErr(QStringLiteral("watching the node service at %1 every %2 s")
                         .arg(node ? node->target : QStringLiteral("(no address)"))
                         .arg(options.intervalMs / 1000.0));
            return watch->start();
        }
        if (command->kind == Kind::Exporter) {
            ExporterOptions options = exporterOptions;
            options.node = node;
            options.console = console;
            auto *exporter = new Exporter(services, options, qApp);
            QString error;
            if (!exporter->start(&error))
                return finishRun(Outcome::failure(error), false);
            printErr(QStringLiteral("serving metrics on %1").arg(exporter->address()));
            return;
        }
        backstop(json);
        if (nodeOverrides.size() > 1) {
            std::vector<Session *> sessions;
            for (const QString &origin : nodeOverrides)
                sessions.push_back(
                    new Session(services, serviceOf(profile, "local_api", origin), console, deadline, qApp));
            return runStatusOfNodes(sessions, input, [json](Outcome outcome) { finishRun(outcome, json); });
        }
        auto *session = new Session(services, node, console, deadline, qApp);
        command->run(session, input, [json](const Outcome &outcome) { finishRun(outcome, json); });
    };
    // With every address it uses given, the env file is neither read nor made.
    if (!fromFile) {
        QMetaObject::invokeMethod(qApp, run, Qt::QueuedConnection);
        return -1;
    }
    services->initEnv([=] {
        if (const auto problem = envProblem(services->activeProfile(), services->initProblem(), fromFile))
            return finishRun(Outcome::failure(*problem), json);
        run();
    });
    return -1;
}

} // namespace ovrin::ctl
