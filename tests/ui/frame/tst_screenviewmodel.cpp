// The screen base's protocol against the loopback simulator: the lines a
// step writes for each kind of reply (and none of a reply that never came),
// when its `apply` runs, the opening that `loading` follows through chained
// steps, and services taken away or never given.

#include "screenfixture.h"
#include "screenviewmodel.h"

#include <QTest>

#include <functional>

using namespace ovrin;
using ovrin::sim::Fault;
using ovrin::sim::FaultKind;

namespace {

// A screen whose opening is whatever the test makes it.
class ProbeScreen : public ScreenViewModel
{
public:
    using Step = ScreenViewModel::Step;
    using ScreenViewModel::call;
    using ScreenViewModel::step;

    std::function<void()> opening;
    // What `loading` went through, in order.
    QStringList loadingChanges;

    ProbeScreen()
    {
        connect(this, &ScreenViewModel::loadingChanged, this,
                [this] { loadingChanges.append(loading() ? QStringLiteral("on") : QStringLiteral("off")); });
    }

protected:
    void open() override
    {
        if (opening)
            opening();
    }
};

constexpr char kRate[] = "get/running/tp";
constexpr char kGpus[] = "list/gpu/info";

} // namespace

class TestScreenViewModel : public QObject
{
    Q_OBJECT

private:
    test::ScreenFixture f;

private Q_SLOTS:
    void initTestCase() { QVERIFY(f.start()); }
    void init() { f.sim.reset(); }

