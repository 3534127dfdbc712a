// `list/gpu/info`: the GPU list and every field of each GPU.

#include "nodeservice.h"
#include "records.h"

// Turns fuzzed reply data into GPU records and passes seven fields of each to the display helper,
// after a setup that libFuzzer runs once before the first input.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::initRecords();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto value = fuzz::goodData(data, size);
    if (!value || !value->isArray())
        return 0;
    for (const QJsonValue &entry : value->toArray()) {
        const ovrin::GpuInfo gpu = ovrin::GpuInfo::fromJson(entry);
        // An entry that is not an object still yields a record, but its seq must be undefined.
        FUZZ_CHECK(entry.isObject() || gpu.seq.isUndefined());
        for (const QJsonValue &field :
             {gpu.seq, gpu.model, gpu.temp, gpu.usage, gpu.powerRating, gpu.memTotal, gpu.status})
            fuzz::showField(field);
    }
    return 0;
}
