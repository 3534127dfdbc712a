// The Hardware Information view-model against the loopback simulator: the
// three reads that start together, the texts made from their replies (whole
// gibibytes, figures as received), a failing step that leaves its values at
// their starting texts without stopping the others, the screen's own GPU
// carousel, and a screen closed while its replies are under way.

#include "hardwareinformationviewmodel.h"
#include "screenfixture.h"

#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace ovrin;
using ovrin::sim::Fault;
using ovrin::sim::FaultKind;

namespace {

// The LL factor makes the arithmetic 64-bit, which sizes such as 16 * kGiB need.
constexpr qint64 kGiB = 1024LL * 1024 * 1024;

// Sizes are in bytes. Taking them as json lets callers pass integers or doubles, and the reply
// carries the number in the type it was given.
nlohmann::json hardwareData(nlohmann::json ramSize, nlohmann::json diskSize)
{
    return {{"cpu_name", "x86-64 16-Core Processor"},
            {"cpu_frequency", "3.60GHz"},
            {"cpu_usage", 41.5},
            {"ram_usage", 60},
            {"disk_usage", 90},
            {"ram_size", ramSize},
            {"disk_size", diskSize}};
}

// The memory sizes are exactly 24 GiB and 16 GiB. Every figure differs between the two entries, so
// a check on one value also tells which GPU is selected.
const nlohmann::json kTwoGpus = nlohmann::json::parse(R"([
    {"seq":0,"model":"RTX 4090 24G","temp":61,"usage":88.5,"power_rating":402,"mem_total":25769803776,"status":"Working"},
    {"seq":1,"model":"RTX 4080 16G","temp":55,"usage":12,"power_rating":90,"mem_total":17179869184,"status":"Idle"}])");

// Used on both sides of a comparison where the order of requests is not fixed. Duplicates are
// kept, so an operation sent twice still makes the lists differ.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// The texts the screen shows from its view-model, in a fixed order.
QStringList shownTexts(const HardwareInformationViewModel &vm)
{
    return {vm.nodeId(),       vm.cpuName(),       vm.ramText(),      vm.diskText(),    vm.cpuSpeedText(),
            vm.cpuUsageText(), vm.diskUsageText(), vm.ramUsageText(), vm.gpuCountText()};
}

} // namespace

// One fixture serves all the tests, and init() resets its simulator before each of them. Data and
// faults must therefore be set inside the test that needs them, before the view-model loads.
class TestHardwareInformationViewModel : public QObject
{
    Q_OBJECT

private:
    test::ScreenFixture f;
    // Same order as shownTexts(): node id, CPU name, RAM, disk, CPU speed, the three usages, GPU
    // count. Units stand without a figure until a reply fills them in.
    const QStringList kStartingTexts{"", "", " GB", "G", "", "%", "%", "%", "0 GPUs"};

private Q_SLOTS:
    void initTestCase() { QVERIFY(f.start()); }
    void init() { f.sim.reset(); }

    // load() is not called here, so handing over the services alone must leave the starting texts
    // and the empty carousel as they are.
    void startsWithEmptyFigures()
    {
        HardwareInformationViewModel vm;
        vm.setServices(f.services.get());
        QCOMPARE(shownTexts(vm), kStartingTexts);
        QVERIFY(!vm.gpus()->hasSelection());
    }

