// The program's start: the env file is read, the Work Item screen's loading
// starts before the window is built, and the screen the window opens takes
// that loading over instead of sending its requests a second time. And the
// window the start makes: its menu bar's Edit commands.

#include "appwindow.h"
#include "firstframefonts.h"
#include "headstart.h"
#include "hostilepeer.h"
#include "logcapture.h"
#include "roundedimage.h"
#include "router.h"
#include "services.h"
#include "shellservices.h"
#include "simulator.h"
#include "testsupport.h"
#include "workitemviewmodel.h"

#include <QFile>
#include <QFont>
#include <QJSValue>
#include <QLoggingCategory>
#include <QNetworkProxy>
#include <QQmlListReference>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <optional>

using namespace ovrin;

namespace {

const QStringList kOpeningLines{"runningState in true", "TPPerSecond in",           "nodeState in",  "GPUList in",
                                "hardware in",          "currentBenefitAddress in", "BenefitList in"};
const std::vector<std::string> kOpening{"get/running/state", "get/running/tp",    "get/recv/status",
                                        "list/gpu/info",     "get/hardware/info", "get/current/benefit",
                                        "list/benefit/acc",  "client/totalreward"};

} // namespace

class TestStart : public QObject
{
    Q_OBJECT

private:
    test::TempHome m_home;
    // The screens' entry lines ("runningState in true", "GPUList in", ...) and
    // the env file's error line, in the order they were written.
    std::optional<test::LogCapture> m_lines;
    sim::Simulator m_sim;

    int count(const std::string &operation) const
    {
        const auto requests = m_sim.requests();
        return int(std::count_if(requests.begin(), requests.end(),
                                 [&](const sim::Request &r) { return r.operation == operation; }));
    }

    static QQuickItem *currentScreen(const AppWindow &window)
    {
        QQuickItem *page = window.page();
        return page ? page->property("currentScreen").value<QQuickItem *>() : nullptr;
    }

    // Runs `atShow` at the moment the window the start makes becomes visible.
    static void whenShown(AppWindow &window, std::function<void()> atShow)
    {
        QObject::connect(&window, &AppWindow::loaded, &window, [&window, atShow = std::move(atShow)] {
            QObject::connect(window.window(), &QWindow::visibleChanged, &window, [atShow](bool visible) {
                if (visible)
                    atShow();
            });
        });
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_lines.emplace([](const test::LogCapture::Line &line) {
            return line.text.section(u' ', 1, 1) == u"in" || line.text.startsWith(u"readTextFile env error");
        });
        QVERIFY(m_sim.start());
        QVERIFY(m_home.writeEnv(
            test::envJson(QString::fromStdString(m_sim.nodeOrigin()), QString::fromStdString(m_sim.consoleOrigin()))));
    }

    void cleanupTestCase() { m_lines.reset(); }

    void init()
    {
        m_sim.reset();
        m_lines->clear();
    }

