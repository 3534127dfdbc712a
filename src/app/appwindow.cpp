#include "appwindow.h"

#include "appconfig.h"
#include "assetscheme.h"
#include "assettable.h"
#include "pagestate.h"
#include "router.h"
#include "services.h"
#include "updateui.h"
#include "workitemviewmodel.h"

#include <QFontDatabase>
#include <QMimeDatabase>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QThreadPool>
#include <QTimer>
#include <QtQml/qqml.h>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(App_WindowPlugin)
Q_IMPORT_QML_PLUGIN(App_UpdatePlugin)
Q_IMPORT_QML_PLUGIN(App_UiPlugin)
Q_IMPORT_QML_PLUGIN(App_FramePlugin)
Q_IMPORT_QML_PLUGIN(App_WidgetsPlugin)
Q_IMPORT_QML_PLUGIN(App_KitPlugin)
Q_IMPORT_QML_PLUGIN(App_Screens_WorkItemPlugin)
Q_IMPORT_QML_PLUGIN(App_Screens_DashboardPlugin)
Q_IMPORT_QML_PLUGIN(App_Screens_StatisticsPlugin)
Q_IMPORT_QML_PLUGIN(App_Screens_AccountsPlugin)
Q_IMPORT_QML_PLUGIN(App_Screens_HardwarePlugin)
Q_IMPORT_QML_PLUGIN(App_Screens_SettingsPlugin)

namespace ovrin {

namespace {
assets::AssetNetworkAccessManagerFactory g_networkFactory;
}

AppWindow::AppWindow(Services &services, Options options, QObject *parent)
    : QObject(parent), m_services(services), m_options(options), m_pageState(new PageState(this))
{}

AppWindow::~AppWindow() = default;

bool AppWindow::load(QString *error)
{
    // Made here, not with the window object: making the engine takes a while,
    // and start() sends the first requests before it.
    if (!m_engine) {
        m_engine = std::make_unique<QQmlApplicationEngine>();
        m_engine->setNetworkAccessManagerFactory(&g_networkFactory);
        m_engine->addImportPath(QStringLiteral("qrc:/"));
    }
    const AppConfig &config = appConfig();
    m_engine->setInitialProperties({{QStringLiteral("productName"), config.productName},
                                    {QStringLiteral("pageUrl"), assets::rootUrl()},
                                    {QStringLiteral("services"), QVariant::fromValue(&m_services)},
                                    {QStringLiteral("pageState"), QVariant::fromValue(m_pageState)}});
    m_engine->load(QUrl(QStringLiteral("qrc:/App/Window/Main.qml")));
    const auto roots = m_engine->rootObjects();
    m_window = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(roots.first());
    if (!m_window) {
        if (error)
            *error = QStringLiteral("the main window could not be created");
        return false;
    }
    const QSize size = m_options.size.isEmpty() ? config.windowSize : m_options.size;
    m_window->resize(size);
    return true;
}

void AppWindow::start()
{
    // The system's fonts and the MIME types are read once per process, by
    // whoever asks first: the window's first text and the page's first
    // resource. A worker reads both while this thread starts the requests
    // and builds the window; whoever asks later finds them read or waits
    // for the rest.
    QThreadPool::globalInstance()->start([] {
        QFontDatabase::families();
        QMimeDatabase().mimeTypeForName(QStringLiteral("image/png"));
    });
    Endpoints &endpoints = m_services.endpoints();
    auto loadWindow = [this] {
        if (m_loadStarted)
            return;
        m_loadStarted = true;
        QString error;
        if (!load(&error)) {
            Q_EMIT loadFailed(error);
            return;
        }
        Q_EMIT loaded();
        show();
    };
    // The Work Item screen opens first. Its view-model is made now and takes
    // the file's addresses; its view takes it over when the page makes it.
    // The window is loaded right after the requests have left: loading it
    // keeps this thread busy, and every reply waits for it anyway.
    connect(
        &endpoints, &Endpoints::envInitialized, this,
        [this, loadWindow] {
            // Too late: the page opens the screen and the view loads it.
            if (m_loadStarted)
                return;
            auto *viewModel = new WorkItemViewModel;
            viewModel->setServices(&m_services);
            m_pageState->headStart()->hold(QStringLiteral("WorkItem"), viewModel);
            viewModel->load();
            loadWindow();
        },
        Qt::SingleShotConnection);
    QTimer::singleShot(kEnvWaitMs, this, loadWindow);
    endpoints.initEnv();
}

void AppWindow::show()
{
    if (!m_window)
        return;
    // The page comes from the asset table asynchronously; showing the window
    // once it is there makes the first frame the page, not an empty window.
    if (!m_pageState->settled()) {
        connect(m_pageState, &PageState::settledChanged, this, &AppWindow::show, Qt::SingleShotConnection);
        return;
    }
    if (m_options.maximized)
        m_window->showMaximized();
    else
        m_window->show();
    m_window->requestActivate();
    // Once per start, in the background, after the window is shown.
    if (m_options.startUpdateCheck)
        update::startUpdateCheck(m_engine.get(), m_window);
}

Router *AppWindow::router() const
{
    return m_engine->singletonInstance<Router *>(qmlTypeId("App.Frame", 1, 0, "Navigation"));
}

QQuickItem *AppWindow::page() const { return m_pageState->page(); }

} // namespace ovrin
