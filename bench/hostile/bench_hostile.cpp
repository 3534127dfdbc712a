// Hostile sizes against the in-process loopback simulator, at the level of
// the screens' view-models (what the screens bind to), with the main thread
// watched throughout: a timer due every 10 ms notes how late it runs, which
// is how long a click would have waited.
//
// 1. A node listing 100,000 profit accounts: the Account Management screen
//    lists them and looks up every account's revenue (a bounded number in
//    flight at once).
//      hostile_accounts_ms: until every figure is applied
//      hostile_accounts_max_stall_ms, hostile_accounts_p99_stall_ms: how late
//        the watch ran at worst / at the 99th percentile      (goal: < 100 ms)
//      hostile_accounts_max_stall_cpu_ms: of the longest stall, how long the
//        main thread itself ran (the rest it waited for a core)
//      hostile_accounts_max_busy_ms: the longest the main thread itself ran
//        between two watches: the part of a stall that is the program's own
//        work whatever else runs on the machine     (goal: < 100 ms, checked)
//      hostile_accounts_rss_growth_mib: resident memory added
//      hostile_accounts_not_applied: 1 when the figures never came (goal 0)
// 2. Replies with 10 MB texts in a few fields (location, GPU model, CPU name):
//    the Work Item and Hardware Information screens open, and every text they
//    show is read as a binding would.
//      hostile_texts_ms, hostile_texts_max_stall_ms, hostile_texts_max_stall_cpu_ms,
//      hostile_texts_p99_stall_ms, hostile_texts_max_busy_ms (goal: < 100 ms,
//      checked), hostile_texts_rss_growth_mib
//      hostile_texts_longest_shown: the longest text shown, in characters
//      hostile_texts_not_cut: texts shown longer than the limit   (goal 0)
// 3. The same accounts in the window: the program's own window (page, frame,
//    the screens' views; offscreen, software scene graph) opens the Dashboard
//    and then Account Management against that list, waits until every figure
//    is applied, then scrolls to the end (the revenue rows inside their panel,
//    the page under the tiles) and waits for the frames that show it.
//      hostile_view_<screen>_ms: from the opening to the frames at the end
//      hostile_view_<screen>_max_stall_ms, _p99_stall_ms, _max_stall_cpu_ms
//      hostile_view_<screen>_max_busy_ms: the longest the main thread itself
//        ran between two watches                (goal: < 100 ms, checked)
//      hostile_view_<screen>_rss_growth_mib: resident memory added while the
//        screen is open
//      hostile_view_<screen>_items: the rows or tiles that exist at the end
//      hostile_view_<screen>_end_not_shown: 1 when the last account's row or
//        tile is not there, with its figure, once scrolled to the end (goal 0)
//
// 4. A node listing 100,000 GPUs and a console sending 100,000 rows, in the
//    same window: Hardware Information (its GPU tags scrolled to the end and
//    its carousel stepped once),
//    All GPU Information (its last page), the Work Item screen (the count of
//    GPUs), and the three table screens (Task Benefit and Workload Statistics,
//    an account's income records), each turned to its last page.
//      hostile_view_<screen>_ms, _max_stall_ms, _p99_stall_ms,
//      _max_stall_cpu_ms, _max_busy_ms              (goal: < 100 ms, checked)
//      hostile_view_<screen>_rss_growth_mib: resident memory added while the
//        screen is open; _rss_peak_mib: the most added at any watch
//      hostile_view_<screen>_items: the tags or rows that exist at the end
//      hostile_view_<screen>_end_not_shown: 1 when the last GPU or row is not
//        shown at the end (goal 0)
//
//   bench_hostile [--accounts N] [--gpus N] [--rows N]
//                 [--only texts|accounts|views|lists]

