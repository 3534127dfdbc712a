// The revenue lookup: one `client/TotalReward` per address, a bounded number
// in flight at once, and the map applied in one step only when every lookup
// was good.

#include "logcapture.h"
#include "revenuelookup.h"
#include "services.h"
#include "simulator.h"
#include "sizelimits.h"
#include "testsupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <memory>

using namespace ovrin;

namespace {

// A stand-in for the console: it records every lookup and answers only when
// the test says so, so the order of the replies is the test's choice. Like
// the request layer, it drops the answer of a destroyed context.
class FakeConsole
{
public:
    struct Call
    {
        QJsonValue address;
        QPointer<QObject> context;
        Callback<QJsonValue> done;
    };

    RevenueLookup::Fetch fetch()
    {
        return [this](const QJsonValue &address, QObject *context, Callback<QJsonValue> done) {
            calls.append({address, context, std::move(done)});
        };
    }

    // Answers call `i` as `behaviour` says: "good:<total>", "transport",
    // "code500", "data0" or "never".
    void answer(qsizetype i, const QString &behaviour)
    {
        Call &call = calls[i];
        if (!call.context || behaviour == u"never")
            return;
        if (behaviour.startsWith(u"good:")) {
            const QJsonObject data{{"total", behaviour.mid(5).toDouble()}, {"unclaimed", 1}, {"claimed", 2}};
            call.done(QJsonValue(QJsonObject{{"code", 200}, {"msg", "success"}, {"data", data}}));
        } else if (behaviour == u"transport") {
            call.done(Expected<QJsonValue>::failure(QStringLiteral("Connection refused")));
        } else if (behaviour == u"code500") {
            call.done(QJsonValue(QJsonObject{{"code", 500}, {"data", QJsonValue::Null}}));
        } else if (behaviour == u"data0") {
            call.done(QJsonValue(QJsonObject{{"code", 200}, {"data", 0}}));
        } else {
            QFAIL(qPrintable(QStringLiteral("unknown behaviour ") + behaviour));
        }
    }

    QList<Call> calls;
};

QJsonArray jsonList(const QStringList &texts)
{
    QJsonArray list;
    for (const QString &text : texts)
        list.append(text);
    return list;
}

} // namespace

class TestRevenueLookup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init() { m_sim->reset(); }
    void cleanupTestCase() { m_sim->stop(); }

    void run_data();
    void run();
    void entryLineOnlyWhenAsked();
    void foldKeepsTheLaterOfEqualAddresses();
    void boundedInFlight_data();
    void boundedInFlight();
    void againstTheSimulator();
    void longListFoldedAside_data();
    void longListFoldedAside();
    void hangingLookupsDieWithTheirOwner();

private:
    std::unique_ptr<sim::Simulator> m_sim;
    std::unique_ptr<test::TempHome> m_home;
    test::TestServices m_services;
};

void TestRevenueLookup::initTestCase()
{
    qRegisterMetaType<RewardMap>();
    sim::Simulator::Options options;
    options.threads = 16; // hanging requests hold a thread each
    m_sim = std::make_unique<sim::Simulator>(options);
    QVERIFY(m_sim->start());
    m_home = std::make_unique<test::TempHome>();
    QVERIFY(m_home->writeEnv(
        test::envJson(QString::fromStdString(m_sim->nodeOrigin()), QString::fromStdString(m_sim->consoleOrigin()))));
    QVERIFY(m_services.start());
}

