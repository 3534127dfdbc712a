#pragma once

#include "router.h"

#include <QFont>
#include <QList>
#include <QObject>
#include <QSize>
#include <QString>

#include <memory>

class QQmlApplicationEngine;
class QQmlComponent;
class QQuickWindow;
class QQuickItem;

namespace ovrin {

class PageState;
class Services;

// Builds the main window over the services it is handed: the QML engine with
// the program's own scheme for pictures, the menu bar, and the page, the
// frame made from its compiled module. The program and the screenshot tool
// share it.
class AppWindow : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        bool maximized = true;
        QSize size; // empty: the configured window size
        bool startUpdateCheck = true;
    };

    // `services` must outlive the window.
    AppWindow(Services &services, Options options, QObject *parent = nullptr);
    ~AppWindow() override;

    // Loads the window, waiting for its types; on failure returns false and
    // sets `error`. The page is made as soon as its types have loaded, which
    // may be after this returns; a page that cannot be made is logged and
    // leaves the window empty below its menu bar.
    bool load(QString *error);
    // The program's start: reads the environment file, starts the first
    // screen's loading as soon as it has been read (its requests need no
    // window), then loads the window and shows it. While the window's types
    // load, the first frame's fonts are loaded (firstFrameFonts()); this
    // thread never waits for the types. A home folder that does not answer
    // holds the window back for kEnvWaitMs at most. Emits loaded() or
    // loadFailed() once.
    void start();
    static constexpr int kEnvWaitMs = 50;
    // Shows the window (maximized unless the options say otherwise) as soon
    // as the page has been made.
    Q_SLOT void show();
    // The screen the page opens with, as the route table has it.
    static inline const QString kFirstScreen = Router::firstScreen();

    QQuickWindow *window() const { return m_window; }
    QQuickItem *page() const;
    // Made by load().
    QQmlApplicationEngine &engine() const { return *m_engine; }
    // The window's navigation, shared by its side menu, page and screens.
    Router *router() const;

Q_SIGNALS:
    void loaded();
    void loadFailed(const QString &error);

private:
    void requestTypes();
    void loadPageTypes();
    void loadFontsUntilTypesLoad();
    void finishStart();
    bool makeWindow(QString *error);
    void makePage();
    QSize windowSize() const;

    Services &m_services;
    Options m_options;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    PageState *m_pageState;
    QQuickWindow *m_window = nullptr;
    bool m_loadStarted = false;
    bool m_startFinished = false;
    QQmlComponent *m_windowTypes = nullptr;
    QList<QQmlComponent *> m_pageTypes; // still loading
    QList<QFont> m_fontsAhead; // the first frame's, still to load while the window's types load
};

} // namespace ovrin
