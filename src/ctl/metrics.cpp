#include "metrics.h"

#include "formats.h"

#include <cmath>

namespace ovrin::ctl {

QString escapeLabelValue(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'"')
            out += QStringLiteral("\\\"");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else
            out += c;
    }
    return out;
}

namespace {

QString escapeHelp(const QString &help)
{
    QString out = help;
    out.replace(u'\\', QStringLiteral("\\\\")).replace(u'\n', QStringLiteral("\\n"));
    return out;
}

QString numberText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("+Inf") : QStringLiteral("-Inf");
    return jsNumberToString(value);
}

} // namespace

void MetricsText::family(const QString &name, const QString &type, const QString &help)
{
    m_families.push_back(Family{name, type, help, {}, {}});
}

void MetricsText::sample(const QString &name, const Labels &labels, double value)
{
    for (auto &family : m_families) {
        if (family.name != name)
            continue;
        QString set;
        for (qsizetype i = 0; i < labels.size(); ++i) {
            if (i)
                set += u',';
            set += labels[i].first + QStringLiteral("=\"") + escapeLabelValue(labels[i].second) + u'"';
        }
        for (const QString &seen : family.labelSets) {
            if (seen == set)
                return;
        }
        family.labelSets.push_back(set);
        family.lines.push_back(name + (set.isEmpty() ? QString() : u'{' + set + u'}') + u' ' + numberText(value));
        return;
    }
}

QByteArray MetricsText::render() const
{
    QString out;
    for (const auto &family : m_families) {
        if (family.lines.empty())
            continue;
        out += QStringLiteral("# HELP %1 %2\n# TYPE %1 %3\n").arg(family.name, escapeHelp(family.help), family.type);
        for (const QString &line : family.lines)
            out += line + u'\n';
    }
    return out.toUtf8();
}