void TestRevenueLookup::run_data()
{
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<QStringList>("behaviours"); // one per address
    QTest::addColumn<bool>("applied");
    QTest::addColumn<QStringList>("expectedTotals"); // "address=total", in any order
    QTest::addColumn<int>("replyLines"); // "createPromise res" lines

    QTest::newRow("no accounts") << QStringList{} << QStringList{} << true << QStringList{} << 0;
    QTest::newRow("one account") << QStringList{"0xa1"} << QStringList{"good:5"} << true << QStringList{"0xa1=5"} << 1;
    QTest::newRow("three accounts") << QStringList{"0xa1", "0xb2", "0xc3"}
                                    << QStringList{"good:1", "good:2.5", "good:3"} << true
                                    << QStringList{"0xa1=1", "0xb2=2.5", "0xc3=3"} << 3;
    // Two rows of one address: the later reply in list order wins, whatever
    // order the replies came in.
    QTest::newRow("duplicate address") << QStringList{"0xa1", "0xb2", "0xa1"}
                                       << QStringList{"good:1", "good:2", "good:9"} << true
                                       << QStringList{"0xa1=9", "0xb2=2"} << 3;
    QTest::newRow("one transport failure")
        << QStringList{"0xa1", "0xb2", "0xc3"} << QStringList{"good:1", "transport", "good:3"} << false << QStringList{}
        << 2;
    QTest::newRow("one code 500") << QStringList{"0xa1", "0xb2", "0xc3"} << QStringList{"good:1", "good:2", "code500"}
                                  << false << QStringList{} << 3;
    QTest::newRow("one data 0") << QStringList{"0xa1", "0xb2", "0xc3"} << QStringList{"data0", "good:2", "good:3"}
                                << false << QStringList{} << 3;
    QTest::newRow("every lookup fails") << QStringList{"0xa1", "0xb2"} << QStringList{"code500", "transport"} << false
                                        << QStringList{} << 1;
    QTest::newRow("one never answers") << QStringList{"0xa1", "0xb2", "0xc3"}
                                       << QStringList{"good:1", "never", "good:3"} << false << QStringList{} << 2;
}

void TestRevenueLookup::run()
{
    QFETCH(QStringList, addresses);
    QFETCH(QStringList, behaviours);
    QFETCH(bool, applied);
    QFETCH(QStringList, expectedTotals);
    QFETCH(int, replyLines);

    test::UiLog log;
    FakeConsole console;
    auto lookup = std::make_unique<RevenueLookup>();
    lookup->setLogsEntry(true);
    lookup->setFetch(console.fetch());
    QSignalSpy appliedSpy(lookup.get(), &RevenueLookup::applied);
    QSignalSpy failedSpy(lookup.get(), &RevenueLookup::failed);

    lookup->run(jsonList(addresses));

    // Every lookup went out at once, in list order, before any answer.
    QCOMPARE(console.calls.size(), addresses.size());
    for (qsizetype i = 0; i < addresses.size(); ++i) {
        QCOMPARE(console.calls[i].address.toString(), addresses[i]);
        QCOMPARE(console.calls[i].context.data(), static_cast<QObject *>(lookup.get()));
    }
    QCOMPARE(log.withLabel("createPromise address").size(), addresses.size());

    // Answers come last first.
    for (qsizetype i = addresses.size() - 1; i >= 0; --i)
        console.answer(i, behaviours[i]);
    if (behaviours.contains("never")) {
        // The screen closes while a lookup is still open.
        QVERIFY(lookup->isRunning());
        lookup.reset();
        for (qsizetype i = 0; i < addresses.size(); ++i)
            console.answer(i, "good:7");
    }

    QCOMPARE(appliedSpy.size(), applied ? 1 : 0);
    QCOMPARE(log.withLabel("allPromise results").size(), applied ? 1 : 0);
    QCOMPARE(log.withLabel("createPromise res").size(), replyLines);
    if (lookup) {
        QVERIFY(!lookup->isRunning());
        const bool anyFailed = !applied;
        QCOMPARE(failedSpy.size(), anyFailed ? 1 : 0);
    }
    if (applied) {
        const auto map = appliedSpy.at(0).at(0).value<RewardMap>();
        QStringList totals;
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            totals.append(it.key() + u'=' + QString::number(it.value().total.toDouble()));
        totals.sort();
        expectedTotals.sort();
        QCOMPARE(totals, expectedTotals);
    }
}

void TestRevenueLookup::entryLineOnlyWhenAsked()
{
    test::UiLog log;
    FakeConsole console;
    RevenueLookup lookup;
    lookup.setFetch(console.fetch());
    QSignalSpy appliedSpy(&lookup, &RevenueLookup::applied);
    lookup.run(jsonList({"0xa1", "0xb2"}));
    console.answer(0, "good:1");
    console.answer(1, "good:2");
    QCOMPARE(appliedSpy.size(), 1);
    QVERIFY(log.withLabel("createPromise address").isEmpty());
    // The pairs in list order, each address with the reply's `data`.
    QCOMPARE(log.withLabel("allPromise results"),
             QStringList{R"(allPromise results [["0xa1",{"claimed":2,"total":1,"unclaimed":1}],)"
                         R"(["0xb2",{"claimed":2,"total":2,"unclaimed":1}]])"});

    // An empty list completes at once, with no pairs.
    log.clear();
    lookup.run({});
    QCOMPARE(appliedSpy.size(), 2);
    QVERIFY(appliedSpy.at(1).at(0).value<RewardMap>().isEmpty());
    QCOMPARE(log.lines(), QStringList{"allPromise results []"});
}

