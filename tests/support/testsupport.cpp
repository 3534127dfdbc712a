/*
 * Gives a test its own surroundings: a throwaway home folder, a loopback port that nobody answers
 * on, and the program's services built over that home. The usual path is envJson() making the
 * text, TempHome::writeEnv() storing it below the temporary folder, and TestServices::start()
 * reading it. TempHome works through environment variables, which the whole process shares, so it
 * has to exist before start() and outlive the services. A ClosedPort's origin() can go into the
 * text as the address of a service that is down.
 */
#include "testsupport.h"

#include "services.h"
#include "shellservices.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QSaveFile>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ovrin::test {

TempHome::TempHome() : m_oldHome(qgetenv("HOME"))
{
    // Without its own folder a test would read and write the real home.
    if (!m_dir.isValid())
        qFatal("cannot make a temporary home folder: %s", qPrintable(m_dir.errorString()));
    qputenv("HOME", QFile::encodeName(m_dir.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral(".config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral(".local/share"))));
    // Lock files too, such as the env file writers' (the folder is the user's
    // alone, as a runtime folder must be).
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir.path()));
}

TempHome::~TempHome() { qputenv("HOME", m_oldHome); }

bool TempHome::writeEnv(const QByteArray &text) const
{
    if (!QDir(m_dir.path()).mkpath(QStringLiteral("ovrin")))
        return false;
    // QSaveFile writes to a temporary file and renames it on commit(), so a failed or short write
    // leaves an earlier env.json untouched.
    QSaveFile file(m_dir.filePath(QStringLiteral("ovrin/env.json")));
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit();
}

ClosedPort::ClosedPort()
{
    // No SO_REUSEADDR: with it, a server that sets it too could bind the port.
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
        return;
    // The zeroed address leaves sin_port at 0, which asks the kernel for a free port;
    // getsockname() then reads back the number it chose.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // On failure m_port stays 0, so isValid() is false, while the destructor still closes the
    // socket.
    if (::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return;
    m_port = ntohs(address.sin_port);
}

ClosedPort::~ClosedPort()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QString ClosedPort::origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

QByteArray envJson(const QString &nodeOrigin, const QString &consoleOrigin)
{
    // The two-argument arg() fills both places in one pass, so a "%2" inside an origin is not
    // replaced again. %1 is the console and %2 the node, the reverse of the parameter order.
    return QStringLiteral(R"({"console_api":{"target":"%1","path":"/public/api/"},)"
                          R"("local_api":{"target":"%2","path":"/api/v1/power/"},)"
                          R"("chain_api":{"target":"","path":""}})")
        .arg(consoleOrigin, nodeOrigin)
        .toUtf8();
}

TestServices::TestServices() = default;

TestServices::~TestServices()
{
    // Services was built from *m_shell, so it goes first.
    m_services.reset();
    m_shell.reset();
}

bool TestServices::start(Origins origins)
{
    // The old services must go before the next line replaces the shell services they were built
    // from.
    m_services.reset();
    m_shell = std::make_unique<shell::ShellServices>();
    m_services = std::make_unique<Services>(*m_shell);
    m_services->endpoints().initEnv();
    // qWaitFor() runs the event loop while it waits, for at most 5 seconds.
    if (!QTest::qWaitFor([&] { return m_services->endpoints().envReady(); }, 5000))
        return false;
    if (origins == Origins::AnyPreset)
        return true;
    const EndpointProfile &active = m_services->endpoints().activeProfile();
    for (const char *entry : {"local_api", "console_api"}) {
        const QString target = active.target(entry).value_or(QString());
        if (target.isEmpty())
            continue; // nothing can be sent there
        // QHostAddress parses literal addresses and looks nothing up, so a name such as
        // "localhost" gives a null address and is refused too.
        const QHostAddress host(QUrl(target).host());
        if (host.isNull() || !host.isLoopback()) {
            qWarning("test set-up: %s is %s, not on this machine; the environment file was not read", entry,
                     qPrintable(target));
            return false;
        }
    }
    return true;
}

} // namespace ovrin::test
