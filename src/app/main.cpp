#include "appconfig.h"
#include "appwindow.h"
#include "services.h"
#include "shellservices.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[])
{
    const ovrin::AppConfig &config = ovrin::appConfig();
    if (const auto error = ovrin::appConfigError(config))
        qFatal("running the application failed: %s", qPrintable(*error));

    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(config.productName);
    QGuiApplication::setApplicationVersion(config.version);
    QGuiApplication::setDesktopFileName(config.bundleIdentifier);

    // The scopes are built once, before the first service call.
    ovrin::shell::ShellServices shell;
    ovrin::Services services(shell);

    ovrin::AppWindow window(services, {});
    QObject::connect(&window, &ovrin::AppWindow::loadFailed,
                     [](const QString &error) { qFatal("running the application failed: %s", qPrintable(error)); });
    window.start();

    const int code = QGuiApplication::exec();
    // Requests and file work still under way are abandoned: end at once.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);
}
