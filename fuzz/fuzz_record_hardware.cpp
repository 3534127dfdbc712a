// `get/hardware/info`: the machine's hardware record.

#include "nodeservice.h"
#include "records.h"

#include <cmath>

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
    const ovrin::HardwareInfo hw = ovrin::HardwareInfo::fromJson(*value);
    for (const QJsonValue &field :
         {hw.cpuName, hw.cpuFrequency, hw.cpuUsage, hw.ramUsage, hw.diskUsage, hw.ramSize, hw.diskSize})
        fuzz::showField(field);
    // Sizes are shown in whole GiB: a whole number as a script writes it
    // ("64", "-1", "1.8626451492309570e+22" for absurd sizes), or nothing.
    for (const QJsonValue &size : {hw.ramSize, hw.diskSize}) {
        const QString gib = ovrin::formatGiB(size);
        if (gib.isEmpty())
            continue;
        const auto whole = ovrin::numberFromVariant(gib);
        FUZZ_CHECK(whole && std::floor(*whole) == *whole);
    }
    return 0;
}
