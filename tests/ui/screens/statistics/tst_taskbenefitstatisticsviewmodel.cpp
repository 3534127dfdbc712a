// The Task Benefit Statistics view-model against the loopback simulator: the
// worker account sent, the task rows shown as received (the profit account
// whole), failures that leave the table empty, the log lines, and a screen
// closed while the worker's reply is under way.

#include "screenfixture.h"
#include "taskbenefitstatisticsviewmodel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <memory>

using namespace ovrin;
using ovrin::sim::Fault;
using ovrin::sim::FaultKind;

namespace {

// Opens the task benefit screen's view-model on a simulator and checks the requests it sends, the
// table it fills and the lines it logs. The screen works as a chain: the worker's account is read
// first and then sent in the request for the task rows. A test prepares data or faults in the
// simulator, opens the screen, and compares the exact list of operations, which shows where the
// chain stopped. One fixture serves the whole class, and init() resets the simulator between
// tests.
const QString kProfitAcc = QStringLiteral("0x9f3c5e1a7b2d4c6e8f0a1b3c5d7e9f1a2b4c6d8e");

// Twelve rows, two more than the table shows on one page. The minute is padded to two digits, so
// row 3 reads 10:03:00. QJsonObject sorts its keys, so the column order checked later cannot come
// from the order written here.
QByteArray twelveTasks()
{
    QJsonArray rows;
    for (int i = 0; i < 12; ++i) {
        rows.append(QJsonObject{{"time", QStringLiteral("2024-05-09 10:%1:00").arg(i, 2, 10, QChar(u'0'))},
                                {"id", QStringLiteral("task-%1").arg(i)},
                                {"type", "Inference"},
                                {"base_model", "text-gen-7b"},
                                {"workload", 12.5},
                                {"income", "0.30"},
                                {"profit_acc", kProfitAcc}});
    }
    return QJsonDocument(QJsonObject{{"total", 12}, {"data", rows}}).toJson(QJsonDocument::Compact);
}

} // namespace

class TestTaskBenefitStatisticsViewModel : public QObject
{
    Q_OBJECT

private:
    test::ScreenFixture f;

private Q_SLOTS:
    void initTestCase() { QVERIFY(f.start()); }
    // The tests compare whole request lists and counts, so requests, faults and data of an earlier
    // test must not carry over.
    void init() { f.sim.reset(); }

    void showsTaskRowsAsReceived()
    {
        f.sim.setData("client/taskreward", nlohmann::json::parse(twelveTasks().toStdString()));
        auto vm = f.openAndWait<TaskBenefitStatisticsViewModel>();

        // The account has to be known before the rows can be asked for, hence this order and a
        // single request of each kind.
        QCOMPARE(f.operations(), (QStringList{"get/worker/info", "client/taskreward"}));
        QCOMPARE(f.body("client/taskreward").value("worker_acc").toString(),
                 QString::fromStdString(f.sim.workerAccount()));
        RowTable *table = vm->table();
        // totalRows() counts the full list, rowCount() just the current page: 10 of 12 now, the
        // other 2 after next(). Row 1 of the second page is then 10 + 1, task-11.
        QCOMPARE(table->totalRows(), 12);
        QCOMPARE(table->rowCount(), 10);
        // Column order, numbers in their shortest form, the address unmasked.
        QCOMPARE(test::cells(table, 0), (QStringList{"2024-05-09 10:00:00", "task-0", "Inference", "text-gen-7b",
                                                     "12.5", "0.30", kProfitAcc}));
        table->next();
        QCOMPARE(table->rowCount(), 2);
        QCOMPARE(test::cells(table, 1).value(1), QStringLiteral("task-11"));
    }

    void failureLeavesTableEmpty_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QStringList>("expectedOps");

