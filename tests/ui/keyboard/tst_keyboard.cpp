// Every screen used by keyboard alone and read by a screen reader: Tab and
// Shift+Tab go through the side menu and then the screen's controls in
// reading order, Space and Return do what a click does, and every item a
// screen reader reaches has a role and every focusable one a name.

#include "assetimageprovider.h"
#include "assetscheme.h"
#include "screenviewmodel.h"
#include "services.h"
#include "simulator.h"
#include "testsupport.h"

#include <QAccessible>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTest>

#include <functional>


using namespace ovrin;
using nlohmann::json;

namespace {

// In the order Tab visits them: the focus tests put this list before a screen's own controls, so a
// renamed, added or moved menu entry has to be changed here too.
const QStringList kMenu = {QStringLiteral("Work Item"), QStringLiteral("Dashboard"),
                           QStringLiteral("Account Management"), QStringLiteral("Hardware Information"),
                           QStringLiteral("System Settings")};

// Gives an empty string for a null object or one without an accessible interface, so the item in
// focus can be passed on unchecked even when there is none.
QString accessibleName(QObject *object)
{
    QAccessibleInterface *iface = object ? QAccessible::queryAccessibleInterface(object) : nullptr;
    return iface ? iface->text(QAccessible::Name) : QString();
}

// Reply data for the benefit table. `total` equals the number of rows in the list, and times rise
// by one second a row: `rows(25)` runs from 1700000000 to 1700000024, with ids t0 to t24.
json rows(int n)
{
    json list = json::array();
    // The id is appended, not "t" + std::to_string(i): GCC 12 at -O3 reports a
    // false -Wrestrict overlap in the inlined insert of a literal.
    for (int i = 0; i < n; ++i)
        list.push_back({{"time", 1700000000 + i},
                        {"id", std::string("t").append(std::to_string(i))},
                        {"type", 1},
                        {"base_model", "m"},
                        {"workload", i},
                        {"income", 1.5},
                        {"profit_acc", "0xabc"}});
    return json{{"total", n}, {"data", list}};
}

} // namespace

// One window, engine and simulator serve all the tests. The simulator is reset before each, the
// window is not: it still shows what the last test left, so a test that needs a fresh screen goes
// through `reopen`.
class TestKeyboard : public QObject
{
    Q_OBJECT

private:
    test::TempHome m_home;
    sim::Simulator m_sim;
    test::TestServices m_services;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    // The engine keeps only a pointer to this factory. Members are destroyed in reverse order,
    // this one before the engine, which is why `cleanupTestCase` drops the engine by hand.
    assets::AssetNetworkAccessManagerFactory m_pictures;
    // Owned by the engine as its root object, and the page by the window: both pointers dangle
    // once the engine is reset.
    QQuickWindow *m_window = nullptr;
    QQuickItem *m_page = nullptr;

    // An untyped parameter of a QML function arrives as a QVariant, hence the argument's type. The
    // result of the call is dropped, so a test that depends on the path compares `currentPath`
    // afterwards.
    void open(const QString &path) { QMetaObject::invokeMethod(m_page, "openPath", Q_ARG(QVariant, path)); }
    // Opens a path afresh even when it is the one shown, by way of a path
    // that shows no screen.
    void reopen(const QString &path)
    {
        open(QStringLiteral("/Nowhere"));
        open(path);
    }
    // Empty when nothing has the focus.
    QString focusName() const { return accessibleName(m_window->activeFocusItem()); }

