#pragma once

// The update check made at every start: fetch the feed, offer a newer version,
// download, verify and install it, offer a restart.

#include "minisign.h"
#include "updatefeed.h"

#include <QObject>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

namespace ovrin::update {

class PackageInstaller;
class UpdateWorker;
struct FeedReply;

// Asks the user a question with a yes and a no button. The program's dialogs
// implement it; tests answer in their place.
class UpdateAsker
{
public:
    virtual ~UpdateAsker() = default;
    // Shows the question and returns at once. `answer` is called later on the
    // main thread, exactly once, with true for yes.
    virtual void ask(const QString &title, const QString &message, std::function<void(bool yes)> answer) = 0;
};

// Runs one check. Lives on the main thread; the network, the download, the
// verification and the installation run on a worker thread of its own, so
// nothing here blocks the user interface. Every way the check can end that is
// not a success writes exactly one line to the category "ovrin.update" and
// shows the user nothing.
class UpdateCheck : public QObject
{
    Q_OBJECT
    Q_PROPERTY(State state READ state NOTIFY stateChanged)
    Q_PROPERTY(QString offeredVersion READ offeredVersion NOTIFY stateChanged)
    Q_PROPERTY(qint64 bytesReceived READ bytesReceived NOTIFY progressChanged)
    Q_PROPERTY(qint64 bytesTotal READ bytesTotal NOTIFY progressChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)

public:
    enum class State { Idle, Fetching, Asking, Downloading, Verifying, Installing, AskingRestart, Finished };
    Q_ENUM(State)

    enum class Outcome {
        Pending, // not finished yet
        Disabled, // no feed address, or the check is switched off: nothing was sent
        UpToDate, // the feed offers nothing newer
        Declined, // the user said no to the offer
        Failed, // any failure; the program goes on as before
        Installed, // installed; the user chose not to restart now
        Restarting, // installed and the new program started
    };
    Q_ENUM(Outcome)

    struct Options
    {
        int feedTimeoutMs = 30000; // the whole feed exchange
        int stallTimeoutMs = 60000; // a download that moves no byte for this long fails
        qint64 maxFeedBytes = 1024 * 1024;
        qint64 maxPackageBytes = qint64(1024) * 1024 * 1024;
        QString downloadFolder; // empty: the system's temporary folder
        // Empty: replace the running program's executable.
        std::shared_ptr<PackageInstaller> installer;
        // Starts the installed program; empty: start it with this process's
        // arguments and quit. Returns false when it could not be started.
        std::function<bool(const QString &program)> restart;
    };

    // `asker` must outlive the check.
    UpdateCheck(UpdateSettings settings, UpdateAsker *asker, Options options, QObject *parent = nullptr);
    ~UpdateCheck() override;

    // Starts the check; returns at once. A check runs once.
    void start();

    [[nodiscard]] State state() const { return m_state; }
    [[nodiscard]] Outcome outcome() const { return m_outcome; }
    [[nodiscard]] QString offeredVersion() const { return m_offer.version; }
    [[nodiscard]] qint64 bytesReceived() const { return m_received; }
    [[nodiscard]] qint64 bytesTotal() const { return m_total; }
    // 0 to 1 while downloading; -1 while the size is unknown.
    [[nodiscard]] double progress() const;
    [[nodiscard]] const UpdateSettings &settings() const { return m_settings; }

Q_SIGNALS:
    void stateChanged();
    void progressChanged();
    void finished(ovrin::update::UpdateCheck::Outcome outcome);

private:
    void setState(State state);
    void finish(Outcome outcome, const QString &line, bool warn = false);
    void fail(const QString &why) { finish(Outcome::Failed, why); }
    template <typename F>
    void onWorker(F &&work);
    void stopWorker();
    template <typename T>
    std::function<void(Expected<T>)> replyTo(const QString &context, void (UpdateCheck::*handler)(const T &));

    void onFeed(const FeedReply &reply);
    void onOfferAnswer(bool yes);
    void onDownloaded(const Done &);
    void onVerified(const Done &);
    void onInstalled(const QString &program);
    void onRestartAnswer(bool yes);

    UpdateSettings m_settings;
    UpdateAsker *m_asker;
    Options m_options;
    State m_state = State::Idle;
    Outcome m_outcome = Outcome::Pending;
    QUrl m_feedUrl;
    minisign::PublicKey m_key;
    UpdateOffer m_offer;
    minisign::Signature m_signature;
    QString m_installedProgram;
    qint64 m_received = 0;
    qint64 m_total = -1;

    std::shared_ptr<std::atomic<bool>> m_cancel;
    QThread m_thread;
    UpdateWorker *m_worker = nullptr; // lives on m_thread
};

} // namespace ovrin::update
