// The typed replies of the node and console services: each operation's one
// judging rule, the records read from a good reply, and the two ways a service
// is reached (the active profile, logging "Error:", or a given target with a
// deadline, naming where a failure happened and logging nothing).

#include "consoleservice.h"
#include "logcapture.h"
#include "nodeservice.h"
#include "services.h"
#include "simulator.h"
#include "testsupport.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QTest>

using namespace ovrin;

namespace {

// Waits for the one reply of a typed call.
template <typename T, typename Start>
std::optional<Reply<T>> await(Start start)
{
    std::optional<Reply<T>> outcome;
    // Declared after outcome, so it is destroyed first when the function returns. A reply that
    // comes after a timeout then finds its context gone and cannot write into the dead local.
    QObject context;
    // ReplyCallback<T> fixes the type handed to start, so call sites can take it as `auto done`. T
    // itself cannot be deduced and has to be named, as in await<double>.
    start(&context, ReplyCallback<T>([&](Reply<T> reply) { outcome = std::move(reply); }));
    // Runs the event loop while waiting, since replies arrive through it. After ten seconds the
    // caller gets nullopt, which runNode turns into "test: no reply".
    if (!QTest::qWaitFor([&] { return outcome.has_value(); }, 10000))
        return std::nullopt;
    return outcome;
}

} // namespace

// One simulator plays both services. The env file points the active profile at it, and nodeTarget
// and consoleTarget give the same origins explicitly, so one operation can be run over both routes
// and the results compared. The simulator is shared by all tests, which is why cleanup resets it.
class TestReplies : public QObject
{
    Q_OBJECT

private:
    // Declared before the services, so the home exists before them and is destroyed after them.
    test::TempHome m_home;
    test::TestServices m_services;
    sim::Simulator m_sim;

    // The origin is asked of the simulator, so call this only after initTestCase has started it.
    // The base path is not part of the names given to setData, setFault and requests, which use
    // the bare operation.
    [[nodiscard]] ServiceTarget nodeTarget() const
    {
        return {QString::fromStdString(m_sim.nodeOrigin()), QStringLiteral("/api/v1/power/")};
    }
    [[nodiscard]] ServiceTarget consoleTarget() const
    {
        return {QString::fromStdString(m_sim.consoleOrigin()), QStringLiteral("/public/api/")};
    }

