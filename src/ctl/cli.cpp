/*
 * Turns one command line into one run. startCli() finds the command, reads its options into a Run
 * and checks them; wrong usage ends there with status 2. After that startEnv() or startRun()
 * returns -1 and the work goes on in callbacks of the event loop. startRun() waits for the env
 * file if an address has to come from it, and startCommand() then starts the watch, the exporter
 * or a command that prints one result. Such results, time-outs and failed starts meet in
 * finishRun(), which lets only the first through. Services, sessions and timers hang on qApp, so
 * the application must exist first.
 */
#include "cli.h"

#include "appconfig.h"
#include "cliopts.h"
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
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace ovrin::ctl {

namespace {

// The handler installQuietLog() replaced; quietHandler() hands it what is still to be shown.
QtMessageHandler g_previousHandler = nullptr;

// Drops every message but the fatal ones, critical ones included. A fatal message must get through
// because Qt ends the program after it, and the reason would be lost. The variable only has to be
// set: OVRINCTL_DEBUG=0 shows the lines too.
void quietHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtFatalMsg || qEnvironmentVariableIsSet("OVRINCTL_DEBUG"))
        g_previousHandler(type, context, message);
}

// Returns 2, the status the main help gives for wrong usage, so that callers can pass it straight
// on. `command` is null as long as no command is known, and the hint then names the general help.
int usageError(const QString &message, const CommandDef *command)
{
    printErr(message);
    const QString hint = command ? QStringLiteral("Try 'ovrinctl %1 --help'.\n").arg(QLatin1String(command->name))
                                 : QStringLiteral("Try 'ovrinctl --help'.\n");
    std::fputs(hint.toUtf8().constData(), stderr);
    return 2;
}

std::optional<double> positiveSeconds(const QString &text)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || !std::isfinite(v) || v <= 0 || v > 86400)
        return std::nullopt;
    return v;
}

// A JSON document as printed: the schema version first.
QString jsonDocument(const OrderedJson &json)
{
    // An ordered object prints its keys as they were inserted, so the schema has to be set before
    // the rest is copied: {"mode":2} comes out with the schema ahead of the mode. A value that is
    // no object adds nothing.
    OrderedJson doc = OrderedJson::object();
    doc["schema"] = kJsonSchema;
    if (json.is_object()) {
        for (const auto &[key, value] : json.items())
            doc[key] = value;
    }
    // An indent of -1 keeps the document on one line. Bytes that are not valid UTF-8 are replaced,
    // where the library's default would throw in the middle of the output.
    return QString::fromStdString(doc.dump(-1, ' ', false, OrderedJson::error_handler_t::replace)) + u'\n';
}

