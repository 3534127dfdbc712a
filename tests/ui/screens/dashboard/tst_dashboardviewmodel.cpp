// The Dashboard's steps against the loopback simulator: what it sends, what
// it shows, and what it leaves alone when a service misbehaves.

#include "dashboardviewmodel.h"
#include "formats.h"
#include "logcapture.h"
#include "simulator.h"
#include "testsupport.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace ovrin;
using nlohmann::json;

namespace {

// Room for hanging requests beside the ones a screen keeps in flight.
sim::Simulator::Options simOptions()
{
    sim::Simulator::Options options;
    options.threads = 16;
    return options;
}

} // namespace

Q_DECLARE_METATYPE(ovrin::sim::FaultKind)

class TestDashboardViewModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void loadsEveryPanel();
    void failedWorkerAddressSendsNoStatistics_data();
    void failedWorkerAddressSendsNoStatistics();
    void failedBenefitListSendsNoLookup();
    void revenueRows_data();
    void revenueRows();
    void repliesAfterCloseAreDropped();

private:
    // Loads a fresh view-model and waits until every opening chain has ended.
    std::unique_ptr<DashboardViewModel> loaded();
    QStringList received(const std::string &operation) const;

    sim::Simulator m_sim{simOptions()};
    std::unique_ptr<test::TempHome> m_home;
    test::TestServices m_services;
};

void TestDashboardViewModel::initTestCase()
{
    QVERIFY(m_sim.start());
    m_home = std::make_unique<test::TempHome>();
    QVERIFY(m_home->writeEnv(
        test::envJson(QString::fromStdString(m_sim.nodeOrigin()), QString::fromStdString(m_sim.consoleOrigin()))));
    QVERIFY(m_services.start());
}

void TestDashboardViewModel::init() { m_sim.reset(); }

void TestDashboardViewModel::cleanupTestCase() { m_sim.stop(); }

std::unique_ptr<DashboardViewModel> TestDashboardViewModel::loaded()
{
    auto vm = std::make_unique<DashboardViewModel>();
    vm->setServices(m_services.get());
    vm->load();
    if (!QTest::qWaitFor([&] { return !vm->loading(); }, 10000))
        qWarning("the Dashboard did not finish loading");
    return vm;
}

// The request bodies the console or node received for one operation.
QStringList TestDashboardViewModel::received(const std::string &operation) const
{
    QStringList bodies;
    for (const sim::Request &request : m_sim.requests(operation))
        bodies.append(QString::fromStdString(request.body));
    return bodies;
}

