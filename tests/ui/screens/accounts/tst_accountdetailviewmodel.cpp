// The detail screen: any address survives the trip tile -> route -> request,
// and the income rows show in reply order.

#include "accountdetailviewmodel.h"
#include "logcapture.h"
#include "router.h"
#include "simulator.h"
#include "testsupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <memory>

using namespace ovrin;
using nlohmann::json;

// Drives the account detail view-model against a simulator in the test process and checks both
// ends: the request it sends and the table and log lines it leaves. The fixture starts the
// simulator, then writes its origins to an environment file in a temporary home, then starts the
// services. Each test shapes the simulator's reply first and only then calls `loaded()`, which
// runs one full load and hands back the view-model to inspect. The tests share one simulator, so
// its state is reset before each of them.
Q_DECLARE_METATYPE(ovrin::sim::FaultKind)

class TestAccountDetailViewModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    // Qt Test runs this before every data row too, so each row counts its requests from zero.
    void init() { m_sim.reset(); }
    void cleanupTestCase() { m_sim.stop(); }

    void routeRoundTrip_data();
    void routeRoundTrip();
    void rowsInReplyOrder();
    void badReplyLeavesTheTableEmpty_data();
    void badReplyLeavesTheTableEmpty();

private:
    std::unique_ptr<AccountDetailViewModel> loaded(const QString &routeId);

    // Members are destroyed in reverse order: the services go before the home and the simulator
    // they were started with.
    sim::Simulator m_sim;
    std::unique_ptr<test::TempHome> m_home;
    test::TestServices m_services;
};

void TestAccountDetailViewModel::initTestCase()
{
    // The origins written below are read from the running simulator. A failed check in this
    // function makes Qt Test skip all the test functions.
    QVERIFY(m_sim.start());
    m_home = std::make_unique<test::TempHome>();
    QVERIFY(m_home->writeEnv(
        test::envJson(QString::fromStdString(m_sim.nodeOrigin()), QString::fromStdString(m_sim.consoleOrigin()))));
    QVERIFY(m_services.start());
}

std::unique_ptr<AccountDetailViewModel> TestAccountDetailViewModel::loaded(const QString &routeId)
{
    auto vm = std::make_unique<AccountDetailViewModel>();
    vm->setServices(m_services.get());
    vm->setRouteId(routeId);
    vm->load();
    // The wait runs the event loop, which lets the reply arrive. A timeout only warns, because
    // QVERIFY cannot return from a function with a result; the caller's own checks then judge the
    // unfinished view-model.
    if (!QTest::qWaitFor([&] { return !vm->loading(); }, 10000))
        qWarning("the detail screen did not finish loading");
    return vm;
}

void TestAccountDetailViewModel::routeRoundTrip_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("hex address") << QStringLiteral("0x%1").arg(QString("9f").repeated(20));
    QTest::newRow("slash") << QStringLiteral("0xab/cd");
    QTest::newRow("only a slash") << QStringLiteral("/");
    QTest::newRow("question mark") << QStringLiteral("0xab?x=1");
    // Decoding once too often would turn this into "100%%".
    QTest::newRow("percent") << QStringLiteral("100%25%");
    QTest::newRow("hash and space") << QStringLiteral("a b#c");
    // Path clean-up would take this for a step to the parent.
    QTest::newRow("dot dot") << QStringLiteral("..");
    QTest::newRow("non-ascii") << QStringLiteral(u"账户-Ümlaut-\U0001F600");
    QTest::newRow("10000 characters") << QString(10000, u'x');
}