// Ends the run once: prints the outcome and leaves the event loop.
void finishRun(const Outcome &outcome, bool json)
{
    // The backstop's timer and a command's own callback can both get here. The later one must
    // neither print a second result nor change the exit status.
    static bool finished = false;
    if (finished)
        return;
    finished = true;
    // Null JSON means there is no result to print, as text either; the problems and the error
    // below are still told.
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

// What one run is asked to do, once its command line has been read and checked.
struct Run
{
    // Points into the table of commands and is not owned. startCli() sets it before the options
    // are read.
    const CommandDef *command = nullptr;
    CommandInput input;
    // Bounds the whole of a run that prints one result; the watch and the exporter get it as their
    // own time limit instead.
    double timeoutSecs = 10.0;
    QStringList nodeOverrides; // --node, in order
    QString consoleOverride; // --console
    bool json = false;
    // Filled by readWatch() for a watch only, as `exporter` is by exporterOptions() for the
    // exporter only; in other runs both keep their defaults.
    WatchOptions watch;
    ExporterOptions exporter;
};

// Reads the options of the run's command from `parser`; a failure is the
// usage error to show.
class RunReader
{
public:
    // Keeps references, so the parser and the options must outlive the reader. The parser must
    // have parsed already, and `command` must not be null: each step looks into it.
    RunReader(const QCommandLineParser &parser, const Options &o, const CommandDef *command)
        : m_parser(parser), m_o(o), m_command(command)
    {}

    // Options this command does not take are not asked for (the parser would
    // warn about each).
    [[nodiscard]] bool given(const QCommandLineOption &option, Option flag) const
    {
        return (m_command->options & flag) && m_parser.isSet(option);
    }

    Expected<Done> read(Run &run) const
    {
        // readArgs() has to come before readMode(), which looks at the arguments it stored. The
        // first failure ends the loop, so one problem is told at a time.
        for (const auto &step : {&RunReader::readArgs, &RunReader::readTimeout, &RunReader::readOrigins,
                                 &RunReader::readDays, &RunReader::readWatch, &RunReader::readMode}) {
            if (auto done = (this->*step)(run); !done)
                return done;
        }
        return Done{};
    }

    // Needs a run that read() has filled: the time-out and `full` are taken from it.
    Expected<ExporterOptions> exporterOptions(const Run &run) const;

private:
    static Expected<Done> usage(const QString &message) { return Expected<Done>::failure(message); }

    Expected<Done> readArgs(Run &run) const
    {
        QStringList args = m_parser.positionalArguments();
        args.removeFirst(); // the command's name
        // For mode both bounds are 1: "ovrinctl mode" leaves no argument once the name is removed,
        // and is answered with "mode takes 1|2|3".
        if (args.size() < m_command->minArgs || args.size() > m_command->maxArgs)
            return usage(QStringLiteral("%1 takes %2")
                             .arg(QLatin1String(m_command->name),
                                  *m_command->args ? QLatin1String(m_command->args) : QLatin1String("no arguments")));
        run.input.args = args;
        run.input.full = given(m_o.full, OptFull);
        run.json = given(m_o.json, OptJson);
        return Done{};
    }

    Expected<Done> readTimeout(Run &run) const
    {
        if (!given(m_o.timeout, OptTimeout))
            return Done{};
        const auto t = positiveSeconds(m_parser.value(m_o.timeout));
        if (!t)
            return usage(QStringLiteral("--timeout wants a number of seconds above 0, not '%1'")
                             .arg(m_parser.value(m_o.timeout)));
        run.timeoutSecs = *t;
        return Done{};
    }

    Expected<Done> readOrigins(Run &run) const
    {
        // Both options go through the same checks; comparing `origin` with the address of m_o.node
        // tells which one is at hand.
        for (const QCommandLineOption *origin : {&m_o.node, &m_o.console}) {
            if (!given(*origin, OptOrigins))
                continue;
            const QStringList values = m_parser.values(*origin);
            const QString name = origin->names().first();
            // Only status may repeat --node: with two of them it gets two overrides, in the order
            // given. For any other command a second origin is refused rather than silently
            // ignored.
            if (values.size() > 1 && !(origin == &m_o.node && m_command->run == &runStatus))
                return usage(QStringLiteral("--%1 is given %2 times; %3")
                                 .arg(name)
                                 .arg(values.size())
                                 .arg(origin == &m_o.node ? QStringLiteral("only status takes several nodes")
                                                          : QStringLiteral("give it once")));
            for (const QString &value : values) {
                // Each origin is checked first and stored in its normal form only if it passed, so
                // a Run never holds an origin that was refused.
                if (const auto problem = originProblem(value))
                    return usage(QStringLiteral("--%1: %2").arg(name, *problem));
                if (origin == &m_o.node)
                    run.nodeOverrides.append(normalOrigin(value));
                else
                    run.consoleOverride = normalOrigin(value);
            }
        }
        return Done{};
    }

    Expected<Done> readDays(Run &run) const
    {
        if (!given(m_o.days, OptDays))
            return Done{};
        bool ok = false;
        run.input.days = m_parser.value(m_o.days).toInt(&ok);
        // toInt() fails on "2.5", on text and on a number too large for an int; 0 and negative
        // numbers are stopped by the second test.
        if (!ok || run.input.days < 1)
            return usage(QStringLiteral("--days wants a whole number above 0, not '%1'").arg(m_parser.value(m_o.days)));
        return Done{};
    }

    Expected<Done> readWatch(Run &run) const;

    Expected<Done> readMode(Run &run) const
    {
        // value(0) gives an empty string for a command without arguments, so this needs no test of
        // the size. The mode is compared as text: "01" is refused although it reads as 1.
        const QString mode = run.input.args.value(0);
        if (m_command->run == &runMode
            && !QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}.contains(mode))
            return usage(QStringLiteral("mode takes 1, 2 or 3, not '%1'").arg(mode));
        return Done{};
    }

    const QCommandLineParser &m_parser;
    const Options &m_o;
    const CommandDef *m_command;
};