void TestRevenueLookup::foldKeepsTheLaterOfEqualAddresses()
{
    const RewardMap map = RevenueLookup::fold({
        {QJsonValue("0xa1"), QJsonObject{{"total", 1}}},
        {QJsonValue(42), QJsonObject{{"total", 2}}},
        {QJsonValue("0xa1"), QJsonObject{{"total", 3}}},
    });
    QCOMPARE(map.size(), 2);
    QCOMPARE(map.value("0xa1").total.toInt(), 3);
    // A number in the list is kept under its text, as the rows look it up.
    QCOMPARE(map.value("42").total.toInt(), 2);
}

void TestRevenueLookup::boundedInFlight_data()
{
    // Three more accounts than may be in flight; where one lookup fails.
    QTest::addColumn<int>("failing"); // -1: none; -2: the last
    QTest::addColumn<bool>("applied");
    QTest::newRow("all good") << -1 << true;
    // After a failure the run has no result: nothing more is asked.
    QTest::newRow("second fails") << 1 << false;
    QTest::newRow("last fails") << -2 << false;
}

void TestRevenueLookup::boundedInFlight()
{
    // At most the set number in flight: each good reply lets the next address
    // go, in list order; the meaning stays that of all at once.
    QFETCH(int, failing);
    QFETCH(bool, applied);
    const int bound = limits().maxLookupsInFlight;
    QCOMPARE(bound, 32);
    const int count = bound + 3;
    if (failing == -2)
        failing = count - 1;
    test::UiLog log;
    FakeConsole console;
    RevenueLookup lookup;
    lookup.setFetch(console.fetch());
    QSignalSpy appliedSpy(&lookup, &RevenueLookup::applied);
    QSignalSpy failedSpy(&lookup, &RevenueLookup::failed);
    QStringList addresses;
    for (int i = 0; i < count; ++i)
        addresses.append(QStringLiteral("0x%1").arg(i + 1));
    lookup.run(jsonList(addresses));
    QCOMPARE(console.calls.size(), bound);
    auto behaviour = [&](qsizetype i) {
        return i == failing ? QStringLiteral("code500") : QStringLiteral("good:%1").arg(i + 1);
    };
    // The second answers before the first, then the rest in turn.
    console.answer(1, behaviour(1));
    console.answer(0, behaviour(0));
    for (qsizetype answered = 2; answered < console.calls.size(); ++answered) {
        QVERIFY(console.calls.size() - answered <= bound); // never more open
        console.answer(answered, behaviour(answered));
    }
    QCOMPARE(console.calls.size(), failing == 1 ? bound : count);
    for (qsizetype i = 0; i < console.calls.size(); ++i)
        QCOMPARE(console.calls[i].address.toString(), addresses[i]);
    QCOMPARE(appliedSpy.size(), applied ? 1 : 0);
    QCOMPARE(failedSpy.size(), applied ? 0 : 1);
    QVERIFY(!lookup.isRunning());
    if (applied) {
        const auto map = appliedSpy.at(0).at(0).value<RewardMap>();
        QCOMPARE(map.size(), addresses.size());
        for (int i = 0; i < addresses.size(); ++i)
            QCOMPARE(map.value(addresses[i]).total.toDouble(), double(i + 1));
        QCOMPARE(log.withLabel("allPromise results").size(), 1);
    }
}

void TestRevenueLookup::longListFoldedAside_data()
{
    // What happens once the last of a long list's replies is in and its
    // result is being put together away from the window's thread.
    QTest::addColumn<QString>("meanwhile"); // "", "abandon", "destroy"
    QTest::newRow("applied once") << "";
    QTest::newRow("abandoned meanwhile") << "abandon";
    QTest::newRow("owner gone meanwhile") << "destroy";
}

