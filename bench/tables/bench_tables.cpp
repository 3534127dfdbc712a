// bench_tables: prints `name: value unit` lines.
//
//   merge_100k_ms        mergeDailyRows over 100,000 owner rows and 100,000
//                        network rows (median of 5 runs)
//   merge_naive_10k_ms   the same merge as a double loop (every owner row
//                        scans every network row) over 10,000 x 10,000
//   table_100k_set_ms    RowTable::setRows with 100,000 merged rows (median of 5)
//   table_page_change_ms one page change of that table, with the cells of
//                        the new page read as a view reads them (median of 1000)
//   table_100k_rss       resident set size with the table loaded (and, for
//                        comparison, process_baseline_rss before it)
//
// About half the owner's days have a network day; the network list is in
// another order than the owner's, as the service does not promise one.

#include "consoleservice.h"
#include "rowtable.h"

#include "benchstats.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

using namespace ovrin;

using ovrin::bench::median;

namespace {

QString dayText(int offset) { return QDate(1800, 1, 1).addDays(offset).toString(Qt::ISODate); }

// Owner days, newest first, as the console lists them.
QJsonArray ownerRows(int count)
{
    QJsonArray rows;
    for (int i = count - 1; i >= 0; --i) {
        rows.append(QJsonObject{{"time", dayText(i)},
                                {"exec_duration", "20h 5m"},
                                {"total_workload", 1200 + i},
                                {"total_tasks", 3 + i % 50}});
    }
    return rows;
}

// Network days: every second owner day plus as many days the owner does not
// have, shuffled.
QJsonArray networkRows(int count)
{
    std::vector<int> days;
    days.reserve(count);
    for (int i = 0; i < count; ++i)
        days.push_back(i % 2 == 0 ? i : count + i);
    std::mt19937 random(7);
    std::shuffle(days.begin(), days.end(), random);
    QJsonArray rows;
    for (int day : days) {
        rows.append(QJsonObject{
            {"time", dayText(day)}, {"total_workload", 140000000 + day}, {"total_tasks", 70000 + day % 1000}});
    }
    return rows;
}

// The merge as a plain double loop: every owner row scans the whole network
// list, and a later equal day overwrites an earlier one. The network days'
// times are read out once, so the loop measures the scan, not JSON access.
QJsonArray naiveMerge(const QJsonArray &owner, const QJsonArray &network)
{
    std::vector<QJsonValue> times;
    std::vector<QJsonObject> days;
    times.reserve(network.size());
    days.reserve(network.size());
    for (const QJsonValue &value : network) {
        days.push_back(value.toObject());
        times.push_back(days.back().value(QLatin1String("time")));
    }
    QJsonArray merged;
    for (const QJsonValue &ownerValue : owner) {
        QJsonObject row = ownerValue.toObject();
        const QJsonValue time = row.value(QLatin1String("time"));
        for (std::size_t i = 0; i < times.size(); ++i) {
            if (times[i] == time) {
                row.insert(QLatin1String("global_tasks"), days[i].value(QLatin1String("total_tasks")));
                row.insert(QLatin1String("global_workload"), days[i].value(QLatin1String("total_workload")));
            }
        }
        merged.append(row);
    }
    return merged;
}

template <typename F>
double timeMs(F &&work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

double rssMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

int matchedRows(const QJsonArray &rows)
{
    return int(std::count_if(rows.begin(), rows.end(), [](const QJsonValue &row) {
        return row.toObject().contains(QLatin1String("global_tasks"));
    }));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    constexpr int kRows = 100'000;
    constexpr int kNaiveRows = 10'000;
    std::vector<double> runs;

    // A paged table holding 100,000 merged rows, measured first so that the
    // RSS holds the table and not the inputs of the merge runs below.
    const double baseline = rssMiB();
    RowTable table;
    table.setFields({"time", "exec_duration", "global_workload", "global_tasks", "total_workload", "total_tasks"});
    {
        const QJsonArray merged = mergeDailyRows(ownerRows(kRows), networkRows(kRows));
        for (int i = 0; i < 5; ++i) {
            table.setRows(QJsonArray());
            runs.push_back(timeMs([&] { table.setRows(merged); }));
        }
    }
    malloc_trim(0);
    std::printf("table_100k_set_ms: %.4f ms\n", median(runs));
    std::printf("table_100k_rss: %.1f MiB\n", rssMiB());
    std::printf("process_baseline_rss: %.1f MiB\n", baseline);

    runs.clear();
    std::mt19937 random(11);
    std::uniform_int_distribution<int> page(1, table.pageCount());
    qsizetype cells = 0;
    for (int i = 0; i < 1000; ++i) {
        const int target = page(random);
        runs.push_back(timeMs([&] {
            table.setPage(target);
            for (int row = 0; row < table.rowCount(); ++row)
                cells += table.data(table.index(row), RowTable::CellsRole).toStringList().size();
        }));
    }
    std::printf("table_page_change_ms: %.4f ms\n", median(runs));
    std::fprintf(stderr, "  (%lld cells read over 1000 page changes)\n", static_cast<long long>(cells));
    table.setRows(QJsonArray());

    // Merge, indexed.
    const QJsonArray owner = ownerRows(kRows);
    const QJsonArray network = networkRows(kRows);
    QJsonArray merged;
    runs.clear();
    for (int i = 0; i < 5; ++i)
        runs.push_back(timeMs([&] { merged = mergeDailyRows(owner, network); }));
    std::printf("merge_100k_ms: %.1f ms\n", median(runs));
    std::fprintf(stderr, "  (%d of %d owner rows matched)\n", matchedRows(merged), kRows);

    // Merge, naive, on a tenth of the rows.
    const QJsonArray smallOwner = ownerRows(kNaiveRows);
    const QJsonArray smallNetwork = networkRows(kNaiveRows);
    QJsonArray naive;
    const double ms = timeMs([&] { naive = naiveMerge(smallOwner, smallNetwork); });
    std::printf("merge_naive_10k_ms: %.1f ms\n", ms);
    if (naive != mergeDailyRows(smallOwner, smallNetwork)) {
        std::fprintf(stderr, "bench_tables: the naive merge and mergeDailyRows disagree\n");
        return 1;
    }
    return 0;
}
