/*
 * Builds the Prometheus text pages for one probed node and for the exporter itself. Both render
 * functions fill a fresh MetricsText: families are declared first, samples are then added by name,
 * and render writes the result in declaration order. A sample whose family was not declared before
 * is dropped without a sign. Figures a probe could not read add no sample, and a family without
 * samples is left out whole, so a partly failed probe gives a shorter page, not false zeros.
 */
#include "metrics.h"

#include "formats.h"

#include <cmath>

namespace ovrin::ctl {

// One pass over the input, so a backslash put in for a quote or a line feed is not escaped again:
// a"b becomes a\"b. Other characters, carriage returns among them, pass unchanged.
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
    // Backslashes go first; the other way round, the one put in for a line feed would be doubled
    // and the help would show a backslash and an n. Quotes stay, since help text is not quoted.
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
    // Names are not checked for repeats: of two families declared alike, sample would fill only
    // the first.
    m_families.push_back(Family{name, type, help, {}, {}});
}

void MetricsText::sample(const QString &name, const Labels &labels, double value)
{
    for (auto &family : m_families) {
        if (family.name != name)
            continue;
        // The label set as text serves both as output and as the key for finding repeats. The same
        // pairs in another order make a different set. Label names go in unescaped, so callers
        // must pass valid ones.
        QString set;
        for (qsizetype i = 0; i < labels.size(); ++i) {
            if (i)
                set += u',';
            set += labels[i].first + QStringLiteral("=\"") + escapeLabelValue(labels[i].second) + u'"';
        }
        // The value plays no part: the first sample of a label set stays, even when a later one
        // differs.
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
        // One arg call with three strings replaces all markers at once, so a %1 inside a help text
        // would be left as it is.
        out += QStringLiteral("# HELP %1 %2\n# TYPE %1 %3\n").arg(family.name, escapeHelp(family.help), family.type);
        for (const QString &line : family.lines)
            out += line + u'\n';
    }
    return out.toUtf8();
}

