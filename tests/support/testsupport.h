#pragma once

#include "services.h"
#include "shellservices.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace ovrin::test {

// A temporary home folder for the duration of a test: HOME and the XDG
// folders (the runtime folder included) point into it, so nothing touches the real one.
class TempHome
{
public:
    TempHome();
    ~TempHome();
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &relative) const { return m_dir.filePath(relative); }
    // Writes ovrin/env.json with the given text, whole or not at all. A
    // set-up must stop when it fails: the client would then run against the
    // built-in preset.
    [[nodiscard]] bool writeEnv(const QByteArray &text) const;

private:
    QTemporaryDir m_dir;
    QByteArray m_oldHome;
};

// A loopback port that refuses every connection for as long as this lives:
// it is bound but never listened on, so no other server (another test's
// simulator among them) can be handed it, as could happen to the port of a
// server that was started and stopped.
class ClosedPort
{
public:
    ClosedPort();
    ~ClosedPort();
    ClosedPort(const ClosedPort &) = delete;
    ClosedPort &operator=(const ClosedPort &) = delete;
    [[nodiscard]] bool isValid() const { return m_port != 0; }
    // "http://127.0.0.1:PORT"
    [[nodiscard]] QString origin() const;

private:
    int m_fd = -1;
    quint16 m_port = 0;
};

// An env.json text pointing both services at loopback origins.
QByteArray envJson(const QString &nodeOrigin, const QString &consoleOrigin);

// The shell services and the services a test works with, built as the
// program's entry point builds them, over the current home folder.
class TestServices
{
public:
    TestServices();
    ~TestServices();

    // What start() accepts as the addresses in force.
    enum class Origins {
        LoopbackOnly, // each service on 127.0.0.1 or ::1, or none set
        AnyPreset, // also the built-in preset's: only for tests that send nothing
    };

    // Builds both afresh (dropping the previous ones with whatever they had
    // under way), reads the env file as at a start, and waits until it has.
    // Fails when a service would then be reached off this machine (the
    // file missing or unread leaves the built-in preset in force), unless
    // `origins` allows it.
    [[nodiscard]] bool start(Origins origins = Origins::LoopbackOnly);

    [[nodiscard]] Services *get() const { return m_services.get(); }
    Services *operator->() const { return m_services.get(); }
    Services &operator*() const { return *m_services; }
    [[nodiscard]] shell::ShellServices &shell() const { return *m_shell; }

private:
    std::unique_ptr<shell::ShellServices> m_shell;
    std::unique_ptr<Services> m_services;
};

} // namespace ovrin::test