    // Runs one node operation, named by its path, over `node`; the value's
    // failure text, or "ok:" and what the value reads as.
    QString runNode(NodeService &node, const QString &operation)
    {
        // Folds a typed reply into one text, so a single table can hold every operation. Harness
        // problems begin with "test:", which no expected value does, so they cannot pass as a
        // result.
        auto text = [](const auto &reply, auto show) {
            if (!reply)
                return QStringLiteral("test: no reply");
            // The reverse, an envelope without a value, is let through: a reply can arrive and
            // still be refused by its operation's rule.
            if (!reply->envelope && reply->value)
                return QStringLiteral("test: a value without an envelope");
            return reply->value ? QStringLiteral("ok:") + show(reply->value.value()) : reply->value.error();
        };
        // Each branch names its own value type, and show prints just enough to tell the rows
        // apart. A rate of 0, for example, becomes "ok:0".
        if (operation == u"get/running/tp")
            return text(await<double>([&](QObject *c, auto done) { node.getRunningTp(c, done); }),
                        [](double v) { return QString::number(v); });
        if (operation == u"get/current/benefit")
            return text(await<QString>([&](QObject *c, auto done) { node.getCurrentBenefit(c, done); }),
                        [](const QString &v) { return v; });
        // Only the task count is shown. When the member is absent jsonForLog prints "undefined",
        // so an empty object reads as "ok:undefined".
        if (operation == u"get/running/state")
            return text(await<RunningState>([&](QObject *c, auto done) { node.getRunningState(c, done); }),
                        [](const RunningState &v) { return jsonForLog(v.completedTaskCount); });
        if (operation == u"get/recv/status")
            return text(await<QJsonValue>([&](QObject *c, auto done) { node.getRecvStatus(c, done); }),
                        [](const QJsonValue &v) { return jsonForLog(v); });
        if (operation == u"list/gpu/info")
            return text(await<GpuList>([&](QObject *c, auto done) { node.listGpuInfo(c, done); }),
                        [](const GpuList &v) {
                            // List flag, number of items, then the first item's temp; at(0) is
                            // read only when there is an item. `[{"temp":61},"odd"]` gives "true 2
                            // 61", while an object gives "false 0 " with the trailing blank.
                            return QStringLiteral("%1 %2 %3")
                                .arg(v.isList ? "true" : "false")
                                .arg(v.items.size())
                                .arg(v.size() == 0 ? QString() : jsonForLog(v.at(0).temp));
                        });
        if (operation == u"list/benefit/acc")
            return text(await<AccountList>([&](QObject *c, auto done) { node.listBenefitAcc(c, done); }),
                        [](const AccountList &v) {
                            return QStringLiteral("%1 %2").arg(v.isList ? "true" : "false").arg(v.addresses.size());
                        });
        // Done carries nothing to show, so success is the bare "ok:".
        if (operation == u"switch/mode")
            return text(await<Done>([&](QObject *c, auto done) { node.switchMode(2, c, done); }),
                        [](Done) { return QString(); });
        // A mistyped operation in the table fails its row instead of passing unnoticed.
        return QStringLiteral("test: unknown operation");
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The simulator comes first because the env file needs its origins, and the env file comes
        // before the services because they read it as they start.
        QVERIFY(m_sim.start());
        QVERIFY(m_home.writeEnv(
            test::envJson(QString::fromStdString(m_sim.nodeOrigin()), QString::fromStdString(m_sim.consoleOrigin()))));
        QVERIFY(m_services.start());
    }

    // Qt Test calls this after each data row, not just after each function, so the data and faults
    // one row sets are reset before the next.
    void cleanup() { m_sim.reset(); }

