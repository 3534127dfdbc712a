#include "endpoints.h"

#include "logging.h"
#include "shellservices.h"
#include "sizelimits.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLockFile>
#include <QStandardPaths>
#include <QTimer>

namespace ovrin {

namespace {

// Both are relative to the home folder. The file's path starts with the folder's name, so the two
// have to change together.
const QString kFolder = QStringLiteral("ovrin");
const QString kFile = QStringLiteral("ovrin/env.json");

// A writer holds the lock for a few file operations; one held far longer was
// left by a program that hangs, and is taken over.
constexpr int kStaleLockMs = 30000;
// How often a waiting writer tries the lock again.
constexpr int kLockRetryMs = 25;

// null, false, 0 and the empty text stand for "no value" in the file.
bool isEmptyValue(const OrderedJson &value)
{
    if (value.is_null())
        return true;
    if (value.is_boolean())
        return !value.get<bool>();
    if (value.is_number())
        return value.get<double>() == 0.0;
    if (value.is_string())
        return value.get_ref<const std::string &>().empty();
    // Objects and lists count as values even when empty, so a file holding `{}` replaces the
    // preset with a profile that has no entries.
    return false;
}

QString dumpForLog(const OrderedJson &value)
{
    return QString::fromStdString(value.dump(-1, ' ', false, OrderedJson::error_handler_t::replace));
}

} // namespace

Endpoints::Endpoints(shell::ShellServices &shell, QObject *parent)
    : QObject(parent), m_shell(shell), m_active(buildTimePreset()), m_settings(buildTimePreset())
{}

void Endpoints::whenReady(QObject *context, std::function<void()> fn)
{
    // Once ready, `fn` runs inside this call and `context` plays no part. Before that it waits for
    // `initEnv`, which skips it if the context is null by then.
    if (m_ready) {
        fn();
        return;
    }
    m_waiting.emplace_back(context, std::move(fn));
}

void Endpoints::enqueue(Job job)
{
    m_jobs.push_back(std::move(job));
    // While a job is running, the new one just waits; the running job's end calls `runNext`, which
    // picks it up.
    if (!m_busy)
        runNext();
}

void Endpoints::runNext()
{
    if (m_jobs.empty()) {
        m_busy = false;
        return;
    }
    // Set before the job starts, so that an `enqueue` made from inside it adds to the queue and
    // does not start a second job alongside.
    m_busy = true;
    // Taken off the queue before it runs, because a job may add jobs or finish at once, and both
    // change `m_jobs`.
    Job job = std::move(m_jobs.front());
    m_jobs.pop_front();
    // Each job must call this exactly once on every path: a missed call stalls the queue for good,
    // and a second call would let two jobs overlap. The local job object is gone when this
    // returns, so later steps work on copies held in their callbacks.
    job([this] { runNext(); });
}

// Hands on an empty text when the folder is there or was made, otherwise the reason it is not.
void Endpoints::ensureFolder(std::function<void(QString)> done)
{
    m_shell.homeExists(kFolder, this, [this, done](Expected<bool> exists) {
        if (!exists)
            return done(exists.error());
        if (exists.value())
            return done({});
        m_shell.homeMakeDir(kFolder, this, [done](Expected<Done> made) { done(made ? QString() : made.error()); });
    });
}

void Endpoints::readEnv(std::function<void(ReadResult)> done)
{
    // The folder, the file's presence and its text, in that order and each
    // checked as its own service would, in one job on the shell's workers:
    // one trip to a worker instead of one for each step.
    using Text = std::optional<QString>; // nullopt: there is no file
    // Read here and captured by value, so that the job on the worker uses only its own copies and
    // `home`, never members of this object.
    const qint64 maxBytes = limits().maxEnvFileBytes;
    m_shell.homeJob<Text>(
        this,
        [folder = kFolder, file = kFile, maxBytes](const shell::HomeFolder &home) -> Expected<Text> {
            const Expected<bool> hasFolder = home.exists(folder);
            if (!hasFolder)
                return Expected<Text>::failure(hasFolder.error());
            if (!hasFolder.value()) {
                const Expected<Done> made = home.makeDir(folder);
                if (!made)
                    return Expected<Text>::failure(made.error());
            }
            const Expected<bool> hasFile = home.exists(file);
            if (!hasFile)
                return Expected<Text>::failure(hasFile.error());
            if (!hasFile.value())
                return Text();
            // A file over the limit is refused unread: it is not parsed,
            // logged whole, or carried into the next save.
            Expected<QString> text = home.readTextUpTo(file, maxBytes);
            if (!text)
                return Expected<Text>::failure(text.error());
            return Text(std::move(text.value()));
        },
        [done](Expected<Text> text) {
            if (!text)
                return done({Outcome::Failure, {}, text.error()});
            // A missing file, an empty one and one holding an empty value all end as NoValue,
            // which callers treat as nothing stored and not as an error.
            if (!text.value() || text.value()->isEmpty())
                return done({Outcome::NoValue, {}, {}});
            QString parseError;
            auto value = parseOrderedJson(text.value()->toUtf8(), &parseError);
            if (!value)
                return done({Outcome::Failure, {}, parseError});
            if (isEmptyValue(*value))
                return done({Outcome::NoValue, {}, {}});
            done({Outcome::Value, std::move(*value), {}});
        });
}

void Endpoints::initEnv()
{
    enqueue([this](std::function<void()> finished) {
        readEnv([this, finished](ReadResult result) {
            if (result.outcome == Outcome::Value)
                m_active = EndpointProfile(std::move(result.value));
            else if (result.outcome == Outcome::Failure) {
                qCWarning(lcSettings).noquote() << "readTextFile env error" << result.error;
                m_initProblem = result.error;
            }
            m_ready = true;
            auto waiting = std::move(m_waiting);
            m_waiting.clear();
            for (auto &[context, fn] : waiting) {
                if (context)
                    fn();
            }
            Q_EMIT envInitialized();
            finished();
        });
    });
}

void Endpoints::readIntoSettings(std::function<void(bool, const QString &)> done)
{
    readEnv([this, done](ReadResult result) {
        bool completed = true;
        if (result.outcome == Outcome::Value) {
            m_settings = EndpointProfile(std::move(result.value));
            qCInfo(lcSettings).noquote() << "loadEnv env" << dumpForLog(m_settings.json());
        } else if (result.outcome == Outcome::NoValue) {
            qCInfo(lcSettings).noquote() << "loadEnv env" << dumpForLog(m_settings.json());
        } else {
            qCWarning(lcSettings).noquote() << "readTextFile env error" << result.error;
            completed = false;
        }
        done(completed, result.error);
    });
}

void Endpoints::writeProfile(const EndpointProfile &profile, std::function<void(bool, const QString &)> done)
{
    // A file the next start would refuse is not written: the old one stays.
    const QByteArray bytes = profile.toCompactJson();
    const qint64 maxBytes = limits().maxEnvFileBytes;
    if (bytes.size() > maxBytes) {
        const QString problem = QStringLiteral("path: %1/%2: the profile takes %3 bytes, the file may "
                                               "be no larger than %4 bytes")
                                    .arg(m_shell.home(), kFile)
                                    .arg(bytes.size())
                                    .arg(maxBytes);
        qCWarning(lcSettings).noquote() << "writeTextFile error" << problem;
        return done(false, problem);
    }
    ensureFolder([this, profile, done, text = QString::fromUtf8(bytes)](const QString &folderError) {
        if (!folderError.isEmpty()) {
            qCWarning(lcSettings).noquote() << "writeTextFile error" << folderError;
            return done(false, folderError);
        }
        m_shell.homeWriteText(kFile, text, this, [this, profile, done](Expected<Done> written) {
            if (!written) {
                qCWarning(lcSettings).noquote() << "writeTextFile error" << written.error();
                return done(false, written.error());
            }
            m_active = profile;
            done(true, QString());
        });
    });
}

QString Endpoints::envLockPath(const QString &home)
{
    // The lock lives outside the settings folder, so `clearEnv` can remove that folder while
    // holding it.
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    // The name is derived from the home path, so programs with the same home meet at one lock and
    // others do not block each other. Sixteen hex digits are the first 8 bytes of the hash.
    const QByteArray id = QCryptographicHash::hash(home.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return QDir(dir).filePath(QStringLiteral("ovrinctl-env-%1.lock").arg(QLatin1String(id)));
}

void Endpoints::takeLock(std::function<void(std::shared_ptr<QLockFile>, QString)> done)
{
    // The deadline is fixed once here and passed along to each retry, so the retries together
    // cannot stretch the wait.
    tryLock(QDeadlineTimer(m_lockWaitMs), false, std::move(done));
}

// Ends with either a lock and no text, or no lock and a reason.
void Endpoints::tryLock(QDeadlineTimer deadline, bool toldBusy,
                        std::function<void(std::shared_ptr<QLockFile>, QString)> done)
{
    const QString path = envLockPath(m_shell.home());
    m_shell.tryLockFile(path, kStaleLockMs, this,
                        [this, deadline, toldBusy, done, path](Expected<std::shared_ptr<QLockFile>> lock) {
                            // There are three outcomes: an error ends the wait, a lock is handed
                            // on, and a null lock without an error means another holder, which
                            // leads to a retry.
                            if (!lock)
                                return done(nullptr, lock.error());
                            if (lock.value())
                                return done(lock.value(), {});
                            // Tested after the attempt, so the lock is tried at least once even
                            // when the waiting time is zero.
                            if (deadline.hasExpired())
                                return done(nullptr, QStringLiteral("another program holds the lock on %1 (%2)")
                                                         .arg(m_shell.home() + u'/' + kFile, path));
                            // Announced once per wait: the retries pass true for `toldBusy`.
                            if (!toldBusy)
                                Q_EMIT envLockBusy();
                            // The pause is cut to the time left: with 10 ms remaining it waits 10
                            // ms, not 25, and makes the last try at about the deadline.
                            QTimer::singleShot(std::min<qint64>(kLockRetryMs, deadline.remainingTime()), this,
                                               [this, deadline, done] { tryLock(deadline, true, done); });
                        });
}

void Endpoints::loadEnv(QObject *context, std::function<void(bool, const QString &)> done)
{
    QPointer<QObject> guard(context);
    enqueue([this, guard, done](std::function<void()> finished) {
        readIntoSettings([guard, done, finished](bool completed, const QString &problem) {
            if (guard && done)
                done(completed, problem);
            finished();
        });
    });
}

void Endpoints::loadEnv(QObject *context, std::function<void(bool)> done)
{
    loadEnv(context, std::function<void(bool, const QString &)>([done](bool completed, const QString &) {
                if (done)
                    done(completed);
            }));
}

void Endpoints::saveEnv(const EndpointProfile &profile, QObject *context, std::function<void(bool)> done)
{
    QPointer<QObject> guard(context);
    const bool hasContext = context != nullptr;
    enqueue([this, profile, guard, hasContext, done](std::function<void()> finished) {
        takeLock([=, this](std::shared_ptr<QLockFile> lock, const QString &problem) {
            // The lock is let go once the answer is given.
            auto answer = [=](bool written) {
                if (lock)
                    lock->unlock();
                if (done && (!hasContext || guard))
                    done(written);
                finished();
            };
            if (!lock) {
                qCWarning(lcSettings).noquote() << "writeTextFile error" << problem;
                return answer(false);
            }
            writeProfile(profile, [answer](bool written, const QString &) { answer(written); });
        });
    });
}

void Endpoints::updateEnv(std::function<EndpointProfile(EndpointProfile)> change, QObject *context,
                          std::function<void(Update, const QString &)> done)
{
    QPointer<QObject> guard(context);
    enqueue([this, change, guard, done](std::function<void()> finished) {
        takeLock([=, this](std::shared_ptr<QLockFile> lock, const QString &problem) {
            auto answer = [=](Update outcome, const QString &why) {
                if (lock)
                    lock->unlock();
                if (done && guard)
                    done(outcome, why);
                finished();
            };
            if (!lock) {
                qCWarning(lcSettings).noquote() << "writeTextFile error" << problem;
                return answer(Update::Unwritten, problem);
            }
            readIntoSettings([=, this](bool completed, const QString &unread) {
                if (!completed)
                    return answer(Update::Unread, unread);
                m_settings = change(m_settings);
                writeProfile(m_settings, [answer](bool written, const QString &unwritten) {
                    answer(written ? Update::Written : Update::Unwritten, unwritten);
                });
            });
        });
    });
}

void Endpoints::clearEnv(QObject *context, std::function<void(QString)> done)
{
    QPointer<QObject> guard(context);
    const bool hasContext = context != nullptr;
    enqueue([this, guard, hasContext, done](std::function<void()> finished) {
        takeLock([=, this](std::shared_ptr<QLockFile> lock, const QString &problem) {
            // An empty `why` means success. The profiles in memory are left alone, so clearing
            // affects only what is stored.
            auto end = [=](const QString &why) {
                if (lock)
                    lock->unlock();
                if (done && (!hasContext || guard))
                    done(why);
                finished();
            };
            if (!lock)
                return end(problem);
            m_shell.homeExists(kFolder, this, [this, end](Expected<bool> exists) {
                if (!exists)
                    return end(exists.error());
                // A folder that is already gone counts as cleared, so a repeated call succeeds.
                if (!exists.value())
                    return end({});
                m_shell.homeRemoveDir(kFolder, true, this,
                                      [end](Expected<Done> removed) { end(removed ? QString() : removed.error()); });
            });
        });
    });
}

} // namespace ovrin