void TestAccountDetailViewModel::routeRoundTrip()
{
    QFETCH(QString, address);
    // The detail button's link...
    const QString path = Router::accountDetailPath(address);
    QVERIFY(path.startsWith(u"/AccountManage/"));
    // The prefix is 15 characters long, so this looks at the address part alone: a raw slash there
    // would split it into two segments.
    QVERIFY(!path.mid(15).contains(u'/'));
    // ...opens the detail screen with the address as its `id`...
    const RouteMatch match = Router::match(path);
    QCOMPARE(match.screen, QStringLiteral("AccountDetail"));
    QCOMPARE(match.routeId, address);
    // ...which sends exactly that address.
    const auto vm = loaded(match.routeId);
    const auto requests = m_sim.requests("client/incomerecord");
    // Must hold before `requests[0]` is read; a failed compare leaves the function here.
    QCOMPARE(requests.size(), size_t(1));
    const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(requests[0].body)).object();
    // Compares the whole object, so an extra field fails as well as a changed address.
    QCOMPARE(body, (QJsonObject{{"profit_acc", address}}));
}

void TestAccountDetailViewModel::rowsInReplyOrder()
{
    // Times and incomes mix texts with numbers, so any conversion on the way to the table would
    // show.
    const QJsonArray rows{
        QJsonObject{{"time", "2024-05-09 10:00:00"}, {"type", "Task Reward"}, {"income", 1.5}},
        QJsonObject{{"time", "2024-05-11 08:00:00"}, {"type", "Withdraw"}, {"income", "-3"}},
        QJsonObject{{"time", 1715000000}, {"type", "Task Reward"}, {"income", 0.25}},
    };
    // The simulator takes another JSON type than Qt's, so the rows cross over as text. The `total`
    // of 99 contradicts the three rows on purpose.
    m_sim.setData("client/incomerecord",
                  json::parse(QJsonDocument(QJsonObject{{"total", 99}, {"data", rows}}).toJson().toStdString()));
    test::UiLog log;
    const auto vm = loaded(QStringLiteral("0x%1").arg(QString(40, u'5')));

    RowTable *table = vm->table();
    QCOMPARE(table->rowCount(), 3); // `total` is not what decides
    QCOMPARE(table->fields(), (QStringList{"time", "type", "income"}));
    QCOMPARE(table->rows(), rows);
    // Shown as received, the first column included.
    const QStringList first = table->data(table->index(0), RowTable::CellsRole).toStringList();
    QCOMPARE(first, (QStringList{"2024-05-09 10:00:00", "Task Reward", "1.5"}));
    const QStringList third = table->data(table->index(2), RowTable::CellsRole).toStringList();
    // The numeric time stays plain digits, neither turned into a date nor shortened to an
    // exponent.
    QCOMPARE(third, (QStringList{"1715000000", "Task Reward", "0.25"}));
    // One line, the reply, and no entry line.
    QCOMPARE(log.lines().size(), 1);
    QVERIFY(log.lines().first().startsWith(u"Income res {"));
}

void TestAccountDetailViewModel::badReplyLeavesTheTableEmpty_data()
{
    QTest::addColumn<sim::FaultKind>("fault");
    QTest::addColumn<bool>("logged"); // "Income res" is written for every reply, good or not
    QTest::newRow("500 html") << sim::FaultKind::Http500Html << true;
    QTest::newRow("code 500") << sim::FaultKind::Code500 << true;
    QTest::newRow("data null") << sim::FaultKind::DataNull << true;
    // The one row that expects no "Income res" line.
    QTest::newRow("invalid json") << sim::FaultKind::InvalidJson << false;
    QTest::newRow("no rows") << sim::FaultKind::None << true;
}

void TestAccountDetailViewModel::badReplyLeavesTheTableEmpty()
{
    QFETCH(sim::FaultKind, fault);
    QFETCH(bool, logged);
    // The 0 adds no delay to the reply.
    m_sim.setFault("client/incomerecord", {0, fault});
    // With no fault the reply is good, so the empty table has to come from an empty `data` list.
    if (fault == sim::FaultKind::None)
        m_sim.setData("client/incomerecord", json{{"total", 0}, {"data", json::array()}});
    test::UiLog log;
    const auto vm = loaded(QStringLiteral("0x%1").arg(QString(40, u'5')));
    QCOMPARE(vm->table()->rowCount(), 0);
    QCOMPARE(log.withLabel("Income res").size(), logged ? 1 : 0);
}

QTEST_GUILESS_MAIN(TestAccountDetailViewModel)
#include "tst_accountdetailviewmodel.moc"
