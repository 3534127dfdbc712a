// `client/TotalReward`, `client/GlobalStatistics` and `client/Statistics`:
// the reward summary and the network's and the worker's totals.

#include "consoleservice.h"
#include "records.h"

// Treats the input as the body of a status-200 reply, builds the reward, network and worker
// records from its one `data` value, and passes their fields through the display formatters.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::initRecords();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto value = fuzz::goodData(data, size);
    if (!value)
        return 0;
    const ovrin::RewardSummary reward = ovrin::RewardSummary::fromJson(*value);
    const ovrin::NetworkTotals network = ovrin::NetworkTotals::fromJson(*value);
    const ovrin::WorkerTotals worker = ovrin::WorkerTotals::fromJson(*value);
    // No results are compared, so a run fails here by crashing or hanging, not by a wrong text.
    for (const QJsonValue &field : {reward.total, reward.unclaimed, reward.claimed, network.totalWorkload,
                                    network.totalTask, network.nodeNums, worker.totalWorkload, worker.totalTask})
        fuzz::showField(field);
    return 0;
}
