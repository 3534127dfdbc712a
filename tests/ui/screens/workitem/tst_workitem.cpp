// The Work Item view-model against the loopback simulator.

#include "endpoints.h"
#include "shellservices.h"
#include "simulator.h"
#include "testsupport.h"
#include "workitemviewmodel.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using namespace ovrin;
using nlohmann::json;

class TestWorkItem : public QObject
{
    Q_OBJECT

private:
    test::TempHome m_home;
    test::TestServices m_services;
    sim::Simulator m_sim;

    std::vector<std::string> operations() const
    {
        std::vector<std::string> ops;
        for (const auto &r : m_sim.requests())
            ops.push_back(r.operation);
        return ops;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_sim.start());
        QVERIFY(m_home.writeEnv(test::envJson(QString::fromStdString(m_sim.nodeOrigin()),
                                              QString::fromStdString(m_sim.consoleOrigin()))));
        QVERIFY(m_services.start());
    }

    void init() { m_sim.reset(); }

    void startingValues()
    {
        WorkItemViewModel vm;
        vm.setServices(m_services.get());
        QCOMPARE(vm.rate(), QStringLiteral("0"));
        QCOMPARE(vm.runningTime(), QString());
        QCOMPARE(vm.completedTasks(), QStringLiteral("0"));
        QVERIFY(!vm.receiving());
        QCOMPARE(vm.gpus()->count(), 0);
        QCOMPARE(vm.maskedAddress(), QString(24, u'*'));
        QCOMPARE(vm.rewardTotal(), QString());
        QCOMPARE(vm.version(), QString());
    }

    void openingSendsEveryStepInOrder()
    {
        const std::int64_t now = QDateTime::currentSecsSinceEpoch();
        m_sim.setData("get/running/state", json{{"running_time", now - 3601}, {"completed_task_count", 12},
                                                {"nm_delay_time", "23ms"}, {"nm_location", "Lyon"}, {"nm_ip_addr", "x"}});
        WorkItemViewModel vm;
        vm.setServices(m_services.get());
        vm.load();
        QTRY_COMPARE(vm.version(), QStringLiteral("0.0.1"));
        QTRY_VERIFY(!vm.rewardTotal().isEmpty());
        QTRY_COMPARE(vm.location(), QStringLiteral("Lyon"));
        const auto ops = operations();
        const std::vector<std::string> opening{"get/running/state", "get/running/tp", "get/recv/status",
                                               "list/gpu/info", "get/hardware/info", "get/current/benefit",
                                               "list/benefit/acc"};
        // The seven node requests all leave at once (each on its own
        // connection, so they may arrive in any order); the console lookup
        // follows the current account.
        std::vector<std::string> nodeOps;
        for (const auto &op : ops)
            if (op != "client/totalreward")
                nodeOps.push_back(op);
        std::vector<std::string> expected = opening;
        std::sort(nodeOps.begin(), nodeOps.end());
        std::sort(expected.begin(), expected.end());
        QCOMPARE(nodeOps, expected);
        QCOMPARE(m_sim.requests("client/totalreward").size(), 1u);
        QVERIFY(vm.runningTime() == QStringLiteral("01:00:01") || vm.runningTime() == QStringLiteral("01:00:02"));
        QCOMPARE(vm.completedTasks(), QStringLiteral("12"));
        QCOMPARE(vm.networkLag(), QStringLiteral("23ms"));
        QVERIFY(vm.gpus()->count() > 0);
        QVERIFY(vm.gpus()->hasSelection());
        QVERIFY(vm.cpuUsage().isValid());
        QVERIFY(vm.refreshing());
    }

    void notGoodRepliesChangeNothing_data()
    {
        QTest::addColumn<std::string>("operation");
        QTest::addColumn<int>("kind");
        QTest::newRow("rate data 0") << std::string("get/running/tp") << int(sim::FaultKind::DataZero);
        QTest::newRow("rate code 500") << std::string("get/running/tp") << int(sim::FaultKind::Code500);
        QTest::newRow("rate 500 html") << std::string("get/running/tp") << int(sim::FaultKind::Http500Html);
        QTest::newRow("gpus null") << std::string("list/gpu/info") << int(sim::FaultKind::DataNull);
        QTest::newRow("hardware invalid json") << std::string("get/hardware/info") << int(sim::FaultKind::InvalidJson);
        QTest::newRow("address false") << std::string("get/current/benefit") << int(sim::FaultKind::DataFalse);
    }

    void notGoodRepliesChangeNothing()
    {
        QFETCH(std::string, operation);
        QFETCH(int, kind);
        m_sim.setFault(operation, {0, sim::FaultKind(kind)});
        WorkItemViewModel vm;
        vm.setServices(m_services.get());
        vm.load();
        QTRY_COMPARE(vm.version(), QStringLiteral("0.0.1"));
        QTest::qWait(200);
        if (operation == "get/running/tp")
            QCOMPARE(vm.rate(), QStringLiteral("0"));
        if (operation == "list/gpu/info")
            QCOMPARE(vm.gpus()->count(), 0);
        if (operation == "get/hardware/info")
            QVERIFY(!vm.cpuUsage().isValid());
        if (operation == "get/current/benefit") {
            QCOMPARE(vm.maskedAddress(), QString(24, u'*'));
            QCOMPARE(m_sim.requests("client/totalreward").size(), 0u);
        }
    }

    void receivingFalseStillStartsTheTimer()
    {
        m_sim.setFault("get/running/state", {0, sim::FaultKind::Code500});
        m_sim.setFault("get/running/tp", {0, sim::FaultKind::Code500});
        m_sim.setReceiving(false);
        WorkItemViewModel vm;
        vm.setServices(m_services.get());
        vm.setRefreshIntervalMs(300);
        vm.load();
        QTRY_VERIFY(vm.refreshing());
        QVERIFY(!vm.receiving());
        // The timer refreshes the three steps, and only those.
        m_sim.clearRequests();
        QTRY_VERIFY(m_sim.requests("get/recv/status").size() >= 1);
        QVERIFY(m_sim.requests("get/running/state").size() >= 1);
        QCOMPARE(m_sim.requests("list/gpu/info").size(), 0u);
    }

    void noGoodReplyNoTimer()
    {
        for (const char *op : {"get/running/state", "get/running/tp", "get/recv/status"})
            m_sim.setFault(op, {0, sim::FaultKind::Code500});
        WorkItemViewModel vm;
        vm.setServices(m_services.get());
        vm.setRefreshIntervalMs(100);
        vm.load();
        QTRY_COMPARE(vm.version(), QStringLiteral("0.0.1"));
        QTest::qWait(300);
        QVERIFY(!vm.refreshing());
    }

    void closingStopsTheRefresh()
    {
        auto *vm = new WorkItemViewModel;
        vm->setServices(m_services.get());
        vm->setRefreshIntervalMs(200);
        vm->load();
        QTRY_VERIFY(vm->refreshing());
        delete vm;
        m_sim.clearRequests();
        QTest::qWait(600);
        QCOMPARE(m_sim.requests("get/running/state").size(), 0u);
    }

    void carouselNeverWraps()
    {
        m_sim.setGpus(json::array({{{"seq", 1}, {"model", "A"}, {"temp", 40}},
                                   {{"seq", 2}, {"model", "B"}, {"temp", 50}},
                                   {{"seq", 3}, {"model", "C"}, {"temp", 60}}}));
        WorkItemViewModel vm;
        vm.setServices(m_services.get());
        vm.load();
        QTRY_COMPARE(vm.gpus()->count(), 3);
        QCOMPARE(vm.gpus()->model(), QStringLiteral("A"));
        const int before = vm.revision();
        vm.gpus()->previous();
        QCOMPARE(vm.gpus()->model(), QStringLiteral("A"));
        QVERIFY(vm.revision() > before); // every step replays the gauges
        vm.gpus()->next();
        vm.gpus()->next();
        QCOMPARE(vm.gpus()->model(), QStringLiteral("C"));
        QCOMPARE(vm.gpus()->temp().toDouble(), 60.0);
        vm.gpus()->next();
        QCOMPARE(vm.gpus()->model(), QStringLiteral("C"));
    }

    void gpusOfAnyShape()
    {
        // No seq, texts for numbers, an object instead of a list: no crash.
        m_sim.setGpus(json::array({{{"model", "X"}, {"temp", "71.5"}}, {{"model", 5}}, 7}));
        WorkItemViewModel vm;
        vm.setServices(m_services.get());
        vm.load();
        QTRY_COMPARE(vm.gpus()->count(), 3);
        QCOMPARE(vm.gpus()->temp().toDouble(), 71.5);
        vm.gpus()->next();
        vm.gpus()->previous();
        m_sim.setGpus(json{{"not", "a list"}});
        WorkItemViewModel other;
        other.setServices(m_services.get());
        other.load();
        QTRY_COMPARE(other.version(), QStringLiteral("0.0.1"));
        QCOMPARE(other.gpus()->count(), 0);
    }

    void nextAccount_data()
    {
        QTest::addColumn<QStringList>("accounts");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("next");
        QTest::newRow("A,B,C from A") << QStringList{"A", "B", "C"} << "A" << "B";
        QTest::newRow("A,B,C from C wraps") << QStringList{"A", "B", "C"} << "C" << "A";
        QTest::newRow("A,B,C from D") << QStringList{"A", "B", "C"} << "D" << "A";
        QTest::newRow("exact text only") << QStringList{"a", "A"} << "A" << "a";
    }

    void nextAccount()
    {
        QFETCH(QStringList, accounts);
        QFETCH(QString, current);
        QFETCH(QString, next);
        QCOMPARE(WorkItemViewModel::nextAccount(QJsonArray::fromStringList(accounts), current).toString(), next);
    }

    void switchingAccountsAndStartStop()
    {
        m_sim.setAccounts({"0xAAAAAAAAAAAAAAAAAAAA1111", "0xBBBBBBBBBBBBBBBBBBBB2222"});
        m_sim.setCurrentAccount("0xBBBBBBBBBBBBBBBBBBBB2222");
        m_sim.setReceiving(false);
        WorkItemViewModel vm;
        vm.setServices(m_services.get());
        vm.load();
        QTRY_COMPARE(vm.accounts().size(), 2);
        QTRY_COMPARE(vm.currentAddress().toString(), QStringLiteral("0xBBBBBBBBBBBBBBBBBBBB2222"));
        QTRY_COMPARE(m_sim.requests("client/totalreward").size(), 1u);
        vm.switchBenefit();
        QTRY_COMPARE(vm.currentAddress().toString(), QStringLiteral("0xAAAAAAAAAAAAAAAAAAAA1111"));
        QCOMPARE(vm.maskedAddress(), QStringLiteral("0xAAAA") + QString(24, u'*') + QStringLiteral("1111"));
        QTRY_COMPARE(m_sim.requests("client/totalreward").size(), 2u);
        QCOMPARE(m_sim.currentAccount(), std::string("0xAAAAAAAAAAAAAAAAAAAA1111"));

        QTRY_VERIFY(m_sim.requests("get/recv/status").size() == 1u);
        vm.startOrStop();
        vm.startOrStop(); // a quick second click asks for the same state
        QTRY_COMPARE(m_sim.requests("update/recv/status").size(), 2u);
        for (const auto &r : m_sim.requests("update/recv/status"))
            QCOMPARE(json::parse(r.body).at("is_recv").get<bool>(), true);
        QTRY_VERIFY(vm.receiving());
        vm.switchMode(3);
        QTRY_COMPARE(m_sim.mode(), 3);
    }

    void closingWithSlowRepliesUnderWay()
    {
        m_sim.setFault("get/running/state", {300, sim::FaultKind::None});
        m_sim.setFault("client/totalreward", {300, sim::FaultKind::None});
        auto *vm = new WorkItemViewModel;
        vm->setServices(m_services.get());
        vm->load();
        QTest::qWait(100);
        delete vm;
        QTest::qWait(500); // replies for the closed screen arrive and are dropped
        m_sim.clearFaults();
    }

    void cleanupTestCase() { m_sim.stop(); }
};

QTEST_MAIN(TestWorkItem)
#include "tst_workitem.moc"
