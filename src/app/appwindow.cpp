#include "appwindow.h"

#include "appconfig.h"
#include "assetimageprovider.h"
#include "assetscheme.h"
#include "firstframefonts.h"
#include "pagefont.h"
#include "pagestate.h"
#include "router.h"
#include "services.h"
#include "shelllog.h"
#include "updateui.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QScreen>
#include <QThreadPool>
#include <QTimer>
#include <QtQml/qqml.h>

namespace ovrin {

namespace {
assets::AssetNetworkAccessManagerFactory g_networkFactory;
const QUrl kWindowDocument(QStringLiteral("qrc:/App/Window/Main.qml"));
// The page: the frame, in its compiled module.
const QUrl kPageDocument(QStringLiteral("qrc:/App/Navigation/PageFrame.qml"));
} // namespace

AppWindow::AppWindow(Services &services, Options options, QObject *parent)
    : QObject(parent), m_services(services), m_options(options), m_pageState(new PageState(this))
{}

AppWindow::~AppWindow() = default;

bool AppWindow::load(QString *error)
{
    requestTypes();
    return makeWindow(error);
}

void AppWindow::requestTypes()
{
    // Made here, not with the window object: making the engine takes a while,
    // and start() sends the first requests before it.
    if (!m_engine) {
        installFontList(kPageFonts);
        m_engine = std::make_unique<QQmlApplicationEngine>();
        // Pictures come from the image provider; the network factory keeps
        // the engine from loading anything that is not the program's own.
        m_engine->setNetworkAccessManagerFactory(&g_networkFactory);
        AssetImageProvider::install(*m_engine);
        m_engine->addImportPath(QStringLiteral("qrc:/"));
    }
    // The engine loads every document's types on a thread of its own: the
    // window's first, then the page's and its first screen's.
    if (m_windowTypes)
        return;
    m_windowTypes = new QQmlComponent(m_engine.get(), kWindowDocument, QQmlComponent::Asynchronous, this);
    loadPageTypes();
}

QSize AppWindow::windowSize() const { return m_options.size.isEmpty() ? appConfig().windowSize : m_options.size; }

void AppWindow::loadFontsUntilTypesLoad()
{
    if (!m_windowTypes->isLoading() || m_fontsAhead.isEmpty()) {
        finishStart();
        return;
    }
    loadFont(m_fontsAhead.takeFirst());
    // The type loader's calls into this thread, and the news that the
    // window's types are in, are taken between one font and the next.
    QMetaObject::invokeMethod(this, &AppWindow::loadFontsUntilTypesLoad, Qt::QueuedConnection);
}

void AppWindow::finishStart()
{
    if (m_startFinished)
        return;
    if (m_windowTypes->isLoading()) {
        connect(m_windowTypes, &QQmlComponent::statusChanged, this, &AppWindow::finishStart, Qt::SingleShotConnection);
        return;
    }
    m_startFinished = true;
    QString error;
    if (!makeWindow(&error)) {
        Q_EMIT loadFailed(error);
        return;
    }
    Q_EMIT loaded();
    show();
}

bool AppWindow::makeWindow(QString *error)
{
    const AppConfig &config = appConfig();
    const QSize size = windowSize();
    m_engine->setInitialProperties({{QStringLiteral("productName"), config.productName}});
    // Waits for the window's types if they are still loading.
    m_engine->load(kWindowDocument);
    const auto roots = m_engine->rootObjects();
    m_window = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(roots.first());
    if (!m_window) {
        if (error)
            *error = QStringLiteral("the main window could not be created");
        return false;
    }
    m_window->resize(size);
    // The window's content takes its size only when the window is shown.
    // It is given the size it will show at now, so that the page and its
    // first screen are laid out once, for that size, and not first for the
    // size the document gives and again on show. A maximized window fills
    // its screen's free area less its frame, as far as the frame is known
    // before the window is shown; otherwise the show corrects the size.
    QSize contentSize = size;
    if (m_options.maximized && m_window->screen()) {
        m_window->create();
        const QMargins frame = m_window->frameMargins();
        contentSize = m_window->screen()->availableSize().shrunkBy(frame);
    }
    m_window->contentItem()->setSize(contentSize);
    if (m_pageTypes.isEmpty())
        makePage();
    return true;
}

void AppWindow::loadPageTypes()
{
    const QList<QUrl> documents{kPageDocument, Router::viewDocument(kFirstScreen)};
    for (const QUrl &document : documents) {
        auto *types = new QQmlComponent(m_engine.get(), document, QQmlComponent::Asynchronous, this);
        if (!types->isLoading()) {
            delete types;
            continue;
        }
        m_pageTypes.append(types);
        connect(types, &QQmlComponent::statusChanged, this, [this, types] {
            if (types->isLoading())
                return;
            // They stay loaded for the engine; these components only asked for them.
            m_pageTypes.removeOne(types);
            types->deleteLater();
            if (m_pageTypes.isEmpty() && m_window)
                makePage();
        });
    }
}

void AppWindow::makePage()
{
    // The page is the frame, made by its type from its compiled module.
    auto settle = qScopeGuard([this] { m_pageState->setSettled(true); });
    auto *host = m_window->property("pageHost").value<QQuickItem *>();
    if (!host) {
        qCCritical(shell::lcShell) << "running the application failed: the page did not load";
        return;
    }
    QQmlComponent component(m_engine.get(), kPageDocument);
    auto *page = component.isReady() ? qobject_cast<QQuickItem *>(component.beginCreate(m_engine->rootContext()))
                                     : nullptr;
    if (!page) {
        qCCritical(shell::lcShell).noquote()
            << "running the application failed: the page did not load:" << component.errorString();
        return;
    }
    component.setInitialProperties(page,
                                   {{QStringLiteral("services"), QVariant::fromValue(&m_services)},
                                    {QStringLiteral("headStart"), QVariant::fromValue(m_pageState->headStart())}});
    // In place and at its size before it completes, so that its first screen
    // is laid out once, for this window.
    QQmlEngine::setObjectOwnership(page, QQmlEngine::CppOwnership);
    page->setParent(host);
    page->setParentItem(host);
    page->setSize(host->size());
    QQmlProperty(page, QStringLiteral("anchors.fill")).write(QVariant::fromValue(host));
    component.completeCreate();
    m_pageState->setPage(page);
}

void AppWindow::start()
{
    // The system's fonts are read once per process, by whoever asks first:
    // the first font loaded. A worker reads them while this thread starts
    // the requests and builds the engine; whoever asks later finds them read
    // or waits for the rest.
    QThreadPool::globalInstance()->start([] { QFontDatabase::families(); });
    Endpoints &endpoints = m_services.endpoints();
    // The window's types load on the engine's thread; this one loads the
    // first frame's fonts meanwhile, one at a time, and makes the window as
    // soon as its types are in. Loading a font takes fontconfig a while, and
    // otherwise the first frame's texts would each load theirs as they are
    // made, after the wait.
    auto loadWindow = [this] {
        if (m_loadStarted)
            return;
        m_loadStarted = true;
        requestTypes();
        const QScreen *screen = QGuiApplication::primaryScreen();
        const int pageWidth = m_options.maximized && screen ? screen->availableSize().width() : windowSize().width();
        m_fontsAhead = firstFrameFonts(pageWidth);
        loadFontsUntilTypesLoad();
    };
    // The first screen's view-model is made now and takes the file's
    // addresses; its view takes it over when the page makes it.
    // The window is loaded right after the requests have left: loading it
    // keeps this thread busy, and every reply waits for it anyway.
    connect(
        &endpoints, &Endpoints::envInitialized, this,
        [this, loadWindow] {
            // Too late: the page opens the screen and the view loads it.
            if (m_loadStarted)
                return;
            m_pageState->headStart()->start(kFirstScreen, &m_services);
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
    // Shown once the page has been made, so that the first frame shows the
    // page with its first screen, not an empty window.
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
    return m_engine->singletonInstance<Router *>(qmlTypeId("App.Navigation", 1, 0, "Navigation"));
}

QQuickItem *AppWindow::page() const { return m_pageState->page(); }

} // namespace ovrin
