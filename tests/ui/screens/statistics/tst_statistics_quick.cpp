// Qt Quick Test runner for the statistics views, fed by the loopback simulator.
#include "quickpictures.h"
#include "screenfixture.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>


// Starts the simulator with fixed daily and task data, then hands its services to the QML tests as
// `testServices`. Qt Quick Test calls applicationAvailable() before qmlEngineAvailable(), so the
// fixture exists by the time the engine asks for it. A simulator that does not start ends the run
// at once.
class Setup : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable()
    {
        m_fixture = std::make_unique<ovrin::test::ScreenFixture>();
        m_fixture->sim.setData("client/tasksperday", nlohmann::json::parse(R"({"total":2,"data":[
            {"time":"2024-05-09","exec_duration":"20h 5m","total_workload":1200,"total_tasks":3},
            {"time":"2024-05-08","exec_duration":"19h","total_workload":900,"total_tasks":2}]})"));
        // The network lists just 9 May while the owner has 8 May as well, so the views get one day
        // with network figures and one without.
        m_fixture->sim.setData("client/globaltasksperday", nlohmann::json::parse(R"({"total":1,"data":[
            {"time":"2024-05-09","total_workload":140000000,"total_tasks":70000}]})"));
        m_fixture->sim.setData("client/taskreward", nlohmann::json::parse(R"({"total":1,"data":[
            {"time":"2024-05-09 10:00:00","id":"t-1","type":"Inference","base_model":"text-gen-7b",
             "workload":12.5,"income":"0.30","profit_acc":"0x9f3c5e1a7b2d4c6e8f0a1b3c5d7e9f1a2b4c6d8e"}]})"));
        if (!m_fixture->start())
            qFatal("the simulator did not start");
    }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/"));
        ovrin::test::installProgramPictures(*engine);
        engine->rootContext()->setContextProperty(QStringLiteral("testServices"), m_fixture->services.get());
    }

private:
    std::unique_ptr<ovrin::test::ScreenFixture> m_fixture;
};

QUICK_TEST_MAIN_WITH_SETUP(statistics, Setup)

#include "tst_statistics_quick.moc"