        // A bad worker reply leaves no account to ask with, so the task request must not go out.
        // When the tasks themselves fail, both requests have been sent.
        const QStringList workerOnly{"get/worker/info"};
        const QStringList both{"get/worker/info", "client/taskreward"};
        QTest::addRow("worker: code 500") << "get/worker/info"
                                          << "code500" << QByteArray() << workerOnly;
        QTest::addRow("worker: empty body") << "get/worker/info"
                                            << "emptyBody" << QByteArray() << workerOnly;
        QTest::addRow("worker: data false") << "get/worker/info"
                                            << "dataFalse" << QByteArray() << workerOnly;
        QTest::addRow("tasks: code 500") << "client/taskreward"
                                         << "code500" << QByteArray() << both;
        QTest::addRow("tasks: invalid JSON") << "client/taskreward"
                                             << "invalidJson" << QByteArray() << both;
        QTest::addRow("tasks: data 0") << "client/taskreward"
                                       << "dataZero" << QByteArray() << both;
        // A reply without a fault whose total claims 3 rows but which has no list: the table must
        // still count 0.
        QTest::addRow("tasks: no list") << "client/taskreward"
                                        << "" << QByteArray(R"({"total":3})") << both;
    }
    void failureLeavesTableEmpty()
    {
        QFETCH(QString, operation);
        QFETCH(QString, fault);
        QFETCH(QByteArray, data);
        QFETCH(QStringList, expectedOps);
        // An empty column means "leave this alone": a row sets either a fault or data. The name
        // must be one that faultKindFromName() knows, since its result is dereferenced.
        if (!fault.isEmpty())
            f.sim.setFault(operation.toStdString(), Fault{0, *sim::faultKindFromName(fault.toStdString())});
        if (!data.isEmpty())
            f.sim.setData(operation.toStdString(), nlohmann::json::parse(data.toStdString()));

        auto vm = f.openAndWait<TaskBenefitStatisticsViewModel>();
        // Gives a stray request time to reach the simulator before the list is compared;
        // operations() leaves out the probes sent here.
        QVERIFY(f.settle());
        QCOMPARE(f.operations(), expectedOps);
        QCOMPARE(vm->table()->totalRows(), 0);
    }

    void logsEachStep_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("expectedCode");
        QTest::addRow("good reply") << "" << 200;
        QTest::addRow("reply not good") << "code500" << 500;
    }
    void logsEachStep()
    {
        QFETCH(QString, fault);
        QFETCH(int, expectedCode);
        if (!fault.isEmpty())
            f.sim.setFault("client/taskreward", Fault{0, *sim::faultKindFromName(fault.toStdString())});
        // Created before the screen opens, so that the first step's line is caught as well.
        test::UiLog log;
        auto vm = f.openAndWait<TaskBenefitStatisticsViewModel>();

        QCOMPARE(log.withLabel("workerAddress in"), QStringList{"workerAddress in"});
        QCOMPARE(log.withLabel("tasks in"),
                 QStringList{QStringLiteral("tasks in %1").arg(QString::fromStdString(f.sim.workerAccount()))});
        // The reply is logged once whether good or not. What follows the label is parsed as JSON,
        // so the code can be compared without relying on the layout of the text.
        const QStringList res = log.withLabel("tasks res");
        QCOMPARE(res.size(), 1);
        const QJsonObject reply =
            QJsonDocument::fromJson(res.first().mid(QStringLiteral("tasks res ").size()).toUtf8()).object();
        QCOMPARE(reply.value("code").toInt(), expectedCode);
    }

    void closedScreenSendsNothingMore()
    {
        // FaultKind::None leaves the reply good and just late, which keeps it under way while the
        // screen is closed.
        f.sim.setFault("get/worker/info", Fault{300, FaultKind::None});
        auto vm = std::make_unique<TaskBenefitStatisticsViewModel>();
        vm->setServices(f.services.get());
        vm->load();
        // Closing has to wait until the request has arrived; otherwise the test might close a
        // screen that had sent nothing yet.
        QTRY_COMPARE_WITH_TIMEOUT(f.sim.requests("get/worker/info").size(), std::size_t(1), 10000);
        vm.reset();

        QObject probe;
        bool answered = false;
        // This request is delayed like the screen's own and was sent later, so once it is answered
        // the closed screen's reply has had its turn.
        f.services->node().getWorkerInfo(&probe, [&](Reply<WorkerInfo>) { answered = true; });
        QTRY_VERIFY_WITH_TIMEOUT(answered, 10000);
        QVERIFY(f.settle());
        // One worker request is the screen's, the other the probe's. A client/taskreward here
        // would mean that the closed screen went on.
        QCOMPARE(f.operations(), (QStringList{"get/worker/info", "get/worker/info"}));
    }
};

QTEST_GUILESS_MAIN(TestTaskBenefitStatisticsViewModel)
#include "tst_taskbenefitstatisticsviewmodel.moc"
