// The account list against the loopback simulator: one tile per account in
// the node's order, amounts only once every lookup was good.

#include "accountmanageviewmodel.h"
#include "formats.h"
#include "logcapture.h"
#include "router.h"
#include "simulator.h"
#include "testsupport.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QVariantMap>

#include <memory>
#include <optional>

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

// The `data` of the console's `client/TotalReward` reply for `address`.
QJsonObject consoleReward(Services &services, const QString &address)
{
    std::optional<QJsonObject> data;
    QObject context;
    services.console().totalReward(QJsonValue(address), &context, [&](Reply<RewardSummary> reply) {
        data = reply.envelope ? reply.envelope.value().toObject().value(u"data").toObject() : QJsonObject();
    });
    // No answer in time leaves an empty object, which no tile amount matches.
    if (!QTest::qWaitFor([&] { return data.has_value(); }, 10000))
        return {};
    return *data;
}

} // namespace

class TestAccountManageViewModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init() { m_sim.reset(); }
    void cleanupTestCase() { m_sim.stop(); }

    void tilesInListOrder();
    void oneFailedLookupLeavesEveryAmountEmpty();
    void failedListLeavesNoTiles();
    void hangingLookupsAndClose();

private:
    std::unique_ptr<AccountManageViewModel> loaded();

    sim::Simulator m_sim{simOptions()};
    std::unique_ptr<test::TempHome> m_home;
    test::TestServices m_services;
};

void TestAccountManageViewModel::initTestCase()
{
    QVERIFY(m_sim.start());
    m_home = std::make_unique<test::TempHome>();
    QVERIFY(m_home->writeEnv(
        test::envJson(QString::fromStdString(m_sim.nodeOrigin()), QString::fromStdString(m_sim.consoleOrigin()))));
    QVERIFY(m_services.start());
}

std::unique_ptr<AccountManageViewModel> TestAccountManageViewModel::loaded()
{
    auto vm = std::make_unique<AccountManageViewModel>();
    vm->setServices(m_services.get());
    vm->load();
    if (!QTest::qWaitFor([&] { return !vm->loading(); }, 10000))
        qWarning("the account list did not finish loading");
    return vm;
}

void TestAccountManageViewModel::tilesInListOrder()
{
    std::vector<std::string> accounts = sim::Simulator::seededAccounts(3);
    accounts.push_back("0x" + std::string(40, 'e'));
    m_sim.setAccounts(accounts);
    test::UiLog log;
    auto vm = std::make_unique<AccountManageViewModel>();
    vm->setServices(m_services.get());
    AccountTiles *tiles = vm->tiles();
    QAbstractItemModelTester tester(tiles, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy resetSpy(tiles, &QAbstractItemModel::modelReset);
    QSignalSpy changedSpy(tiles, &QAbstractItemModel::dataChanged);
    vm->load();
    QTRY_VERIFY(!vm->loading());

    // The tiles come with the list; the amounts change them in place, all at once.
    QCOMPARE(resetSpy.size(), 1);
    QCOMPARE(changedSpy.size(), 1);
    QCOMPARE(tiles->count(), int(accounts.size()));
    for (int i = 0; i < tiles->count(); ++i) {
        const QVariantMap tile = tiles->tile(i);
        const QString address = QString::fromStdString(accounts[size_t(i)]);
        QCOMPARE(tile["tileTitle"].toString(), QStringLiteral("Profit Accounts %1").arg(i + 1));
        QCOMPARE(tile["address"].toString(), address);
        QCOMPARE(tile["masked"].toString(), maskAccount(QJsonValue(address)));
        QCOMPARE(tile["detailPath"].toString(), Router::accountDetailPath(address));
        // Amounts as the console sends them for this very account, asked
        // for again here and read from the reply by name.
        const QJsonObject sent = consoleReward(*m_services, address);
        QVERIFY(!displayAsReceived(sent["unclaimed"]).isEmpty());
        QVERIFY(sent["unclaimed"] != sent["claimed"]);
        QCOMPARE(tile["balance"].toString(), displayAsReceived(sent["unclaimed"]));
        QCOMPARE(tile["total"].toString(), displayAsReceived(sent["total"]));
        QCOMPARE(tile["claimed"].toString(), displayAsReceived(sent["claimed"]));
    }
    QCOMPARE(log.withLabel("BenefitList in").size(), 1);
    // Unlike the Dashboard, the lookups here write no entry line.
    QVERIFY(log.withLabel("createPromise address").isEmpty());
    QCOMPARE(log.withLabel("createPromise res").size(), qsizetype(accounts.size()));
    QCOMPARE(log.withLabel("allPromise results").size(), 1);
}

void TestAccountManageViewModel::oneFailedLookupLeavesEveryAmountEmpty()
{
    const QString good = QStringLiteral("0x%1").arg(QString(40, u'a'));
    // The console refuses a profit_acc that is not a text.
    m_sim.setData("list/benefit/acc", json::array({good.toStdString(), 42, good.toStdString()}));
    test::UiLog log;
    const auto vm = loaded();

    AccountTiles *tiles = vm->tiles();
    QCOMPARE(tiles->count(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(tiles->tile(i)["balance"].toString(), QString());
        QCOMPARE(tiles->tile(i)["total"].toString(), QString());
        QCOMPARE(tiles->tile(i)["claimed"].toString(), QString());
    }
    QCOMPARE(tiles->tile(1)["tileTitle"].toString(), QStringLiteral("Profit Accounts 2"));
    QCOMPARE(m_sim.requests("client/totalreward").size(), size_t(3));
    QVERIFY(vm->rewards().isEmpty());
    QVERIFY(log.withLabel("allPromise results").isEmpty());
}

void TestAccountManageViewModel::failedListLeavesNoTiles()
{
    m_sim.setFault("list/benefit/acc", {0, sim::FaultKind::DataNull});
    const auto vm = loaded();
    QCOMPARE(vm->tiles()->count(), 0);
    QVERIFY(m_sim.requests("client/totalreward").empty());
}

void TestAccountManageViewModel::hangingLookupsAndClose()
{
    m_sim.setFault("client/totalreward", {0, sim::FaultKind::Hang});
    test::UiLog log;
    auto vm = std::make_unique<AccountManageViewModel>();
    vm->setServices(m_services.get());
    vm->load();
    const size_t count = m_sim.accounts().size();
    QTRY_COMPARE(m_sim.requests("client/totalreward").size(), count);
    // The tiles are there with their units alone while the lookups hang.
    QTRY_COMPARE(vm->tiles()->count(), int(count));
    QVERIFY(vm->loading());
    QCOMPARE(vm->tiles()->tile(0)["total"].toString(), QString());

    vm.reset(); // the screen closes with every lookup open
    m_sim.clearFaults();
    // A fresh screen loads fully, and the closed one left no trace.
    const auto fresh = loaded();
    QCOMPARE(fresh->tiles()->count(), int(count));
    QCOMPARE(log.withLabel("allPromise results").size(), 1);
    QCOMPARE(log.withLabel("createPromise res").size(), qsizetype(count));
}

QTEST_GUILESS_MAIN(TestAccountManageViewModel)
#include "tst_accountmanageviewmodel.moc"
