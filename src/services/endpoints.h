#pragma once

#include "endpointprofile.h"

#include <QObject>
#include <QPointer>

#include <deque>
#include <functional>

namespace ovrin {

namespace shell {
class ShellServices;
}

// The two live profiles and the operations on the environment file
// "ovrin/env.json" in the home folder.
//
// `activeProfile` serves every request; `settingsProfile` is what the settings
// screen edits. Both are independent copies and live for the whole run.
//
// The environment file is read and written through the shell's home-file
// services. All file operations (initEnv, loadEnv, saveEnv, clearEnv) run one after the
// other in the order they were started: a save and a removal never interleave,
// so the folder is always either absent or holding one whole file.
class Endpoints : public QObject
{
    Q_OBJECT

public:
    // Both profiles start as the build-time preset.
    explicit Endpoints(shell::ShellServices &shell, QObject *parent = nullptr);

    [[nodiscard]] const EndpointProfile &activeProfile() const { return m_active; }
    [[nodiscard]] const EndpointProfile &settingsProfile() const { return m_settings; }
    void setSettingsProfile(EndpointProfile profile) { m_settings = std::move(profile); }

    // True once initEnv has finished. Requests are held until then, so an
    // existing environment file always serves the first screen's requests.
    [[nodiscard]] bool envReady() const { return m_ready; }
    // Runs `fn` at once when initEnv has finished, otherwise right after it,
    // provided `context` still lives.
    void whenReady(QObject *context, std::function<void()> fn);

    // Reads the environment file into activeProfile (once, at start-up).
    void initEnv();
    // Reads the file into settingsProfile; answers whether reading completed.
    void loadEnv(QObject *context, std::function<void(bool)> done);
    // Writes `profile` as the environment file; answers whether it was written.
    // A written profile also becomes activeProfile, so new addresses serve at once.
    void saveEnv(const EndpointProfile &profile, QObject *context = nullptr, std::function<void(bool)> done = {});
    // Removes the folder "ovrin" with everything in it. Failures are ignored.
    void clearEnv(QObject *context = nullptr, std::function<void()> done = {});

Q_SIGNALS:
    void envInitialized();

private:
    enum class Outcome { Value, NoValue, Failure };
    struct ReadResult
    {
        Outcome outcome = Outcome::NoValue;
        OrderedJson value;
        QString error;
    };
    using Job = std::function<void(std::function<void()> finished)>;

    void enqueue(Job job);
    void runNext();
    void readEnv(std::function<void(ReadResult)> done);
    void ensureFolder(std::function<void(QString error)> done);

    shell::ShellServices &m_shell;
    EndpointProfile m_active;
    EndpointProfile m_settings;
    bool m_ready = false;
    bool m_busy = false;
    std::deque<Job> m_jobs;
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> m_waiting;
};

} // namespace ovrin
