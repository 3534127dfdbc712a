// `get/running/state`: the running state and the elapsed time shown from it.

#include "nodeservice.h"
#include "records.h"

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
    const ovrin::RunningState state = ovrin::RunningState::fromJson(*value);
    // The Work Item screen shows the time since `running_time` by a fixed clock here.
    if (const auto started = ovrin::numberFromVariant(state.runningTime.toVariant())) {
        const QString elapsed = ovrin::formatDuration(QJsonValue(1.7e9 - *started));
        FUZZ_CHECK(elapsed.isEmpty() || elapsed.contains(u':'));
    }
    for (const QJsonValue &field :
         {state.runningTime, state.completedTaskCount, state.ipAddr, state.location, state.delayTime})
        fuzz::showField(field);
    return 0;
}
