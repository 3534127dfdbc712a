#pragma once

// The text exposition format 0.0.4 of Prometheus, and the figures of one node
// turned into it.

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace ovrin::ctl {

// A label value escaped as the format asks: backslash, double quote and line
// feed become \\, \" and \n.
QString escapeLabelValue(const QString &value);

// Families in the order first declared, each with its samples; a sample whose
// label set a family already holds is dropped (the format allows one).
class MetricsText
{
public:
    using Labels = QList<QPair<QString, QString>>;

    void family(const QString &name, const QString &type, const QString &help);
    void sample(const QString &name, const Labels &labels, double value);
    [[nodiscard]] QByteArray render() const;

private:
    struct Family
    {
        QString name, type, help;
        std::vector<QString> lines;
        std::vector<QString> labelSets;
    };
    std::vector<Family> m_families;
};

// What one probe of a node read. Parts that could not be read stay empty and
// give no series; `up` is true only when every call of the probe to the node
// service succeeded, whatever the console service did.
struct NodeFigures
{
    bool up = false;
    // Whether every call to the console service succeeded; empty when the
    // console was not asked at all (no console, the node down, no account).
    std::optional<bool> consoleUp;
    std::optional<bool> receiving;
    std::optional<double> rate;
    std::optional<double> startTime; // seconds since 1970-01-01 UTC
    std::optional<QString> nodeId, location, cpuModel; // for the info series
    std::optional<double> completedTasks;
    std::optional<double> lagSeconds;
    struct Gpu
    {
        QString seq, model;
        std::optional<double> temperature, utilization, power, memory;
    };
    std::optional<std::vector<Gpu>> gpus; // the first kMaxGpus of the list
    int gpuCount = 0; // the whole list
    std::optional<double> cpu, memory, disk; // 0..1
    std::optional<double> memoryBytes, diskBytes;
    // Account label and total; shown only when the console answered.
    std::optional<std::vector<QPair<QString, double>>> rewards;
    double probeSeconds = 0;
};

inline constexpr int kMaxGpus = 64;
inline constexpr int kMaxAccounts = 64;

QByteArray renderFigures(const NodeFigures &figures);

// The exporter's own figures, served on its /metrics beside the node's.
struct ExporterFigures
{
    QString version;
    int probesInFlight = 0;
    quint64 probes = 0; // probes started
    std::vector<QPair<QString, quint64>> refused; // reason, count
    quint64 connectionsEvicted = 0;
};

QByteArray renderExporterFigures(const ExporterFigures &figures);

} // namespace ovrin::ctl