    // Each operation judges by its own check, the same over either route.
    void judgedByTheOperationsRule_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QByteArray>("data"); // JSON of the reply's `data`; empty: as the simulator has it
        // A sim::FaultKind carried as int; the test casts it back.
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("expected"); // "ok:…", or the reason after the where-prefix
        const int none = int(sim::FaultKind::None);
        // The rate is judged by its type. The general rule with data, isGoodReply in
        // tst_request.cpp, would refuse a 0.
        QTest::newRow("rate 0 is a rate") << "get/running/tp" << QByteArray("0") << none << "ok:0";
        QTest::newRow("rate as text") << "get/running/tp" << QByteArray(R"("12")") << none
                                      << "the reply's data is not a number";
        QTest::newRow("no account in use") << "get/current/benefit" << QByteArray(R"("")") << none << "ok:";
        QTest::newRow("account as number")
            << "get/current/benefit" << QByteArray("5") << none << "the reply's data is not a text";
        QTest::newRow("running state") << "get/running/state" << QByteArray(R"({"completed_task_count":7})") << none
                                       << "ok:7";
        // An empty object counts as data, so the reply is good and the missing count stays
        // undefined.
        QTest::newRow("running state empty object")
            << "get/running/state" << QByteArray("{}") << none << "ok:undefined";
        QTest::newRow("running state null")
            << "get/running/state" << QByteArray() << int(sim::FaultKind::DataNull) << "the reply holds no data";
        QTest::newRow("code 500") << "get/running/state" << QByteArray() << int(sim::FaultKind::Code500)
                                  << "the service answered code 500";
        // An HTML body with an error status is decoded as a text, not as a failed request. It is
        // the envelope check that refuses it.
        QTest::newRow("html 500") << "get/running/state" << QByteArray() << int(sim::FaultKind::Http500Html)
                                  << "the reply is not a JSON object";
        // The same fault fails get/running/state above; here only the code is judged, so null is a
        // good value.
        QTest::newRow("receiving status only tests the code")
            << "get/recv/status" << QByteArray() << int(sim::FaultKind::DataNull) << "ok:null";
        QTest::newRow("gpus") << "list/gpu/info" << QByteArray(R"([{"temp":61},"odd"])") << none << "ok:true 2 61";
        // Not a failure: the value arrives with isList false and no items, so a caller has to look
        // at isList.
        QTest::newRow("gpus not a list") << "list/gpu/info" << QByteArray(R"({"a":1})") << none << "ok:false 0 ";
        QTest::newRow("no gpus") << "list/gpu/info" << QByteArray() << int(sim::FaultKind::DataFalse)
                                 << "the reply holds no data";
        QTest::newRow("accounts") << "list/benefit/acc" << QByteArray(R"(["0x1","0x2"])") << none << "ok:true 2";
        QTest::newRow("mode: the code decides")
            << "switch/mode" << QByteArray() << int(sim::FaultKind::DataZero) << "ok:";
        QTest::newRow("mode refused") << "switch/mode" << QByteArray() << int(sim::FaultKind::Code500)
                                      << "the service answered code 500";
    }

    void judgedByTheOperationsRule()
    {
        QFETCH(QString, operation);
        QFETCH(QByteArray, data);
        QFETCH(int, fault);
        QFETCH(QString, expected);
        const std::string name = operation.toStdString();
        // An empty column leaves the simulator's own data in place, which the rows about faults
        // rely on.
        if (!data.isEmpty())
            m_sim.setData(name, nlohmann::json::parse(data.toStdString()));
        m_sim.setFault(name, {0, sim::FaultKind(fault)});

        // The window's route: the active profile, the reason as it is.
        QCOMPARE(runNode(m_services->node(), operation), expected);

        // A given target: the reason names the service, its origin and the operation.
        NodeService node(m_services->request(), RequestTarget::at(nodeTarget(), QDeadlineTimer(10000)));
        const QString where = QStringLiteral("node service at %1, %2: ").arg(nodeTarget().target, operation);
        // The prefix belongs to reasons only; a good value must read the same over both routes.
        QCOMPARE(runNode(node, operation), expected.startsWith(u"ok:") ? expected : where + expected);
    }

    void consoleRecords()
    {
        // `claimed` is left out so that the test can see it come back undefined. The text and the
        // number below must keep their JSON types.
        m_sim.setData("client/totalreward", nlohmann::json{{"total", "12.5"}, {"unclaimed", 3}});
        ConsoleService console(m_services->request(), RequestTarget::at(consoleTarget(), QDeadlineTimer(10000)));
        const auto reward = await<RewardSummary>(
            [&](QObject *c, auto done) { console.totalReward(QStringLiteral("0xabc"), c, done); });
        QVERIFY(reward && reward->value);
        QCOMPARE(reward->value.value().total, QJsonValue(QStringLiteral("12.5")));
        QCOMPARE(reward->value.value().unclaimed, QJsonValue(3));
        QVERIFY(reward->value.value().claimed.isUndefined());
        // The envelope is the reply as received, `code` and all.
        QCOMPARE(jsonMember(reward->envelope.value(), "code"), QJsonValue(200));
        const auto sent = m_sim.requests("client/totalreward");
        QCOMPARE(sent.size(), 1u);
        // Compared byte for byte, so the body has to be compact JSON with this one member.
        QCOMPARE(QByteArray::fromStdString(sent.front().body), QByteArray(R"({"profit_acc":"0xabc"})"));

        // The record has a `data` member of its own inside the envelope's `data`. The rows come
        // from that inner list, two here.
        m_sim.setData("client/taskreward", nlohmann::json{{"total", 2}, {"data", nlohmann::json::array({1, 2})}});
        const auto tasks = await<RecordList>(
            [&](QObject *c, auto done) { console.taskReward(QStringLiteral("0xw"), c, done); });
        QVERIFY(tasks && tasks->value);
        QVERIFY(tasks->value.value().hasRows);
        QCOMPARE(tasks->value.value().rows.size(), 2);
    }

    // Over a given target nothing goes to the log, whatever fails, and each
    // failure arrives after the call has returned.
    void givenTargetFailures_data()
    {
        QTest::addColumn<QString>("origin"); // "sim", "down" or ""
        QTest::addColumn<int>("deadlineMs");
        QTest::addColumn<QString>("reason");
        // With no origin to name, the reason says "(no address)" in its place.
        QTest::newRow("no address") << "" << 10000 << "(no address), get/running/state: no address is set";
        QTest::newRow("deadline passed") << "sim" << 0 << "SIM, get/running/state: timed out";
        // Ends at the colon because only the start of the reason is compared; the text of the
        // network error is left open.
        QTest::newRow("service down") << "down" << 10000 << "DOWN, get/running/state: ";
    }

    void givenTargetFailures()
    {
        QFETCH(QString, origin);
        QFETCH(int, deadlineMs);
        QFETCH(QString, reason);
        test::ClosedPort closed;
        QVERIFY(closed.isValid());
        ServiceTarget target = nodeTarget();
        target.target = origin == u"sim" ? target.target : origin == u"down" ? closed.origin() : QString();
        // The ports are known only at run time, so the table holds SIM and DOWN and the real
        // origin is put in here.
        reason.replace(QStringLiteral("SIM"), target.target).replace(QStringLiteral("DOWN"), target.target);
        QDeadlineTimer deadline(deadlineMs);
        // Waits until the timer reports expiry, so the row tests a deadline already passed before
        // the call, not one that runs out on the way.
        if (deadlineMs == 0)
            QTRY_VERIFY(deadline.hasExpired());
        m_sim.clearRequests();
        test::LogCapture log("ovrin.net");
        NodeService node(m_services->request(), RequestTarget::at(target, deadline));

        std::optional<Reply<RunningState>> reply;
        QObject context;
        // Called directly instead of through await, because the next check has to come before the
        // event loop runs again.
        node.getRunningState(&context, [&](Reply<RunningState> r) { reply = std::move(r); });
        QVERIFY(!reply); // never from inside the call
        QTRY_VERIFY_WITH_TIMEOUT(reply.has_value(), 10000);
        QVERIFY(!reply->envelope);
        QVERIFY(!reply->value);
        QVERIFY2(reply->value.error().startsWith(QStringLiteral("node service at ") + reason),
                 qPrintable(reply->value.error()));
        QCOMPARE(reply->envelope.error(), reply->value.error());
        QCOMPARE(log.count(), 0);
        // Without an address or with the deadline passed, no request may leave. The "down" row
        // goes to the closed port, so the simulator's count would say nothing about it.
        if (origin != u"down")
            QCOMPARE(m_sim.requests("get/running/state").size(), 0u);
    }

    // Over the active profile a failure is logged as "Error:" as before, and
    // the reason is the request layer's own.
    void activeProfileLogsItsFailures()
    {
        m_sim.setFault("get/running/state", {0, sim::FaultKind::InvalidJson});
        // Set before the call. Qt Test also fails the test when the expected message never comes,
        // so this checks the logging too.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Error: reply is not JSON")));
        const auto reply = await<RunningState>(
            [&](QObject *c, auto done) { m_services->node().getRunningState(c, done); });
        QVERIFY(reply && !reply->value);
        // The reason starts with the request layer's own words, without the "node service at"
        // prefix of a given target.
        QVERIFY(reply->value.error().startsWith(QStringLiteral("reply is not JSON")));
    }

    void cleanupTestCase() { m_sim.stop(); }
};

// Runs on a QCoreApplication: the tests need an event loop but no display.
QTEST_GUILESS_MAIN(TestReplies)
#include "tst_replies.moc"