#include "accountdetailviewmodel.h"
#include "accountmanageviewmodel.h"
#include "accounttiles.h"
#include "allgpuinformationviewmodel.h"
#include "appwindow.h"
#include "dashboardviewmodel.h"
#include "formats.h"
#include "gpucarousel.h"
#include "hardwareinformationviewmodel.h"
#include "router.h"
#include "rowtable.h"
#include "services.h"
#include "simulator.h"
#include "sizelimits.h"
#include "taskbenefitstatisticsviewmodel.h"
#include "testsupport.h"
#include "workitemviewmodel.h"
#include "workloadstatisticsviewmodel.h"

#include "benchstats.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kWatchMs = 10;
constexpr int kLimitMs = 10 * 60 * 1000;

double rssMiB()
{
    double kib = -1;
    if (std::FILE *f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f)) {
            if (std::sscanf(line, "VmRSS: %lf kB", &kib) == 1)
                break;
        }
        std::fclose(f);
    }
    return kib / 1024.0;
}

// Runs the event loop until `done()` or the limit, and notes how late a
// timer due every kWatchMs ran each time.
struct Watched
{
    double ms = 0;
    double maxStallMs = 0;
    double maxStallCpuMs = 0; // of the longest stall, the time the main thread ran
    double maxBusyMs = 0; // the most the main thread ran between two watches
    double p99StallMs = 0;
    double peakRssMiB = 0; // the most resident memory seen at a watch
    bool done = false;
};

double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

Watched watch(const std::function<bool()> &done)
{
    Watched w;
    std::vector<double> stalls;
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    QElapsedTimer since;
    since.start();
    double cpuSince = threadCpuMs();
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        const double stall = std::max(0.0, double(since.nsecsElapsed()) / 1e6 - kWatchMs);
        const double cpu = threadCpuMs();
        if (stalls.empty() || stall > *std::max_element(stalls.begin(), stalls.end()))
            w.maxStallCpuMs = cpu - cpuSince;
        w.maxBusyMs = std::max(w.maxBusyMs, cpu - cpuSince);
        cpuSince = cpu;
        w.peakRssMiB = std::max(w.peakRssMiB, rssMiB());
        stalls.push_back(stall);
        since.restart();
        if (done())
            loop.quit();
    });
    tick.start(kWatchMs);
    QTimer::singleShot(kLimitMs, &loop, &QEventLoop::quit);
    if (!done())
        loop.exec();
    w.ms = double(clock.nsecsElapsed()) / 1e6;
    w.done = done();
    std::sort(stalls.begin(), stalls.end());
    if (!stalls.empty()) {
        w.maxStallMs = stalls.back();
        w.p99StallMs = stalls[size_t(double(stalls.size() - 1) * 0.99)];
    }
    return w;
}

// Every item below `root` (itself included) with this object name.
void itemsNamed(QQuickItem *root, const QString &name, QList<QQuickItem *> *found)
{
    if (root->objectName() == name)
        found->append(root);
    const auto children = root->childItems();
    for (QQuickItem *child : children)
        itemsNamed(child, name, found);
}

QList<QQuickItem *> itemsNamed(QQuickItem *root, const QString &name)
{
    QList<QQuickItem *> found;
    if (root)
        itemsNamed(root, name, &found);
    return found;
}

// Scrolls a Flickable to the end of its content (a list view as its own
// function does: its content height is an estimate while its rows are made).
void scrollToEnd(QQuickItem *flickable)
{
    if (flickable->metaObject()->indexOfMethod("positionViewAtEnd()") >= 0) {
        QMetaObject::invokeMethod(flickable, "positionViewAtEnd");
        return;
    }
    const qreal end = flickable->property("originY").toReal() + flickable->property("contentHeight").toReal()
                      - flickable->height();
    flickable->setProperty("contentY", std::max<qreal>(end, flickable->property("originY").toReal()));
}

// Whether `item` lies, at least in part, inside the window.
bool inWindow(QQuickItem *item)
{
    const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    return item->isVisible() && box.intersects(QRectF(QPointF(0, 0), item->window()->size()));
}