    // The first screen's rounded pictures are decoded while the window is
    // being built: the head start begins them and lets them go with itself
    // when nobody takes it; the screen's items take them, none is left
    // waiting, and they are the ones the screen shows. First of the tests:
    // no picture is decoded ahead when one of its asset is already made.
    void firstScreenPicturesAreDecodedAhead()
    {
        const QStringList ahead = HeadStart::pictures(QStringLiteral("WorkItem"));
        QVERIFY(!ahead.isEmpty());
        const auto noneWaits = [&ahead] {
            return std::none_of(ahead.begin(), ahead.end(), &RoundedImage::decodingAhead);
        };
        {
            shell::ShellServices shell;
            Services services(shell);
            HeadStart unused;
            QVERIFY(unused.start(QStringLiteral("WorkItem"), &services));
            for (const QString &picture : ahead)
                QVERIFY2(RoundedImage::decodingAhead(picture), qPrintable(picture));
            unused.release();
            QTRY_VERIFY(noneWaits());
        }
        shell::ShellServices shell;
        Services services(shell);
        AppWindow window(services, {false, QSize(1280, 720), false});
        window.start();
        QTRY_VERIFY(currentScreen(window));
        QList<RoundedImage *> rounded;
        const std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
            if (auto *picture = qobject_cast<RoundedImage *>(item); picture && picture->isVisible())
                rounded.append(picture);
            for (QQuickItem *child : item->childItems())
                walk(child);
        };
        walk(currentScreen(window));
        QSet<QString> shown;
        for (RoundedImage *picture : rounded) {
            QTRY_VERIFY2(!picture->pictureSize().isEmpty(), qPrintable(picture->asset()));
            shown.insert(picture->asset());
        }
        QCOMPARE(shown, QSet<QString>(ahead.begin(), ahead.end()));
        QVERIFY(noneWaits());
    }

    // Only the screen being opened is loaded: the start compiles the Work
    // Item's view and no other, and each other view comes with its screen.
    void viewsLoadWhenTheirScreenFirstOpens()
    {
        // The engine's import lines name each view file it loads; nobody
        // needs to read the flood.
        test::LogCapture imports("qt.qml.import", {}, false);
        const auto viewFiles = [&] {
            static const QRegularExpression viewFile(QStringLiteral(R"(qrc:/App/Screens/\S+View\.qml)"));
            QSet<QString> files;
            for (const QString &line : imports.lines()) {
                for (const QRegularExpressionMatch &m : viewFile.globalMatch(line))
                    files.insert(m.captured());
            }
            return files;
        };
        QLoggingCategory::setFilterRules(QStringLiteral("qt.qml.import.debug=true"));
        const auto quiet = qScopeGuard(
            [] { QLoggingCategory::setFilterRules(QStringLiteral("qt.qml.import.debug=false")); });
        shell::ShellServices shell;
        Services services(shell);
        AppWindow window(services, {false, QSize(1280, 720), false});
        window.start();
        QTRY_VERIFY(currentScreen(window));
        QCOMPARE(viewFiles(), QSet<QString>{QStringLiteral("qrc:/App/Screens/WorkItem/WorkItemView.qml")});
        window.router()->open(QStringLiteral("/Dashboard"));
        QTRY_VERIFY(currentScreen(window) && currentScreen(window)->objectName() == u"dashboard");
        QCOMPARE(viewFiles(), (QSet<QString>{QStringLiteral("qrc:/App/Screens/WorkItem/WorkItemView.qml"),
                                             QStringLiteral("qrc:/App/Screens/Dashboard/DashboardView.qml")}));
    }

    // The start loads the first screen's view ahead by its file, which the
    // route table's module and view name give: every view is found there, so
    // that whichever screen opens first is loaded ahead and not in its turn.
    void everyViewIsWhereTheStartLooksForIt()
    {
        QSet<QString> screens;
        for (const Route &route : Router::table()) {
            if (!route.view.isEmpty())
                screens.insert(route.screen);
        }
        QVERIFY(screens.contains(AppWindow::kFirstScreen));
        for (const QString &screen : screens) {
            const QUrl document = Router::viewDocument(screen);
            QVERIFY2(document.scheme() == u"qrc" && QFile::exists(u':' + document.path()),
                     qPrintable(screen + QStringLiteral(": ") + document.toString()));
        }
    }

    // The window is first shown with the page and its first screen in it,
    // and the page fills the window below its menu bar at any size.
    void windowIsShownWithThePageAndItsFirstScreen()
    {
        shell::ShellServices shell;
        Services services(shell);
        AppWindow window(services, {false, QSize(1280, 720), false});
        bool screenAtShow = false;
        whenShown(window, [&] { screenAtShow = currentScreen(window); });
        window.start();
        QTRY_VERIFY(window.window() && window.window()->isVisible());
        QVERIFY(screenAtShow);
        QQuickItem *page = window.page();
        QVERIFY(page);
        const QQuickItem *host = page->parentItem();
        QVERIFY(host);
        for (const QSize size : {QSize(1280, 720), QSize(1920, 1080), QSize(800, 600)}) {
            window.window()->resize(size);
            QTRY_COMPARE(page->width(), qreal(size.width()));
            QCOMPARE(page->height(), host->height());
            QCOMPARE(page->y(), 0.0);
            QVERIFY(host->y() > 0); // below the menu bar
            QCOMPARE(host->y() + host->height(), qreal(size.height()));
        }
    }

    // The page and its first screen are made at the size the window shows
    // at, not at none and again on show: the page's width when the window
    // becomes visible is already the window's.
    void pageIsMadeAtTheSizeTheWindowShowsAt_data()
    {
        QTest::addColumn<bool>("maximized");
        QTest::newRow("normal") << false;
        QTest::newRow("maximized") << true;
    }
    void pageIsMadeAtTheSizeTheWindowShowsAt()
    {
        QFETCH(bool, maximized);
        shell::ShellServices shell;
        Services services(shell);
        AppWindow window(services, {maximized, QSize(1280, 720), false});
        qreal widthAtShow = -1;
        whenShown(window, [&] { widthAtShow = window.page() ? window.page()->width() : -1; });
        window.start();
        QTRY_VERIFY(window.window() && window.window()->isVisible());
        QTRY_COMPARE(window.page()->width(), qreal(window.window()->width()));
        QCOMPARE(widthAtShow, qreal(window.window()->width()));
    }

    // The fonts the start loads while the window's types load are the ones
    // the first frame's texts are set in, at any page width: a text whose
    // font is not among them would load it as it is made, after the wait.
    void firstFrameFontsAreLoadedAhead_data()
    {
        QTest::addColumn<bool>("maximized");
        QTest::addColumn<QSize>("size");
        for (const QSize size : {QSize(1280, 720), QSize(1600, 900), QSize(1920, 1080), QSize(1366, 768)})
            QTest::addRow("%dx%d", size.width(), size.height()) << false << size;
        QTest::newRow("maximized") << true << QSize(1280, 720);
    }
    void firstFrameFontsAreLoadedAhead()
    {
        QFETCH(bool, maximized);
        QFETCH(QSize, size);
        shell::ShellServices shell;
        Services services(shell);
        AppWindow window(services, {maximized, size, false});
        QStringList missing;
        int texts = 0;
        whenShown(window, [&] {
            const QList<QFont> ahead = firstFrameFonts(int(window.page()->width()));
            const auto key = [](const QFont &font) {
                return QStringLiteral("%1 %2px weight %3").arg(font.family()).arg(font.pixelSize()).arg(font.weight());
            };
            QStringList loaded;
            for (const QFont &font : ahead)
                loaded.append(key(font));
            const std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
                if (!item->isVisible())
                    return;
                if (item->inherits("QQuickText") || item->inherits("QQuickTextInput")) {
                    ++texts;
                    const QString font = key(item->property("font").value<QFont>());
                    if (!loaded.contains(font) && !missing.contains(font))
                        missing.append(font);
                }
                for (QQuickItem *child : item->childItems())
                    walk(child);
            };
            walk(window.window()->contentItem());
        });
        window.start();
        QTRY_VERIFY(window.window() && window.window()->isVisible());
        QVERIFY(texts > 20);
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1String(", "))));
    }

    // The window the start makes shows the Work Item screen with its
    // heading, and no QML document on the way warns of anything: a view
    // that cannot be made leaves the frame empty and says so only in the
    // log.
    void startShowsTheWorkItemScreenWithoutWarnings()
    {
        test::LogCapture warnings([](const test::LogCapture::Line &line) {
            const bool fromQml = line.category.startsWith("qml") || line.category.startsWith("js")
                                 || line.text.contains(QLatin1String("qrc:/"));
            return line.type != QtDebugMsg && line.type != QtInfoMsg && fromQml;
        });
        shell::ShellServices shell;
        Services services(shell);
        AppWindow window(services, {false, QSize(1280, 720), false});
        window.start();
        QTRY_VERIFY(window.window() && window.window()->isVisible());
        QQuickItem *screen = currentScreen(window);
        QVERIFY(screen);
        QCOMPARE(screen->objectName(), QStringLiteral("work_item"));
        const auto texts = screen->findChildren<QQuickItem *>();
        QVERIFY(std::any_of(texts.begin(), texts.end(), [](const QQuickItem *item) {
            return item->isVisible() && item->property("text").toString() == u"WORK ITEM";
        }));
        // Every picture the window shows arrives: the side menu's icons and the screen's.
        QList<QQuickItem *> items;
        const std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
            items.append(item);
            for (QQuickItem *child : item->childItems())
                walk(child);
        };
        walk(window.window()->contentItem());
        QStringList pictures;
        for (const QQuickItem *item : items) {
            if (item->inherits("QQuickImageBase") && item->isVisible() && !item->property("source").toUrl().isEmpty())
                pictures.append(item->property("source").toUrl().toString());
        }
        QVERIFY(pictures.size() >= 6);
        QTRY_VERIFY2(std::all_of(items.begin(), items.end(),
                                 [](const QQuickItem *item) {
                                     // QQuickImageBase::Ready
                                     return !item->inherits("QQuickImageBase") || !item->isVisible()
                                            || item->property("source").toUrl().isEmpty()
                                            || item->property("status").toInt() == 1;
                                 }),
                     qPrintable(pictures.join(u' ')));
        QCOMPARE(warnings.lines(), QStringList());
    }

    void firstScreenTakesTheLoadingOver()
    {
        m_sim.setAccounts({"0x1234567890abcdef"});
        m_sim.setCurrentAccount("0x1234567890abcdef");
        shell::ShellServices shell;
        Services services(shell);
        AppWindow window(services, {false, QSize(1280, 720), false});
        QSignalSpy loaded(&window, &AppWindow::loaded);
        window.start();
        QTRY_COMPARE(loaded.size(), 1);
        QTRY_VERIFY(currentScreen(window));
        QQuickItem *screen = currentScreen(window);
        auto *vm = screen->property("vm").value<WorkItemViewModel *>();
        QVERIFY(vm);
        // The screen shows the replies of the loading that began before it.
        QTRY_COMPARE(vm->version(), QStringLiteral("0.0.1"));
        QTRY_VERIFY(!vm->rewardTotal().isEmpty());
        QTRY_VERIFY(!vm->accounts().isEmpty());
        QTRY_COMPARE(count("client/totalreward"), 1);
        // Each step once, in the screen's order, and nothing sent twice.
        QCOMPARE(m_lines->lines(), kOpeningLines + QStringList{"currentBenefit in 0x1234567890abcdef"});
        for (const std::string &operation : kOpening)
            QVERIFY2(count(operation) == 1, operation.c_str());
        QCOMPARE(int(m_sim.requests().size()), int(kOpening.size()));
    }

    // A slow home folder: the env file is a pipe that gives its text only
    // when the test writes it, long after the window has opened its first
    // screen and that screen has started its steps. Their requests wait for
    // the file and go to its addresses, never to the built-in preset's.
    // Whatever would leave for an address off this machine is sent to a
    // loopback proxy instead, which only counts it.
    void firstRequestsWaitForTheEnvFile()
    {
        test::HostilePeer offMachine;
        QVERIFY(offMachine.listening());
        QNetworkProxy::setApplicationProxy(
            QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), quint16(offMachine.port())));
        const QString envPath = m_home.filePath(QStringLiteral("ovrin/env.json"));
        const QByteArray envText = test::envJson(QString::fromStdString(m_sim.nodeOrigin()),
                                                 QString::fromStdString(m_sim.consoleOrigin()));
        QVERIFY(QFile::remove(envPath));
        QCOMPARE(::mkfifo(QFile::encodeName(envPath).constData(), 0600), 0);
        // Gives the waiting reader its text, once; an end-of-file if the test
        // stops first, so that no worker is left waiting on the pipe.
        bool given = false;
        auto give = [&](const QByteArray &text) {
            if (given)
                return true;
            given = true;
            const int fd = ::open(QFile::encodeName(envPath).constData(), O_WRONLY | O_NONBLOCK);
            if (fd < 0)
                return false;
            const bool whole = ::write(fd, text.constData(), size_t(text.size())) == text.size();
            ::close(fd);
            return whole;
        };
        auto restore = qScopeGuard([&] {
            give({});
            QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
            QFile::remove(envPath);
            if (!m_home.writeEnv(envText))
                qFatal("cannot write the environment file");
        });

        shell::ShellServices shell;
        Services services(shell);
        AppWindow window(services, {false, QSize(1280, 720), false});
        QSignalSpy loaded(&window, &AppWindow::loaded);
        window.start();
        QTRY_COMPARE(loaded.size(), 1);
        // The screen's seven steps have begun; the file is still unread.
        QTRY_VERIFY(std::all_of(kOpeningLines.begin(), kOpeningLines.end(),
                                [&](const QString &line) { return m_lines->lines().contains(line); }));
        QVERIFY(!services.endpoints().envReady());
        QVERIFY(give(envText));
        for (const std::string &operation : kOpening) {
            if (operation != "client/totalreward")
                QTRY_VERIFY2(count(operation) == 1, operation.c_str());
        }
        QVERIFY(services.endpoints().envReady());
        QCOMPARE(offMachine.ended(), 0);
    }

    // The window's Edit menu works on the focused text field, and on nothing
    // when none has the focus.
    void editMenuWorksOnTheFocusedField()
    {
        shell::ShellServices shell;
        Services services(shell);
        AppWindow window(services, {false, QSize(1280, 720), false});
        window.start();
        QTRY_VERIFY(currentScreen(window));
        window.router()->open(QStringLiteral("/SystemSettings"));
        QTRY_VERIFY(currentScreen(window) && currentScreen(window)->objectName() == u"settings");
        auto *field = currentScreen(window)->findChild<QQuickItem *>(QStringLiteral("nodeUrl"));
        QVERIFY(field);
        QTRY_VERIFY(!field->property("text").toString().isEmpty());
        QObject *menuBar = field->window()->findChild<QObject *>(QStringLiteral("menuBar"));
        QVERIFY(menuBar);
        QQmlListReference menus(menuBar, "menus");
        QVERIFY(menus.count() > 2);
        QObject *edit = menus.at(2);
        QCOMPARE(edit->property("title").toString(), QStringLiteral("Edit"));
        // As a click does: the menu opens under its title, takes the focus,
        // and its command runs.
        const auto run = [&](const QString &command) {
            if (!QMetaObject::invokeMethod(menuBar, "openMenuAt", Q_ARG(QVariant, 2)))
                return false;
            if (!QTest::qWaitFor([&] { return edit->property("opened").toBool(); }))
                return false;
            for (int i = 0; i < edit->property("count").toInt(); ++i) {
                QQuickItem *item = nullptr;
                QMetaObject::invokeMethod(edit, "itemAt", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, i));
                if (item && item->property("text").toString() == command)
                    return QMetaObject::invokeMethod(item, "triggered");
            }
            return false;
        };
        field->forceActiveFocus();
        QTRY_VERIFY(field->hasActiveFocus());
        QVERIFY(run(QStringLiteral("Select All")));
        QCOMPARE(field->property("selectedText").toString(), field->property("text").toString());
        QMetaObject::invokeMethod(field, "deselect");
        auto *done = currentScreen(window)->findChild<QQuickItem *>(QStringLiteral("doneButton"));
        QVERIFY(done);
        done->forceActiveFocus();
        QTRY_VERIFY(done->hasActiveFocus());
        QVariant target;
        QVERIFY(QMetaObject::invokeMethod(field->window(), "editTarget", Q_RETURN_ARG(QVariant, target)));
        QCOMPARE(target.value<QObject *>(), nullptr);
        QVERIFY(run(QStringLiteral("Select All")));
        QCOMPARE(field->property("selectedText").toString(), QString());
    }

    void laterOpeningsLoadAgain()
    {
        shell::ShellServices shell;
        Services services(shell);
        AppWindow window(services, {false, QSize(1280, 720), false});
        window.start();
        QTRY_VERIFY(currentScreen(window));
        // The first opening ends with the reward lookup that follows the
        // current address; closing before it would drop that one.
        auto *first = currentScreen(window)->property("vm").value<WorkItemViewModel *>();
        QVERIFY(first);
        QTRY_VERIFY_WITH_TIMEOUT(!first->loading(), 10000);
        QCOMPARE(count("client/totalreward"), 1);
        window.router()->open(QStringLiteral("/Dashboard"));
        QTRY_VERIFY(currentScreen(window) && currentScreen(window)->objectName() != u"work_item");
        window.router()->open(QStringLiteral("/WorkItem"));
        QTRY_VERIFY(currentScreen(window) && currentScreen(window)->objectName() == u"work_item");
        // The second opening sends every step once more: it loads with its
        // own view-model, the one started ahead having gone with the first.
        // (The Dashboard asks for the account list too, so that one is not
        // counted.)
        for (const std::string &operation : kOpening) {
            if (operation != "list/benefit/acc")
                QTRY_VERIFY2(count(operation) == 2, operation.c_str());
        }
        QCOMPARE(m_lines->lines().count(QStringLiteral("runningState in true")), 2);
    }
};

QTEST_MAIN(TestStart)
#include "tst_start.moc"
