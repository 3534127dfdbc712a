// Route matching, the menu highlight, history, the 24-column grid, the
// lazy grid's choice of rows and its window on a model, the table's page
// arithmetic and the widths of its columns.

#include "columnwidths.h"
#include "grid24.h"
#include "lazygrid.h"
#include "modelwindow.h"
#include "pagefont.h"
#include "router.h"
#include "rowtable.h"

#include <QAbstractItemModelTester>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QStringListModel>
#include <QTest>

using namespace ovrin;

// Qt Test runs each slot once per row of the "_data" slot with the same name, or once if there is
// none. Most tests hand plain values to static functions and compare the result; the router, model
// window and table tests also follow an object through a series of steps, where each step starts
// from the state the last one left.
class TestFrame : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Where the first family of a list is missing, the next one that is
    // installed stands in for it.
    void fontListStandsIn_data()
    {
        QTest::addColumn<QStringList>("families");
        QTest::addColumn<QString>("drawn");
        QTest::addRow("first missing") << QStringList{"Ovrin Missing A", "Open Sans", "DejaVu Sans"} << "Open Sans";
        QTest::addRow("two missing") << QStringList{"Ovrin Missing B", "Ovrin Missing C", "Open Sans", "DejaVu Sans"}
                                     << "Open Sans";
        QTest::addRow("first installed") << QStringList{"Open Sans", "DejaVu Sans"} << "Open Sans";
    }
    void fontListStandsIn()
    {
        QFETCH(QStringList, families);
        QFETCH(QString, drawn);
        for (const QString &family : families) {
            // The "Ovrin" names are meant to be missing. All others must be installed, or the
            // family drawn would depend on the machine.
            if (!family.startsWith(u"Ovrin") && !QFontDatabase::hasFamily(family))
                QSKIP("the test's fonts are not installed");
        }
        installFontList(families);
        // Only the first name is asked for, so a different family in the answer can come only from
        // the list installed above.
        QCOMPARE(QFontInfo(QFont(families.first())).family(), drawn);
    }
    void match_data()
    {
        // A path without a route gives an empty screen and an empty id.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("id");
        QTest::newRow("work item") << "/WorkItem"
                                   << "WorkItem"
                                   << "";
        // This path fits both the literal route and the one with a parameter, which would give
        // AccountDetail with the id "AddAccount".
        QTest::newRow("literal wins over :id") << "/AccountManage/AddAccount"
                                               << "AddAccount"
                                               << "";
        QTest::newRow("parameter") << "/AccountManage/x"
                                   << "AccountDetail"
                                   << "x";
        // Decoding must come after the path is split: %2F turned into a slash too early would make
        // three parts, as in "too deep" below. It must also happen just once, so that %25d ends as
        // "%d".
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
        // These addresses hold characters that mean something in a path. In "a/b?c=%20#d" the
        // percent sign needs encoding as well, or the literal "%20" would come back as a space.
        QTest::addColumn<QString>("address");
        QTest::newRow("plain") << "0x52908400098527886E0F7030069857D2E4169EE7";
        QTest::newRow("slash, query, percent") << "a/b?c=%20#d";
        QTest::newRow("non-ascii") << QString::fromUtf8("账户-äöü-🙂");
        QTest::newRow("long") << QString(10000, u'x');
        QTest::newRow("spaces") << "Add Account";
        // As a plain path this would open the adding screen (see match_data), so
        // accountDetailPath() has to spell it in a way that misses the literal route.
        QTest::newRow("spelled like the adding route") << "AddAccount";
    }

    void addressesSurviveTheRoute()
    {
        QFETCH(QString, address);
        // A round trip: whatever accountDetailPath() encodes, match() must give back unchanged,
        // and always as the detail screen.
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
        // The start path is kept in the history and the move adds a second entry, which is why two
        // changes are counted below.
        QCOMPARE(router.history(), (QStringList{QStringLiteral("/"), QStringLiteral("/WorkItem")}));
        const QStringList routes{"/WorkItem", "/Dashboard", "/AccountManage", "/HardwareInformation",
                                 "/SystemSettings"};
        // Exactly one menu entry may be lit, so the test counts over all five instead of looking
        // only at the expected one.
        QCOMPARE(std::count_if(routes.begin(), routes.end(), [&](const QString &r) { return router.isHighlighted(r); }),
                 1);
        QVERIFY(router.isHighlighted(QStringLiteral("/WorkItem")));
        QCOMPARE(changes.size(), 2);
    }

    void openingTheCurrentPathReloadsNothing()
    {
        Router router(nullptr);
        router.open(QStringLiteral("/Dashboard"));
        // Made after the first open(), so it counts only what the second one causes.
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
        // The route is found anywhere in the path, not just at its start, so even a path that no
        // screen matches can light an entry.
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
        // A line has 24 columns. With width 240 and no gap a column is 10 wide, so a span of 8
        // gives 80 and a span of 6 gives 60.
        QTest::addColumn<QList<int>>("spans");
        QTest::addColumn<qreal>("width");
        QTest::addColumn<qreal>("gap");
        QTest::addColumn<bool>("spread");
        QTest::addColumn<QList<qreal>>("xs");
        QTest::addColumn<QList<qreal>>("widths");
        QTest::addColumn<QList<int>>("lines");
        QTest::newRow("thirds, no gap") << QList<int>{8, 8, 8} << 240.0 << 0.0 << false << QList<qreal>{0, 80, 160}
                                        << QList<qreal>{80, 80, 80} << QList<int>{0, 0, 0};
        // The gap is added to the width before dividing: (648 + 24) / 24 = 28 a column, so a span
        // of 8 takes 224 and the cell is 224 - 24 = 200 wide. The third cell ends at 448 + 200 =
        // 648, the right edge.
        QTest::newRow("thirds, 24px gap flush at both edges")
            << QList<int>{8, 8, 8} << 648.0 << 24.0 << false << QList<qreal>{0, 224, 448} << QList<qreal>{200, 200, 200}
            << QList<int>{0, 0, 0};
        QTest::newRow("fourth third wraps")
            << QList<int>{8, 8, 8, 8} << 240.0 << 0.0 << false << QList<qreal>{0, 80, 160, 0}
            << QList<qreal>{80, 80, 80, 80} << QList<int>{0, 0, 0, 1};
        // With spread false the two cells stay side by side from the left, and the other 120
        // remain free at the right.
        QTest::newRow("spread two quarters to the ends")
            << QList<int>{6, 6} << 240.0 << 0.0 << false << QList<qreal>{0, 60} << QList<qreal>{60, 60}
            << QList<int>{0, 0};
        // With spread true the free 120 go between the cells, so the second starts at 240 - 60 =
        // 180.
        QTest::newRow("spread on") << QList<int>{6, 6} << 240.0 << 0.0 << true << QList<qreal>{0, 180}
                                   << QList<qreal>{60, 60} << QList<int>{0, 0};
        // Four spans of 6 fill the first line and leave nothing to spread. A single cell on a line
        // has no neighbour to be moved away from, so it stays at 0.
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
        // Compared first because the loop indexes the expected lists by the number of cells
        // returned.
        QCOMPARE(cells.size(), spans.size());
        for (qsizetype i = 0; i < cells.size(); ++i) {
            QVERIFY2(qAbs(cells[i].x - xs[i]) < 0.01, qPrintable(QStringLiteral("x of %1: %2").arg(i).arg(cells[i].x)));
            QVERIFY2(qAbs(cells[i].width - widths[i]) < 0.01, qPrintable(QStringLiteral("width of %1").arg(i)));
            QCOMPARE(cells[i].line, lines[i]);
        }
    }

    void lazyRows_data()
    {
        // Cells 100 tall with 20 between lines (a line every 120), 3 to a line.
        QTest::addColumn<int>("count");
        // The sight is a rectangle in the grid's own coordinates. Line n starts at 120 * n and
        // holds rows 3n to 3n + 2; a focus of -1 means no row has it.
        QTest::addColumn<QRectF>("inSight");
        QTest::addColumn<int>("focus");
        QTest::addColumn<QList<int>>("rows");
        QTest::newRow("no rows") << 0 << QRectF(0, 0, 300, 500) << -1 << QList<int>{};
        QTest::newRow("all in sight") << 4 << QRectF(0, 0, 300, 500) << -1 << QList<int>{0, 1, 2, 3};
        // Lines 0 and 1 in sight, line 2 as the margin; the last row always.
        QTest::newRow("top of many") << 100 << QRectF(0, 0, 300, 200) << -1
                                     << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 99};
        // Lines 10 and 11 in sight (1250 to 1400), 9 and 12 beside them; the first row always.
        QTest::newRow("middle") << 100 << QRectF(0, 1250, 300, 150) << -1
                                << QList<int>{0, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 99};
        QTest::newRow("end") << 100 << QRectF(0, 3900, 300, 300) << -1 << QList<int>{0, 93, 94, 95, 96, 97, 98, 99};
        // The last line ends at 3960 + 100 = 4060, far above this sight, so only the first and the
        // last row remain.
        QTest::newRow("grid above the sight") << 100 << QRectF(0, 20000, 300, 500) << -1 << QList<int>{0, 99};
        // The sight spans -900 to -400 and so ends before the grid begins at 0.
        QTest::newRow("grid below the sight") << 100 << QRectF(0, -900, 300, 500) << -1 << QList<int>{0, 99};
        QTest::newRow("nothing in sight") << 100 << QRectF() << -1 << QList<int>{0, 99};
        // The focused row and the rows beside it, wherever the sight is.
        QTest::newRow("focus far below") << 100 << QRectF(0, 0, 300, 100) << 50
                                         << QList<int>{0, 1, 2, 3, 4, 5, 49, 50, 51, 99};
        // The row before the first does not exist, so only row 1 joins it.
        QTest::newRow("focus on the first") << 100 << QRectF() << 0 << QList<int>{0, 1, 99};
        // Index 100 is one past the last row. It must not appear in the result; its neighbour 99
        // is there anyway.
        QTest::newRow("focus after the last (the adding tile)") << 100 << QRectF() << 100 << QList<int>{0, 99};
    }

    void lazyRows()
    {
        QFETCH(int, count);
        QFETCH(QRectF, inSight);
        QFETCH(int, focus);
        QFETCH(QList<int>, rows);
        QCOMPARE(LazyGrid::rowsToShow({count, 3, 100, 20}, inSight, focus), rows);
    }

    void lazyRowsOfAShortList_data()
    {
        // The limit is inclusive: 8 rows with a limit of 8 are all made, while 9 rows fall back to
        // the usual choice, here just the first and the last. A limit of 0 leaves even a short
        // list to that choice.
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("makeAllUpTo");
        QTest::addColumn<QList<int>>("rows");
        QTest::newRow("shorter: all, none in sight") << 5 << 8 << QList<int>{0, 1, 2, 3, 4};
        QTest::newRow("as long: all") << 8 << 8 << QList<int>{0, 1, 2, 3, 4, 5, 6, 7};
        QTest::newRow("longer: as in sight") << 9 << 8 << QList<int>{0, 8};
        QTest::newRow("none asked: as in sight") << 5 << 0 << QList<int>{0, 4};
    }

    void lazyRowsOfAShortList()
    {
        QFETCH(int, count);
        QFETCH(int, makeAllUpTo);
        QFETCH(QList<int>, rows);
        // With an empty sight and no focus, any row between the first and the last can come only
        // from the limit.
        QCOMPARE(LazyGrid::rowsToShow({count, 3, 100, 20, makeAllUpTo}, QRectF(), -1), rows);
    }

    // Walks one window through a series of row lists and checks the signals as well as the
    // content, because a view keeps its delegates only for rows that are neither removed nor
    // reset.
    void modelWindowKeepsTheRowsThatStay()
    {
        QStringList texts;
        for (int i = 0; i < 20; ++i)
            texts.append(QStringLiteral("row %1").arg(i));
        QStringListModel source(texts);
        ModelWindow window;
        // Attached before the source is set, so that it checks the model's signals and indexes
        // through every later step and reports a breach as a test failure.
        QAbstractItemModelTester tester(&window, QAbstractItemModelTester::FailureReportingMode::QtTest);
        window.setSourceModel(&source);
        const int cell = window.roleNames().key("cell");
        // key() gives 0 for a name it does not find, and Qt::DisplayRole is 0, so this also proves
        // that the "cell" role exists.
        QVERIFY(cell > Qt::DisplayRole);
        QCOMPARE(window.roleNames().value(Qt::DisplayRole), QByteArray("display"));

        QSignalSpy inserted(&window, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&window, &QAbstractItemModel::rowsRemoved);
        QSignalSpy reset(&window, &QAbstractItemModel::modelReset);
        // The "cell" role must give the source row and the display role that row's text. The
        // expected text comes from `texts`, which therefore has to follow each change made to a
        // shown source row.
        const auto shows = [&](const QList<int> &rows) {
            QCOMPARE(window.rowCount(), rows.size());
            for (int i = 0; i < rows.size(); ++i) {
                QCOMPARE(window.data(window.index(i), cell).toInt(), rows[i]);
                QCOMPARE(window.data(window.index(i), Qt::DisplayRole).toString(), texts[rows[i]]);
            }
        };
        // (first, last) of each signal, in window rows.
        const auto ranges = [](QSignalSpy &spy) {
            // The signals carry (parent, first, last), so the range is in arguments 1 and 2.
            QList<QPair<int, int>> list;
            for (const auto &args : std::as_const(spy))
                list.append({args.at(1).toInt(), args.at(2).toInt()});
            // Emptied so that the next step sees only its own signals.
            spy.clear();
            return list;
        };
        using Ranges = QList<QPair<int, int>>;

        window.setRows({0, 1, 2, 3, 4, 5});
        shows({0, 1, 2, 3, 4, 5});
        QCOMPARE(ranges(inserted), (Ranges{{0, 5}}));
        // Moving on: the rows that leave go, those that come are added, the rest stay.
        window.setRows({3, 4, 5, 6, 7, 8});
        shows({3, 4, 5, 6, 7, 8});
        // Source rows 0 to 2 leave from window rows 0 to 2. Rows 3, 4 and 5 move up into their
        // places, so 6, 7 and 8 are added at 3 to 5.
        QCOMPARE(ranges(removed), (Ranges{{0, 2}}));
        QCOMPARE(ranges(inserted), (Ranges{{3, 5}}));
        // Rows apart from each other, and runs added before, between and after.
        window.setRows({0, 4, 5, 10, 11, 19});
        shows({0, 4, 5, 10, 11, 19});
        // The window held 3 to 8. Rows 6, 7 and 8 go first, from window rows 3 to 5, and then row
        // 3 from window row 0: working from the end keeps the earlier positions valid.
        QCOMPARE(ranges(removed), (Ranges{{3, 5}, {0, 0}}));
        // With 4 and 5 left, row 0 goes in front, which puts 10, 11 and 19 at 3 to 5. They form
        // one insertion although they are not neighbours in the source.
        QCOMPARE(ranges(inserted), (Ranges{{0, 0}, {3, 5}}));
        window.setRows({0, 4, 5, 10, 11, 19});
        // Both spies were emptied by ranges() above, so setting the same list again must have sent
        // nothing.
        QVERIFY(inserted.isEmpty() && removed.isEmpty());
        // This spy was not emptied on the way, so it covers all the steps so far.
        QCOMPARE(reset.size(), 0);

        // A changed source row reaches the row that shows it.
        QSignalSpy changed(&window, &QAbstractItemModel::dataChanged);
        // The expected text changes along with the source, so that shows() still agrees further
        // down.
        texts[10] = QStringLiteral("ten");
        source.setData(source.index(10), texts[10]);
        QCOMPARE(changed.size(), 1);
        // Source row 10 is the fourth entry of {0, 4, 5, 10, 11, 19}, so the window must report
        // row 3, not 10.
        QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 3);
        QCOMPARE(changed.at(0).at(1).toModelIndex().row(), 3);
        // Row 7 is not in the window, so the count below stays at 1.
        source.setData(source.index(7), QStringLiteral("not shown"));
        QCOMPARE(changed.size(), 1);
        shows({0, 4, 5, 10, 11, 19});

        // New rows in the source: the window starts empty and says so.
        QSignalSpy sourceRows(&window, &ModelWindow::sourceRowsChanged);
        // This resets the source, after which the old row numbers mean nothing; the window drops
        // them until setRows() is called again.
        source.setStringList({QStringLiteral("a"), QStringLiteral("b")});
        QCOMPARE(sourceRows.size(), 1);
        QCOMPARE(window.rowCount(), 0);
        // A removal shifts the rows behind it, so it is announced as well, even while the window
        // is empty. "b" is now source row 0.
        source.removeRows(0, 1);
        QCOMPARE(sourceRows.size(), 2);
        window.setRows({0});
        QCOMPARE(window.data(window.index(0), Qt::DisplayRole).toString(), QStringLiteral("b"));
    }

    void pager_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("count");
        // A 0 in the list is a gap between page numbers, not a page.
        QTest::addColumn<QList<int>>("items");
        QTest::newRow("one page") << 1 << 1 << QList<int>{1};
        QTest::newRow("nine pages, all shown") << 5 << 9 << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9};
        // Near either end five neighbouring pages are shown, then a gap and the far end. In the
        // middle the current page has two on each side, so page 50 gives 48 to 52 between two
        // gaps.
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

    void columnWidths_data()
    {
        using Needs = QList<ColumnWidths::Need>;
        // A need is {least, most}: the width of the longest word and that of the whole text. In
        // the row where only the words fit, 330 - 230 = 100 is left over the least widths. The
        // columns lack 50, 200 and 0, together 250, so they gain 20, 80 and 0 and become 70, 180
        // and 80.
        QTest::addColumn<Needs>("needs");
        QTest::addColumn<qreal>("available");
        QTest::addColumn<QList<qreal>>("widths");
        // Every text fits on one line: the room left is shared in proportion.
        QTest::newRow("room to spare") << Needs{{50, 100}, {100, 300}} << 800.0 << QList<qreal>{200, 600};
        // The boundary between sharing out spare room and shrinking: with nothing left over or
        // lacking, each column gets its whole text.
        QTest::newRow("exactly the texts") << Needs{{50, 100}, {100, 300}} << 400.0 << QList<qreal>{100, 300};
        // Between: each column keeps its longest word and gets a share of the
        // rest in proportion to what it lacks.
        QTest::newRow("words fit, texts do not") << Needs{{50, 100}, {100, 300}, {80, 80}} << 330.0
                                                 << QList<qreal>{50 + 100 * 50 / 250.0, 100 + 100 * 200 / 250.0, 80};
        // Not even the words fit: the table is wider than the room and scrolls.
        QTest::newRow("too narrow") << Needs{{50, 100}, {100, 300}} << 120.0 << QList<qreal>{50, 100};
        // An empty list must give an empty result, although there are no needs to share the room
        // by.
        QTest::newRow("no columns") << Needs{} << 500.0 << QList<qreal>{};
    }

    void columnWidths()
    {
        QFETCH(QList<ColumnWidths::Need>, needs);
        QFETCH(qreal, available);
        QFETCH(QList<qreal>, widths);
        const QList<qreal> got = ColumnWidths::distribute(needs, available);
        QCOMPARE(got.size(), widths.size());
        // The shares are fractions, so they are compared with a small tolerance.
        for (qsizetype i = 0; i < got.size(); ++i)
            QVERIFY2(qAbs(got[i] - widths[i]) < 1e-6, qPrintable(QStringLiteral("%1: %2").arg(i).arg(got[i])));
    }

    void columnNeeds_data()
    {
        QTest::addColumn<QString>("text");
        // The longest piece that a line break cannot split; its width is the least the column may
        // have.
        QTest::addColumn<QString>("widestWord"); // empty: the cap
        QTest::newRow("one word") << QStringLiteral("Inference") << QStringLiteral("Inference");
        // The hyphens between digits do not split the date, so the whole of it counts as one word.
        QTest::newRow("date and time") << QStringLiteral("2026-12-16 23:58:38") << QStringLiteral("2026-12-16");
        // Here the text may break after a hyphen, which stays with the word before it: "image-",
        // "diffusion-" and "xl".
        QTest::newRow("words joined by hyphens")
            << QStringLiteral("image-diffusion-xl") << QStringLiteral("diffusion-");
        // These 64 characters without a break are wider than the cap of 120, so the least width is
        // the cap while the most is still the whole text.
        QTest::newRow("a word longer than the cap") << QStringLiteral("ab12").repeated(16) << QString();
        QTest::newRow("empty") << QString() << QString();
    }

    void columnNeeds()
    {
        QFETCH(QString, text);
        QFETCH(QString, widestWord);
        QFont font;
        font.setPixelSize(16);
        const QFontMetricsF metrics(font);
        constexpr qreal cap = 120;
        const ColumnWidths::Need need = ColumnWidths::need(text, metrics, cap);
        // The cap limits only the least width. Both are rounded up, so that a column is not a
        // fraction of a pixel too narrow for its text.
        QCOMPARE(need.most, std::ceil(metrics.horizontalAdvance(text)));
        // An empty expected word means two things: 0 for an empty text and the cap for any other,
        // so the text has to be tested first.
        const qreal least = text.isEmpty()         ? 0
                            : widestWord.isEmpty() ? cap
                                                   : std::ceil(metrics.horizontalAdvance(widestWord));
        QCOMPARE(need.least, least);
    }

    void elevenRowsMakeTwoPages()
    {
        RowTable table;
        QAbstractItemModelTester tester(&table);
        // The rows set below have no "missing" value; its cell must come out as an empty text and
        // keep its place in the list.
        table.setFields({QStringLiteral("n"), QStringLiteral("missing")});
        QCOMPARE(table.rowCount(), 0);
        QJsonArray rows;
        for (int i = 0; i < 11; ++i)
            rows.append(QJsonObject{{QStringLiteral("n"), i}});
        table.setRows(rows);
        // Ten rows to a page: the first is full and the second holds the one row left.
        QCOMPARE(table.pageCount(), 2);
        QCOMPARE(table.rowCount(), 10);
        QVERIFY(!table.sizeChoice());
        QCOMPARE(table.data(table.index(0), RowTable::CellsRole).toStringList(), (QStringList{"0", ""}));
        // Stripes alternate, starting with a striped first row.
        QVERIFY(table.data(table.index(0), RowTable::StripeRole).toBool());
        QVERIFY(!table.data(table.index(1), RowTable::StripeRole).toBool());
        table.next();
        QCOMPARE(table.page(), 2);
        QCOMPARE(table.rowCount(), 1);
        // Row 0 of the model is the first row of the current page, so on page 2 it shows the
        // eleventh row, whose n is 10.
        QCOMPARE(table.data(table.index(0), RowTable::CellsRole).toStringList().first(), QStringLiteral("10"));
        // On the last page next() must change nothing.
        table.next();
        QCOMPARE(table.page(), 2);
        // More than 50 rows offer the page size; a larger page keeps a valid page.
        for (int i = 11; i < 51; ++i)
            rows.append(QJsonObject{{QStringLiteral("n"), i}});
        // 51 rows, just above the limit, make six pages of ten.
        table.setRows(rows);
        QVERIFY(table.sizeChoice());
        table.setPage(6);
        // At 50 rows to a page only two pages exist, so page 6 has to become page 2, which holds
        // just the 51st row.
        table.setPageSize(50);
        QCOMPARE(table.page(), 2);
        QCOMPARE(table.rowCount(), 1);
    }
};

// The font tests need a GUI application, which QTEST_MAIN creates before the first test runs.
QTEST_MAIN(TestFrame)
#include "tst_frame.moc"
