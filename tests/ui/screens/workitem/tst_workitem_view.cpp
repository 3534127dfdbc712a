// The Work Item view binds the view-model's values to the right places.

#include "assetimageprovider.h"
#include "assetscheme.h"
#include "services.h"
#include "simulator.h"
#include "testsupport.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>


using namespace ovrin;
using nlohmann::json;

class TestWorkItemView : public QObject
{
    Q_OBJECT

private:
    // Declared first and so destroyed last, which keeps the temporary home in place until the
    // services and the simulator are gone.
    test::TempHome m_home;
    test::TestServices m_services;
    sim::Simulator m_sim;

    // Searches all descendants by objectName and gives null when there is no match. The callers
    // use the result at once, so a name passed here has to exist in the loaded view.
    template <typename T = QQuickItem>
    T *find(QObject *root, const char *name)
    {
        return root->findChild<T *>(QLatin1String(name));
    }

    // The texts of the Text items under `item`, joined.
    static QString textUnder(QQuickItem *item)
    {
        QStringList texts;
        // The search goes through all levels, not just direct children. The class is matched by
        // its name because QQuickText is declared only in a private Qt header.
        for (QQuickItem *child : item->findChildren<QQuickItem *>()) {
            if (child->inherits("QQuickText"))
                texts.append(child->property("text").toString());
        }
        return texts.join(u' ');
    }

    // The gauge tiles ordered by where they stand on screen, each as its
    // captions and value.
    static QStringList tilesInPlace(QObject *root)
    {
        // findChildren follows the object tree, which says nothing about position, so the tiles
        // are sorted by their scene coordinates before they are compared.
        auto tiles = root->findChildren<QQuickItem *>(QStringLiteral("pieChart"));
        std::sort(tiles.begin(), tiles.end(), [](QQuickItem *a, QQuickItem *b) {
            // Two tiles count as being on one line when their y values agree up to rounding, and
            // then x decides. The 1 is added because qFuzzyCompare is a relative comparison and
            // does not work near 0, where the first line may stand.
            const QPointF pa = a->mapToScene({0, 0}), pb = b->mapToScene({0, 0});
            return qFuzzyCompare(pa.y() + 1, pb.y() + 1) ? pa.x() < pb.x() : pa.y() < pb.y();
        });
        QStringList out;
        for (QQuickItem *tile : tiles) {
            // A tile without a value yields "-", so it cannot be mistaken for one that shows 0.
            const QVariant value = tile->property("value");
            out.append(tile->property("caption1").toString() + u' ' + tile->property("caption2").toString() + u' '
                       + (value.isValid() ? QString::number(value.toDouble()) : QStringLiteral("-")));
        }
        return out;
    }

private Q_SLOTS:
    // The simulator has to run first because its origins go into the environment file, and that
    // file is written before the services start.
    void initTestCase()
    {
        QVERIFY(m_sim.start());
        QVERIFY(m_home.writeEnv(
            test::envJson(QString::fromStdString(m_sim.nodeOrigin()), QString::fromStdString(m_sim.consoleOrigin()))));
        QVERIFY(m_services.start());
    }