// Checks the four numbers of a watch in one loop over a table of bounds, then reads the switches
// and the program. Past the test of the kind, the options of a watch can be asked for directly.
Expected<Done> RunReader::readWatch(Run &run) const
{
    if (m_command->kind != Kind::Watch)
        return Done{};
    const struct
    {
        const QCommandLineOption *option;
        double min;
        double max;
        const char *wants;
    } numbers[] = {{&m_o.interval, 0.01, 86400, "a number of seconds from 0.01 to 86400"},
                   {&m_o.stallAfter, 0, 30 * 86400, "a number of seconds, 0 for never"},
                   {&m_o.gpuTempMax, 0, 1000, "a temperature in ℃, 0 for never"},
                   {&m_o.hold, 1, 1000, "a whole number of polls from 1 to 1000"}};
    // The values used when an option is not given: 60 s between polls, 1800 s without a completed
    // task, 85 ℃, 2 polls. The index is shared with `numbers`, so a row moved there must move here
    // and in the assignments below.
    double values[4] = {60, 1800, 85, 2};
    for (int i = 0; i < 4; ++i) {
        if (!m_parser.isSet(*numbers[i].option))
            continue;
        bool ok = false;
        const QString text = m_parser.value(*numbers[i].option);
        const double v = text.toDouble(&ok);
        // --hold counts polls, so 2.5 is refused although it lies within the bounds. The message
        // is filled by a single arg() call, which leaves a "%1" in the user's text as it was
        // typed.
        if (!ok || !std::isfinite(v) || v < numbers[i].min || v > numbers[i].max
            || (numbers[i].option == &m_o.hold && v != std::floor(v)))
            return usage(QStringLiteral("--%1 wants %2, not '%3'")
                             .arg(numbers[i].option->names().first(), QString::fromUtf8(numbers[i].wants), text));
        values[i] = v;
    }
    WatchOptions &watch = run.watch;
    // Rounded up, so that a fraction of a millisecond is not cut off: 0.0105 s becomes 11 ms.
    watch.intervalMs = int(std::ceil(values[0] * 1000));
    // Needs 64 bits: the longest time allowed, 30 days, is 2,592,000,000 ms, more than an int
    // holds.
    watch.limits.stallAfterMs = qint64(std::ceil(values[1] * 1000));
    // 0 stands for never and becomes an empty optional, not a limit of 0 ℃ that any GPU would
    // exceed.
    watch.limits.gpuTempMax = values[2] > 0 ? std::optional(values[2]) : std::nullopt;
    watch.limits.hold = int(values[3]);
    watch.desktop = !m_parser.isSet(m_o.noDesktop);
    watch.full = given(m_o.full, OptFull);
    if (m_parser.isSet(m_o.exec)) {
        // The owner's program, as a path or a name on PATH; never a shell.
        const QString program = m_parser.value(m_o.exec);
        // With a slash it is a path and must be a regular file, since a folder can carry the
        // execute permission as well. Without one it is looked up on PATH.
        const QString found = program.contains(u'/')
                                  ? (QFileInfo(program).isExecutable() && QFileInfo(program).isFile() ? program
                                                                                                      : QString())
                                  : QStandardPaths::findExecutable(program);
        if (found.isEmpty())
            return usage(QStringLiteral("--exec: '%1' is not a program that can be run").arg(program));
        // Made absolute, so that the program found does not depend on the working directory later
        // on.
        watch.program = QFileInfo(found).absoluteFilePath();
    }
    return Done{};
}