    // Tabs from nothing focused once round the whole focus chain and gives
    // the accessible names of the items in the order they took the focus.
    QStringList tabCycle(Qt::Key key = Qt::Key_Tab)
    {
        // A focus scope hands the active focus on to the item that holds the focus within it. The
        // present item therefore gives it up before the content item takes it, or a cycle would
        // start from wherever the last one ended.
        if (QQuickItem *item = m_window->activeFocusItem())
            item->setFocus(false);
        m_window->contentItem()->forceActiveFocus();
        QStringList names;
        QQuickItem *first = nullptr;
        // The bound ends a chain that never comes back to its first item. It must stay above the
        // longest chain tested: 5 menu entries, 40 account tiles and the adding tile are 46 stops,
        // and the 47th press closes the round.
        for (int i = 0; i < 80; ++i) {
            QTest::keyClick(m_window, key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
            QQuickItem *item = m_window->activeFocusItem();
            // The round is over when the first item has the focus again, and it is not listed
            // twice. Losing the focus altogether also ends it, which shows as a list that is too
            // short.
            if (!item || item == first)
                break;
            if (!first)
                first = item;
            names.append(accessibleName(item));
        }
        return names;
    }
    // Tabs until the item with this accessible name has the focus.
    bool tabTo(const QString &name)
    {
        // Starts from the present focus and presses Tab before it looks, so an item already in
        // focus is reached only after a whole round. On success the focus stays on the item, ready
        // for the key under test.
        for (int i = 0; i < 80; ++i) {
            QTest::keyClick(m_window, Qt::Key_Tab);
            if (focusName() == name)
                return true;
        }
        return false;
    }
    // Reads the property that the QML in `initTestCase` adds to the page and binds to
    // `Navigation.currentPath`, which spares the tests from reaching the singleton itself.
    QString currentPath() const { return m_page->property("currentPath").toString(); }

    // The screen shown, once its view-model has no request under way.
    QQuickItem *waitLoaded()
    {
        QQuickItem *screen = nullptr;
        // The assignment inside the condition keeps the screen for the lines below. Null comes
        // back if no screen appears or its loading does not end in time, so callers have to check
        // the result.
        if (!QTest::qWaitFor([&] { return (screen = m_page->property("currentScreen").value<QQuickItem *>()); }))
            return nullptr;
        auto *viewModel = screen->findChild<ScreenViewModel *>();
        // A screen without a view-model of this type counts as loaded at once.
        if (viewModel && !QTest::qWaitFor([&] { return !viewModel->loading(); }, 10000))
            return nullptr;
        return screen;
    }
    // What a screen reader would stumble on in the window's accessibility
    // tree: focusable items and buttons without a name. Counts the buttons
    // and links it passes.
    QStringList accessibilityFaults(int *buttons) const
    {
        QStringList faults;
        *buttons = 0;
        // A `std::function`, because the lambda calls itself. The depth limit stops a tree that is
        // far too deep or loops back on itself, and the null check covers children that have no
        // interface.
        std::function<void(QAccessibleInterface *, int)> walk = [&](QAccessibleInterface *iface, int depth) {
            if (!iface || depth > 60)
                return;
            const QString name = iface->text(QAccessible::Name);
            const QAccessible::Role role = iface->role();
            const QAccessible::State state = iface->state();
            QObject *object = iface->object();
            // Class and object name, to find the item from the failure message; an interface need
            // not have an object behind it.
            const QString where = object
                                      ? object->metaObject()->className() + QStringLiteral(" ") + object->objectName()
                                      : QStringLiteral("?");
            // An invisible item is neither judged nor counted, but the walk still goes through its
            // children, each of which is judged by its own state.
            if (!state.invisible) {
                if (state.focusable && name.trimmed().isEmpty())
                    faults << QStringLiteral("focusable without a name: ") + where;
                // Separate from the check above, so that a button which cannot take the focus
                // needs a name as well. A focusable button without one is reported twice.
                if ((role == QAccessible::Button || role == QAccessible::Link || role == QAccessible::PageTab)
                    && name.trimmed().isEmpty())
                    faults << QStringLiteral("unnamed button: ") + where;
                // Page tabs need a name but are left out of the count.
                if (role == QAccessible::Button || role == QAccessible::Link)
                    ++*buttons;
            }
            for (int i = 0; i < iface->childCount(); ++i)
                walk(iface->child(i), depth + 1);
        };
        walk(QAccessible::queryAccessibleInterface(m_window), 0);
        return faults;
    }

private Q_SLOTS:
    // The order matters: the simulator's origins are asked for once it runs, they are written to
    // the environment before the services start, and the services exist before the window that is
    // given them.
    void initTestCase()
    {
        QVERIFY(m_sim.start());
        QVERIFY(m_home.writeEnv(
            test::envJson(QString::fromStdString(m_sim.nodeOrigin()), QString::fromStdString(m_sim.consoleOrigin()))));
        QVERIFY(m_services.start());
        m_engine = std::make_unique<QQmlApplicationEngine>();
        // `services` is a required property of the root Window, so it has to be set before
        // `loadData`; without it the window would not be created.
        m_engine->setInitialProperties({{QStringLiteral("services"), QVariant::fromValue(m_services.get())}});
        m_engine->addImportPath(QStringLiteral("qrc:/"));
        // Set before any QML is loaded, so that the engine has not yet made a network access
        // manager of its own.
        m_engine->setNetworkAccessManagerFactory(&m_pictures);
        AssetImageProvider::install(*m_engine);
        m_engine->loadData(R"(
            import QtQuick
            import App.Navigation
            Window {
                id: w
                width: 1600; height: 900; visible: true
                required property QtObject services
                PageFrame {
                    objectName: "page"
                    property string currentPath: Navigation.currentPath
                    services: w.services
                    anchors.fill: parent
                }
            })");
        // `loadData` returns nothing, and QML that fails to load leaves no root object: this count
        // is where such an error shows.
        QCOMPARE(m_engine->rootObjects().size(), 1);
        m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().first());
        QVERIFY(m_window);
        m_page = m_window->findChild<QQuickItem *>(QStringLiteral("page"));
        QVERIFY(m_page);
        m_window->requestActivate();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }

