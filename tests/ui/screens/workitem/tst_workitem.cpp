// The Work Item view-model against the loopback simulator.

#include "endpoints.h"
#include "logcapture.h"
#include "nodeservice.h"
#include "shellservices.h"
#include "simulator.h"
#include "testsupport.h"
#include "workitemviewmodel.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <optional>

using namespace ovrin;
using nlohmann::json;

namespace {

// Waits until the relay has answered a request whose URL holds `path`, then
// lets the answer reach the screen (handed on by one posted call).
bool awaitAnswer(const test::LogCapture &relayLines, const QString &path)
{
    if (!QTest::qWaitFor([&] { return !relayLines.lines().filter(path).isEmpty(); }, 5000))
        return false;
    QCoreApplication::processEvents();
    return true;
}

} // namespace

class TestWorkItem : public QObject
{
    Q_OBJECT

private:
    test::TempHome m_home;
    // Lines of the screens' log: "currentBenefit in" and "currentBenefit res".
    std::optional<test::LogCapture> m_benefitLines;
    // Replies of the three refreshed steps ("runningState res", ...).
    std::optional<test::LogCapture> m_refreshReplies;
    // The relay's line for each answered request ("relay <url> <status> ...").
    std::optional<test::LogCapture> m_relayLines;
    // The screens' entry lines ("runningState in true", "GPUList in", ...).
    std::optional<test::LogCapture> m_entryLines;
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
        m_benefitLines.emplace([](const test::LogCapture::Line &l) { return l.text.startsWith(u"currentBenefit "); });
        m_refreshReplies.emplace([](const test::LogCapture::Line &l) {
            return l.text.startsWith(u"runningState res") || l.text.startsWith(u"TPPerSecond res")
                   || l.text.startsWith(u"nodeState res");
        });
        m_relayLines.emplace([](const test::LogCapture::Line &l) { return l.text.startsWith(u"relay "); });
        m_entryLines.emplace([](const test::LogCapture::Line &l) { return l.text.section(u' ', 1, 1) == u"in"; });
        QVERIFY(m_sim.start());
        QVERIFY(m_home.writeEnv(
            test::envJson(QString::fromStdString(m_sim.nodeOrigin()), QString::fromStdString(m_sim.consoleOrigin()))));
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
        m_sim.setData("get/running/state", json{{"running_time", now - 3601},
                                                {"completed_task_count", 12},
                                                {"nm_delay_time", "23ms"},
                                                {"nm_location", "Lyon"},
                                                {"nm_ip_addr", "x"}});
        m_entryLines->clear();
        WorkItemViewModel vm;
        vm.setServices(m_services.get());
        vm.load();
        // The steps start in this order, none waiting for another; the
        // lookup of the reward follows the current address.
        QCOMPARE(m_entryLines->lines(),
                 (QStringList{"runningState in true", "TPPerSecond in", "nodeState in", "GPUList in", "hardware in",
                              "currentBenefitAddress in", "BenefitList in"}));
        QTRY_COMPARE(vm.version(), QStringLiteral("0.0.1"));
        QTRY_VERIFY(!vm.rewardTotal().isEmpty());
        QTRY_COMPARE(vm.location(), QStringLiteral("Lyon"));
        const auto ops = operations();
        const std::vector<std::string> opening{"get/running/state", "get/running/tp",    "get/recv/status",
                                               "list/gpu/info",     "get/hardware/info", "get/current/benefit",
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
        // The running time is counted when the reply arrives: 3601 s after
        // the start given above, plus however long the reply took.
        const std::int64_t waited = QDateTime::currentSecsSinceEpoch() - now;
        const QStringList hms = vm.runningTime().split(u':');
        QCOMPARE(hms.size(), 3);
        const std::int64_t shown = hms[0].toLongLong() * 3600 + hms[1].toLongLong() * 60 + hms[2].toLongLong();
        QVERIFY2(shown >= 3601 && shown <= 3601 + waited, qPrintable(vm.runningTime()));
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
        m_relayLines->clear();
        WorkItemViewModel vm;
        vm.setServices(m_services.get());
        vm.load();
        QTRY_COMPARE(vm.version(), QStringLiteral("0.0.1"));
        QVERIFY(awaitAnswer(*m_relayLines, QString::fromStdString(operation)));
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
        // The opening's GPU request may still be on its way on a busy
        // machine: let it arrive before counting the timer's.
        QTRY_VERIFY(m_sim.requests("list/gpu/info").size() >= 1);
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
        m_refreshReplies->clear();
        WorkItemViewModel vm;
        vm.setServices(m_services.get());
        vm.setRefreshIntervalMs(100);
        vm.load();
        // All three steps that could start the timer have had their reply.
        QTRY_COMPARE(m_refreshReplies->count(), 3);
        QVERIFY(!vm.refreshing());
    }