// The texts of the visible Text items below `root`, in tree order.
void textsUnder(QQuickItem *root, QStringList *out)
{
    if (!root || !root->isVisible())
        return;
    if (root->inherits("QQuickText"))
        out->append(root->property("text").toString());
    const auto children = root->childItems();
    for (QQuickItem *child : children)
        textsUnder(child, out);
}

QStringList textsUnder(QQuickItem *root)
{
    QStringList out;
    textsUnder(root, &out);
    return out;
}

std::string address(int i)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "0x%040x", i + 1);
    return buf;
}

} // namespace

int main(int argc, char *argv[])
{
    int accounts = 100000;
    int gpus = 100000;
    int rows = 100000;
    std::string only;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--accounts"))
            accounts = std::max(100, std::atoi(argv[i + 1]));
        if (!std::strcmp(argv[i], "--gpus"))
            gpus = std::max(100, std::atoi(argv[i + 1]));
        if (!std::strcmp(argv[i], "--rows"))
            rows = std::max(100, std::atoi(argv[i + 1]));
        if (!std::strcmp(argv[i], "--only"))
            only = argv[i + 1];
    }
    const auto runs = [&](const char *part) { return only.empty() || only == part; };
    QGuiApplication app(argc, argv);
    ovrin::test::TempHome home;
    ovrin::sim::Simulator::Options options;
    options.threads = 64;
    ovrin::sim::Simulator sim(options);
    if (!sim.start()) {
        std::fprintf(stderr, "bench_hostile: the simulator did not start\n");
        return 1;
    }
    ovrin::test::TestServices services;
    if (!home.writeEnv(
            ovrin::test::envJson(QString::fromStdString(sim.nodeOrigin()), QString::fromStdString(sim.consoleOrigin())))
        || !services.start()) {
        std::fprintf(stderr, "bench_hostile: cannot point the endpoints at the simulator\n");
        return 1;
    }
    // The screens log every reply; with these sizes that is not what is measured.
    QLoggingCategory::setFilterRules(QStringLiteral("ovrin.*.debug=false\novrin.*.info=false"));

    // ---- 1. 100,000 accounts -----------------------------------------------
    std::vector<std::string> list;
    list.reserve(size_t(accounts));
    for (int i = 0; i < accounts; ++i)
        list.push_back(address(i));
    sim.setAccounts(list);
    const double rssBefore = rssMiB();
    if (runs("accounts")) {
        ovrin::AccountManageViewModel screen;
        screen.setServices(services.get());
        screen.load();
        const Watched w = watch([&] { return !screen.loading(); });
        // Every tile shows its figure once the map is applied.
        const bool applied = w.done && screen.tiles()->rowCount() == accounts
                             && !screen.tiles()
                                     ->data(screen.tiles()->index(accounts - 1), ovrin::AccountTiles::TotalRole)
                                     .toString()
                                     .isEmpty();
        std::printf("hostile_accounts: %d accounts\n", accounts);
        std::printf("hostile_accounts_ms: %.0f ms\n", w.ms);
        std::printf("hostile_accounts_max_stall_ms: %.1f ms\n", w.maxStallMs);
        std::printf("hostile_accounts_max_stall_cpu_ms: %.1f ms\n", w.maxStallCpuMs);
        std::printf("hostile_accounts_max_busy_ms: %.1f ms\n", w.maxBusyMs);
        std::printf("hostile_accounts_p99_stall_ms: %.1f ms\n", w.p99StallMs);
        std::printf("hostile_accounts_rss_growth_mib: %.1f MiB\n", rssMiB() - rssBefore);
        std::printf("hostile_accounts_not_applied: %d count\n", applied ? 0 : 1);
        std::fflush(stdout);
    }
    sim.reset();

    // ---- 2. 10 MB texts ----------------------------------------------------
    const std::string huge(10 * 1024 * 1024, 'x');
    nlohmann::json running = {
        {"running_time", 1700000000}, {"completed_task_count", 5}, {"nm_delay_time", 12}, {"nm_location", huge}};
    sim.setData("get/running/state", running);
    sim.setGpus(
        nlohmann::json::array({{{"seq", 1}, {"model", huge}, {"temp", 50}, {"usage", 20}, {"power_rating", 100}}}));
    nlohmann::json hardware = {{"cpu_name", huge},     {"cpu_usage", 10},     {"ram_usage", 20},
                               {"disk_usage", 30},     {"ram_size", 1 << 30}, {"disk_size", 1 << 30},
                               {"cpu_frequency", huge}};
    sim.setData("get/hardware/info", hardware);
    const double textRssBefore = rssMiB();
    int notCut = 0;
    qsizetype longest = 0;
    if (runs("texts")) {
        ovrin::WorkItemViewModel work;
        ovrin::HardwareInformationViewModel hw;
        work.setServices(services.get());
        hw.setServices(services.get());
        work.load();
        hw.load();
        auto read = [&] {
            // What the views bind to, read as a binding would on every change.
            const QStringList shown{work.location(), work.gpus()->model(), hw.cpuName(), hw.cpuSpeedText()};
            qsizetype complete = 0;
            for (const QString &text : shown) {
                longest = std::max(longest, text.size());
                complete += text.isEmpty() ? 0 : 1;
            }
            return complete == shown.size();
        };
        const Watched w = watch(read);
        for (const QString &text : {work.location(), work.gpus()->model(), hw.cpuName(), hw.cpuSpeedText()})
            notCut += text.size() > ovrin::limits().maxShownTextChars ? 1 : 0;
        notCut += w.done ? 0 : 1;
        std::printf("hostile_texts_ms: %.0f ms\n", w.ms);
        std::printf("hostile_texts_max_stall_ms: %.1f ms\n", w.maxStallMs);
        std::printf("hostile_texts_max_stall_cpu_ms: %.1f ms\n", w.maxStallCpuMs);
        std::printf("hostile_texts_max_busy_ms: %.1f ms\n", w.maxBusyMs);
        std::printf("hostile_texts_p99_stall_ms: %.1f ms\n", w.p99StallMs);
        std::printf("hostile_texts_rss_growth_mib: %.1f MiB\n", rssMiB() - textRssBefore);
        std::printf("hostile_texts_longest_shown: %lld chars\n", static_cast<long long>(longest));
        std::printf("hostile_texts_not_cut: %d count\n", notCut);
        std::fflush(stdout);
    }
    sim.reset();

    // ---- 3. The accounts in the window -------------------------------------
    if (runs("views")) {
        sim.setAccounts(list);
        ovrin::AppWindow::Options windowOptions;
        windowOptions.maximized = false;
        windowOptions.size = QSize(1600, 900);
        windowOptions.startUpdateCheck = false;
        ovrin::AppWindow shell(*services.get(), windowOptions);
        QString error;
        if (!shell.load(&error)) {
            std::fprintf(stderr, "bench_hostile: %s\n", qPrintable(error));
            return 1;
        }
        shell.show();
        int frames = 0;
        // The software scene graph renders on this thread: a swapped frame
        // is one the window has shown.
        QObject::connect(
            shell.window(), &QQuickWindow::frameSwapped, shell.window(), [&] { ++frames; }, Qt::DirectConnection);
        auto shownScreen = [&]() -> QQuickItem * {
            QQuickItem *page = shell.page();
            return page ? page->property("currentScreen").value<QQuickItem *>() : nullptr;
        };
        // The first screen opens and loads before anything is measured.
        const Watched start = watch([&] {
            QQuickItem *screen = shownScreen();
            auto *vm = screen ? screen->findChild<ovrin::ScreenViewModel *>() : nullptr;
            return frames > 0 && vm && !vm->loading();
        });
        if (!start.done) {
            std::fprintf(stderr, "bench_hostile: the window did not show its first screen\n");
            return 1;
        }
        const QString lastAddress = QString::fromStdString(list.back());

        struct ViewCase
        {
            const char *name;
            QString route;
            QString screenName;
        };
        for (const ViewCase &c :
             {ViewCase{"dashboard", QStringLiteral("/Dashboard"), QStringLiteral("dashboard")},
              ViewCase{"accounts", QStringLiteral("/AccountManage"), QStringLiteral("account_manage")}}) {
            const double before = rssMiB();
            shell.router()->open(c.route);
            QQuickItem *screen = nullptr;
            int framesAtScroll = -1;
            const ovrin::RewardMap *rewards = nullptr;
            const Watched w = watch([&] {
                if (framesAtScroll >= 0)
                    return frames >= framesAtScroll + 2; // the scrolled page is on screen
                QQuickItem *shown = shownScreen();
                if (!shown || shown->objectName() != c.screenName)
                    return false;
                auto *vm = shown->findChild<ovrin::ScreenViewModel *>();
                if (!vm || vm->loading())
                    return false;
                if (auto *dashboard = qobject_cast<ovrin::DashboardViewModel *>(vm))
                    rewards = &dashboard->rewards();
                else if (auto *manage = qobject_cast<ovrin::AccountManageViewModel *>(vm))
                    rewards = &manage->rewards();
                if (!rewards || rewards->size() != accounts)
                    return false;
                screen = shown;
                // To the end: the revenue rows inside their panel, the page
                // under the tiles.
                const auto panels = itemsNamed(screen, QStringLiteral("revenue_info"));
                const auto rows = panels.isEmpty() ? QList<QQuickItem *>{}
                                                   : itemsNamed(panels.first(), QStringLiteral("data_list"));
                if (!rows.isEmpty())
                    scrollToEnd(rows.first());
                else
                    scrollToEnd(shell.page()->findChild<QQuickItem *>(QStringLiteral("scroller")));
                framesAtScroll = frames;
                return false;
            });
            const double growth = rssMiB() - before;
            // The last account, shown with its figure.
            const QString expected = rewards && rewards->contains(lastAddress)
                                         ? ovrin::displayAsReceived(rewards->value(lastAddress).total)
                                         : QStringLiteral("?");
            int made = 0;
            bool endShown = false;
            if (w.done && screen && c.screenName == u"dashboard") {
                QQuickItem *panel = itemsNamed(screen, QStringLiteral("revenue_info")).value(0);
                QQuickItem *list = panel ? itemsNamed(panel, QStringLiteral("data_list")).value(0) : nullptr;
                QQuickItem *bottom = nullptr;
                for (QQuickItem *row : itemsNamed(panel, QStringLiteral("item_num"))) {
                    ++made;
                    if (!bottom || row->mapToItem(list, QPointF()).y() > bottom->mapToItem(list, QPointF()).y())
                        bottom = row;
                }
                if (bottom) {
                    const QRectF box = bottom->mapRectToItem(list, QRectF(0, 0, bottom->width(), bottom->height()));
                    endShown = bottom->property("text").toString() == expected + QStringLiteral(" ZVU")
                               && box.top() >= 0 && box.bottom() <= list->height() + 0.5;
                }
            } else if (w.done && screen) {
                QQuickItem *grid = itemsNamed(screen, QStringLiteral("account_grid")).value(0);
                const auto children = grid ? grid->childItems() : QList<QQuickItem *>{};
                for (QQuickItem *tile : children) {
                    if (tile->objectName() != u"item_content")
                        continue;
                    ++made;
                    if (tile->property("title").toString() != QStringLiteral("Profit Accounts %1").arg(accounts))
                        continue;
                    const auto numbers = itemsNamed(tile, QStringLiteral("account_data_number_value"));
                    endShown = inWindow(tile) && !numbers.isEmpty()
                               && numbers.first()->property("text").toString() == expected;
                }
            }
            std::printf("hostile_view_%s_ms: %.0f ms\n", c.name, w.ms);
            std::printf("hostile_view_%s_max_stall_ms: %.1f ms\n", c.name, w.maxStallMs);
            std::printf("hostile_view_%s_max_stall_cpu_ms: %.1f ms\n", c.name, w.maxStallCpuMs);
            std::printf("hostile_view_%s_max_busy_ms: %.1f ms\n", c.name, w.maxBusyMs);
            std::printf("hostile_view_%s_p99_stall_ms: %.1f ms\n", c.name, w.p99StallMs);
            std::printf("hostile_view_%s_rss_growth_mib: %.1f MiB\n", c.name, growth);
            std::printf("hostile_view_%s_items: %d count\n", c.name, made);
            std::printf("hostile_view_%s_end_not_shown: %d count\n", c.name, endShown ? 0 : 1);
            std::fflush(stdout);
        }
    }
    // ---- 4. 100,000 GPUs and rows in the window ----------------------------
    if (runs("lists")) {
        nlohmann::json gpuList = nlohmann::json::array();
        for (int i = 0; i < gpus; ++i)
            gpuList.push_back({{"seq", i},
                               {"model", "GPU " + std::to_string(i)},
                               {"temp", 50},
                               {"usage", 20},
                               {"power_rating", 100},
                               {"mem_total", 8LL << 30},
                               {"status", "Working"}});
        sim.setGpus(gpuList);
        gpuList = nlohmann::json();
        const auto record = [&](const std::function<nlohmann::json(int)> &row) {
            nlohmann::json data = nlohmann::json::array();
            for (int i = 0; i < rows; ++i)
                data.push_back(row(i));
            return nlohmann::json{{"total", rows}, {"data", std::move(data)}};
        };
        // Days counted back from the newest; the network's days match the owner's.
        const auto day = [](int i) {
            const QDateTime t = QDateTime(QDate(2024, 5, 9), QTime(0, 0), Qt::UTC).addDays(-i);
            return t.toString(Qt::ISODate).toStdString();
        };
        sim.setData("client/taskreward", record([](int i) {
                        return nlohmann::json{{"time", "t" + std::to_string(i)},
                                              {"id", i},
                                              {"type", 1},
                                              {"base_model", "m"},
                                              {"workload", 5},
                                              {"income", 7},
                                              {"profit_acc", "0x1"}};
                    }));
        sim.setData("client/tasksperday", record([&](int i) {
                        return nlohmann::json{
                            {"time", day(i)}, {"exec_duration", i}, {"total_workload", 3}, {"total_tasks", 4}};
                    }));
        sim.setData("client/globaltasksperday", record([&](int i) {
                        return nlohmann::json{{"time", day(i)}, {"total_workload", 30}, {"total_tasks", 40}};
                    }));
        sim.setData("client/incomerecord", record([](int i) {
                        return nlohmann::json{{"time", "t" + std::to_string(i)}, {"type", 2}, {"income", 9}};
                    }));
        ovrin::AppWindow::Options windowOptions;
        windowOptions.maximized = false;
        windowOptions.size = QSize(1600, 900);
        windowOptions.startUpdateCheck = false;
        ovrin::AppWindow shell(*services.get(), windowOptions);
        QString error;
        if (!shell.load(&error)) {
            std::fprintf(stderr, "bench_hostile: %s\n", qPrintable(error));
            return 1;
        }
        shell.show();
        int frames = 0;
        QObject::connect(
            shell.window(), &QQuickWindow::frameSwapped, shell.window(), [&] { ++frames; }, Qt::DirectConnection);
        auto shownScreen = [&]() -> QQuickItem * {
            QQuickItem *page = shell.page();
            return page ? page->property("currentScreen").value<QQuickItem *>() : nullptr;
        };
        auto shownModel = [&](const char *className) -> ovrin::ScreenViewModel * {
            QQuickItem *screen = shownScreen();
            auto *vm = screen ? screen->findChild<ovrin::ScreenViewModel *>() : nullptr;
            return vm && vm->inherits(className) ? vm : nullptr;
        };
        const Watched start = watch([&] {
            auto *vm = shownModel("ovrin::WorkItemViewModel");
            return frames > 0 && vm && !vm->loading();
        });
        if (!start.done) {
            std::fprintf(stderr, "bench_hostile: the window did not show its first screen\n");
            return 1;
        }
        // A table turned to its last page: the rows shown and whether the
        // last one has `last` in its first cell.
        const auto tableAtEnd = [](QQuickItem *screen, const QString &last, int *made) {
            QList<QQuickItem *> shownRows;
            for (QQuickItem *row : itemsNamed(screen, QStringLiteral("table_row")))
                if (row->isVisible())
                    shownRows.append(row);
            *made = int(shownRows.size());
            std::sort(shownRows.begin(), shownRows.end(), [](QQuickItem *a, QQuickItem *b) {
                return a->mapToScene(QPointF()).y() < b->mapToScene(QPointF()).y();
            });
            return !shownRows.isEmpty() && inWindow(shownRows.back()) && textsUnder(shownRows.back()).value(0) == last;
        };
        const auto lastPage = [](ovrin::ScreenViewModel *vm) {
            auto *table = vm->property("table").value<ovrin::RowTable *>();
            if (table)
                table->setPage(table->pageCount());
        };
        const auto tableFull = [](ovrin::ScreenViewModel *vm, int n) {
            auto *table = vm->property("table").value<ovrin::RowTable *>();
            return table && table->totalRows() == n;
        };
        const QString lastGpu = QStringLiteral("GPU %1").arg(gpus - 1);

        struct ListCase
        {
            const char *name;
            QString route;
            const char *viewModel;
            std::function<bool(ovrin::ScreenViewModel *)> full; // every element taken
            std::function<void(QQuickItem *, ovrin::ScreenViewModel *)> toEnd;
            std::function<bool(QQuickItem *, int *)> endShown;
        };
        const ListCase cases[] = {
            {"hardware", QStringLiteral("/HardwareInformation"), "ovrin::HardwareInformationViewModel",
             [&](ovrin::ScreenViewModel *vm) {
                 return static_cast<ovrin::HardwareInformationViewModel *>(vm)->gpus()->count() == gpus;
             },
             [&](QQuickItem *screen, ovrin::ScreenViewModel *vm) {
                 if (QQuickItem *scroller = itemsNamed(screen, QStringLiteral("gpuScroller")).value(0))
                     scrollToEnd(scroller);
                 // A click on ">": the selected GPU is found again in the whole list.
                 static_cast<ovrin::HardwareInformationViewModel *>(vm)->gpus()->next();
             },
             [&](QQuickItem *screen, int *made) {
                 QQuickItem *scroller = itemsNamed(screen, QStringLiteral("gpuScroller")).value(0);
                 const auto tags = itemsNamed(screen, QStringLiteral("gpu_item"));
                 *made = int(tags.size());
                 for (QQuickItem *tag : tags) {
                     if (!tag->isVisible() || textsUnder(tag).value(0) != lastGpu || !scroller)
                         continue;
                     const QRectF box = tag->mapRectToItem(scroller, QRectF(0, 0, tag->width(), tag->height()));
                     return box.top() >= -0.5 && box.bottom() <= scroller->height() + 0.5;
                 }
                 return false;
             }},
            {"allgpus", QStringLiteral("/HardwareInformation/AllGPUInformation"), "ovrin::AllGPUInformationViewModel",
             [&](ovrin::ScreenViewModel *vm) { return tableFull(vm, gpus); },
             [&](QQuickItem *, ovrin::ScreenViewModel *vm) { lastPage(vm); },
             [&](QQuickItem *screen, int *made) { return tableAtEnd(screen, lastGpu, made); }},
            {"workitem", QStringLiteral("/WorkItem"), "ovrin::WorkItemViewModel",
             [&](ovrin::ScreenViewModel *vm) {
                 return static_cast<ovrin::WorkItemViewModel *>(vm)->gpus()->count() == gpus;
             },
             [](QQuickItem *, ovrin::ScreenViewModel *) {},
             [&](QQuickItem *screen, int *made) {
                 *made = 0;
                 QQuickItem *pill = itemsNamed(screen, QStringLiteral("gpus")).value(0);
                 return textsUnder(pill).join(QString()) == QStringLiteral("%1 GPUs Working").arg(gpus);
             }},
            {"taskbenefit", QStringLiteral("/Dashboard/TaskBenefitStatistics"), "ovrin::TaskBenefitStatisticsViewModel",
             [&](ovrin::ScreenViewModel *vm) { return tableFull(vm, rows); },
             [&](QQuickItem *, ovrin::ScreenViewModel *vm) { lastPage(vm); },
             [&](QQuickItem *screen, int *made) {
                 return tableAtEnd(screen, QStringLiteral("t%1").arg(rows - 1), made);
             }},
            {"workload", QStringLiteral("/Dashboard/WorkloadStatistics"), "ovrin::WorkloadStatisticsViewModel",
             [&](ovrin::ScreenViewModel *vm) { return tableFull(vm, rows); },
             [&](QQuickItem *, ovrin::ScreenViewModel *vm) { lastPage(vm); },
             [&](QQuickItem *screen, int *made) {
                 const auto *table =
                     shownModel("ovrin::WorkloadStatisticsViewModel")->property("table").value<ovrin::RowTable *>();
                 const QString first = ovrin::displayAsReceived(
                     table->rows().at(table->totalRows() - 1).toObject().value(table->fields().value(0)));
                 return tableAtEnd(screen, first, made);
             }},
            {"accountdetail", QStringLiteral("/AccountManage/0x1"), "ovrin::AccountDetailViewModel",
             [&](ovrin::ScreenViewModel *vm) { return tableFull(vm, rows); },
             [&](QQuickItem *, ovrin::ScreenViewModel *vm) { lastPage(vm); },
             [&](QQuickItem *screen, int *made) {
                 return tableAtEnd(screen, QStringLiteral("t%1").arg(rows - 1), made);
             }},
        };
        for (const ListCase &c : cases) {
            const double before = rssMiB();
            shell.router()->open(c.route);
            QQuickItem *screen = nullptr;
            int framesAtEnd = -1;
            const Watched w = watch([&] {
                if (framesAtEnd >= 0)
                    return frames >= framesAtEnd + 2; // the last page or line is on screen
                auto *vm = shownModel(c.viewModel);
                if (!vm || vm->loading() || !c.full(vm))
                    return false;
                screen = shownScreen();
                c.toEnd(screen, vm);
                framesAtEnd = frames;
                return false;
            });
            const double growth = rssMiB() - before;
            int made = 0;
            const bool endShown = w.done && screen && c.endShown(screen, &made);
            std::printf("hostile_view_%s_ms: %.0f ms\n", c.name, w.ms);
            std::printf("hostile_view_%s_max_stall_ms: %.1f ms\n", c.name, w.maxStallMs);
            std::printf("hostile_view_%s_max_stall_cpu_ms: %.1f ms\n", c.name, w.maxStallCpuMs);
            std::printf("hostile_view_%s_max_busy_ms: %.1f ms\n", c.name, w.maxBusyMs);
            std::printf("hostile_view_%s_p99_stall_ms: %.1f ms\n", c.name, w.p99StallMs);
            std::printf("hostile_view_%s_rss_growth_mib: %.1f MiB\n", c.name, growth);
            std::printf("hostile_view_%s_rss_peak_mib: %.1f MiB\n", c.name, std::max(0.0, w.peakRssMiB - before));
            std::printf("hostile_view_%s_items: %d count\n", c.name, made);
            std::printf("hostile_view_%s_end_not_shown: %d count\n", c.name, endShown ? 0 : 1);
            std::fflush(stdout);
        }
    }
    sim.stop();
    return 0;
}
