#pragma once

#include "endpointprofile.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QPointer>

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class QLockFile;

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
// so the folder is always either absent or holding one whole file. Writers in
// other programs (the terminal program, a second window) take turns with
// these through a lock file: saveEnv, clearEnv and updateEnv hold it while
// they work, waiting for it without holding up the event loop.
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
    // Why initEnv could not read the file; nullopt when it read it, found
    // none, or has not finished.
    [[nodiscard]] const std::optional<QString> &initProblem() const { return m_initProblem; }
    // Reads the file into settingsProfile; answers whether reading completed,
    // and the reason when it did not.
    void loadEnv(QObject *context, std::function<void(bool completed, const QString &problem)> done);
    void loadEnv(QObject *context, std::function<void(bool)> done);
    // Writes `profile` as the environment file; answers whether it was written.
    // A written profile also becomes activeProfile, so new addresses serve at once.
    void saveEnv(const EndpointProfile &profile, QObject *context = nullptr, std::function<void(bool)> done = {});
    // Removes the folder "ovrin" with everything in it. Failures are not
    // logged; `done` gets the reason the folder may still be there, or the
    // empty text when it is gone.
    void clearEnv(QObject *context = nullptr, std::function<void(QString problem)> done = {});

    enum class Update { Written, Unread, Unwritten };
    // Reads the file into settingsProfile as loadEnv does, then saves
    // `change` of that profile as saveEnv does (and keeps it as settingsProfile),
    // all under one hold of the lock, so no other writer's save or removal
    // lands between the reading and the writing and is undone by it.
    // `done` gets the reason with any outcome but Written.
    void updateEnv(std::function<EndpointProfile(EndpointProfile)> change, QObject *context,
                   std::function<void(Update, const QString &problem)> done);

    // The lock file through which the writers of the environment file under
    // `home` take turns. It lives in the user's runtime folder (the temporary
    // folder when there is none), outside "ovrin", which clearEnv removes.
    [[nodiscard]] static QString envLockPath(const QString &home);
    // How long a write waits for another writer to let the lock go before it
    // fails (kDefaultLockWaitMs unless set).
    static constexpr int kDefaultLockWaitMs = 10000;
    void setEnvLockWait(int ms) { m_lockWaitMs = std::max(0, ms); }

Q_SIGNALS:
    void envInitialized();
    // A write found the lock held by another writer and waits for it.
    void envLockBusy();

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
    // Each answers whether it did its work, and the reason when it did not.
    void readIntoSettings(std::function<void(bool completed, const QString &problem)> done);
    void writeProfile(const EndpointProfile &profile, std::function<void(bool written, const QString &problem)> done);
    void ensureFolder(std::function<void(QString error)> done);
    // Takes the writers' lock, trying again until the wait is over; answers
    // the held lock, or null and the reason.
    void takeLock(std::function<void(std::shared_ptr<QLockFile>, QString problem)> done);
    void tryLock(QDeadlineTimer deadline, bool toldBusy,
                 std::function<void(std::shared_ptr<QLockFile>, QString problem)> done);

    shell::ShellServices &m_shell;
    EndpointProfile m_active;
    EndpointProfile m_settings;
    bool m_ready = false;
    std::optional<QString> m_initProblem;
    bool m_busy = false;
    int m_lockWaitMs = kDefaultLockWaitMs;
    std::deque<Job> m_jobs;
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> m_waiting;
};

} // namespace ovrin