    void closingStopsTheRefresh()
    {
        // A screen left open beside the closed one shows when the closed one
        // would have refreshed: it refreshes three times as slowly.
        auto *closed = new WorkItemViewModel;
        closed->setServices(m_services.get());
        closed->setRefreshIntervalMs(100);
        closed->load();
        QTRY_VERIFY(closed->refreshing());
        WorkItemViewModel open;
        open.setServices(m_services.get());
        open.setRefreshIntervalMs(300);
        open.load();
        QTRY_VERIFY(open.refreshing());
        delete closed;
        m_sim.clearRequests();
        m_refreshReplies->clear();
        // Two refreshes of the open screen (three replies each; the closed
        // one logs nothing): the closed one would have refreshed six times.
        QTRY_VERIFY_WITH_TIMEOUT(m_refreshReplies->count() >= 6, 5000);
        QCOMPARE(m_sim.requests("get/running/state").size(), size_t(m_refreshReplies->count() / 3));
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
        QSignalSpy selections(vm.gpus(), &GpuCarousel::selectionChanged);
        int revision = vm.revision();
        // "<" on the first GPU changes nothing: no redraw, no gauge replay.
        vm.gpus()->previous();
        QCOMPARE(vm.gpus()->model(), QStringLiteral("A"));
        QCOMPARE(vm.revision(), revision);
        QCOMPARE(selections.size(), 0);
        // A real step redraws the screen.
        vm.gpus()->next();
        QVERIFY(vm.revision() > revision);
        vm.gpus()->next();
        QCOMPARE(vm.gpus()->model(), QStringLiteral("C"));
        QCOMPARE(vm.gpus()->temp().toDouble(), 60.0);
        QCOMPARE(selections.size(), 2);
        // ">" on the last GPU changes nothing either.
        revision = vm.revision();
        vm.gpus()->next();
        QCOMPARE(vm.gpus()->model(), QStringLiteral("C"));
        QCOMPARE(vm.revision(), revision);
        QCOMPARE(selections.size(), 2);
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
        QTest::newRow("A,B,C from A") << QStringList{"A", "B", "C"} << "A"
                                      << "B";
        QTest::newRow("A,B,C from C wraps") << QStringList{"A", "B", "C"} << "C"
                                            << "A";
        QTest::newRow("A,B,C from D") << QStringList{"A", "B", "C"} << "D"
                                      << "A";
        QTest::newRow("exact text only") << QStringList{"a", "A"} << "A"
                                         << "a";
    }

