// Route matching, the menu highlight, history, the 24-column grid and the
// table's page arithmetic.

#include "grid24.h"
#include "router.h"
#include "rowtable.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using namespace ovrin;

class TestFrame : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void match_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("id");
        QTest::newRow("work item") << "/WorkItem"
                                   << "WorkItem"
                                   << "";
        QTest::newRow("literal wins over :id") << "/AccountManage/AddAccount"
                                               << "AddAccount"
                                               << "";
        QTest::newRow("parameter") << "/AccountManage/x"
                                   << "AccountDetail"
                                   << "x";
        QTest::newRow("encoded address") << "/AccountManage/a%2Fb%3Fc%25d"
                                         << "AccountDetail"
                                         << "a/b?c%d";
        QTest::newRow("sub-screen") << "/Dashboard/WorkloadStatistics"
                                    << "WorkloadStatistics"
                                    << "";
        QTest::newRow("gpus") << "/HardwareInformation/AllGPUInformation"
                              << "AllGPUInformation"
                              << "";
        QTest::newRow("unknown") << "/Nowhere"
                                 << ""
                                 << "";
        QTest::newRow("too deep") << "/AccountManage/a/b"
                                  << ""
                                  << "";
        QTest::newRow("case matters") << "/workitem"
                                      << ""
                                      << "";
        QTest::newRow("root matches nothing itself") << "/"
                                                     << ""
                                                     << "";
    }

    void match()
    {
        QFETCH(QString, path);
        QFETCH(QString, screen);
        QFETCH(QString, id);
        const RouteMatch m = Router::match(path);
        QCOMPARE(m.screen, screen);
        QCOMPARE(m.routeId, id);
    }

    void addressesSurviveTheRoute_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("plain") << "0x52908400098527886E0F7030069857D2E4169EE7";
        QTest::newRow("slash, query, percent") << "a/b?c=%20#d";
        QTest::newRow("non-ascii") << QString::fromUtf8("账户-äöü-🙂");
        QTest::newRow("long") << QString(10000, u'x');
        QTest::newRow("spaces") << "Add Account";
        QTest::newRow("spelled like the adding route") << "AddAccount";
    }

    void addressesSurviveTheRoute()
    {
        QFETCH(QString, address);
        const RouteMatch m = Router::match(Router::accountDetailPath(address));
        QCOMPARE(m.screen, QStringLiteral("AccountDetail"));
        QCOMPARE(m.routeId, address);
    }

    void startMovesOnToWorkItem()
    {
        Router router(nullptr);
        QSignalSpy changes(&router, &Router::currentPathChanged);
        router.open(QStringLiteral("/"));
        QCOMPARE(router.currentPath(), QStringLiteral("/WorkItem"));
        QCOMPARE(router.history(), (QStringList{QStringLiteral("/"), QStringLiteral("/WorkItem")}));
        const QStringList routes{"/WorkItem", "/Dashboard", "/AccountManage", "/HardwareInformation",
                                 "/SystemSettings"};
        QCOMPARE(std::count_if(routes.begin(), routes.end(), [&](const QString &r) { return router.isHighlighted(r); }),
                 1);
        QVERIFY(router.isHighlighted(QStringLiteral("/WorkItem")));
        QCOMPARE(changes.size(), 2);
    }

    void openingTheCurrentPathReloadsNothing()
    {
        Router router(nullptr);
        router.open(QStringLiteral("/Dashboard"));
        QSignalSpy changes(&router, &Router::currentPathChanged);
        router.open(QStringLiteral("/Dashboard"));
        QCOMPARE(changes.size(), 0);
        QCOMPARE(router.history().size(), 1);
    }

    void highlight_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("route");
        QTest::addColumn<bool>("on");
        QTest::newRow("sub-screen highlights parent") << "/Dashboard/TaskBenefitStatistics"
                                                      << "/Dashboard" << true;
        QTest::newRow("gpu table") << "/HardwareInformation/AllGPUInformation"
                                   << "/HardwareInformation" << true;
        QTest::newRow("other entry") << "/Dashboard"
                                     << "/WorkItem" << false;
        QTest::newRow("unknown path containing a route") << "/x/SystemSettings"
                                                         << "/SystemSettings" << true;
        QTest::newRow("case-sensitive") << "/dashboard"
                                        << "/Dashboard" << false;
    }

    void highlight()
    {
        QFETCH(QString, path);
        QFETCH(QString, route);
        QFETCH(bool, on);
        Router router(nullptr);
        router.open(path);
        QCOMPARE(router.isHighlighted(route), on);
    }

    void grid_data()
    {
        QTest::addColumn<QList<int>>("spans");
        QTest::addColumn<qreal>("width");
        QTest::addColumn<qreal>("gap");
        QTest::addColumn<bool>("spread");
        QTest::addColumn<QList<qreal>>("xs");
        QTest::addColumn<QList<qreal>>("widths");
        QTest::addColumn<QList<int>>("lines");
        QTest::newRow("thirds, no gap") << QList<int>{8, 8, 8} << 240.0 << 0.0 << false << QList<qreal>{0, 80, 160}
                                        << QList<qreal>{80, 80, 80} << QList<int>{0, 0, 0};
        QTest::newRow("thirds, 24px gap flush at both edges")
            << QList<int>{8, 8, 8} << 648.0 << 24.0 << false << QList<qreal>{0, 224, 448} << QList<qreal>{200, 200, 200}
            << QList<int>{0, 0, 0};
        QTest::newRow("fourth third wraps")
            << QList<int>{8, 8, 8, 8} << 240.0 << 0.0 << false << QList<qreal>{0, 80, 160, 0}
            << QList<qreal>{80, 80, 80, 80} << QList<int>{0, 0, 0, 1};
        QTest::newRow("spread two quarters to the ends")
            << QList<int>{6, 6} << 240.0 << 0.0 << false << QList<qreal>{0, 60} << QList<qreal>{60, 60}
            << QList<int>{0, 0};
        QTest::newRow("spread on") << QList<int>{6, 6} << 240.0 << 0.0 << true << QList<qreal>{0, 180}
                                   << QList<qreal>{60, 60} << QList<int>{0, 0};
        QTest::newRow("spread, five tags: second line stays left")
            << QList<int>{6, 6, 6, 6, 6} << 240.0 << 0.0 << true << QList<qreal>{0, 60, 120, 180, 0}
            << QList<qreal>{60, 60, 60, 60, 60} << QList<int>{0, 0, 0, 0, 1};
    }

    void grid()
    {
        QFETCH(QList<int>, spans);
        QFETCH(qreal, width);
        QFETCH(qreal, gap);
        QFETCH(bool, spread);
        QFETCH(QList<qreal>, xs);
        QFETCH(QList<qreal>, widths);
        QFETCH(QList<int>, lines);
        const auto cells = Grid24::place(spans, width, gap, spread);
        QCOMPARE(cells.size(), spans.size());
        for (qsizetype i = 0; i < cells.size(); ++i) {
            QVERIFY2(qAbs(cells[i].x - xs[i]) < 0.01, qPrintable(QStringLiteral("x of %1: %2").arg(i).arg(cells[i].x)));
            QVERIFY2(qAbs(cells[i].width - widths[i]) < 0.01, qPrintable(QStringLiteral("width of %1").arg(i)));
            QCOMPARE(cells[i].line, lines[i]);
        }
    }

    void pager_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<int>>("items");
        QTest::newRow("one page") << 1 << 1 << QList<int>{1};
        QTest::newRow("nine pages, all shown") << 5 << 9 << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9};
        QTest::newRow("start of many") << 1 << 100 << QList<int>{1, 2, 3, 4, 5, 0, 100};
        QTest::newRow("middle of many") << 50 << 100 << QList<int>{1, 0, 48, 49, 50, 51, 52, 0, 100};
        QTest::newRow("end of many") << 100 << 100 << QList<int>{1, 0, 96, 97, 98, 99, 100};
    }

    void pager()
    {
        QFETCH(int, page);
        QFETCH(int, count);
        QFETCH(QList<int>, items);
        QCOMPARE(paging::pagerItems(page, count), items);
    }

    void elevenRowsMakeTwoPages()
    {
        RowTable table;
        QAbstractItemModelTester tester(&table);
        table.setFields({QStringLiteral("n"), QStringLiteral("missing")});
        QCOMPARE(table.rowCount(), 0);
        QJsonArray rows;
        for (int i = 0; i < 11; ++i)
            rows.append(QJsonObject{{QStringLiteral("n"), i}});
        table.setRows(rows);
        QCOMPARE(table.pageCount(), 2);
        QCOMPARE(table.rowCount(), 10);
        QVERIFY(!table.sizeChoice());
        QCOMPARE(table.data(table.index(0), RowTable::CellsRole).toStringList(), (QStringList{"0", ""}));
        QVERIFY(table.data(table.index(0), RowTable::StripeRole).toBool());
        QVERIFY(!table.data(table.index(1), RowTable::StripeRole).toBool());
        table.next();
        QCOMPARE(table.page(), 2);
        QCOMPARE(table.rowCount(), 1);
        QCOMPARE(table.data(table.index(0), RowTable::CellsRole).toStringList().first(), QStringLiteral("10"));
        table.next();
        QCOMPARE(table.page(), 2);
        // More than 50 rows offer the page size; a larger page keeps a valid page.
        for (int i = 11; i < 51; ++i)
            rows.append(QJsonObject{{QStringLiteral("n"), i}});
        table.setRows(rows);
        QVERIFY(table.sizeChoice());
        table.setPage(6);
        table.setPageSize(50);
        QCOMPARE(table.page(), 2);
        QCOMPARE(table.rowCount(), 1);
    }
};

QTEST_MAIN(TestFrame)
#include "tst_frame.moc"
