// The Workload Statistics view-model against the loopback simulator: the
// window sent for the network's days, the merge of the network's days into
// the owner's, the rule that rows show only after both console replies were
// good, the log lines, and a screen closed while a reply is under way.

#include "screenfixture.h"
#include "workloadstatisticsviewmodel.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <memory>

using namespace ovrin;
using ovrin::sim::Fault;
using ovrin::sim::FaultKind;

namespace {

// Runs the workload screen's view-model on a simulator through its chain of three requests: the
// worker's account, the owner's days, and the network's days for the window those owner days span.
// Data or faults set beforehand decide how far the chain gets, and the simulator's request list
// shows it. The table is filled at the end, from the owner's days with the network's figures added
// to those with an equal time. One fixture is shared by the tests, and init() resets the simulator
// between them.
QJsonValue parse(const QByteArray &text) { return QJsonDocument::fromJson("[" + text + "]").array().first(); }

// Shared by the merge, window and log tests, which all rely on its single day, 2024-05-09.
const QByteArray kOneOwnerDay =
    R"({"total":1,"data":[{"time":"2024-05-09","exec_duration":"20h 5m","total_workload":1200,"total_tasks":3}]})";
// Newest day first. The workloads 100, 200 and 300 differ, so a figure merged into the wrong day
// would show.
const QByteArray kThreeOwnerDays = R"({"total":3,"data":[
    {"time":"2024-05-09","exec_duration":"20h","total_workload":100,"total_tasks":1},
    {"time":"2024-05-08","exec_duration":"21h","total_workload":200,"total_tasks":2},
    {"time":"2024-05-07","exec_duration":"22h","total_workload":300,"total_tasks":3}]})";

} // namespace

class TestWorkloadStatisticsViewModel : public QObject
{
    Q_OBJECT

private:
    test::ScreenFixture f;

private Q_SLOTS:
    void initTestCase() { QVERIFY(f.start()); }
    // Faults and data stay set in the simulator until a reset, and the request counts below assume
    // a log that starts empty.
    void init() { f.sim.reset(); }