    void showsRepliesOfThreeReads()
    {
        f.sim.setData("get/hardware/info", hardwareData(16 * kGiB, 500'000'000'000LL));
        f.sim.setGpus(kTwoGpus);
        f.sim.setWorkerAccount("0x52908400098527886E0F7030069857D2E4169EE7");
        test::UiLog log;
        auto vm = f.openAndWait<HardwareInformationViewModel>();

        // Three GETs, started together in this order.
        QCOMPARE(sorted(f.operations()), sorted({"list/gpu/info", "get/hardware/info", "get/worker/info"}));
        for (const auto &request : f.sim.requests())
            QCOMPARE(request.method, std::string("GET"));
        // Compares the whole log, in order: a further "ovrin.ui" line, or the same lines in
        // another order, fails the test.
        QCOMPARE(log.lines(), (QStringList{"GPUList in", "hardware in", "workerAddress in true"}));

        // The disk's 500,000,000,000 bytes are about 465.66 GiB, shown as 466G, while the usage of
        // 41.5 keeps its fraction.
        QCOMPARE(shownTexts(*vm), (QStringList{"0x52908400098527886E0F7030069857D2E4169EE7", "x86-64 16-Core Processor",
                                               "16 GB", "466G", "3.60GHz", "41.5%", "90%", "60%", "2 GPUs"}));
        QStringList models;
        for (int row = 0; row < vm->gpus()->models()->rowCount(); ++row)
            models << vm->gpus()->models()->index(row).data(GpuModelList::GpuModelRole).toString();
        QCOMPARE(models, (QStringList{"RTX 4090 24G", "RTX 4080 16G"}));
        // 61 belongs to the first list entry, so loading selects that one without a call to
        // next().
        QCOMPARE(vm->gpus()->temp(), QVariant(61.0));
    }

    void sizesInWholeGibibytes_data()
    {
        QTest::addColumn<double>("ramSize");
        QTest::addColumn<double>("diskSize");
        QTest::addColumn<QString>("ramText");
        QTest::addColumn<QString>("diskText");
        QTest::addRow("16 GiB and 500 GB") << double(16 * kGiB) << 500e9 << "16 GB"
                                           << "466G";
        // Sizes round to the nearest whole number instead of being cut off: one byte under 16 GiB
        // still reads 16, and exactly half a GiB goes up to 1.
        QTest::addRow("a byte short, half a GiB up") << double(16 * kGiB - 1) << double(kGiB / 2) << "16 GB"
                                                     << "1G";
        // A received zero shows its digit, which sets it apart from the starting texts " GB" and
        // "G".
        QTest::addRow("zero") << 0.0 << 0.0 << "0 GB"
                              << "0G";
    }
    void sizesInWholeGibibytes()
    {
        QFETCH(double, ramSize);
        QFETCH(double, diskSize);
        QFETCH(QString, ramText);
        QFETCH(QString, diskText);
        f.sim.setData("get/hardware/info", hardwareData(ramSize, diskSize));
        auto vm = f.openAndWait<HardwareInformationViewModel>();
        QCOMPARE(vm->ramText(), ramText);
        QCOMPARE(vm->diskText(), diskText);
    }

    // A failing read keeps its values at their starting texts; the others
    // are sent all the same, since none waits for another.
    void failingReadsKeepStartingTexts_data()
    {
        // Each name must be one that faultKindFromName() knows, because the test dereferences its
        // result.
        QTest::addColumn<QString>("fault");
        QTest::addRow("HTTP 500 page") << "http500Html";
        QTest::addRow("code 500") << "code500";
        QTest::addRow("data null") << "dataNull";
        QTest::addRow("data 0") << "dataZero";
        QTest::addRow("invalid JSON") << "invalidJson";
    }
    void failingReadsKeepStartingTexts()
    {
        QFETCH(QString, fault);
        // The "*" puts the fault on all three reads at once, with no added delay.
        f.sim.setFault("*", Fault{0, *sim::faultKindFromName(fault.toStdString())});
        auto vm = f.openAndWait<HardwareInformationViewModel>();
        QCOMPARE(sorted(f.operations()), sorted({"list/gpu/info", "get/hardware/info", "get/worker/info"}));
        QCOMPARE(shownTexts(*vm), kStartingTexts);
        QVERIFY(!vm->gpus()->hasSelection());
    }

    void oneFailingReadLeavesTheOthers()
    {
        f.sim.setData("get/hardware/info", hardwareData(16 * kGiB, 500'000'000'000LL));
        f.sim.setGpus(kTwoGpus);
        // The good hardware data is set first and the fault covers this operation only, so the RAM
        // and CPU texts can stay at their start only because the read failed.
        f.sim.setFault("get/hardware/info", Fault{0, FaultKind::Code500});
        auto vm = f.openAndWait<HardwareInformationViewModel>();
        QCOMPARE(vm->ramText(), QStringLiteral(" GB"));
        QCOMPARE(vm->cpuUsageText(), QStringLiteral("%"));
        QCOMPARE(vm->gpuCountText(), QStringLiteral("2 GPUs"));
        QCOMPARE(vm->nodeId(), QString::fromStdString(f.sim.workerAccount()));
    }

    // The screen's own carousel: stepping changes the gauges' values and
    // bumps the revision that replays them.
    void carouselStepsItsOwnSelection()
    {
        f.sim.setGpus(kTwoGpus);
        auto vm = f.openAndWait<HardwareInformationViewModel>();
        // Attached after loading has finished, so it counts only the changes that stepping the
        // carousel causes.
        QSignalSpy changed(vm.get(), &HardwareInformationViewModel::changed);
        const int before = vm->revision();
        vm->gpus()->next();
        QCOMPARE(vm->gpus()->model(), QStringLiteral("RTX 4080 16G"));
        QCOMPARE(vm->gpus()->powerRating(), QVariant(90.0));
        QVERIFY(vm->revision() > before);
        QVERIFY(changed.count() > 0);
        // Two GPUs make the second the last one; a further step must not wrap round to the first.
        vm->gpus()->next(); // at the end: stays
        QCOMPARE(vm->gpus()->model(), QStringLiteral("RTX 4080 16G"));
    }

    void closedScreenDropsReplies()
    {
        f.sim.setGpus(kTwoGpus);
        f.sim.setFault("*", Fault{300, FaultKind::None});
        auto vm = std::make_unique<HardwareInformationViewModel>();
        vm->setServices(f.services.get());
        vm->load();
        // Waiting until the simulator has all three requests, each held back 300 ms, means the
        // view-model is destroyed with its replies still to come.
        QTRY_COMPARE_WITH_TIMEOUT(f.sim.requestCount(), std::size_t(3), 10000);
        vm.reset();

        // Replies to later requests of the same delay arrive after the closed
        // screen's would have; nothing may touch the destroyed view-model.
        QObject probe;
        int answered = 0;
        // The probe is a live context, so its callbacks do run. These requests go out later with
        // the same delay, and their answers show that the time for the earlier replies has passed.
        f.services->node().listGpuInfo(&probe, [&](Reply<GpuList>) { ++answered; });
        f.services->node().getHardwareInfo(&probe, [&](Reply<HardwareInfo>) { ++answered; });
        QTRY_COMPARE_WITH_TIMEOUT(answered, 2, 10000);
        // Three operations come from the closed view-model and two from the probe, so nothing was
        // asked again after the close.
        QCOMPARE(sorted(f.operations()), sorted({"list/gpu/info", "get/hardware/info", "get/worker/info",
                                                 "list/gpu/info", "get/hardware/info"}));
    }
};

// Runs on a QCoreApplication without a GUI, which is enough because the view-model is read
// directly and no QML is loaded.
QTEST_GUILESS_MAIN(TestHardwareInformationViewModel)
#include "tst_hardwareinformationviewmodel.moc"
