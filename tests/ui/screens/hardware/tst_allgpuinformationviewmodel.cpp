// The All GPU Information view-model against the loopback simulator: the GPU
// table with its GPU RAM texts, ten rows to a page, and failures that leave
// it empty.

#include "allgpuinformationviewmodel.h"
#include "screenfixture.h"

#include <QTest>

#include <memory>

using namespace ovrin;
using ovrin::sim::Fault;
using ovrin::sim::FaultKind;

namespace {

// Runs the GPU table's view-model against a simulated node and checks the cells, paging and empty
// states it ends up with. A test first shapes the simulator's GPU list or plants a fault, then
// opens the view-model through the shared fixture and waits, so the simulator must be set up
// before the opening. The one simulator serves all tests here and is reset before each row.
constexpr qint64 kGiB = 1024LL * 1024 * 1024;

// GPU `i` gets 8 + `i` GiB and odd ones are idle, so a cell tells which row it came from: GPU 9
// has 17 GiB and shows "17G", "Idle".
nlohmann::json gpus(int count)
{
    // Starting from an array rather than a default null keeps a count of 0 an empty list.
    nlohmann::json list = nlohmann::json::array();
    for (int i = 0; i < count; ++i)
        list.push_back({{"seq", i},
                        {"model", "GPU " + std::to_string(i)},
                        {"mem_total", (8 + i) * kGiB},
                        {"status", i % 2 ? "Idle" : "Working"}});
    return list;
}

} // namespace

class TestAllGPUInformationViewModel : public QObject
{
    Q_OBJECT

private:
    test::ScreenFixture f;

private Q_SLOTS:
    void initTestCase() { QVERIFY(f.start()); }
    void init() { f.sim.reset(); }

    void twelveGpusMakeTwoPages()
    {
        f.sim.setGpus(gpus(12));
        test::UiLog log;
        auto vm = f.openAndWait<AllGPUInformationViewModel>();
        QCOMPARE(f.operations(), QStringList{"list/gpu/info"});
        QCOMPARE(log.lines(), QStringList{"GPUList in"});

        RowTable *table = vm->table();
        QCOMPARE(table->totalRows(), 12);
        QCOMPARE(table->pageCount(), 2);
        QCOMPARE(table->rowCount(), 10);
        QCOMPARE(test::cells(table, 0), (QStringList{"GPU 0", "8G", "Working"}));
        QCOMPARE(test::cells(table, 9), (QStringList{"GPU 9", "17G", "Idle"}));
        // The second page holds GPUs 10 and 11, so its row 1 is GPU 11 with 8 + 11 = 19 GiB.
        table->next();
        QCOMPARE(table->rowCount(), 2);
        QCOMPARE(test::cells(table, 1), (QStringList{"GPU 11", "19G", "Idle"}));
    }

    void gpuRamTexts_data()
    {
        QTest::addColumn<QByteArray>("gpu");
        QTest::addColumn<QStringList>("expected");
        QTest::addRow("8 GiB") << QByteArray(R"({"model":"A","mem_total":8589934592,"status":1})")
                               << QStringList{"A", "8G", "1"};
        // 24000000000 / 1073741824 is about 22.35, shown as 22: the unit is the gibibyte although
        // the text says only "G".
        QTest::addRow("24 GB decimal") << QByteArray(R"({"model":"B","mem_total":24000000000,"status":"ok"})")
                                       << QStringList{"B", "22G", "ok"};
        // Missing memory leaves the bare unit, not "0G".
        QTest::addRow("no memory, no status") << QByteArray(R"({"model":"C"})") << QStringList{"C", "G", ""};
    }
    void gpuRamTexts()
    {
        QFETCH(QByteArray, gpu);
        QFETCH(QStringList, expected);
        f.sim.setGpus(nlohmann::json::array({nlohmann::json::parse(gpu.toStdString())}));
        auto vm = f.openAndWait<AllGPUInformationViewModel>();
        QCOMPARE(test::cells(vm->table(), 0), expected);
    }

    void failureLeavesTableEmpty_data()
    {
        // An empty `fault` means a normal reply; empty `data` means the simulator's list is left
        // alone. "[]" is two bytes long, so it does get set.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QByteArray>("data");
        QTest::addRow("code 500") << "code500" << QByteArray();
        QTest::addRow("data null") << "dataNull" << QByteArray();
        QTest::addRow("HTTP 500 page") << "http500Html" << QByteArray();
        QTest::addRow("empty list") << "" << QByteArray("[]");
        QTest::addRow("not a list") << "" << QByteArray(R"({"model":"A"})");
    }
    void failureLeavesTableEmpty()
    {
        QFETCH(QString, fault);
        QFETCH(QByteArray, data);
        // The result is dereferenced unchecked, so each name in the table must be one the
        // simulator knows.
        if (!fault.isEmpty())
            f.sim.setFault("list/gpu/info", Fault{0, *sim::faultKindFromName(fault.toStdString())});
        if (!data.isEmpty())
            f.sim.setGpus(nlohmann::json::parse(data.toStdString()));
        auto vm = f.openAndWait<AllGPUInformationViewModel>();
        QCOMPARE(vm->table()->totalRows(), 0);
        QCOMPARE(vm->table()->pagerItems(), QVariantList());
    }
};

QTEST_GUILESS_MAIN(TestAllGPUInformationViewModel)
#include "tst_allgpuinformationviewmodel.moc"