    void showsMergedRowsWhenBothRepliesAreGood_data()
    {
        // expectedRows is the full merged list held by the table; expectedFirstCells is what the
        // first row shows of it.
        QTest::addColumn<QByteArray>("ownerData");
        QTest::addColumn<QByteArray>("networkData");
        QTest::addColumn<QByteArray>("expectedRows");
        QTest::addColumn<QStringList>("expectedFirstCells");

        // Both sides carry an exec_duration for this day. The owner's "20h 5m" must win over the
        // network's "24h 0m": just the workload and task count are taken over, under global_
        // names.
        QTest::addRow("one day")
            << kOneOwnerDay << QByteArray(R"({"total":1,"data":[{"time":"2024-05-09","exec_duration":"24h 0m",
                            "total_workload":140000000,"total_tasks":70000}]})")
            << QByteArray(R"([{"time":"2024-05-09","exec_duration":"20h 5m","total_workload":1200,"total_tasks":3,
                            "global_workload":140000000,"global_tasks":70000}])")
            << QStringList{"2024-05-09", "20h 5m", "140000000", "70000", "1200", "3"};
        // The network lists 9 May twice, with 10/1 and then 20/2, and the row gets 20/2. Its 6 May
        // has no owner's day and is dropped. The owner's 8 and 7 May have no network day and stay
        // without the global_ keys, not with zeros.
        QTest::addRow("unmatched days and the last equal day wins")
            << kThreeOwnerDays
            << QByteArray(R"({"total":3,"data":[{"time":"2024-05-09","total_workload":10,"total_tasks":1},
                            {"time":"2024-05-06","total_workload":99,"total_tasks":9},
                            {"time":"2024-05-09","total_workload":20,"total_tasks":2}]})")
            << QByteArray(R"([{"time":"2024-05-09","exec_duration":"20h","total_workload":100,"total_tasks":1,
                              "global_workload":20,"global_tasks":2},
                             {"time":"2024-05-08","exec_duration":"21h","total_workload":200,"total_tasks":2},
                             {"time":"2024-05-07","exec_duration":"22h","total_workload":300,"total_tasks":3}])")
            << QStringList{"2024-05-09", "20h", "20", "2", "100", "1"};
        // Times are compared as received, not as dates: "2024/05/09" is not "2024-05-09", and the
        // number 1715126400000 is not the string with the same digits. No row gains a network
        // figure, and keys the owner's data lacks show as empty cells.
        QTest::addRow("times that differ only in form do not match")
            << QByteArray(R"({"total":2,"data":[{"time":"2024-05-09","total_tasks":1},
                            {"time":1715126400000,"total_tasks":2}]})")
            << QByteArray(R"({"total":3,"data":[{"time":"2024/05/09","total_tasks":7},
                            {"time":"2024-05-09T00:00:00","total_tasks":8},{"time":"1715126400000","total_tasks":9}]})")
            << QByteArray(R"([{"time":"2024-05-09","total_tasks":1},{"time":1715126400000,"total_tasks":2}])")
            << QStringList{"2024-05-09", "", "", "", "", "1"};
        // An empty list is still a good reply, so the owner's days appear. A network reply with no
        // list at all shows nothing, as stopsAndShowsNothing checks.
        QTest::addRow("empty network list shows the owner's days")
            << kThreeOwnerDays << QByteArray(R"({"total":0,"data":[]})")
            << QByteArray(R"([{"time":"2024-05-09","exec_duration":"20h","total_workload":100,"total_tasks":1},
                             {"time":"2024-05-08","exec_duration":"21h","total_workload":200,"total_tasks":2},
                             {"time":"2024-05-07","exec_duration":"22h","total_workload":300,"total_tasks":3}])")
            << QStringList{"2024-05-09", "20h", "", "", "100", "1"};
    }
    void showsMergedRowsWhenBothRepliesAreGood()
    {
        QFETCH(QByteArray, ownerData);
        QFETCH(QByteArray, networkData);
        QFETCH(QByteArray, expectedRows);
        QFETCH(QStringList, expectedFirstCells);
        f.sim.setData("client/tasksperday", nlohmann::json::parse(ownerData.toStdString()));
        f.sim.setData("client/globaltasksperday", nlohmann::json::parse(networkData.toStdString()));

        auto vm = f.openAndWait<WorkloadStatisticsViewModel>();
        QVERIFY(!vm->loading());
        QCOMPARE(f.body("client/tasksperday").value("worker_acc").toString(),
                 QString::fromStdString(f.sim.workerAccount()));
        // The rows are compared as JSON, types included. The cells then fix the column order: day,
        // duration, the network's workload and tasks, the owner's workload and tasks.
        QCOMPARE(QJsonValue(vm->table()->rows()), parse(expectedRows));
        QCOMPARE(test::cells(vm->table(), 0), expectedFirstCells);
    }

    // The window runs from the oldest listed day as received to the end of
    // the newest day in local time. The expected texts hold for the zones in
    // which the test is registered.
    void sendsTheOwnersWindow_data()
    {
        QTest::addColumn<QByteArray>("ownerData");
        QTest::addColumn<QByteArray>("expectedStart");
        QTest::addColumn<QString>("expectedEnd");

        // Taken on the tested date, so that daylight saving, if the zone has it, is counted in.
        const int offset = QDateTime(QDate(2024, 5, 9), QTime(12, 0)).offsetFromUtc();
        // The oldest day stands last and the newest first, so start and end must come from
        // different entries.
        const QByteArray manyDays = R"({"data":[{"time":"2024-05-09"},{"time":"2024-05-01"},{"time":"2024-04-12"}]})";
        // 20:00 UTC on 9 May is 04:00 on 10 May at UTC+8 but 15:00 on 9 May at UTC-5, so the
        // newest local day differs between the zones. The second entry is a number, to see that
        // the start keeps its type.
        const QByteArray utcEvening = R"({"data":[{"time":"2024-05-09T20:00:00Z"},{"time":1714521600000}]})";
        if (offset == 8 * 3600) {
            // The local day ends at 23:59:59.999; eight hours less gives 15:59:59.999 UTC on the
            // same date.
            QTest::addRow("one day") << kOneOwnerDay << QByteArray(R"("2024-05-09")")
                                     << QStringLiteral("2024-05-09T15:59:59.999Z");
            QTest::addRow("many days") << manyDays << QByteArray(R"("2024-04-12")")
                                       << QStringLiteral("2024-05-09T15:59:59.999Z");
            QTest::addRow("UTC evening is the next local day, number start kept")
                << utcEvening << QByteArray("1714521600000") << QStringLiteral("2024-05-10T15:59:59.999Z");
        } else if (offset == -5 * 3600) {
            // Five hours are added here, so the end of 9 May falls at 04:59:59.999 UTC on 10 May.
            QTest::addRow("one day") << kOneOwnerDay << QByteArray(R"("2024-05-09")")
                                     << QStringLiteral("2024-05-10T04:59:59.999Z");
            QTest::addRow("many days") << manyDays << QByteArray(R"("2024-04-12")")
                                       << QStringLiteral("2024-05-10T04:59:59.999Z");
            QTest::addRow("UTC evening is the same local day, number start kept")
                << utcEvening << QByteArray("1714521600000") << QStringLiteral("2024-05-10T04:59:59.999Z");
        } else {
            // The expected ends are written out for two offsets. Elsewhere no row has been added,
            // and the whole test is skipped instead of failing.
            QSKIP("registered to run at UTC+8 and UTC-5");
        }
    }
    void sendsTheOwnersWindow()
    {
        QFETCH(QByteArray, ownerData);
        QFETCH(QByteArray, expectedStart);
        QFETCH(QString, expectedEnd);
        f.sim.setData("client/tasksperday", nlohmann::json::parse(ownerData.toStdString()));

        auto vm = f.openAndWait<WorkloadStatisticsViewModel>();
        // body() returns an empty object when there is no such request, so the count is checked
        // first to give a clear failure.
        QCOMPARE(f.sim.requests("client/globaltasksperday").size(), std::size_t(1));
        const QJsonObject body = f.body("client/globaltasksperday");
        // Compared as a JSON value, so a number sent as text would fail. parse() wraps its text in
        // an array because QJsonDocument takes no bare string or number in Qt's older parser
        // terms; the first element is the value meant.
        QCOMPARE(body.value("start_time"), parse(expectedStart));
        QCOMPARE(body.value("end_time").toString(), expectedEnd);
    }

    // Every way the chain can stop: what was sent, and the table stays empty.
    void stopsAndShowsNothing_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QStringList>("expectedOps");

        // Each list extends the one before by a step, so the list a row expects names the step at
        // which the chain ended.
        const QStringList workerOnly{"get/worker/info"};
        const QStringList upToOwner{"get/worker/info", "client/tasksperday"};
        const QStringList all{"get/worker/info", "client/tasksperday", "client/globaltasksperday"};
        QTest::addRow("worker: HTTP 500 page") << "get/worker/info"
                                               << "http500Html" << QByteArray() << workerOnly;
        QTest::addRow("worker: code 500") << "get/worker/info"
                                          << "code500" << QByteArray() << workerOnly;
        QTest::addRow("worker: data null") << "get/worker/info"
                                           << "dataNull" << QByteArray() << workerOnly;
        QTest::addRow("worker: invalid JSON") << "get/worker/info"
                                              << "invalidJson" << QByteArray() << workerOnly;
        QTest::addRow("owner days: code 500") << "client/tasksperday"
                                              << "code500" << QByteArray() << upToOwner;
        QTest::addRow("owner days: data 0") << "client/tasksperday"
                                            << "dataZero" << QByteArray() << upToOwner;
        // Without an owner's day there is no window to send, so the network is not asked. This is
        // unlike an empty network list, which still lets the rows show.
        QTest::addRow("owner days: empty list") << "client/tasksperday"
                                                << "" << QByteArray(R"({"total":0,"data":[]})") << upToOwner;
        QTest::addRow("owner days: no list") << "client/tasksperday"
                                             << "" << QByteArray(R"({"total":0})") << upToOwner;
        // From here on the owner's days were good and are known, yet they must not be shown
        // without a good network reply.
        QTest::addRow("network days: code 500") << "client/globaltasksperday"
                                                << "code500" << QByteArray() << all;
        QTest::addRow("network days: HTTP 500 page") << "client/globaltasksperday"
                                                     << "http500Html" << QByteArray() << all;
        QTest::addRow("network days: data false") << "client/globaltasksperday"
                                                  << "dataFalse" << QByteArray() << all;
        QTest::addRow("network days: no list") << "client/globaltasksperday"
                                               << "" << QByteArray(R"({"total":5})") << all;
    }
    void stopsAndShowsNothing()
    {
        QFETCH(QString, operation);
        QFETCH(QString, fault);
        QFETCH(QByteArray, data);
        QFETCH(QStringList, expectedOps);
        // A row fills either the fault or the data column; the empty one leaves the simulator as
        // init() left it.
        if (!fault.isEmpty())
            f.sim.setFault(operation.toStdString(), Fault{0, *sim::faultKindFromName(fault.toStdString())});
        if (!data.isEmpty())
            f.sim.setData(operation.toStdString(), nlohmann::json::parse(data.toStdString()));

        auto vm = f.openAndWait<WorkloadStatisticsViewModel>();
        QVERIFY(!vm->loading());
        // loading() turning false ends the wait, but a request sent in error might still be on its
        // way. The probes give it time to arrive and are not part of operations().
        QVERIFY(f.settle());
        QCOMPARE(f.operations(), expectedOps);
        QCOMPARE(vm->table()->totalRows(), 0);
    }

    void logsEachStep_data()
    {
        QTest::addColumn<QString>("networkFault");
        QTest::addRow("good replies") << "";
        QTest::addRow("network reply not good") << "code500";
    }
    void logsEachStep()
    {
        QFETCH(QString, networkFault);
        // Fixes the owner's day, because the logged data and the start of the window are compared
        // with it below.
        f.sim.setData("client/tasksperday", nlohmann::json::parse(kOneOwnerDay.toStdString()));
        if (!networkFault.isEmpty())
            f.sim.setFault("client/globaltasksperday", Fault{0, *sim::faultKindFromName(networkFault.toStdString())});
        // Has to exist before the screen opens, or the first lines would be lost.
        test::UiLog log;
        auto vm = f.openAndWait<WorkloadStatisticsViewModel>();

        QCOMPARE(log.withLabel("workerAddress in"), QStringList{"workerAddress in"});
        QCOMPARE(log.withLabel("totalTasks in"), QStringList{"totalTasks in"});
        // The literal goes through QJsonDocument too, so that spacing and key order follow Qt's
        // compact form on both sides.
        QCOMPARE(
            log.withLabel("totalTasks data"),
            QStringList{"totalTasks data "
                        + QString::fromUtf8(QJsonDocument::fromJson(kOneOwnerDay).toJson(QJsonDocument::Compact))});
        // The start is the owner's day as received. The end depends on the time zone and may fall
        // on 9 or 10 May in UTC, so the comparison stops at the month.
        const QStringList in = log.withLabel("globalTasks in");
        QCOMPARE(in.size(), 1);
        const QString expectedIn = QStringLiteral("globalTasks in 2024-05-09 2024-05-");
        QVERIFY2(in.first().startsWith(expectedIn), qPrintable(in.first()));
        // A reply that is not good is logged too, with its own code, before the chain ends.
        const QStringList res = log.withLabel("globalTasks res");
        QCOMPARE(res.size(), 1);
        const QJsonObject reply =
            QJsonDocument::fromJson(res.first().mid(QStringLiteral("globalTasks res ").size()).toUtf8()).object();
        QCOMPARE(reply.value("code").toInt(), networkFault.isEmpty() ? 200 : 500);
        // The steps log in the order they run.
        QVERIFY(log.lines().indexOf("workerAddress in") < log.lines().indexOf("totalTasks in"));
        QVERIFY(log.lines().indexOf(in.first()) < log.lines().indexOf(res.first()));
    }

    // A screen closed while a reply is under way sends nothing further.
    void closedScreenSendsNothingMore_data()
    {
        QTest::addColumn<QString>("delayed");
        QTest::addColumn<QStringList>("expectedOps");
        // The second entry is the test's own probe. If the closed screen went on,
        // client/tasksperday would follow.
        QTest::addRow("closed while reading the worker")
            << "get/worker/info" << QStringList{"get/worker/info", "get/worker/info"};
        // Again the last entry is the probe; the request that must be missing is
        // client/globaltasksperday.
        QTest::addRow("closed while reading the owner's days")
            << "client/tasksperday" << QStringList{"get/worker/info", "client/tasksperday", "client/tasksperday"};
    }
    void closedScreenSendsNothingMore()
    {
        QFETCH(QString, delayed);
        QFETCH(QStringList, expectedOps);
        const std::string op = delayed.toStdString();
        // The reply stays good and is just held back, so nothing but the closing can stop the
        // chain.
        f.sim.setFault(op, Fault{300, FaultKind::None});

        auto vm = std::make_unique<WorkloadStatisticsViewModel>();
        vm->setServices(f.services.get());
        vm->load();
        // Waits until the delayed request has arrived, so that the screen is closed in that very
        // step and not earlier.
        QTRY_COMPARE_WITH_TIMEOUT(f.sim.requests(op).size(), std::size_t(1), 10000);
        vm.reset();

        // A second request of the same delayed kind is answered after the
        // closed screen's would have been.
        QObject probe;
        bool answered = false;
        // The probe must use the delayed operation itself: another one would be answered at once
        // and prove nothing about the pending reply.
        if (delayed == u"get/worker/info")
            f.services->node().getWorkerInfo(&probe, [&](Reply<WorkerInfo>) { answered = true; });
        else
            f.services->console().tasksPerDay(QString::fromStdString(f.sim.workerAccount()), &probe,
                                              [&](Reply<RecordList>) { answered = true; });
        QTRY_VERIFY_WITH_TIMEOUT(answered, 10000);
        // The late reply has been dealt with by now; the probes then give a follow-up request time
        // to show in the log.
        QVERIFY(f.settle());
        QCOMPARE(f.operations(), expectedOps);
    }
};

QTEST_GUILESS_MAIN(TestWorkloadStatisticsViewModel)
#include "tst_workloadstatisticsviewmodel.moc"