// The targets /probe may reach, from --allow-target and --allow-targets-file.
Expected<TargetPolicy> allowedTargets(const QStringList &entries, const std::optional<QString> &file)
{
    using Result = Expected<TargetPolicy>;
    // Entries from the command line and from the file add up in one policy. The first entry that
    // cannot be used fails the whole list, so the exporter never starts with part of it.
    TargetPolicy policy;
    for (const QString &entry : entries) {
        QString problem;
        if (!policy.add(entry, &problem))
            return Result::failure(QStringLiteral("--allow-target: ") + problem);
    }
    if (!file)
        return policy;
    QFile in(*file);
    QString problem;
    if (!in.open(QIODevice::ReadOnly))
        return Result::failure(QStringLiteral("--allow-targets-file: cannot read %1: %2").arg(*file, in.errorString()));
    // Asks for one byte more than the limit, which tells a file that is too large without reading
    // all of it: 1,048,576 bytes pass, 1,048,577 do not.
    const QByteArray text = in.read(1024 * 1024 + 1);
    if (text.size() > 1024 * 1024)
        return Result::failure(QStringLiteral("--allow-targets-file: %1 is larger than 1 MiB").arg(*file));
    if (!policy.addLines(QString::fromUtf8(text), &problem))
        return Result::failure(QStringLiteral("--allow-targets-file: %1: %2").arg(*file, problem));
    // A file that leaves the policy empty is an error, because an empty policy would look below as
    // if no list had been given.
    if (policy.isEmpty())
        return Result::failure(QStringLiteral("--allow-targets-file: %1 names no target").arg(*file));
    return policy;
}

// Reads and checks the exporter's own options. The node and console are still missing from the
// result; startCommand() adds them once the addresses are known.
Expected<ExporterOptions> RunReader::exporterOptions(const Run &run) const
{
    using Result = Expected<ExporterOptions>;
    ExporterOptions options;
    if (given(m_o.listen, OptListen)) {
        const auto listen = parseListen(m_parser.value(m_o.listen));
        if (!listen)
            return Result::failure(
                QStringLiteral("--listen wants ADDR:PORT such as 127.0.0.1:9877 or [::1]:9877, not '%1'")
                    .arg(m_parser.value(m_o.listen)));
        options.host = listen->first;
        options.port = listen->second;
    }
    if (given(m_o.maxProbes, OptListen)) {
        bool ok = false;
        options.maxProbes = m_parser.value(m_o.maxProbes).toInt(&ok);
        if (!ok || options.maxProbes < 1 || options.maxProbes > 1024)
            return Result::failure(QStringLiteral("--max-probes wants a whole number from 1 to 1024"));
    }
    // Rounded up, so that a very short time-out does not become 0: 0.0004 s gives 1 ms.
    options.probeTimeoutMs = int(std::ceil(run.timeoutSecs * 1000.0));
    options.full = run.input.full;
    const auto policy = allowedTargets(
        m_parser.values(m_o.allowTarget),
        given(m_o.allowTargetsFile, OptListen) ? std::optional(m_parser.value(m_o.allowTargetsFile)) : std::nullopt);
    if (!policy)
        return Result::failure(policy.error());
    const bool anyTarget = given(m_o.allowAnyTarget, OptListen);
    if (anyTarget && !policy.value().isEmpty())
        return Result::failure(QStringLiteral("--allow-any-target and a list of allowed targets exclude each other"));
    // Three cases remain. A list is taken over; without one, an exporter on loopback starts with
    // the default policy; one that listens further needs --allow-any-target.
    if (!policy.value().isEmpty())
        options.allowedTargets = policy.value();
    else if (!anyTarget && listensBeyondLoopback(options.host))
        return Result::failure(
            QStringLiteral("listening on %1 reaches beyond this machine, and anyone who reaches the exporter could "
                           "have it probe any address: say which targets it may probe with --allow-target or "
                           "--allow-targets-file, or give --allow-any-target")
                .arg(options.host));
    return options;
}

// The shell services and the services over them, made once for the whole run.
CtlServices *serviceObjects()
{
    // Made at the first call and the same ever after, so the env file read ahead in startCli() and
    // the later initEnv() work on the same objects.
    static CtlServices *services = nullptr;
    if (!services) {
        auto *shell = new shell::ShellServices(qApp);
        auto *serviceLayer = new Services(*shell, qApp);
        services = new CtlServices(*serviceLayer, qApp);
    }
    return services;
}

