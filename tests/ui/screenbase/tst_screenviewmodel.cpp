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

    // The rate's call is judged by its operation's rule (a number, 0
    // included) unless the step brings the screen's own (`data` present).
    void stepLines_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("logsIn");
        QTest::addColumn<bool>("logsReply");
        QTest::addColumn<bool>("logsData");
        QTest::addColumn<bool>("screenRule");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("applied");
        const QString in = QStringLiteral("probe in a b");
        const QString good = QString::fromUtf8(R"(probe res {"code":200,"data":7,"msg":"success"})");
        const QString zero = QString::fromUtf8(R"(probe res {"code":200,"data":0,"msg":"success"})");
        const QString text = QStringLiteral("probe res {\"code\":200,\"data\":\"x\\ny\",\"msg\":\"success\"}");
        const auto none = int(FaultKind::None);
        const QByteArray seven("7");
        const QByteArray textData("\"x\\ny\"");
        QTest::addRow("good") << none << seven << true << true << false << false << QStringList{in, good}
                              << QStringList{"7"};
        QTest::addRow("good, data line") << none << seven << true << false << true << false
                                         << QStringList{in, "probe data 7"} << QStringList{"7"};
        QTest::addRow("good, no lines") << none << seven << false << false << false << false << QStringList{}
                                        << QStringList{"7"};
        QTest::addRow("good, the screen's rule")
            << none << seven << true << true << false << true << QStringList{in, good} << QStringList{"7"};
        QTest::addRow("rate 0, the operation's rule") << int(FaultKind::DataZero) << QByteArray() << true << true
                                                      << false << false << QStringList{in, zero} << QStringList{"0"};
        QTest::addRow("rate 0, the screen's rule") << int(FaultKind::DataZero) << QByteArray() << true << true << true
                                                   << true << QStringList{in, zero} << QStringList{};
        QTest::addRow("text, the operation's rule")
            << none << textData << true << true << true << false << QStringList{in, text} << QStringList{};
        QTest::addRow("text, the screen's rule")
            << none << textData << true << true << true << true << QStringList{in, text, "probe data \"x\\ny\""}
            << QStringList{"\"x\\ny\""};
        QTest::addRow("not good: code 500")
            << int(FaultKind::Code500) << QByteArray() << true << true << true << false
            << QStringList{in, R"(probe res {"code":500,"data":null,"msg":"internal error"})"} << QStringList{};
        // A reply that is not JSON is its text, and no envelope.
        QTest::addRow("not good: HTML 500")
            << int(FaultKind::Http500Html) << QByteArray() << true << true << true << true
            << QStringList{in, "probe res \"<html><head><title>500 Internal Server Error</title></head>"
                               "<body><h1>500 Internal Server Error</h1></body></html>\\n\""}
            << QStringList{};
        QTest::addRow("request failed: cut JSON") << int(FaultKind::InvalidJson) << QByteArray() << true << true << true
                                                  << false << QStringList{in} << QStringList{};
        QTest::addRow("request failed, the screen's rule") << int(FaultKind::InvalidJson) << QByteArray() << true
                                                           << true << true << true << QStringList{in} << QStringList{};
    }
    void stepLines()
    {
        QFETCH(int, fault);
        QFETCH(QByteArray, data);
        QFETCH(bool, logsIn);
        QFETCH(bool, logsReply);
        QFETCH(bool, logsData);
        QFETCH(bool, screenRule);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, applied);
        if (!data.isEmpty())
            f.sim.setData(kRate, nlohmann::json::parse(data.toStdString()));
        f.sim.setFault(kRate, Fault{0, FaultKind(fault)});
        test::UiLog log;
        ProbeScreen screen;
        screen.setServices(f.services.get());
        QStringList values;
        const auto keep = [&](const auto &value) { values.append(jsonText(QJsonValue(value))); };
        screen.opening = [&] {
            const ProbeScreen::Step step{
                .name = "probe", .in = {"a", "b"}, .logsIn = logsIn, .logsReply = logsReply, .logsData = logsData};
            if (screenRule)
                screen.step(step, ReplyCheck::Data, screen.call(&NodeService::getRunningTp), keep);
            else
                screen.step(step, screen.call(&NodeService::getRunningTp), keep);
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