    void nextAccount()
    {
        QFETCH(QStringList, accounts);
        QFETCH(QString, current);
        QFETCH(QString, next);
        QCOMPARE(ovrin::nextAccount(QJsonArray::fromStringList(accounts), current).toString(), next);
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

    void rewardOfAnEarlierAccountIsDropped_data()
    {
        QTest::addColumn<int>("switches"); // clicks on "Switch Accounts" up to the slow lookup
        QTest::addRow("slow reply for the account at opening") << 1;
        QTest::addRow("slow reply for the account of a first switch") << 2;
    }

    void rewardOfAnEarlierAccountIsDropped()
    {
        // A reward lookup that is still under way when the account changes
        // must not set the amount shown under the new address.
        QFETCH(int, switches);
        const std::vector<std::string> accounts{"0x" + std::string(40, 'a'), "0x" + std::string(40, 'b'),
                                                "0x" + std::string(40, 'c')};
        m_sim.setAccounts(accounts);
        QStringList totals; // each account's figure, as the screen shows it
        for (const auto &account : accounts) {
            m_sim.setCurrentAccount(account);
            WorkItemViewModel probe;
            probe.setServices(m_services.get());
            probe.load();
            QTRY_VERIFY(!probe.rewardTotal().isEmpty());
            totals.append(probe.rewardTotal());
        }
        QCOMPARE(QSet<QString>(totals.begin(), totals.end()).size(), 3);
        m_sim.setCurrentAccount(accounts[0]);
        m_sim.clearRequests();

        m_benefitLines->clear();
        WorkItemViewModel vm;
        vm.setServices(m_services.get());
        vm.load();
        QTRY_COMPARE(vm.accounts().size(), 3);
        QTRY_COMPARE(vm.rewardTotal(), totals[0]);
        for (int i = 1; i < switches; ++i) {
            vm.switchBenefit();
            QTRY_COMPARE(vm.rewardTotal(), totals[i]);
        }
        // The lookup for the account reached by this switch is slow...
        m_sim.setFault("client/totalreward", {600, sim::FaultKind::None});
        const size_t before = m_sim.requests("client/totalreward").size();
        vm.switchBenefit();
        QTRY_COMPARE(m_sim.requests("client/totalreward").size(), before + 1);
        // ...and the next switch's is quick.
        m_sim.clearFaults();
        vm.switchBenefit();
        const int shown = (switches + 1) % 3;
        QTRY_COMPARE(vm.currentAddress().toString(), QString::fromStdString(accounts[size_t(shown)]));
        QTRY_COMPARE(vm.rewardTotal(), totals[shown]);
        // Every lookup is answered, the slow one last, and it changes nothing.
        QTRY_COMPARE_WITH_TIMEOUT(m_benefitLines->countStartingWith(QStringLiteral("currentBenefit res")),
                                  m_benefitLines->countStartingWith(QStringLiteral("currentBenefit in")), 5000);
        QCOMPARE(vm.rewardTotal(), totals[shown]);
        QCOMPARE(vm.currentAddress().toString(), QString::fromStdString(accounts[size_t(shown)]));
    }

    // `loading` holds from load() until the last of the opening's replies,
    // however it ends, the reward lookup that follows the address included;
    // it turns false once and only then.
    void loadingCoversTheWholeOpening_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("kind");
        for (const char *op : {"get/running/state", "get/running/tp", "get/recv/status", "list/gpu/info",
                               "get/hardware/info", "get/current/benefit", "list/benefit/acc", "client/totalreward"})
            QTest::addRow("slow %s", op) << QString::fromLatin1(op) << int(sim::FaultKind::None);
        QTest::addRow("slow and failing") << QStringLiteral("list/gpu/info") << int(sim::FaultKind::Http500Html);
        QTest::addRow("slow and not good") << QStringLiteral("client/totalreward") << int(sim::FaultKind::Code500);
    }
    void loadingCoversTheWholeOpening()
    {
        QFETCH(QString, operation);
        QFETCH(int, kind);
        m_sim.setFault(operation.toStdString(), {400, sim::FaultKind(kind)});
        m_relayLines->clear();
        WorkItemViewModel vm;
        vm.setServices(m_services.get());
        QStringList changes;
        connect(&vm, &ScreenViewModel::loadingChanged, this, [&] {
            // Whether the slow step had been answered when the flag changed.
            const bool answered = !m_relayLines->lines().filter(u'/' + operation + u'"').isEmpty();
            changes.append(QStringLiteral("%1 %2").arg(vm.loading() ? "on" : "off", answered ? "after" : "before"));
        });
        vm.load();
        QVERIFY(vm.loading());
        QTRY_VERIFY_WITH_TIMEOUT(!vm.loading(), 10000);
        QCOMPARE(changes, (QStringList{"on before", "off after"}));
        // Refreshes are not an opening.
        vm.setRefreshIntervalMs(50);
        const int refreshed = m_refreshReplies->count();
        QTRY_VERIFY(m_refreshReplies->count() >= refreshed + 3);
        QCOMPARE(changes.size(), 2);
    }

    void closingWithSlowRepliesUnderWay()
    {
        // Replies that come after the screen closed are dropped: nothing of
        // them is logged or applied. A screen opened just after the closed one
        // gets the same slow replies and shows when they have come.
        m_sim.setFault("get/running/state", {300, sim::FaultKind::None});
        m_sim.setFault("client/totalreward", {300, sim::FaultKind::None});
        m_benefitLines->clear();
        auto *closed = new WorkItemViewModel;
        closed->setServices(m_services.get());
        closed->load();
        QTRY_COMPARE(m_sim.requests("client/totalreward").size(), 1u); // both slow requests are out
        QTRY_COMPARE(m_sim.requests("get/running/state").size(), 1u);
        // Letting the services go drops the replies under way, and the
        // opening ends with them.
        QVERIFY(closed->loading());
        closed->setServices(nullptr);
        QVERIFY(!closed->loading());
        delete closed;
        WorkItemViewModel open;
        open.setServices(m_services.get());
        open.load();
        QTRY_VERIFY(!open.runningTime().isEmpty());
        QTRY_VERIFY(!open.rewardTotal().isEmpty());
        m_sim.clearFaults();
        QCOMPARE(m_benefitLines->countStartingWith(QStringLiteral("currentBenefit res")), 1);
        QCOMPARE(m_benefitLines->countStartingWith(QStringLiteral("currentBenefit in")), 2);
    }

    void cleanupTestCase()
    {
        m_sim.stop();
        m_benefitLines.reset();
        m_refreshReplies.reset();
        m_relayLines.reset();
        m_entryLines.reset();
    }
};

QTEST_MAIN(TestWorkItem)
#include "tst_workitem.moc"