void TestDashboardViewModel::loadsEveryPanel()
{
    m_sim.setData("client/globalstatistics",
                  json{{"total_workload", 1234567}, {"total_task", 1234567}, {"node_nums", 12}});
    m_sim.setData("client/statistics", json{{"total_workload", 9876543}, {"total_task", 1000}});
    const std::vector<std::string> accounts = sim::Simulator::seededAccounts(7);
    m_sim.setAccounts({accounts.begin(), accounts.begin() + 3});
    test::UiLog log;

    auto vm = std::make_unique<DashboardViewModel>();
    // The rows as a view reads them, checked from before they exist.
    QAbstractItemModelTester rowsTester(vm->revenueRows(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy rowsChanged(vm->revenueRows(), &QAbstractItemModel::dataChanged);
    vm->setServices(m_services.get());
    QSignalSpy revenueSpy(vm.get(), &DashboardViewModel::revenueChanged);
    vm->load();
    // Nothing has arrived yet: every place is empty.
    QCOMPARE(vm->globalWorkload(), QString());
    QCOMPARE(vm->globalTasks(), QString());
    QCOMPARE(vm->globalNodes(), QString());
    QCOMPARE(vm->myWorkload(), QString());
    QVERIFY(vm->revenueRows()->texts().isEmpty());
    QCOMPARE(log.lines().mid(0, 3), (QStringList{"globalData in", "workerAddress in", "BenefitList in"}));
    QTRY_VERIFY(!vm->loading());

    // Workload grouped by the locale (C.UTF-8 here), tasks and nodes as received.
    QCOMPARE(vm->globalWorkload(), QStringLiteral("1,234,567"));
    QCOMPARE(vm->globalTasks(), QStringLiteral("1234567"));
    QCOMPARE(vm->globalNodes(), QStringLiteral("12"));
    QCOMPARE(vm->myWorkload(), QStringLiteral("9,876,543"));
    QCOMPARE(vm->myTasks(), QStringLiteral("1,000"));

    // totalTasks asked for the worker account that the node gave.
    const QString worker = QString::fromStdString(m_sim.workerAccount());
    QCOMPARE(received("client/statistics").size(), 1);
    QCOMPARE(QJsonDocument::fromJson(received("client/statistics").at(0).toUtf8()).object(),
             (QJsonObject{{"worker_acc", worker}}));
    QCOMPARE(log.withLabel("totalTasks in"), QStringList{"totalTasks in " + worker});
    QCOMPARE(log.withLabel("globalData data"),
             QStringList{R"(globalData data {"node_nums":12,"total_task":1234567,"total_workload":1234567})"});
    QCOMPARE(log.withLabel("totalTasks data").size(), 1);

    // One lookup per account; the rows follow the node's order, each with its own total.
    QCOMPARE(received("client/totalreward").size(), 3);
    QCOMPARE(log.withLabel("createPromise address").size(), 3);
    QCOMPARE(log.withLabel("createPromise res").size(), 3);
    QCOMPARE(log.withLabel("allPromise results").size(), 1);
    const QStringList rows = vm->revenueRows()->texts();
    QCOMPARE(rows.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const QString address = QString::fromStdString(accounts[size_t(i)]);
        QVERIFY(vm->rewards().contains(address));
        const QString total = displayAsReceived(vm->rewards().value(address).total);
        QVERIFY(!total.isEmpty());
        QCOMPARE(rows[i], total + " ZVU");
    }
    // The rows appear with the list, and their figures all at once, in the
    // rows already made.
    QCOMPARE(revenueSpy.size(), 2);
    QCOMPARE(rowsChanged.size(), 1);
    QCOMPARE(rowsChanged.at(0).at(0).toModelIndex().row(), 0);
    QCOMPARE(rowsChanged.at(0).at(1).toModelIndex().row(), 2);
}

void TestDashboardViewModel::failedWorkerAddressSendsNoStatistics_data()
{
    QTest::addColumn<sim::FaultKind>("fault");
    QTest::newRow("500 html") << sim::FaultKind::Http500Html;
    QTest::newRow("invalid json") << sim::FaultKind::InvalidJson;
    QTest::newRow("code 500") << sim::FaultKind::Code500;
    QTest::newRow("data null") << sim::FaultKind::DataNull;
    QTest::newRow("data false") << sim::FaultKind::DataFalse;
    QTest::newRow("empty body") << sim::FaultKind::EmptyBody;
}

void TestDashboardViewModel::failedWorkerAddressSendsNoStatistics()
{
    QFETCH(sim::FaultKind, fault);
    m_sim.setFault("get/worker/info", {0, fault});
    test::UiLog log;
    const auto vm = loaded();

    QCOMPARE(m_sim.requests("get/worker/info").size(), size_t(1));
    QVERIFY(m_sim.requests("client/statistics").empty());
    QVERIFY(log.withLabel("totalTasks in").isEmpty());
    QCOMPARE(vm->myWorkload(), QString());
    QCOMPARE(vm->myTasks(), QString());
    // The other panels load as usual.
    QVERIFY(!vm->globalWorkload().isEmpty());
    QVERIFY(!vm->revenueRows()->texts().isEmpty());
    QVERIFY(!vm->revenueRows()->texts().first().startsWith(u' '));
}

void TestDashboardViewModel::failedBenefitListSendsNoLookup()
{
    m_sim.setFault("list/benefit/acc", {0, sim::FaultKind::Code500});
    test::UiLog log;
    const auto vm = loaded();
    QVERIFY(vm->revenueRows()->texts().isEmpty());
    QVERIFY(m_sim.requests("client/totalreward").empty());
    QVERIFY(log.withLabel("allPromise results").isEmpty());
    QVERIFY(!vm->myTasks().isEmpty());
}

void TestDashboardViewModel::revenueRows_data()
{
    QTest::addColumn<QJsonArray>("list"); // `data` of list/benefit/acc
    QTest::addColumn<QStringList>("expected"); // "*" stands for a figure, " ZVU" for none
    QTest::addColumn<bool>("applied");

    const QString a = QStringLiteral("0x%1").arg(QString(40, u'1'));
    const QString b = QStringLiteral("0x%1").arg(QString("2b").repeated(20));
    const QString c = QStringLiteral("0x%1").arg(QString("3c").repeated(20));
    QTest::newRow("no accounts") << QJsonArray{} << QStringList{} << true;
    QTest::newRow("three accounts") << QJsonArray{a, b, c} << QStringList{"*", "*", "*"} << true;
    // The console refuses a profit_acc that is not a text: that one lookup fails.
    QTest::newRow("one lookup fails") << QJsonArray{a, 42, c} << QStringList{" ZVU", " ZVU", " ZVU"} << false;
    QTest::newRow("same address twice") << QJsonArray{a, b, a} << QStringList{"*", "*", "*"} << true;
}

void TestDashboardViewModel::revenueRows()
{
    QFETCH(QJsonArray, list);
    QFETCH(QStringList, expected);
    QFETCH(bool, applied);
    m_sim.setData("list/benefit/acc", json::parse(QJsonDocument(list).toJson().toStdString()));
    test::UiLog log;
    const auto vm = loaded();

    const QStringList rows = vm->revenueRows()->texts();
    QCOMPARE(rows.size(), expected.size());
    QCOMPARE(m_sim.requests("client/totalreward").size(), size_t(expected.size()));
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (expected[i] == u"*")
            QVERIFY2(rows[i].endsWith(" ZVU") && rows[i].size() > 4, qPrintable(rows[i]));
        else
            QCOMPARE(rows[i], expected[i]);
        // Rows of one address show one figure.
        for (qsizetype j = 0; j < i; ++j) {
            if (list[i] == list[j])
                QCOMPARE(rows[i], rows[j]);
        }
    }
    QCOMPARE(log.withLabel("allPromise results").size(), applied ? 1 : 0);
    if (expected.isEmpty())
        QCOMPARE(log.withLabel("allPromise results"), QStringList{"allPromise results []"});
}

void TestDashboardViewModel::repliesAfterCloseAreDropped()
{
    m_sim.setFault("*", {300, sim::FaultKind::None});
    test::UiLog log;
    auto closed = std::make_unique<DashboardViewModel>();
    closed->setServices(m_services.get());
    closed->load();
    // The three opening requests are in flight when the screen closes.
    QTRY_COMPARE(m_sim.requestCount(), size_t(3));
    closed.reset();

    // A screen opened afterwards, under the same delay, sees its own replies
    // only once the closed screen's would have come.
    const auto open = loaded();
    QVERIFY(!open->loading());
    QCOMPARE(log.withLabel("globalData data").size(), 1);
    QCOMPARE(log.withLabel("totalTasks in").size(), 1);
    QCOMPARE(log.withLabel("totalTasks data").size(), 1);
    QCOMPARE(log.withLabel("allPromise results").size(), 1);
    QCOMPARE(m_sim.requests("client/statistics").size(), size_t(1));
}

QTEST_GUILESS_MAIN(TestDashboardViewModel)
#include "tst_dashboardviewmodel.moc"
