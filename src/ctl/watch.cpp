/*
 * Polls a node at intervals and reports the events that its tracker draws from each observation. A
 * poll opens a Session of its own, collects the replies in a shared Observation and, once its Join
 * completes, hands that to the tracker and starts the timer for the next poll. Each event goes to
 * stdout as one JSON line and, where the options ask for it, to the desktop over D-Bus and to a
 * program of the owner's.
 */
#include "watch.h"

#include "commands.h"
#include "formats.h"
#include "output.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcessEnvironment>

#include <cstdio>
#include <memory>

namespace ovrin::ctl {

namespace {

// At most this many of the owner's programs run at once; an event beyond
// them is told on stdout and the desktop only.
constexpr int kMaxPrograms = 4;

void writeLine(FILE *stream, const QString &line)
{
    const QByteArray bytes = (line + u'\n').toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    // Flushed at once, as stdout into a pipe is buffered and a reader would otherwise get events
    // late.
    std::fflush(stream);
}

void warn(const QString &line) { writeLine(stderr, QStringLiteral("ovrinctl: ") + escapeControls(line)); }

// Counts from its own first call, so only differences between two values mean anything. Changes to
// the wall clock do not shift it.
qint64 monotonicMs()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}

// The environment variable of an event's JSON member: OVRIN_ and the key in capitals.
QString variableOf(const std::string &key) { return QStringLiteral("OVRIN_") + QString::fromStdString(key).toUpper(); }

// Strings are passed without the quotes that dump() would add; other values appear as JSON text,
// such as 3 or null.
QString textOf(const OrderedJson &value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump());
}

} // namespace

QString notificationText(const QString &text)
{
    QString out = escapeControls(text);
    // The ampersand goes first; replaced later, it would escape the ampersands of the entities
    // just written for the angle brackets.
    out.replace(u'&', QStringLiteral("&amp;"))
        .replace(u'<', QStringLiteral("&lt;"))
        .replace(u'>', QStringLiteral("&gt;"));
    return out;
}

Watch::Watch(CtlServices *services, std::optional<ServiceTarget> node, std::optional<ServiceTarget> console,
             WatchOptions options, QObject *parent)
    : QObject(parent),
      m_services(services),
      m_node(std::move(node)),
      m_console(std::move(console)),
      m_options(std::move(options)),
      m_tracker(m_options.limits)
{
    // Single shot, and started again only by polled(), so two polls never overlap however slowly a
    // service answers.
    m_timer.setSingleShot(true);
    m_timer.setInterval(m_options.intervalMs);
    connect(&m_timer, &QTimer::timeout, this, &Watch::poll);
}

void Watch::start()
{
    if (m_options.desktop && !QDBusConnection::sessionBus().isConnected()) {
        warn(QStringLiteral("no desktop notifications: no session bus (%1)")
                 .arg(QDBusConnection::sessionBus().lastError().message()));
        // Marks the missing bus as told, so a failed notification does not warn again until one
        // has succeeded.
        m_toldNoDesktop = true;
    }
    poll();
}

void Watch::poll()
{
    // One poll's calls share a deadline within the interval; the next poll
    // starts an interval after this one has ended.
    const int budget = std::max(1, std::min(m_options.timeoutMs, m_options.intervalMs));
    // A timeout of 10000 ms with an interval of 5000 ms gives a budget of 5000. The lower bound of
    // 1 matters because QDeadlineTimer treats 0 as already expired and -1 as no deadline.
    auto *session = new Session(m_services, m_node, m_console, QDeadlineTimer(budget), this);
    auto o = std::make_shared<Observation>();
    auto join = Join::create([this, session, o] {
        // Deleted later, not at once, because this runs inside the callback of a call whose
        // context and service belong to the session.
        session->deleteLater();
        o->nowMs = monotonicMs();
        polled(*o);
    });
    NodeService &node = session->nodeService();
    // Only this call sets nodeError; when one of the node's other calls fails, its figures are
    // just left unset in the observation.
    node.getRunningState(session, [o, done = join->slot()](Reply<RunningState> reply) {
        if (!reply.value)
            o->nodeError = reply.value.error();
        else if (const QJsonValue count = reply.value.value().completedTaskCount; count.isDouble())
            o->completedTasks = count.toDouble();
        done();
    });
    node.getRecvStatus(session, [o, done = join->slot()](Reply<QJsonValue> reply) {
        if (reply.value && reply.value.value().isBool())
            o->receiving = reply.value.value().toBool();
        done();
    });
    // The GPUs are asked for only when a temperature limit is set. gpusRead tells a list that came
    // back empty from one that could not be read.
    if (m_options.limits.gpuTempMax) {
        node.listGpuInfo(session, [o, done = join->slot()](Reply<GpuList> reply) {
            if (reply.value && reply.value.value().isList) {
                o->gpusRead = true;
                const GpuList &list = reply.value.value();
                for (qsizetype i = 0; i < list.size(); ++i) {
                    const GpuInfo gpu = list.at(i);
                    if (gpu.temp.isDouble() && (gpu.seq.isString() || gpu.seq.isDouble()))
                        o->gpuTemperatures.emplace_back(displayAsReceived(gpu.seq), gpu.temp.toDouble());
                }
            }
            done();
        });
    }
    // One slot covers both calls: it is filled here when there is no account to ask about, and
    // otherwise only by the reward reply. Each path must fill it exactly once.
    node.getCurrentBenefit(session, [this, session, o, done = join->slot()](Reply<QString> reply) {
        if (!reply.value || reply.value.value().isEmpty())
            return done();
        o->account = shownAccount(reply.value.value(), m_options.full);
        o->consoleAsked = true;
        session->consoleService().totalReward(reply.value.value(), session, [o, done](Reply<RewardSummary> reward) {
            if (!reward.value) {
                o->consoleError = reward.value.error();
            } else {
                const QJsonValue total = reward.value.value().total;
                // The total may come as a number or as text, so "12.5" reads as 12.5. Text that is
                // not a number leaves the reward unset without a console error.
                bool ok = total.isDouble();
                const double value = ok ? total.toDouble() : total.toString().toDouble(&ok);
                if (ok)
                    o->reward = value;
            }
            done();
        });
    });
    join->arm();
}