    void valuesLandInTheirPlaces()
    {
        const std::int64_t now = QDateTime::currentSecsSinceEpoch();
        m_sim.setData("get/running/state", json{{"running_time", now - 3725},
                                                {"completed_task_count", 77},
                                                {"nm_delay_time", 31},
                                                {"nm_location", "Oslo"},
                                                {"nm_ip_addr", "x"}});
        m_sim.setData("get/running/tp", 12.5);
        m_sim.setGpus(json::array({{{"seq", 1}, {"model", "G1"}, {"temp", 40}, {"usage", 25}, {"power_rating", 150}},
                                   {{"seq", 2}, {"model", "G2"}, {"temp", 41}, {"usage", 26}, {"power_rating", 151}}}));
        m_sim.setData("get/hardware/info", json{{"cpu_usage", 11},
                                                {"ram_usage", 22},
                                                {"disk_usage", 33},
                                                {"cpu_name", "c"},
                                                {"ram_size", 1},
                                                {"disk_size", 1}});
        m_sim.setAccounts({"0x1234567890abcdef"});
        m_sim.setCurrentAccount("0x1234567890abcdef");
        m_sim.setData("client/totalreward", json{{"total", 1234.5}, {"unclaimed", 1}, {"claimed", 2}});
        m_sim.setReceiving(true);

        QQmlApplicationEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        assets::AssetNetworkAccessManagerFactory pictures;
        engine.setNetworkAccessManagerFactory(&pictures);
        AssetImageProvider::install(engine);
        engine.setInitialProperties({{QStringLiteral("services"), QVariant::fromValue(m_services.get())}});
        engine.loadData(R"(
            import QtQuick
            import App.Screens.WorkItem
            Window { id: w; width: 1600; height: 900; visible: true
                required property QtObject services
                WorkItemView { width: 1500; services: w.services; routeId: "" } })");
        QCOMPARE(engine.rootObjects().size(), 1);
        QObject *root = engine.rootObjects().first();

        QTRY_COMPARE(find(root, "item_data")->property("text").toString(), QStringLiteral("12.5 TP/ s"));
        QTRY_COMPARE(textUnder(find(root, "info_location")), QStringLiteral("Oslo"));
        // 3725 s before the local clock, plus however long the reply took.
        QTRY_VERIFY(!find(root, "info_running_time")->property("value").toString().isEmpty());
        const std::int64_t waited = QDateTime::currentSecsSinceEpoch() - now;
        const QString runningTime = find(root, "info_running_time")->property("value").toString();
        const auto hms = QRegularExpression(QStringLiteral("^(\\d\\d):(\\d\\d):(\\d\\d)$")).match(runningTime);
        QVERIFY2(hms.hasMatch(), qPrintable(runningTime));
        const std::int64_t shown = hms.captured(1).toLongLong() * 3600 + hms.captured(2).toLongLong() * 60
                                   + hms.captured(3).toLongLong();
        QVERIFY2(shown >= 3725 && shown <= 3725 + waited, qPrintable(runningTime));
        QCOMPARE(find(root, "info_completed_tasks")->property("value").toString(), QStringLiteral("77"));
        QCOMPARE(find(root, "info_network_lag")->property("value").toString(), QStringLiteral("31"));
        QTRY_COMPARE(find(root, "startStopButton")->property("text").toString(), QStringLiteral("Stop"));
        QTRY_COMPARE(find(root, "carouselModel")->property("text").toString(), QStringLiteral("G1"));
        QTRY_COMPARE(find(root, "account_num")->property("text").toString(),
                     QStringLiteral("0x1234") + QString(24, u'*') + QStringLiteral("cdef"));
        QTRY_VERIFY(
            find(root, "account_balance_number")->property("text").toString().contains(QStringLiteral("1234.5")));
        QTRY_COMPARE(find(root, "versionText")->property("text").toString(), QStringLiteral("Version 0.0.1"));

        // The six tiles where they stand (lines of three, left to right),
        // each with its captions and value.
        QCOMPARE(root->findChildren<QQuickItem *>(QStringLiteral("pieChart")).size(), 6);
        QTRY_COMPARE(tilesInPlace(root),
                     (QStringList{"GPU TEMPERATURE 40", "GPU OCCUPANCY 25", "GPU CONSUMPTION 150", "CPU OCCUPANCY 11",
                                  "RAM OCCUPANCY 22", "HARD DISK CONSUMPTION 33"}));

        // ">" moves every GPU gauge to the second GPU, and only those.
        QTest::mouseClick(qobject_cast<QQuickWindow *>(root), Qt::LeftButton, {},
                          find(root, "rightBtn")->mapToScene({2, 2}).toPoint());
        QTRY_COMPARE(find(root, "carouselModel")->property("text").toString(), QStringLiteral("G2"));
        QTRY_COMPARE(tilesInPlace(root),
                     (QStringList{"GPU TEMPERATURE 41", "GPU OCCUPANCY 26", "GPU CONSUMPTION 151", "CPU OCCUPANCY 11",
                                  "RAM OCCUPANCY 22", "HARD DISK CONSUMPTION 33"}));
    }

    // The services are still alive at this point, because the members are destroyed only with the
    // test object.
    void cleanupTestCase() { m_sim.stop(); }
};

// The test opens a window, so it needs the main function that creates a GUI application.
QTEST_MAIN(TestWorkItemView)
#include "tst_workitem_view.moc"
