#include "watch.h"

#include "commands.h"
#include "formats.h"
#include "operations.h"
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
    std::fflush(stream);
}

void warn(const QString &line) { writeLine(stderr, QStringLiteral("ovrinctl: ") + escapeControls(line)); }

qint64 monotonicMs()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}

// The environment variable of an event's JSON member: OVRIN_ and the key in capitals.
QString variableOf(const std::string &key) { return QStringLiteral("OVRIN_") + QString::fromStdString(key).toUpper(); }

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
    m_timer.setSingleShot(true);
    m_timer.setInterval(m_options.intervalMs);
    connect(&m_timer, &QTimer::timeout, this, &Watch::poll);
}

void Watch::start()
{
    if (m_options.desktop && !QDBusConnection::sessionBus().isConnected()) {
        warn(QStringLiteral("no desktop notifications: no session bus (%1)")
                 .arg(QDBusConnection::sessionBus().lastError().message()));
        m_toldNoDesktop = true;
    }
    poll();
}

void Watch::poll()
{
    // One poll's calls share a deadline within the interval; the next poll
    // starts an interval after this one has ended.
    const int budget = std::max(1, std::min(m_options.timeoutMs, m_options.intervalMs));
    auto *session = new Session(m_services, m_node, m_console, QDeadlineTimer(budget), this);
    auto o = std::make_shared<Observation>();
    auto join = Join::create([this, session, o] {
        session->deleteLater();
        o->nowMs = monotonicMs();
        polled(*o);
    });
    session->get(Service::Node, QLatin1String(operations::node::runningState), Check::Data,
                 [o, done = join->slot()](Expected<QJsonValue> reply) {
                     if (!reply) {
                         o->nodeError = reply.error();
                     } else {
                         const QJsonValue count = reply.value().toObject().value(QLatin1String("completed_task_count"));
                         if (count.isDouble())
                             o->completedTasks = count.toDouble();
                     }
                     done();
                 });
    session->get(Service::Node, QLatin1String(operations::node::recvStatus), Check::CodeOnly,
                 [o, done = join->slot()](Expected<QJsonValue> reply) {
                     if (reply && reply.value().isBool())
                         o->receiving = reply.value().toBool();
                     done();
                 });
    if (m_options.limits.gpuTempMax) {
        session->get(Service::Node, QLatin1String(operations::node::gpuInfo), Check::Data,
                     [o, done = join->slot()](Expected<QJsonValue> reply) {
                         if (reply && reply.value().isArray()) {
                             o->gpusRead = true;
                             for (const QJsonValue &gpu : reply.value().toArray()) {
                                 const QJsonValue temp = gpu.toObject().value(QLatin1String("temp"));
                                 const QJsonValue seq = gpu.toObject().value(QLatin1String("seq"));
                                 if (temp.isDouble() && (seq.isString() || seq.isDouble()))
                                     o->gpuTemperatures.emplace_back(displayAsReceived(seq), temp.toDouble());
                             }
                         }
                         done();
                     });
    }
    session->get(Service::Node, QLatin1String(operations::node::currentBenefit), Check::Text,
                 [this, session, o, done = join->slot()](Expected<QJsonValue> reply) {
                     if (!reply || reply.value().toString().isEmpty())
                         return done();
                     o->account = shownAccount(reply.value().toString(), m_options.full);
                     o->consoleAsked = true;
                     session->post(Service::Console, QLatin1String(operations::console::totalReward),
                                   QJsonObject{{QStringLiteral("profit_acc"), reply.value()}}, Check::Data,
                                   [o, done](Expected<QJsonValue> reward) {
                                       if (!reward) {
                                           o->consoleError = reward.error();
                                       } else {
                                           const QJsonValue total = reward.value().toObject().value(
                                               QLatin1String("total"));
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
    for (const auto &[key, value] : event.fields.items())
        line[key] = value;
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
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(event.critical ? 2 : 1)));
    hints.insert(QStringLiteral("category"), QStringLiteral("device"));
    call << QStringLiteral("ovrinctl") << uint(0) << QString() << event.summary
         << notificationText(event.body.contains(node) ? event.body : node + QStringLiteral(": ") + event.body)
         << QStringList() << hints << int(-1);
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
    process->setStandardOutputFile(QProcess::nullDevice());
    ++m_programsRunning;
    connect(process, &QProcess::finished, this, [this, process](int code, QProcess::ExitStatus status) {
        --m_programsRunning;
        process->deleteLater();
        if (status != QProcess::NormalExit || code != 0)
            warn(QStringLiteral("%1 ended with %2")
                     .arg(m_options.program, status == QProcess::NormalExit ? QStringLiteral("status %1").arg(code)
                                                                            : QStringLiteral("a crash")));
    });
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
