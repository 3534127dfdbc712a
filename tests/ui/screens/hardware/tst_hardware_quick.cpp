// Qt Quick Test runner for the hardware views, fed by the loopback simulator.
// QML changes the simulated GPU list through `simControl`.
#include "quickpictures.h"
#include "screenfixture.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>


// Lets QML test cases change the simulated GPU list while the views are running. It keeps only a
// reference, so the simulator must outlive this object.
class SimControl : public QObject
{
    Q_OBJECT

public:
    explicit SimControl(ovrin::sim::Simulator &sim) : m_sim(sim) {}

    // `count` GPUs named "GPU 0", "GPU 1", ... with 8 GiB more memory each.
    Q_INVOKABLE void setGpuCount(int count)
    {
        // Starting from an explicit array makes a count of 0 send an empty list; a
        // default-constructed json value would be null instead.
        nlohmann::json list = nlohmann::json::array();
        // For i = 2 this gives "GPU 2", temperature 52, usage 20, power 102 and 24 GiB. The LL
        // factor keeps the memory product in 64 bits, since even 8 GiB overflows a 32-bit int.
        for (int i = 0; i < count; ++i)
            list.push_back({{"seq", i},
                            {"model", "GPU " + std::to_string(i)},
                            {"temp", 50 + i},
                            {"usage", 10 * i},
                            {"power_rating", 100 + i},
                            {"mem_total", (i + 1) * 8LL * 1024 * 1024 * 1024},
                            {"status", "Working"}});
        m_sim.setGpus(list);
    }

private:
    ovrin::sim::Simulator &m_sim;
};

class Setup : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable()
    {
        m_fixture = std::make_unique<ovrin::test::ScreenFixture>();
        m_fixture->sim.setData("get/hardware/info", nlohmann::json::parse(R"({"cpu_name":"x86-64 16-Core Processor",
            "cpu_frequency":"3.60GHz","cpu_usage":41.5,"ram_usage":60,"disk_usage":90,
            "ram_size":17179869184,"disk_size":500000000000})"));
        m_fixture->sim.setWorkerAccount("0x52908400098527886E0F7030069857D2E4169EE7");
        if (!m_fixture->start())
            qFatal("the simulator did not start");
        // Built from the fixture's own simulator, so it can only come after the fixture exists.
        m_control = std::make_unique<SimControl>(m_fixture->sim);
    }
    // Qt Quick Test calls this for the engine of each QML test file, while the fixture and control
    // are shared by them all. A GPU list set by one file therefore stays in force for the next.
    // Context properties take no ownership; Setup keeps both objects.
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/"));
        ovrin::test::installProgramPictures(*engine);
        engine->rootContext()->setContextProperty(QStringLiteral("testServices"), m_fixture->services.get());
        engine->rootContext()->setContextProperty(QStringLiteral("simControl"), m_control.get());
    }

private:
    std::unique_ptr<ovrin::test::ScreenFixture> m_fixture;
    // Declared after the fixture so that it is destroyed first, before the simulator it refers to.
    std::unique_ptr<SimControl> m_control;
};

QUICK_TEST_MAIN_WITH_SETUP(hardware, Setup)

#include "tst_hardware_quick.moc"