QByteArray renderFigures(const NodeFigures &f)
{
    MetricsText m;
    m.family(QStringLiteral("ovrin_up"), QStringLiteral("gauge"),
             QStringLiteral("1 when every call of this probe to the node service succeeded, else 0."));
    m.family(QStringLiteral("ovrin_console_up"), QStringLiteral("gauge"),
             QStringLiteral("1 when every call of this probe to the console service succeeded, else 0; absent when "
                            "the console was not asked."));
    m.family(QStringLiteral("ovrin_node_info"), QStringLiteral("gauge"),
             QStringLiteral("The node's identity, location and CPU model as labels; always 1."));
    m.family(QStringLiteral("ovrin_node_receiving"), QStringLiteral("gauge"),
             QStringLiteral("1 while the node receives tasks."));
    m.family(QStringLiteral("ovrin_node_rate_tp_per_second"), QStringLiteral("gauge"),
             QStringLiteral("The node's current rate in TP per second."));
    m.family(QStringLiteral("ovrin_node_start_time_seconds"), QStringLiteral("gauge"),
             QStringLiteral("When the node started, in seconds since 1970-01-01 UTC."));
    m.family(QStringLiteral("ovrin_node_completed_tasks_total"), QStringLiteral("counter"),
             QStringLiteral("Tasks the node has completed."));
    m.family(QStringLiteral("ovrin_node_network_lag_seconds"), QStringLiteral("gauge"),
             QStringLiteral("The node's network lag."));
    m.family(QStringLiteral("ovrin_gpus"), QStringLiteral("gauge"), QStringLiteral("GPUs the node lists."));
    m.family(QStringLiteral("ovrin_gpu_temperature_celsius"), QStringLiteral("gauge"),
             QStringLiteral("GPU temperature."));
    m.family(QStringLiteral("ovrin_gpu_utilization_ratio"), QStringLiteral("gauge"),
             QStringLiteral("GPU load, 0 to 1."));
    m.family(QStringLiteral("ovrin_gpu_power_watts"), QStringLiteral("gauge"), QStringLiteral("GPU power draw."));
    m.family(QStringLiteral("ovrin_gpu_memory_size_bytes"), QStringLiteral("gauge"),
             QStringLiteral("GPU memory size."));
    m.family(QStringLiteral("ovrin_cpu_utilization_ratio"), QStringLiteral("gauge"),
             QStringLiteral("CPU load, 0 to 1."));
    m.family(QStringLiteral("ovrin_memory_utilization_ratio"), QStringLiteral("gauge"),
             QStringLiteral("RAM in use, 0 to 1."));
    m.family(QStringLiteral("ovrin_memory_size_bytes"), QStringLiteral("gauge"), QStringLiteral("RAM size."));
    m.family(QStringLiteral("ovrin_disk_utilization_ratio"), QStringLiteral("gauge"),
             QStringLiteral("Disk space in use, 0 to 1."));
    m.family(QStringLiteral("ovrin_disk_size_bytes"), QStringLiteral("gauge"), QStringLiteral("Disk size."));
    m.family(QStringLiteral("ovrin_account_reward_total"), QStringLiteral("counter"),
             QStringLiteral("Total revenue of a profit account, from the console service."));
    m.family(QStringLiteral("ovrin_probe_duration_seconds"), QStringLiteral("gauge"),
             QStringLiteral("How long this probe took."));

    m.sample(QStringLiteral("ovrin_up"), {}, f.up ? 1 : 0);
    if (f.consoleUp)
        m.sample(QStringLiteral("ovrin_console_up"), {}, *f.consoleUp ? 1 : 0);
    MetricsText::Labels info;
    if (f.nodeId)
        info.append({QStringLiteral("node_id"), *f.nodeId});
    if (f.location)
        info.append({QStringLiteral("location"), *f.location});
    if (f.cpuModel)
        info.append({QStringLiteral("cpu_model"), *f.cpuModel});
    if (!info.isEmpty())
        m.sample(QStringLiteral("ovrin_node_info"), info, 1);
    auto one = [&](const char *name, const std::optional<double> &v) {
        if (v)
            m.sample(QLatin1String(name), {}, *v);
    };
    if (f.receiving)
        m.sample(QStringLiteral("ovrin_node_receiving"), {}, *f.receiving ? 1 : 0);
    one("ovrin_node_rate_tp_per_second", f.rate);
    one("ovrin_node_start_time_seconds", f.startTime);
    one("ovrin_node_completed_tasks_total", f.completedTasks);
    one("ovrin_node_network_lag_seconds", f.lagSeconds);
    if (f.gpus) {
        m.sample(QStringLiteral("ovrin_gpus"), {}, double(f.gpuCount));
        int n = 0;
        for (const auto &gpu : *f.gpus) {
            if (++n > kMaxGpus)
                break;
            const MetricsText::Labels labels{{QStringLiteral("gpu"), gpu.seq}, {QStringLiteral("model"), gpu.model}};
            auto gpuSample = [&](const char *name, const std::optional<double> &v) {
                if (v)
                    m.sample(QLatin1String(name), labels, *v);
            };
            gpuSample("ovrin_gpu_temperature_celsius", gpu.temperature);
            gpuSample("ovrin_gpu_utilization_ratio", gpu.utilization);
            gpuSample("ovrin_gpu_power_watts", gpu.power);
            gpuSample("ovrin_gpu_memory_size_bytes", gpu.memory);
        }
    }
    one("ovrin_cpu_utilization_ratio", f.cpu);
    one("ovrin_memory_utilization_ratio", f.memory);
    one("ovrin_memory_size_bytes", f.memoryBytes);
    one("ovrin_disk_utilization_ratio", f.disk);
    one("ovrin_disk_size_bytes", f.diskBytes);
    if (f.rewards && f.consoleUp.value_or(false)) {
        int n = 0;
        for (const auto &[account, total] : *f.rewards) {
            if (++n > kMaxAccounts)
                break;
            m.sample(QStringLiteral("ovrin_account_reward_total"), {{QStringLiteral("account"), account}}, total);
        }
    }
    m.sample(QStringLiteral("ovrin_probe_duration_seconds"), {}, f.probeSeconds);
    return m.render();
}

QByteArray renderExporterFigures(const ExporterFigures &f)
{
    MetricsText m;
    m.family(QStringLiteral("ovrin_exporter_build_info"), QStringLiteral("gauge"),
             QStringLiteral("The exporter's version as a label; always 1."));
    m.family(QStringLiteral("ovrin_exporter_probes_in_flight"), QStringLiteral("gauge"),
             QStringLiteral("Probes under way now."));
    m.family(QStringLiteral("ovrin_exporter_probes_total"), QStringLiteral("counter"),
             QStringLiteral("Probes started since the exporter started."));
    m.family(QStringLiteral("ovrin_exporter_probes_refused_total"), QStringLiteral("counter"),
             QStringLiteral("Scrapes answered without a probe, by reason."));
    m.family(QStringLiteral("ovrin_exporter_connections_evicted_total"), QStringLiteral("counter"),
             QStringLiteral("Idle or slow client connections closed to make room for others."));
    m.sample(QStringLiteral("ovrin_exporter_build_info"), {{QStringLiteral("version"), f.version}}, 1);
    m.sample(QStringLiteral("ovrin_exporter_probes_in_flight"), {}, f.probesInFlight);
    m.sample(QStringLiteral("ovrin_exporter_probes_total"), {}, double(f.probes));
    for (const auto &[reason, count] : f.refused)
        m.sample(QStringLiteral("ovrin_exporter_probes_refused_total"), {{QStringLiteral("reason"), reason}},
                 double(count));
    m.sample(QStringLiteral("ovrin_exporter_connections_evicted_total"), {}, double(f.connectionsEvicted));
    return m.render();
}

} // namespace ovrin::ctl
