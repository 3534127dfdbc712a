// `get/hardware/info`: the machine's hardware record.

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
    const ovrin::HardwareInfo hw = ovrin::HardwareInfo::fromJson(*value);
    for (const QJsonValue &field : {hw.cpuName, hw.cpuFrequency, hw.cpuUsage, hw.ramUsage, hw.diskUsage, hw.ramSize,
                                    hw.diskSize})
        fuzz::showField(field);
    // Sizes are shown in whole GiB: digits only (a sign at most), or nothing.
    for (const QJsonValue &size : {hw.ramSize, hw.diskSize}) {
        const QString gib = ovrin::formatGiB(size);
        for (qsizetype i = 0; i < gib.size(); ++i)
            FUZZ_CHECK(gib[i].isDigit() || (i == 0 && gib[i] == u'-'));
    }
    return 0;
}