// Ends a run whose calls have not all come back by the deadline.
void backstop(QDeadlineTimer deadline, double timeoutSecs, bool json)
{
    // Fires half a second after the deadline, so that a command which gives up at the deadline can
    // still report its own outcome. With 9.8 s left it fires after 10.3 s; with the deadline past,
    // after 0.5 s.
    QTimer::singleShot(std::max<qint64>(0, deadline.remainingTime()) + 500, qApp, [timeoutSecs, json] {
        finishRun(Outcome::failure(QStringLiteral("timed out after %1 s").arg(timeoutSecs)), json);
    });
}

// `env`: its action checked, then run. -1, or the usage error's status.
int startEnv(const Run &run, QDeadlineTimer deadline)
{
    QStringList args = run.input.args;
    const QString action = args.value(0);
    const bool takesUrl = action == u"set-node" || action == u"set-console";
    if (!takesUrl && action != u"show" && action != u"reset")
        return usageError(QStringLiteral("unknown env action '%1'").arg(action), run.command);
    // readArgs() has let one or two arguments through. This refuses both mismatches: "set-node"
    // without a URL (true against false) and "show" with something after it (false against true).
    if (takesUrl != (args.size() == 2))
        return usageError(takesUrl ? QStringLiteral("env %1 takes a URL").arg(action)
                                   : QStringLiteral("env %1 takes no argument").arg(action),
                          run.command);
    if (takesUrl) {
        if (const auto problem = originProblem(args.value(1)))
            return usageError(*problem, run.command);
        args[1] = normalOrigin(args[1]);
    }
    // Started only after the checks above, so wrong usage returns its status without leaving a
    // timer behind.
    backstop(deadline, run.timeoutSecs, run.json);
    runEnv(serviceObjects(), action, args.value(1), deadline,
           [json = run.json](const Outcome &outcome) { finishRun(outcome, json); });
    return -1;
}

// The command at the addresses in force, once the env file (when it is
// needed) has been read.
void startCommand(const Run &run, const EndpointProfile &profile, QDeadlineTimer deadline)
{
    CtlServices *services = serviceObjects();
    // Without --node the override is an empty string, since value(0) of an empty list gives one.
    const auto node = serviceOf(profile, "local_api", run.nodeOverrides.value(0));
    const auto console = serviceOf(profile, "console_api", run.consoleOverride);
    const bool json = run.json;
    // The watch and the exporter return before backstop() is called: they run until stopped, and
    // the run's deadline would end them.
    if (run.command->kind == Kind::Watch) {
        WatchOptions options = run.watch;
        options.timeoutMs = int(std::ceil(run.timeoutSecs * 1000.0));
        auto *watch = new Watch(services, node, console, options, qApp);
        printErr(QStringLiteral("watching the node service at %1 every %2 s")
                     .arg(node ? node->target : QStringLiteral("(no address)"))
                     .arg(options.intervalMs / 1000.0));
        return watch->start();
    }
    if (run.command->kind == Kind::Exporter) {
        ExporterOptions options = run.exporter;
        options.node = node;
        options.console = console;
        auto *exporter = new Exporter(services, options, qApp);
        QString error;
        // An exporter that cannot start ends the run here, as nothing else would leave the event
        // loop.
        if (!exporter->start(&error))
            return finishRun(Outcome::failure(error), false);
        printErr(QStringLiteral("serving metrics on %1").arg(exporter->address()));
        return;
    }
    backstop(deadline, run.timeoutSecs, json);
    // Each node gets a session of its own, all under the same deadline and with the same console.
    // readOrigins() lets several through for status only, which is why the table's function can be
    // passed over here.
    if (run.nodeOverrides.size() > 1) {
        std::vector<Session *> sessions;
        for (const QString &origin : run.nodeOverrides)
            sessions.push_back(new Session(services, serviceOf(profile, "local_api", origin), console, deadline, qApp));
        return runStatusOfNodes(sessions, run.input, [json](const Outcome &outcome) { finishRun(outcome, json); });
    }
    auto *session = new Session(services, node, console, deadline, qApp);
    run.command->run(session, run.input, [json](const Outcome &outcome) { finishRun(outcome, json); });
}

