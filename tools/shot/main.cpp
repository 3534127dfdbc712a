// Renders the client's screens to PNG files without a display.
//
//   ovrin-shot [--size WxH] [--node URL] [--console URL] [--wait MS]
//              [--out-dir DIR] ROUTE...
//
// The client runs with a temporary HOME whose ovrin/env.json points both
// services at the given origins, which must be on the loopback interface
// (default: a loopback port where nothing listens), so no request leaves the
// machine. Prints the path of every picture it writes.

#include "appwindow.h"
#include "router.h"
#include "services.h"
#include "shellservices.h"

#include <QCommandLineParser>
#include <QDir>
#include <QGuiApplication>
#include <QHostAddress>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <cstdlib>

namespace {

bool isLoopbackOrigin(const QString &origin)
{
    const QUrl url(origin);
    if (!url.isValid() || (url.scheme() != u"http" && url.scheme() != u"https"))
        return false;
    if (url.host() == u"localhost")
        return true;
    const QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}

QString argValue(int argc, char **argv, const char *name, const QString &fallback)
{
    // Stops one short of the end so that argv[i + 1] is a real argument. A name in last place
    // therefore gives the fallback, and the first match wins.
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], name) == 0)
            return QString::fromLocal8Bit(argv[i + 1]);
    }
    return fallback;
}

} // namespace

int main(int argc, char *argv[])
{
    // HOME must be replaced before anything reads it, so these two are read by hand.
    const QString node = argValue(argc, argv, "--node", QStringLiteral("http://127.0.0.1:1"));
    const QString console = argValue(argc, argv, "--console", QStringLiteral("http://127.0.0.1:1"));
    if (!isLoopbackOrigin(node) || !isLoopbackOrigin(console)) {
        std::fprintf(stderr, "ovrin-shot: service origins must be on the loopback interface\n");
        return 2;
    }
    // Declared before the application object, so the folder outlives everything that may use it
    // and is removed when main() returns.
    QTemporaryDir home;
    if (!home.isValid() || !QDir(home.path()).mkpath(QStringLiteral("ovrin"))) {
        std::fprintf(stderr, "ovrin-shot: cannot make a temporary home folder\n");
        return 1;
    }
    {
        QSaveFile env(home.filePath(QStringLiteral("ovrin/env.json")));
        // Both values go into one arg() call, which replaces in a single pass. With chained calls,
        // a percent sequence inside the first origin could be taken for a placeholder.
        const QString json = QStringLiteral(R"({"console_api":{"target":"%1","path":"/public/api/"},)"
                                            R"("local_api":{"target":"%2","path":"/api/v1/power/"},)"
                                            R"("chain_api":{"target":"","path":""}})")
                                 .arg(console, node);
        const QByteArray bytes = json.toUtf8();
        // A short write counts as a failure too. The file appears under its final name only once
        // commit() succeeds.
        if (!env.open(QIODevice::WriteOnly) || env.write(bytes) != bytes.size() || !env.commit()) {
            std::fprintf(stderr, "ovrin-shot: cannot write the environment file\n");
            return 1;
        }
    }
    qputenv("HOME", QFile::encodeName(home.path()));
    // The XDG variables take precedence over HOME in Qt's standard paths, so values inherited from
    // the caller would otherwise lead back to the real profile.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral(".local/share"))));
    // These defaults need neither a display nor a GPU, and a value the caller has set is kept. The
    // platform is chosen while QGuiApplication is constructed, so they have to be in place before
    // it.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");

    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption(
        {QStringLiteral("size"), QStringLiteral("Window size."), QStringLiteral("WxH"), QStringLiteral("1600x900")});
    // The values of --node and --console were already taken above. They are registered here
    // because process() ends the program on an unknown option, and so that --help lists them.
    parser.addOption(
        {QStringLiteral("node"), QStringLiteral("Node service origin (loopback)."), QStringLiteral("URL")});
    parser.addOption(
        {QStringLiteral("console"), QStringLiteral("Console service origin (loopback)."), QStringLiteral("URL")});
    parser.addOption({QStringLiteral("wait"), QStringLiteral("Milliseconds to wait on each screen."),
                      QStringLiteral("MS"), QStringLiteral("2500")});
    parser.addOption({QStringLiteral("out-dir"), QStringLiteral("Folder for the pictures."), QStringLiteral("DIR"),
                      QStringLiteral(".")});
    parser.addPositionalArgument(QStringLiteral("routes"), QStringLiteral("Paths to render, e.g. /WorkItem."));
    parser.process(app);

    const QStringList size = parser.value(QStringLiteral("size")).split(u'x');
    // A missing or non-numeric part becomes 0, which isEmpty() rejects: "1600" gives 1600 by 0 and
    // ends with status 2.
    const QSize windowSize(size.value(0).toInt(), size.value(1).toInt());
    if (windowSize.isEmpty()) {
        std::fprintf(stderr, "ovrin-shot: bad --size\n");
        return 2;
    }
    QStringList routes = parser.positionalArguments();
    if (routes.isEmpty())
        routes = {QStringLiteral("/WorkItem")};
    const int wait = parser.value(QStringLiteral("wait")).toInt();
    const QDir outDir(parser.value(QStringLiteral("out-dir")));
    QDir().mkpath(outDir.absolutePath());

    ovrin::shell::ShellServices shellServices;
    ovrin::Services services(shellServices);
    ovrin::AppWindow shell(services, {false, windowSize, false});
    QString error;
    if (!shell.load(&error)) {
        std::fprintf(stderr, "ovrin-shot: %s\n", qPrintable(error));
        return 1;
    }
    services.endpoints().initEnv();
    shell.show();

    int index = 0;
    int failures = 0;
    // Handles one route per call and is called again from the timer it starts. A plain loop would
    // not do, because the event loop has to run between pictures for the screen to load and draw.
    // The captured locals stay alive because main() is inside exec() all the while.
    std::function<void()> next = [&] {
        if (index >= routes.size()) {
            QGuiApplication::exit(failures ? 1 : 0);
            return;
        }
        const QString route = routes.at(index++);
        shell.router()->open(route);
        // The route is copied because it is local to this call, which has returned by the time the
        // timer fires.
        QTimer::singleShot(wait, &app, [&, route] {
            const QImage image = shell.window()->grabWindow();
            // "/WorkItem" at 1600x900 becomes WorkItem-1600x900.png, "/a/b" becomes a_b, and "/"
            // alone becomes root. A route given twice writes the same file twice.
            QString name = route;
            name.replace(u'/', u'_');
            if (name.startsWith(u'_'))
                name.remove(0, 1);
            const QString file = outDir.absoluteFilePath(QStringLiteral("%1-%2x%3.png")
                                                             .arg(name.isEmpty() ? QStringLiteral("root") : name)
                                                             .arg(windowSize.width())
                                                             .arg(windowSize.height()));
            // A failed picture is counted and the remaining routes still run; the count only
            // decides the exit status.
            if (image.isNull() || !image.save(file)) {
                std::fprintf(stderr, "ovrin-shot: could not save %s\n", qPrintable(file));
                ++failures;
            } else {
                std::printf("%s\n", qPrintable(file));
                // Flushed for each picture so that a program reading through a pipe gets the path
                // as soon as the file exists.
                std::fflush(stdout);
            }
            next();
        });
    };
    // The timer holds a copy of the function, but its captures are references, so the copy and the
    // original advance the same index.
    QTimer::singleShot(300, &app, next);
    return QGuiApplication::exec();
}