void Watch::polled(const Observation &observation)
{
    for (const WatchEvent &event : m_tracker.observe(observation))
        tell(event);
    // Started after the events are told, so the interval counts from the end of a poll: with 30 s
    // and a poll of 4 s, polls begin about 34 s apart.
    m_timer.start();
}

void Watch::tell(const WatchEvent &event)
{
    const QString time = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    OrderedJson line = OrderedJson::object();
    line["schema"] = kJsonSchema;
    line["event"] = event.name.toStdString();
    line["time"] = time.toStdString();
    line["node"] = m_node ? m_node->target.toStdString() : std::string();
    line["summary"] = event.summary.toStdString();
    line["message"] = event.body.toStdString();
    // Event fields are written last and would replace a fixed key of the same name, so they need
    // names of their own.
    for (const auto &[key, value] : event.fields.items())
        line[key] = value;
    // Without indentation, and with line breaks in strings escaped, an event stays on one line.
    // Invalid UTF-8 is replaced, where the default handler would throw.
    writeLine(stdout, QString::fromStdString(line.dump(-1, ' ', false, OrderedJson::error_handler_t::replace)));
    if (m_options.desktop)
        notifyDesktop(event);
    if (!m_options.program.isEmpty())
        runProgram(event, time);
}

void Watch::notifyDesktop(const WatchEvent &event)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    const QString node = m_node ? m_node->target : QString();
    QVariantMap hints;
    // The notification specification wants urgency as a byte, hence uchar; 2 is critical and 1 is
    // normal.
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(event.critical ? 2 : 1)));
    hints.insert(QStringLiteral("category"), QStringLiteral("device"));
    call << QStringLiteral("ovrinctl") << uint(0) << QString() << event.summary
         << notificationText(event.body.contains(node) ? event.body : node + QStringLiteral(": ") + event.body)
         << QStringList() << hints << int(-1);
    // Sent without waiting, so a slow notification server does not hold up the polling.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<uint> reply = *w;
        if (reply.isError() && !m_toldNoDesktop) {
            m_toldNoDesktop = true; // told once; the next notification may work again
            warn(QStringLiteral("desktop notification failed: %1").arg(reply.error().message()));
        } else if (!reply.isError()) {
            m_toldNoDesktop = false;
        }
    });
}

void Watch::runProgram(const WatchEvent &event, const QString &time)
{
    if (m_programsRunning >= kMaxPrograms) {
        warn(QStringLiteral("%1 not passed to %2: %3 runs of it have not ended yet")
                 .arg(event.name, m_options.program)
                 .arg(kMaxPrograms));
        return;
    }
    // No shell: the program is started as given, and what the services said
    // reaches it only as the values of environment variables.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("OVRIN_EVENT"), event.name);
    env.insert(QStringLiteral("OVRIN_TIME"), time);
    env.insert(QStringLiteral("OVRIN_NODE"), escapeControls(m_node ? m_node->target : QString()));
    env.insert(QStringLiteral("OVRIN_SUMMARY"), event.summary);
    env.insert(QStringLiteral("OVRIN_MESSAGE"), escapeControls(event.body));
    for (const auto &[key, value] : event.fields.items())
        env.insert(variableOf(key), escapeControls(textOf(value)));
    auto *process = new QProcess(this);
    process->setProcessEnvironment(env);
    process->setProgram(m_options.program);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Discarded so that the program's output cannot mix with the JSON lines on stdout; its stderr
    // is still passed through.
    process->setStandardOutputFile(QProcess::nullDevice());
    // Counted, and both handlers connected, before start(), so that a failure reported during the
    // start finds a count to take back.
    ++m_programsRunning;
    connect(process, &QProcess::finished, this, [this, process](int code, QProcess::ExitStatus status) {
        --m_programsRunning;
        process->deleteLater();
        if (status != QProcess::NormalExit || code != 0)
            warn(QStringLiteral("%1 ended with %2")
                     .arg(m_options.program, status == QProcess::NormalExit ? QStringLiteral("status %1").arg(code)
                                                                            : QStringLiteral("a crash")));
    });
    // A program that crashes emits both errorOccurred and finished, while one that fails to start
    // emits only the former. Handling just FailedToStart here keeps each run from being counted
    // down twice.
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        --m_programsRunning;
        process->deleteLater();
        warn(QStringLiteral("cannot run %1: %2").arg(m_options.program, process->errorString()));
    });
    process->start();
}

} // namespace ovrin::ctl