void TestRevenueLookup::longListFoldedAside()
{
    QFETCH(QString, meanwhile);
    test::UiLog log;
    FakeConsole console;
    auto lookup = std::make_unique<RevenueLookup>();
    lookup->setFetch(console.fetch());
    int applied = 0;
    RewardMap rewards;
    QObject::connect(lookup.get(), &RevenueLookup::applied, [&](const RewardMap &map) {
        ++applied;
        rewards = map;
    });
    const int count = 1500;
    QStringList addresses;
    for (int i = 0; i < count; ++i)
        addresses.append(QStringLiteral("0x%1").arg(i + 1));
    lookup->run(jsonList(addresses));
    for (qsizetype i = 0; i < console.calls.size(); ++i)
        console.answer(i, QStringLiteral("good:%1").arg(i + 1));
    QCOMPARE(console.calls.size(), count);
    if (meanwhile == u"abandon")
        lookup->abandon();
    else if (meanwhile == u"destroy")
        lookup.reset();
    // The result, if any, is on its way back once the worker is done.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents();
    if (!meanwhile.isEmpty()) {
        QCOMPARE(applied, 0);
        QCOMPARE(log.withLabel("allPromise results").size(), 0);
        return;
    }
    QCOMPARE(applied, 1);
    QVERIFY(!lookup->isRunning());
    QCOMPARE(rewards.size(), count);
    for (int i = 0; i < count; ++i)
        QCOMPARE(rewards.value(addresses[i]).total.toDouble(), double(i + 1));
    const QStringList lines = log.withLabel("allPromise results");
    QCOMPARE(lines.size(), 1);
    QVERIFY(lines.first().contains(u"[\"0x1\",{\"claimed\":2,\"total\":1,\"unclaimed\":1}]"_qs));
}

void TestRevenueLookup::againstTheSimulator()
{
    sim::Simulator &simulator = *m_sim;

    // Every lookup reaches the console before any is answered: none waits for another.
    simulator.setFault("client/totalreward", {1000, sim::FaultKind::None});
    RevenueLookup lookup;
    lookup.setConsole(&m_services->console());
    QSignalSpy appliedSpy(&lookup, &RevenueLookup::applied);
    const QStringList addresses{"0x11aa", "0x22bb", "0x33cc"};
    lookup.run(jsonList(addresses));
    QTRY_COMPARE(simulator.requests("client/totalreward").size(), size_t(3));
    QVERIFY(appliedSpy.isEmpty());
    QStringList sent;
    for (const sim::Request &request : simulator.requests("client/totalreward")) {
        QCOMPARE(QString::fromStdString(request.method), QStringLiteral("POST"));
        QVERIFY(QString::fromStdString(request.contentType).startsWith(u"application/json"));
        sent.append(QJsonDocument::fromJson(QByteArray::fromStdString(request.body))["profit_acc"].toString());
    }
    sent.sort();
    QCOMPARE(sent, addresses);
    // The slow answers come (the simulator's addresses are no accounts: it
    // answers each with zero figures) and the run completes.
    QTRY_COMPARE_WITH_TIMEOUT(appliedSpy.size(), 1, 10000);

    // A fresh run with the console fast: the summaries as the console sent them.
    simulator.clearFaults();
    lookup.run(jsonList(addresses));
    QTRY_COMPARE(appliedSpy.size(), 2);
    const auto map = appliedSpy.at(1).at(0).value<RewardMap>();
    QCOMPARE(map.size(), 3);
    for (const QString &address : addresses) {
        QVERIFY(map.contains(address));
        QVERIFY(!map.value(address).total.isUndefined());
        QVERIFY(!map.value(address).unclaimed.isUndefined());
        QVERIFY(!map.value(address).claimed.isUndefined());
    }
}

void TestRevenueLookup::hangingLookupsDieWithTheirOwner()
{
    // Slow lookups whose screen closes: their answers come and reach no
    // callback. A second lookup started right after them gets its slow
    // answer after theirs and shows when they have come.
    sim::Simulator &simulator = *m_sim;
    simulator.setFault("client/totalreward", {400, sim::FaultKind::None});

    test::UiLog log;
    auto owner = std::make_unique<QObject>();
    auto *lookup = new RevenueLookup(owner.get());
    lookup->setConsole(&m_services->console());
    lookup->run(jsonList({"0x11aa", "0x22bb"}));
    QTRY_COMPARE(simulator.requests("client/totalreward").size(), size_t(2));
    owner.reset(); // the screen closes
    RevenueLookup witness;
    witness.setConsole(&m_services->console());
    QSignalSpy appliedSpy(&witness, &RevenueLookup::applied);
    witness.run(jsonList({"0x33cc"}));
    QTRY_COMPARE_WITH_TIMEOUT(appliedSpy.size(), 1, 10000);
    simulator.clearFaults();
    QCOMPARE(log.withLabel("createPromise res").size(), 1); // the witness's own
    QCOMPARE(log.withLabel("allPromise results").size(), 1);
}

QTEST_GUILESS_MAIN(TestRevenueLookup)
#include "tst_revenuelookup.moc"