    void stepLines_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("logsIn");
        QTest::addColumn<bool>("logsReply");
        QTest::addColumn<bool>("logsData");
        QTest::addColumn<bool>("codeOnly");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("applied");
        const QString good = QString::fromUtf8(R"(probe res {"code":200,"data":7,"msg":"success"})");
        const auto none = int(FaultKind::None);
        QTest::addRow("good") << none << QByteArray("7") << true << true << false << false
                              << QStringList{"probe in a b", good} << QStringList{"7"};
        QTest::addRow("good, data line") << none << QByteArray("7") << true << false << true << false
                                         << QStringList{"probe in a b", "probe data 7"} << QStringList{"7"};
        QTest::addRow("good, no lines") << none << QByteArray("7") << false << false << false << false << QStringList{}
                                        << QStringList{"7"};
        QTest::addRow("good text") << none << QByteArray("\"x\\ny\"") << true << false << true << false
                                   << QStringList{"probe in a b", "probe data \"x\\ny\""} << QStringList{"\"x\\ny\""};
        QTest::addRow("not good: code 500")
            << int(FaultKind::Code500) << QByteArray() << true << true << true << false
            << QStringList{"probe in a b", R"(probe res {"code":500,"data":null,"msg":"internal error"})"}
            << QStringList{};
        QTest::addRow("not good: data 0")
            << int(FaultKind::DataZero) << QByteArray() << true << true << false << false
            << QStringList{"probe in a b", R"(probe res {"code":200,"data":0,"msg":"success"})"} << QStringList{};
        QTest::addRow("data 0, code only")
            << int(FaultKind::DataZero) << QByteArray() << true << true << false << true
            << QStringList{"probe in a b", R"(probe res {"code":200,"data":0,"msg":"success"})"} << QStringList{"0"};
        // A reply that is not JSON is its text, and no envelope.
        QTest::addRow("not good: HTML 500")
            << int(FaultKind::Http500Html) << QByteArray() << true << true << true << true
            << QStringList{"probe in a b", "probe res \"<html><head><title>500 Internal Server Error</title></head>"
                                           "<body><h1>500 Internal Server Error</h1></body></html>\\n\""}
            << QStringList{};
        QTest::addRow("request failed: cut JSON") << int(FaultKind::InvalidJson) << QByteArray() << true << true << true
                                                  << true << QStringList{"probe in a b"} << QStringList{};
    }
    void stepLines()
    {
        QFETCH(int, fault);
        QFETCH(QByteArray, data);
        QFETCH(bool, logsIn);
        QFETCH(bool, logsReply);
        QFETCH(bool, logsData);
        QFETCH(bool, codeOnly);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, applied);
        if (!data.isEmpty())
            f.sim.setData(kRate, nlohmann::json::parse(data.toStdString()));
        f.sim.setFault(kRate, Fault{0, FaultKind(fault)});
        test::UiLog log;
        ProbeScreen screen;
        screen.setServices(f.services.get());
        QStringList values;
        screen.opening = [&] {
            screen.step({.name = "probe",
                         .in = {"a", "b"},
                         .logsIn = logsIn,
                         .logsReply = logsReply,
                         .logsData = logsData,
                         .check = codeOnly ? ReplyCheck::CodeOnly : ReplyCheck::Data},
                        screen.call(&NodeService::getRunningTp),
                        [&](const auto &value) { values.append(jsonText(value)); });
        };
        screen.load();
        QVERIFY(screen.loading());
        QTRY_VERIFY_WITH_TIMEOUT(!screen.loading(), 10000);
        QCOMPARE(log.lines(), lines);
        QCOMPARE(values, applied);
        QCOMPARE(screen.loadingChanges, (QStringList{"on", "off"}));
    }

    // A step that `apply` starts keeps the opening going; steps that do not
    // count towards it do not start or hold it.
    void openingFollowsChainedSteps()
    {
        f.sim.setFault(kGpus, Fault{300, FaultKind::None});
        ProbeScreen screen;
        screen.setServices(f.services.get());
        bool second = false;
        screen.opening = [&] {
            screen.step({.name = "first", .logsIn = false}, screen.call(&NodeService::getRunningTp), [&](const auto &) {
                screen.step({.name = "second", .logsIn = false}, screen.call(&NodeService::listGpuInfo),
                            [&](const auto &) { second = true; });
            });
        };
        screen.load();
        QTRY_VERIFY_WITH_TIMEOUT(!screen.loading(), 10000);
        QVERIFY(second);
        QCOMPARE(screen.loadingChanges, (QStringList{"on", "off"}));

        // A step outside the opening leaves `loading` alone.
        bool refreshed = false;
        screen.step({.name = "later", .logsIn = false, .atOpening = false}, screen.call(&NodeService::getRunningTp),
                    [&](const auto &) { refreshed = true; });
        QTRY_VERIFY(refreshed);
        QCOMPARE(screen.loadingChanges, (QStringList{"on", "off"}));
    }

    // Services taken away drop the replies under way and end the opening;
    // nothing of the late reply is written or applied.
    void servicesTakenAwayEndTheOpening()
    {
        f.sim.setFault(kRate, Fault{300, FaultKind::None});
        test::UiLog log;
        ProbeScreen screen;
        screen.setServices(f.services.get());
        bool applied = false;
        screen.opening = [&] {
            screen.step({.name = "probe", .logsReply = true}, screen.call(&NodeService::getRunningTp),
                        [&](const auto &) { applied = true; });
        };
        screen.load();
        QTRY_COMPARE(f.sim.requests(kRate).size(), size_t(1));
        QVERIFY(screen.loading());
        screen.setServices(nullptr);
        QVERIFY(!screen.loading());
        // A request sent after it, under the same delay, is answered after
        // the dropped one would have been.
        QVERIFY(f.settle());
        QVERIFY(!applied);
        QCOMPARE(log.lines(), QStringList{"probe in"});
        QCOMPARE(screen.loadingChanges, (QStringList{"on", "off"}));
    }

    // A view-model loads once, and only once it has services.
    void loadsOnceWithServices()
    {
        ProbeScreen screen;
        int openings = 0;
        screen.opening = [&] { ++openings; };
        screen.load();
        QCOMPARE(openings, 0);
        screen.setServices(f.services.get());
        screen.load();
        screen.load();
        QCOMPARE(openings, 1);
    }
};

QTEST_GUILESS_MAIN(TestScreenViewModel)
#include "tst_screenviewmodel.moc"