// Reads the env file when the command needs an address from it, then starts
// the command. Returns -1: the run goes on in the event loop.
int startRun(const Run &run, QDeadlineTimer deadline)
{
    // The entries the env file must give.
    const bool nodeFromFile = run.nodeOverrides.isEmpty() && (run.command->uses & UsesNode);
    // "income" with --console shows the effect: it uses the console only, whose address is given,
    // so neither flag is true and the file is left alone.
    const bool consoleFromFile = run.consoleOverride.isEmpty() && (run.command->uses & UsesConsole);
    // With every address it uses given, the env file is neither read nor made.
    if (!nodeFromFile && !consoleFromFile) {
        // Queued, so that the command starts from the event loop. The run is copied into the call,
        // since startRun() has returned by then and its reference may no longer hold.
        QMetaObject::invokeMethod(
            qApp, [run, deadline] { startCommand(run, EndpointProfile(), deadline); }, Qt::QueuedConnection);
        return -1;
    }
    CtlServices *services = serviceObjects();
    services->initEnv([=] {
        // Told which addresses the file must supply, so that one given on the command line is not
        // asked of it.
        if (const auto problem = envProblem(services->activeProfile(), services->initProblem(), nodeFromFile,
                                            consoleFromFile))
            return finishRun(Outcome::failure(*problem), run.json);
        startCommand(run, services->activeProfile(), deadline);
    });
    return -1;
}

// Reads the command line up to the command's name: help, version, or the
// command; the exit status when the run ends here.
std::optional<int> readCommand(QCommandLineParser &parser, const Options &o, const QStringList &arguments,
                               const QString &name, const CommandDef *command)
{
    // Makes "-node" mean --node instead of a row of one-letter options.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOptions(o.forCommand(command));
    // Known to the parser only when there is no command; the query further down tests `command`
    // first for the same reason.
    if (!command)
        parser.addOption(o.version);
    if (!parser.parse(arguments))
        return usageError(parser.errorText(), command);
    // Looked at before the name is, so "ovrinctl --help" succeeds though no command is given.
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
    return std::nullopt;
}

} // namespace

bool servesMetrics(const QStringList &arguments)
{
    // An empty or unknown name finds no entry, hence the test for null. This only scans the text,
    // so it can be asked before the options are checked.
    const CommandDef *command = findCommand(commandName(arguments));
    return command && command->kind == Kind::Exporter && !asksOnlyForHelp(arguments);
}

// To be called once: a second call would store quietHandler() as its own previous handler, and the
// next message shown would call itself without end.
void installQuietLog() { g_previousHandler = qInstallMessageHandler(&quietHandler); }

int startCli(const QStringList &arguments)
{
    static const Options o;
    const QString name = commandName(arguments);
    const CommandDef *command = name.isEmpty() ? nullptr : findCommand(name);
    // A command that talks to a service has the env file read while the rest
    // of its command line is checked; one that only shows its help does not,
    // nor one given every address it uses, which leaves the home folder alone.
    if (command && command->kind != Kind::Env && !asksOnlyForHelp(arguments)
        && (((command->uses & UsesNode) && !mentionsOption(arguments, u"node"))
            || ((command->uses & UsesConsole) && !mentionsOption(arguments, u"console"))))
        serviceObjects()->readEnvAhead();

    QCommandLineParser parser;
    // From here on `command` is not null, as readCommand() has ended the run for a missing or
    // unknown one.
    if (const auto status = readCommand(parser, o, arguments, name, command))
        return *status;
    Run run;
    run.command = command;
    const RunReader reader(parser, o, command);
    if (const auto read = reader.read(run); !read)
        return usageError(read.error(), command);

    // One deadline for the whole run, reading the env file included, so that
    // --timeout bounds what the user waits for, not only the calls.
    const QDeadlineTimer deadline(qint64(std::ceil(run.timeoutSecs * 1000.0)));
    // Made here if the file was not read ahead, as for env or a command given all its addresses.
    serviceObjects();
    if (command->kind == Kind::Env)
        return startEnv(run, deadline);
    if (command->kind == Kind::Exporter) {
        // Checked before the run starts, so a wrong option still returns status 2 and not a
        // failure from the event loop.
        auto options = reader.exporterOptions(run);
        if (!options)
            return usageError(options.error(), command);
        run.exporter = std::move(options.value());
    }
    return startRun(run, deadline);
}

} // namespace ovrin::ctl