namespace {

struct FamilyText
{
    const char *name, *type, *help;
};

// The node's families, in the order they are written.
constexpr FamilyText kNodeFamilies[] = {
    {"ovrin_up", "gauge", "1 when every call of this probe to the node service succeeded, else 0."},
    {"ovrin_console_up", "gauge",
     "1 when every call of this probe to the console service succeeded, else 0; absent when the console was not "
     "asked."},
    {"ovrin_node_info", "gauge", "The node's identity, location and CPU model as labels; always 1."},
    {"ovrin_node_receiving", "gauge", "1 while the node receives tasks."},
    {"ovrin_node_rate_tp_per_second", "gauge", "The node's current rate in TP per second."},
    {"ovrin_node_start_time_seconds", "gauge", "When the node started, in seconds since 1970-01-01 UTC."},
    {"ovrin_node_completed_tasks_total", "counter", "Tasks the node has completed."},
    {"ovrin_node_network_lag_seconds", "gauge", "The node's network lag."},
    {"ovrin_gpus", "gauge", "GPUs the node lists."},
    {"ovrin_gpu_temperature_celsius", "gauge", "GPU temperature."},
    {"ovrin_gpu_utilization_ratio", "gauge", "GPU load, 0 to 1."},
    {"ovrin_gpu_power_watts", "gauge", "GPU power draw."},
    {"ovrin_gpu_memory_size_bytes", "gauge", "GPU memory size."},
    {"ovrin_cpu_utilization_ratio", "gauge", "CPU load, 0 to 1."},
    {"ovrin_memory_utilization_ratio", "gauge", "RAM in use, 0 to 1."},
    {"ovrin_memory_size_bytes", "gauge", "RAM size."},
    {"ovrin_disk_utilization_ratio", "gauge", "Disk space in use, 0 to 1."},
    {"ovrin_disk_size_bytes", "gauge", "Disk size."},
    {"ovrin_account_reward_total", "counter", "Total revenue of a profit account, from the console service."},
    {"ovrin_probe_duration_seconds", "gauge", "How long this probe took."},
};

// A sample of `name` when there is a value.
void sampleIf(MetricsText &m, const char *name, const MetricsText::Labels &labels, const std::optional<double> &v)
{
    // Presence decides, not the value: a figure of 0 is written, an empty one is not.
    if (v)
        m.sample(QLatin1String(name), labels, *v);
}

void sampleNode(MetricsText &m, const NodeFigures &f)
{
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
    // With no part known there is no series, rather than one without labels.
    if (!info.isEmpty())
        m.sample(QStringLiteral("ovrin_node_info"), info, 1);
    if (f.receiving)
        m.sample(QStringLiteral("ovrin_node_receiving"), {}, *f.receiving ? 1 : 0);
    sampleIf(m, "ovrin_node_rate_tp_per_second", {}, f.rate);
    sampleIf(m, "ovrin_node_start_time_seconds", {}, f.startTime);
    sampleIf(m, "ovrin_node_completed_tasks_total", {}, f.completedTasks);
    sampleIf(m, "ovrin_node_network_lag_seconds", {}, f.lagSeconds);
}

void sampleGpus(MetricsText &m, const NodeFigures &f)
{
    // A list that was not read gives nothing, while one that was read but is empty still reports
    // ovrin_gpus.
    if (!f.gpus)
        return;
    m.sample(QStringLiteral("ovrin_gpus"), {}, double(f.gpuCount));
    int n = 0;
    for (const auto &gpu : *f.gpus) {
        // n is raised before the test, so the 64th GPU still passes and the 65th ends the loop.
        // With a gpuCount of 70, ovrin_gpus says 70 while at most 64 GPUs get series.
        if (++n > kMaxGpus)
            break;
        // GPUs alike in seq and model share a label set; where both have a figure, the first one's
        // is kept.
        const MetricsText::Labels labels{{QStringLiteral("gpu"), gpu.seq}, {QStringLiteral("model"), gpu.model}};
        sampleIf(m, "ovrin_gpu_temperature_celsius", labels, gpu.temperature);
        sampleIf(m, "ovrin_gpu_utilization_ratio", labels, gpu.utilization);
        sampleIf(m, "ovrin_gpu_power_watts", labels, gpu.power);
        sampleIf(m, "ovrin_gpu_memory_size_bytes", labels, gpu.memory);
    }
}

void sampleMachine(MetricsText &m, const NodeFigures &f)
{
    sampleIf(m, "ovrin_cpu_utilization_ratio", {}, f.cpu);
    sampleIf(m, "ovrin_memory_utilization_ratio", {}, f.memory);
    sampleIf(m, "ovrin_memory_size_bytes", {}, f.memoryBytes);
    sampleIf(m, "ovrin_disk_utilization_ratio", {}, f.disk);
    sampleIf(m, "ovrin_disk_size_bytes", {}, f.diskBytes);
}

void sampleRewards(MetricsText &m, const NodeFigures &f)
{
    // value_or(false) treats a console that was not asked like one that failed, so totals from a
    // partly failed round of calls are withheld.
    if (!f.rewards || !f.consoleUp.value_or(false))
        return;
    int n = 0;
    for (const auto &[account, total] : *f.rewards) {
        if (++n > kMaxAccounts)
            break;
        m.sample(QStringLiteral("ovrin_account_reward_total"), {{QStringLiteral("account"), account}}, total);
    }
}

} // namespace

QByteArray renderFigures(const NodeFigures &f)
{
    MetricsText m;
    // Everything is declared up front, whatever the probe read, so the page's order does not
    // depend on the order of the sample calls below.
    for (const FamilyText &family : kNodeFamilies)
        m.family(QLatin1String(family.name), QLatin1String(family.type), QLatin1String(family.help));
    sampleNode(m, f);
    sampleGpus(m, f);
    sampleMachine(m, f);
    sampleRewards(m, f);
    // Not optional, like ovrin_up: even a probe that read nothing gives these two series.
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
    // One series for each reason; with an empty list the family is absent from the page.
    for (const auto &[reason, count] : f.refused)
        m.sample(QStringLiteral("ovrin_exporter_probes_refused_total"), {{QStringLiteral("reason"), reason}},
                 double(count));
    m.sample(QStringLiteral("ovrin_exporter_connections_evicted_total"), {}, double(f.connectionsEvicted));
    return m.render();
}

} // namespace ovrin::ctl