    // Runs before each data row too, so no row sees accounts, data or requests of the one before.
    // Receiving is off for the rows that look for a button named "Start", and 25 rows at 10 a page
    // make the three pages the pager tests name. A test that needs other data sets it after this
    // and before it opens its screen.
    void init()
    {
        m_sim.reset();
        m_sim.setReceiving(false);
        m_sim.setData("client/taskreward", rows(25));
    }

    void cleanupTestCase()
    {
        // The engine, and the window with it, goes while the picture factory, the services and the
        // simulator are all still there.
        m_engine.reset();
        m_sim.stop();
    }

    // The controls are accessible names in the order of the Tab key, without the menu, which
    // `focusOrder` puts in front. A control missing from a list is as much a claim as one in it:
    // the chain must match exactly.
    void focusOrder_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("controls");
        QTest::addRow("WorkItem") << "/WorkItem"
                                  << QStringList{"Start",           "Previous GPU",  "Next GPU",
                                                 "GPU temperature", "GPU occupancy", "GPU consumption",
                                                 "CPU occupancy",   "RAM occupancy", "Hard disk consumption",
                                                 "Work Mode 1",     "Work Mode 2",   "Work Mode 3",
                                                 "Switch Accounts"};
        // (The revenue rows are one stop, at the first account: focusOrder
        // gives the Dashboard one account of a known revenue.)
        QTest::addRow("Dashboard") << "/Dashboard"
                                   << QStringList{"Workload Statistics",
                                                  "12.5 ZVU Total Revenue Obtained, 0xeeee************************eeee",
                                                  "Link Task Benefit Record"};
        // Pages 1 to 3 come from the 25 rows set in `init`; another number of rows there changes
        // this list.
        QTest::addRow("TaskBenefitStatistics")
            << "/Dashboard/TaskBenefitStatistics"
            << QStringList{"Back",     "Task Benefit Statistics", "Previous Page", "Page 1", "Page 2", "Page 3",
                           "Next Page"};
        // This screen has a "Done" as well, but here it does nothing (see `pointingHand_data`) and
        // so is no stop. On the System Settings below, "Done" is one, and the idle "Update" is
        // not.
        QTest::addRow("AddAccount") << "/AccountManage/AddAccount"
                                    << QStringList{"Back", "Account Address", "Mixero", "Unijoin", "Wasabi", "Bitmix"};
        QTest::addRow("HardwareInformation")
            << "/HardwareInformation" << QStringList{"View All GPU Information", "Previous GPU",  "Next GPU",
                                                     "GPU temperature",          "GPU occupancy", "GPU consumption"};
        QTest::addRow("SystemSettings") << "/SystemSettings" << QStringList{"Node URL", "Data URL", "Reset", "Done"};
    }

    void focusOrder()
    {
        QFETCH(QString, path);
        QFETCH(QStringList, controls);
        // The long name in the Dashboard row is made of these two values: the total of 12.5, and
        // this address with all but its first six and last four characters masked. They are set
        // before the screen opens, since that is when it asks for them.
        m_sim.setAccounts({"0x" + std::string(40, 'e')});
        m_sim.setData("client/totalreward", {{"total", 12.5}, {"unclaimed", 10.5}, {"claimed", 2}});
        reopen(path);
        QTRY_COMPARE(currentPath(), path);
        const QStringList expected = kMenu + controls;
        // Controls may appear only as replies arrive, so the whole round is repeated until it
        // matches. This works because `tabCycle` begins from nothing focused each time.
        QTRY_COMPARE_WITH_TIMEOUT(tabCycle(), expected, 10000);
        // With nothing focused Shift+Tab starts at the last control and ends at the first menu
        // entry, hence the exact reverse. The forward round has matched by now, so a single
        // comparison is enough.
        QStringList backwards = expected;
        std::reverse(backwards.begin(), backwards.end());
        QCOMPARE(tabCycle(Qt::Key_Backtab), backwards);
    }

    void accountScreensFocusOrder()
    {
        // One detail link per account, then the adding tile; "Withdraw" is inert.
        reopen(QStringLiteral("/AccountManage"));
        // Whatever accounts the simulator has after its reset: the test depends on there being at
        // least one, not on how many. The names count from 1, the index from 0.
        const auto accounts = m_sim.accounts();
        QVERIFY(!accounts.empty());
        QStringList controls;
        for (std::size_t i = 0; i < accounts.size(); ++i)
            controls.append(QStringLiteral("Account Details Profit Accounts %1").arg(i + 1));
        controls.append(QStringLiteral("Add A Profit Account"));
        QTRY_COMPARE_WITH_TIMEOUT(tabCycle(), kMenu + controls, 10000);
    }

    void manyTilesInOrder()
    {
        // More tiles than the page shows, so most are made only near the
        // part in sight: Tab and Shift+Tab, pressed without waiting for a
        // frame, still reach each in order, and each tile is scrolled into
        // sight as the keyboard gives it the focus.
        std::vector<std::string> accounts;
        // Each address is different and has 40 digits after "0x": 38 times "d" and a two-digit
        // number, so 7 ends in "07" and 12 in "12".
        for (int i = 0; i < 40; ++i)
            accounts.push_back("0x" + std::string(38, 'd') + (i < 10 ? "0" : "") + std::to_string(i));
        m_sim.setAccounts(accounts);
        reopen(QStringLiteral("/AccountManage"));
        QTRY_COMPARE(currentPath(), QStringLiteral("/AccountManage"));
        QVERIFY(waitLoaded());
        QStringList controls;
        for (std::size_t i = 0; i < accounts.size(); ++i)
            controls.append(QStringLiteral("Account Details Profit Accounts %1").arg(i + 1));
        controls.append(QStringLiteral("Add A Profit Account"));
        QCOMPARE(tabCycle(), kMenu + controls);
        QStringList backwards = kMenu + controls;
        std::reverse(backwards.begin(), backwards.end());
        QCOMPARE(tabCycle(Qt::Key_Backtab), backwards);

        // Puts the focus on the first tile; from there the Tab at the end of each pass below moves
        // it to the next control in the list.
        QVERIFY(tabTo(controls.first()));
        const QRectF windowBox(QPointF(0, 0), m_window->size());
        for (const QString &control : std::as_const(controls)) {
            QQuickItem *item = m_window->activeFocusItem();
            QVERIFY(item);
            QCOMPARE(accessibleName(item), control);
            // The whole item must lie within the window, not just a part of it. Retried, because
            // the scrolling may still be under way when the focus has already moved.
            QTRY_VERIFY2(windowBox.contains(item->mapRectToScene(QRectF(0, 0, item->width(), item->height()))),
                         qPrintable(control));
            QTest::keyClick(m_window, Qt::Key_Tab);
        }
    }

    // Each row fills either `operation` or `opens` and leaves the other empty; the test picks its
    // check by whether `operation` is empty. Space, Return and the keypad's Enter are different
    // key codes, and each is used at least once.
    void keysDoWhatAClickDoes_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("operation"); // a request it must send, or
        QTest::addColumn<QString>("opens"); // the path it must open
        QTest::addRow("Start by Space") << "/WorkItem"
                                        << "Start" << int(Qt::Key_Space) << "update/recv/status"
                                        << "";
        QTest::addRow("mode tab by Return") << "/WorkItem"
                                            << "Work Mode 3" << int(Qt::Key_Return) << "switch/mode"
                                            << "";
        QTest::addRow("switch account by Return") << "/WorkItem"
                                                  << "Switch Accounts" << int(Qt::Key_Return) << "join/benefit/acc"
                                                  << "";
        QTest::addRow("menu entry by Return") << "/WorkItem"
                                              << "Dashboard" << int(Qt::Key_Return) << ""
                                              << "/Dashboard";
        QTest::addRow("link row by Space") << "/Dashboard"
                                           << "Workload Statistics" << int(Qt::Key_Space) << ""
                                           << "/Dashboard/WorkloadStatistics";
        QTest::addRow("Back by Return") << "/HardwareInformation/AllGPUInformation"
                                        << "Back" << int(Qt::Key_Return) << ""
                                        << "/HardwareInformation";
        QTest::addRow("adding tile by Enter") << "/AccountManage"
                                              << "Add A Profit Account" << int(Qt::Key_Enter) << ""
                                              << "/AccountManage/AddAccount";
    }

    void keysDoWhatAClickDoes()
    {
        QFETCH(QString, path);
        QFETCH(QString, control);
        QFETCH(int, key);
        QFETCH(QString, operation);
        QFETCH(QString, opens);
        reopen(path);
        QTRY_COMPARE(currentPath(), path);
        // Wait for the screen's own requests, so that only the key's is new
        // (and, for Switch Accounts, the account list it moves along is in
        // place).
        QVERIFY(waitLoaded());
        QVERIFY2(tabTo(control), qPrintable(control));
        // Counted after the screen has loaded and just before the key, since loading may send
        // requests of its own. With 2 requests so far, the key has to bring the count to 3.
        const std::size_t before = operation.isEmpty() ? 0 : m_sim.requests(operation.toStdString()).size();
        QTest::keyClick(m_window, Qt::Key(key));
        if (!operation.isEmpty())
            QTRY_COMPARE(m_sim.requests(operation.toStdString()).size(), before + 1);
        else
            QTRY_COMPARE(currentPath(), opens);
    }

    void pagerByKeyboard()
    {
        reopen(QStringLiteral("/Dashboard/TaskBenefitStatistics"));
        auto *table = m_window->findChild<QQuickItem *>(QStringLiteral("table"));
        QTRY_VERIFY(table);
        QObject *rowTable = table->property("table").value<QObject *>();
        // Wait for the rows: the pager has no "Page 3" to tab to until the reply with all 25 is
        // in.
        QTRY_COMPARE_WITH_TIMEOUT(rowTable->property("rowCount").toInt(), 25, 10000);
        QVERIFY(tabTo(QStringLiteral("Page 3")));
        QTest::keyClick(m_window, Qt::Key_Space);
        // Compared without waiting: the page changes while the key is being handled.
        QCOMPARE(rowTable->property("page").toInt(), 3);
        QVERIFY(tabTo(QStringLiteral("Next Page")));
        // At the last page the arrow does nothing and keeps the focus.
        QTest::keyClick(m_window, Qt::Key_Return);
        QCOMPARE(rowTable->property("page").toInt(), 3);
        QCOMPARE(focusName(), QStringLiteral("Next Page"));
        // Tab with Shift held, where `tabCycle` sends Backtab: Qt Quick takes both as a step
        // backwards.
        QTest::keyClick(m_window, Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(focusName(), QStringLiteral("Page 3"));
        QTest::keyClick(m_window, Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(focusName(), QStringLiteral("Page 2"));
        QTest::keyClick(m_window, Qt::Key_Return);
        QCOMPARE(rowTable->property("page").toInt(), 2);

        // Above 50 rows the page size is offered, and chosen by keyboard.
        m_sim.setData("client/taskreward", rows(60));
        // The new rows are asked for by a newly opened screen, and that screen has a table of its
        // own. The old table may be gone by then, so its pointer is only compared, and both
        // pointers are fetched again before use.
        reopen(QStringLiteral("/Dashboard/TaskBenefitStatistics"));
        QTRY_VERIFY(m_window->findChild<QQuickItem *>(QStringLiteral("table")) != table);
        table = m_window->findChild<QQuickItem *>(QStringLiteral("table"));
        rowTable = table->property("table").value<QObject *>();
        QTRY_COMPARE_WITH_TIMEOUT(rowTable->property("rowCount").toInt(), 60, 10000);
        QVERIFY(tabTo(QStringLiteral("Page Size 10 / page")));
        // Down picks the next size straight from the closed box, 10 to 20. The size is part of the
        // accessible name, so the same item, still in focus, is then called "Page Size 20 / page".
        QTest::keyClick(m_window, Qt::Key_Down);
        QTRY_COMPARE(rowTable->property("pageSize").toInt(), 20);
        QCOMPARE(focusName(), QStringLiteral("Page Size 20 / page"));
    }

    // The pointer: the pointing hand over a button, also over one that does
    // nothing (Qt Quick of its own shows no cursor for a disabled item), and
    // the arrow over the empty page.
    void pointingHand_data()
    {
        // Here `control` is an object name, not an accessible name as in the other tests: these
        // items are looked up in the tree and not tabbed to.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("control");
        QTest::addRow("Back") << "/AccountManage/AddAccount"
                              << "backButton";
        QTest::addRow("Done, which does nothing") << "/AccountManage/AddAccount"
                                                  << "done";
        QTest::addRow("Withdraw, which does nothing") << "/AccountManage"
                                                      << "withdraw_button";
        QTest::addRow("Update, which does nothing") << "/SystemSettings"
                                                    << "updateButton";
    }
    void pointingHand()
    {
        QFETCH(QString, path);
        QFETCH(QString, control);
        reopen(path);
        QQuickItem *screen = waitLoaded();
        QVERIFY(screen);
        // Through the item tree: the account tiles are the grid's items.
        const std::function<QQuickItem *(QQuickItem *)> find = [&](QQuickItem *in) -> QQuickItem * {
            // `findChild` would follow the QObject parents; this follows the visual ones. It goes
            // depth first and takes the first match, so with several accounts "withdraw_button" is
            // the one on the first tile found.
            for (QQuickItem *child : in->childItems()) {
                if (child->objectName() == control)
                    return child;
                if (QQuickItem *found = find(child))
                    return found;
            }
            return nullptr;
        };
        QQuickItem *item = nullptr;
        // Searched again on every try, and not accepted until it has a width: the centre of an
        // item not yet laid out would be the wrong place to point at.
        QTRY_VERIFY((item = find(screen)) && item->width() > 0);
        const QPoint centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
        // A centre outside the window could not be pointed at, and the cursor check would then
        // fail for a reason that has nothing to do with the cursor.
        QVERIFY(QRect(QPoint(), m_window->size()).contains(centre));
        // Start from the empty corner, at (1598, 898) in a window of 1600 by 900, and see the
        // arrow first; the hand seen afterwards then comes from this button and is not left over
        // from the row before.
        QTest::mouseMove(m_window, QPoint(m_window->width() - 2, m_window->height() - 2));
        QTRY_COMPARE(m_window->cursor().shape(), Qt::ArrowCursor);
        QTest::mouseMove(m_window, centre);
        QTest::mouseMove(m_window, centre + QPoint(1, 0));
        QTRY_COMPARE(m_window->cursor().shape(), Qt::PointingHandCursor);
        QTest::mouseMove(m_window, QPoint(m_window->width() - 2, m_window->height() - 2));
        QTRY_COMPARE(m_window->cursor().shape(), Qt::ArrowCursor);
    }

    void shortcutsOpenTheMenuEntries()
    {
        reopen(QStringLiteral("/WorkItem"));
        QTRY_VERIFY_WITH_TIMEOUT(m_sim.requestCount() > 0, 10000);
        const QStringList paths = {"/WorkItem", "/Dashboard", "/AccountManage", "/HardwareInformation",
                                   "/SystemSettings"};
        // `Key_0 + n` gives the digit keys 1 to 5, while the list counts from 0: Ctrl+3 must open
        // `paths.at(2)`, "/AccountManage". The paths stand in the order of the menu entries.
        for (int n = 1; n <= 5; ++n) {
            QTest::keyClick(m_window, Qt::Key(Qt::Key_0 + n), Qt::ControlModifier);
            QTRY_COMPARE(currentPath(), paths.at(n - 1));
        }
        // As a click on the current entry: the screen stays and loads nothing.
        QQuickItem *shown = waitLoaded();
        QVERIFY(shown);
        // The loop ended on System Settings, and `waitLoaded` has seen its loading through, so a
        // higher count after the next Ctrl+5 would be that key's doing.
        const std::size_t requests = m_sim.requestCount();
        QTest::keyClick(m_window, Qt::Key_5, Qt::ControlModifier);
        QCOMPARE(m_page->property("currentScreen").value<QQuickItem *>(), shown);
        QCOMPARE(m_sim.requestCount(), requests);
    }

    void tabHeldWhileScreensChange()
    {
        // Screens close under the focus: it must never stay on a destroyed item.
        for (int round = 0; round < 40; ++round) {
            // Five screens against 1 to 7 Tabs: as 5 and 7 share no factor, the first 35 of the 40
            // rounds try every pairing. Round 12, for one, opens the third entry and presses Tab 6
            // times. Nothing waits for a screen to load, so the next shortcut can close one that
            // is still filling in.
            QTest::keyClick(m_window, Qt::Key(Qt::Key_1 + round % 5), Qt::ControlModifier);
            for (int i = 0; i < 1 + round % 7; ++i) {
                QTest::keyClick(m_window, Qt::Key_Tab);
                // No focus at all is accepted, since it may have gone with the closed screen. An
                // item taken out of the scene no longer has this window, so the comparison catches
                // a focus left behind on one.
                QPointer<QQuickItem> focused = m_window->activeFocusItem();
                QVERIFY(!focused || focused->window() == m_window);
            }
        }
        QTRY_VERIFY(m_window->activeFocusItem() == nullptr || m_window->activeFocusItem()->window() == m_window);
        QTest::keyClick(m_window, Qt::Key_1, Qt::ControlModifier);
        QTRY_COMPARE(currentPath(), QStringLiteral("/WorkItem"));
        // After all the changes the keyboard still has to work: Tab must reach a control of the
        // screen now shown.
        QVERIFY(tabTo(QStringLiteral("Start")));
    }

    void accessibilityTree_data()
    {
        QTest::addColumn<QString>("path");
        // `addRow` takes a printf format, so the path is passed as an argument to it and not as
        // the format itself.
        for (const char *path : {"/WorkItem", "/Dashboard", "/Dashboard/WorkloadStatistics",
                                 "/Dashboard/TaskBenefitStatistics", "/AccountManage", "/AccountManage/AddAccount",
                                 "/HardwareInformation", "/HardwareInformation/AllGPUInformation", "/SystemSettings"})
            QTest::addRow("%s", path) << QString::fromLatin1(path);
    }

    void accessibilityTree()
    {
        QFETCH(QString, path);
        reopen(path);
        QTRY_COMPARE(currentPath(), path);
        // The screen fills in as its replies arrive: look once it has loaded.
        QVERIFY(waitLoaded());
        QStringList faults;
        // A tree with nothing in it has no faults either, so at least five buttons or links must
        // be found as well, as many as the menu has entries. The walk sets the count back to 0 on
        // each try, so tries do not add up.
        int buttons = 0;
        // Items made from the replies may come a frame later.
        QTRY_VERIFY2((faults = accessibilityFaults(&buttons)).isEmpty() && buttons >= 5,
                     qPrintable(faults.join(u'\n') + QStringLiteral("\nbuttons: %1").arg(buttons)));
    }

    void gaugesAnnounceTheirReading()
    {
        // A single GPU with a different number for each reading, so that a gauge announcing
        // another one's value cannot pass.
        m_sim.setGpus(json::array({{{"seq", 1}, {"model", "G1"}, {"temp", 71}, {"usage", 25}, {"power_rating", 150}}}));
        reopen(QStringLiteral("/WorkItem"));
        QStringList names;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                // The macro evaluates this lambda anew on each try. Clearing the list first leaves
                // the names of the last try alone in it, and those are what the check after the
                // wait reads.
                names.clear();
                // What it measures, then the reading as drawn.
                for (QQuickItem *reading : m_window->findChildren<QQuickItem *>(QStringLiteral("gaugeReading"))) {
                    // Name and description are joined by a space: "GPU temperature" and "71 ℃"
                    // give the text waited for below. A reading without an interface adds an empty
                    // entry and matches nothing.
                    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(reading);
                    names.append(iface ? iface->text(QAccessible::Name) + u' ' + iface->text(QAccessible::Description)
                                       : QString());
                }
                return names.contains(QStringLiteral("GPU temperature 71 ℃"));
            }(),
            10000);
        // No second wait: both readings belong to the same GPU, and the list is from the try that
        // found its temperature. On failure the message shows every reading that was announced.
        QVERIFY2(names.contains(QStringLiteral("GPU occupancy 25 %")), qPrintable(names.join(u',')));
    }
};

// Windows, key events and the cursor need a GUI application, so the guiless main would not do
// here.
QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
