// `get/worker/info`: the node's worker account.

#include "nodeservice.h"
#include "records.h"

// Parses `data` of a good reply into the worker record and checks how its account is shown.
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
    const ovrin::WorkerInfo worker = ovrin::WorkerInfo::fromJson(*value);
    fuzz::showField(worker.workerAcc);
    // showField already masks values of any type; the asterisks are demanded for strings alone,
    // however short or empty.
    if (worker.workerAcc.isString()) {
        const QString masked = ovrin::maskAccount(worker.workerAcc);
        FUZZ_CHECK(masked.contains(QStringLiteral("************************")));
    }
    return 0;
}
