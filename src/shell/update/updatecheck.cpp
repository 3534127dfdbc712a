/*
 * Takes an update from the feed request to the restart question, with network, verification and
 * installation on one worker thread and the decisions on the main thread. UpdateCheck posts each
 * step with onWorker(); the answer comes back through replyTo(), which calls the next handler or
 * ends the check in fail(). The path is start, onFeed, onOfferAnswer, onDownloaded, onVerified,
 * onInstalled, onRestartAnswer. Both sides share the cancel flag and the installer, while the
 * package stays an open file inside the worker from download to installation. finish() records the
 * outcome and lets the worker thread end.
 */
#include "updatecheck.h"

#include "installer.h"
#include "minisign.h"
#include "updatelog.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QProcess>
#include <QTemporaryFile>
#include <QTimer>

#include <vector>

#include <sys/file.h>

namespace ovrin::update {

// Answer of fetch(), which succeeds only with status 200 or 204. It stays outside the unnamed
// namespace because updatecheck.h forward-declares it; inside, it would be a different type.
struct FeedReply
{
    int status = 0;
    QByteArray body;
};

namespace {

// Largest piece read at once, 262144 bytes. It is also the length of m_buffer, so it bounds how
// far drain() can write past the package limit before noticing.
constexpr qint64 kReadChunk = 256 * 1024;
constexpr qint64 kReplyBuffer = 1024 * 1024; // bytes the network layer may hold for us
// Least time between two progress reports while data arrives, so that a fast download does not
// post an event to the main thread for each readyRead. The closing report in download() ignores
// it.
constexpr qint64 kProgressIntervalMs = 100;
// The downloaded package: "ovrin-update-XXXXXX.part" in the download folder.
const QString kPackagePrefix = QStringLiteral("ovrin-update-");
// removeLeftovers() builds its search pattern from the same prefix and suffix. If either changes,
// files left under the old name are no longer found.
const QString kPackageSuffix = QStringLiteral(".part");

// Default for Options::restart. The quit is queued, not called, so that onRestartAnswer() can
// still log the outcome and emit finished() before the event loop ends. If the start fails,
// nothing is queued and this process runs on.
bool startInstalledProgram(const QString &program)
{
    // mid(1) drops the first argument, this program's own path, because startDetached() takes the
    // program separately.
    if (!QProcess::startDetached(program, QCoreApplication::arguments().mid(1), QDir::currentPath()))
        return false;
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
    return true;
}

} // namespace

// The check's hands on its worker thread: the network, the package file, the
// verification and the installation. Each call answers through `done`, from
// this thread; the check posts the answer over to the main thread.
class UpdateWorker : public QObject
{
public:
    // The flag is shared with UpdateCheck, which sets it from the main thread; shared ownership
    // keeps it alive for whichever side ends last.
    explicit UpdateWorker(std::shared_ptr<std::atomic<bool>> cancel) : m_cancel(std::move(cancel)) {}

    // Collects the reply in memory and calls `done` from the finished handler, the one place that
    // answers. Time-out and size failures do not answer themselves: they record a reason and
    // abort, which leads to that handler.
    void fetch(const QUrl &url, int timeoutMs, qint64 maxBytes, std::function<void(Expected<FeedReply>)> done)
    {
        QNetworkRequest request(url);
        request.setMaximumRedirectsAllowed(10);
        request.setRawHeader("Accept", "application/json");
        QNetworkReply *reply = manager()->get(request);
        // The network layer stops reading from the socket while this much
        // waits for us, so a feed that sends without end is held to the cap
        // below plus this.
        reply->setReadBufferSize(kReadChunk);
        m_reply = reply;
        struct Exchange
        {
            QByteArray body;
            QString failure;
        };
        auto exchange = std::make_shared<Exchange>();
        auto abortWith = [reply, exchange](const QString &why) {
            // The first reason is kept, and it is stored before abort() because abort() makes the
            // reply emit finished, whose handler reads it.
            if (exchange->failure.isEmpty())
                exchange->failure = why;
            reply->abort();
        };

        // The whole exchange is bounded, so a feed that accepts and then
        // trickles or never answers cannot hold the check open.
        auto *timer = new QTimer(reply);
        // The timer is a child of the reply and is deleted with it, so it needs no stopping when
        // the exchange ends in time.
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, reply, [abortWith, timeoutMs] {
            abortWith(QStringLiteral("no answer within %1 ms").arg(timeoutMs));
        });
        timer->start(timeoutMs);

        const QString tooLarge = QStringLiteral("the reply is larger than %1 bytes").arg(maxBytes);
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, maxBytes, abortWith, tooLarge] {
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (status >= 300 && status < 400)
                return; // a redirect; its own body is never read
            // A declared length over the cap ends the exchange before the body is collected. The
            // header may be absent, so take() counts the bytes as well.
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid() && length.toLongLong() > maxBytes)
                abortWith(tooLarge);
        });
        // Takes what the reply holds, never more than one byte past the cap:
        // that byte is enough to know.
        auto take = [reply, exchange, maxBytes, abortWith, tooLarge] {
            while (exchange->failure.isEmpty()) {
                // With a cap of 1048576 bytes, four full pieces fill it exactly and the next read
                // asks for 1048577 - 1048576 = 1 byte. If that byte comes, the reply is too large;
                // if not, a body of exactly the cap is accepted.
                const QByteArray piece = reply->read(qMin(maxBytes + 1 - exchange->body.size(), kReadChunk));
                if (piece.isEmpty())
                    return;
                exchange->body += piece;
                if (exchange->body.size() > maxBytes)
                    return abortWith(tooLarge);
            }
        };
        QObject::connect(reply, &QNetworkReply::readyRead, reply, take);
        QObject::connect(reply, &QNetworkReply::finished, reply, [reply, exchange, take, done] {
            reply->deleteLater();
            // Data may still wait in the buffer when the reply ends. take() can find the cap
            // exceeded here, so the recorded failure is tested only afterwards.
            if (exchange->failure.isEmpty() && reply->error() == QNetworkReply::NoError)
                take();
            if (!exchange->failure.isEmpty())
                return done(Expected<FeedReply>::failure(exchange->failure));
            // Without a status no HTTP answer came at all, for instance when the connection
            // failed, and the network error is the only explanation. With one, the status is
            // reported ahead of the error, as it says more.
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            if (!status.isValid())
                return done(Expected<FeedReply>::failure(reply->errorString()));
            if (status.toInt() != 200 && status.toInt() != 204)
                return done(Expected<FeedReply>::failure(QStringLiteral("HTTP status %1").arg(status.toInt())));
            if (reply->error() != QNetworkReply::NoError)
                return done(Expected<FeedReply>::failure(reply->errorString()));
            done(FeedReply{status.toInt(), std::move(exchange->body)});
        });
    }

    // Streams the package into m_package and answers only whether that worked; the file stays in
    // the worker for verify() and install(). As in fetch(), failures during the transfer are
    // recorded, then reported by the finished handler.
    void download(const QUrl &url, const QString &folder, int stallTimeoutMs, qint64 maxBytes,
                  std::function<void(qint64, qint64)> progress, std::function<void(Expected<Done>)> done)
    {
        // Replacing m_package deletes an earlier package too, since a QTemporaryFile removes its
        // file when destroyed.
        m_package = std::make_unique<QTemporaryFile>(folder + u'/' + kPackagePrefix + QStringLiteral("XXXXXX")
                                                     + kPackageSuffix);
        if (!m_package->open())
            return done(Expected<Done>::failure(
                QStringLiteral("cannot create a file in %1: %2").arg(folder, m_package->errorString())));
        // Held while in use, so that another start's clean-up leaves it alone.
        ::flock(m_package->handle(), LOCK_EX | LOCK_NB);

        QNetworkRequest request(url);
        request.setMaximumRedirectsAllowed(10);
        request.setTransferTimeout(stallTimeoutMs);
        QNetworkReply *reply = manager()->get(request);
        // Data is written out as it arrives; the network layer keeps no more
        // than this much waiting for us.
        reply->setReadBufferSize(kReplyBuffer);
        m_reply = reply;

        // Shared by the handlers below, which hold it until the reply is deleted. `total` stays -1
        // when no length is declared, and progress() then shows the size as unknown.
        struct Transfer
        {
            qint64 received = 0;
            qint64 total = -1;
            QString failure;
            QElapsedTimer sinceProgress;
        };
        auto transfer = std::make_shared<Transfer>();
        transfer->sinceProgress.start();
        auto abortWith = [reply, transfer](const QString &why) {
            if (transfer->failure.isEmpty())
                transfer->failure = why;
            reply->abort();
        };

        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, transfer, maxBytes, abortWith] {
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (status >= 300 && status < 400)
                return; // a redirect; its own body is never read
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            if (!length.isValid())
                return;
            // Set only past the redirect test, so the length of a redirect's own body is never
            // taken for the package size.
            transfer->total = length.toLongLong();
            if (transfer->total > maxBytes)
                abortWith(QStringLiteral("the package is %1 bytes, more than the limit of %2")
                              .arg(transfer->total)
                              .arg(maxBytes));
        });
        // Moves what the reply holds into the file through the one fixed buffer, so memory use
        // does not grow with the package. The limit is tested after the write: a package of
        // exactly maxBytes passes, and a larger one can leave at most one buffer, 262144 bytes,
        // beyond it on disk.
        auto drain = [this, reply, transfer, maxBytes, abortWith] {
            while (transfer->failure.isEmpty()) {
                const qint64 n = reply->read(m_buffer.data(), qint64(m_buffer.size()));
                if (n <= 0)
                    break;
                if (m_package->write(m_buffer.data(), n) != n)
                    return abortWith(
                        QStringLiteral("cannot write %1: %2").arg(m_package->fileName(), m_package->errorString()));
                transfer->received += n;
                if (transfer->received > maxBytes)
                    return abortWith(QStringLiteral("the package is larger than %1 bytes").arg(maxBytes));
            }
        };
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [drain, transfer, progress] {
            drain();
            if (transfer->sinceProgress.elapsed() >= kProgressIntervalMs) {
                transfer->sinceProgress.restart();
                progress(transfer->received, transfer->total);
            }
        });
        QObject::connect(
            reply, &QNetworkReply::finished, reply, [this, reply, transfer, drain, progress, done, stallTimeoutMs] {
                reply->deleteLater();
                // Fetches the last bytes of a reply that ended well. A write or size failure found
                // here is caught by the test that follows.
                if (transfer->failure.isEmpty() && reply->error() == QNetworkReply::NoError)
                    drain();
                if (!transfer->failure.isEmpty())
                    return done(Expected<Done>::failure(transfer->failure));
                const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
                // A missing status is let through to the error tests below, which then name the
                // network error.
                if (status.isValid() && status.toInt() != 200)
                    return done(Expected<Done>::failure(QStringLiteral("HTTP status %1").arg(status.toInt())));
                if (reply->error() == QNetworkReply::OperationCanceledError) // the transfer time-out
                    return done(Expected<Done>::failure(QStringLiteral("no data for %1 ms").arg(stallTimeoutMs)));
                if (reply->error() != QNetworkReply::NoError)
                    return done(Expected<Done>::failure(reply->errorString()));
                // Compares against the declared length when there was one: with 1000 declared and
                // 600 received, the download fails here instead of showing up later as a bad
                // signature.
                if (transfer->total >= 0 && transfer->received != transfer->total)
                    return done(Expected<Done>::failure(QStringLiteral("the download broke off after %1 of %2 bytes")
                                                            .arg(transfer->received)
                                                            .arg(transfer->total)));
                // QFile buffers writes, so a full disk may show only now; flushing here reports it
                // as a write error of the download.
                if (!m_package->flush())
                    return done(Expected<Done>::failure(
                        QStringLiteral("cannot write %1: %2").arg(m_package->fileName(), m_package->errorString())));
                // Sent regardless of the interval, so the last figures reach the main thread. It
                // is posted before the answer and so arrives while the state is still Downloading.
                progress(transfer->received, transfer->total);
                done(Done{});
            });
    }

    // Runs to its end without returning to the worker's event loop, so a posted discard() has to
    // wait for it. The cancel flag is how the main thread can cut it short.
    void verify(const minisign::Signature &signature, const minisign::PublicKey &key,
                std::function<void(Expected<Done>)> done)
    {
        // The download left the position at the end of the file, and minisign::verify() reads from
        // the current position.
        if (!m_package || !m_package->seek(0))
            return done(Expected<Done>::failure(QStringLiteral("the downloaded package is gone")));
        minisign::VerifyOptions options;
        options.cancel = m_cancel.get();
        done(minisign::verify(*m_package, signature, key, options));
    }

    void install(const std::shared_ptr<PackageInstaller> &installer, std::function<void(Expected<QString>)> done)
    {
        // Installs exactly the bytes that were verified: the same open file,
        // which only this user can write.
        if (!m_package || !m_package->seek(0))
            return done(Expected<QString>::failure(QStringLiteral("the downloaded package is gone")));
        done(installer->install(*m_package));
    }

    // A process that ended in the middle of an update (quit while it
    // downloaded or installed) left its files behind; they go now.
    void removeLeftovers(const QString &downloadFolder, const std::shared_ptr<PackageInstaller> &installer)
    {
        // The qualifier is needed because this method hides the free function of the same name.
        update::removeLeftovers(downloadFolder, leftoverPattern(kPackagePrefix, kPackageSuffix));
        installer->removeLeftovers();
    }

    // Ends any transfer and removes the downloaded package.
    void discard()
    {
        // The transfer goes first because its handlers write through m_package. Aborting a reply
        // that has already finished changes nothing.
        if (m_reply)
            m_reply->abort();
        m_package.reset();
    }

private:
    // Created on first use, which happens on the worker thread. The constructor runs on the main
    // thread, and a QNetworkAccessManager must be used from the thread it belongs to.
    QNetworkAccessManager *manager()
    {
        if (!m_manager)
            m_manager = new QNetworkAccessManager(this);
        return m_manager;
    }

    std::shared_ptr<std::atomic<bool>> m_cancel;
    QNetworkAccessManager *m_manager = nullptr;
    // Becomes null by itself once the finished handler's deleteLater() has taken effect, so
    // discard() never meets a dangling reply.
    QPointer<QNetworkReply> m_reply;
    std::unique_ptr<QTemporaryFile> m_package;
    std::vector<char> m_buffer = std::vector<char>(size_t(kReadChunk));
};

// Only fills in the options left empty. The thread is not started here but by the first
// onWorker(), so a disabled check never starts one.
UpdateCheck::UpdateCheck(UpdateSettings settings, UpdateAsker *asker, Options options, QObject *parent)
    : QObject(parent),
      m_settings(std::move(settings)),
      m_asker(asker),
      m_options(std::move(options)),
      m_cancel(std::make_shared<std::atomic<bool>>(false))
{
    if (m_options.downloadFolder.isEmpty())
        m_options.downloadFolder = QDir::tempPath();
    if (!m_options.installer)
        m_options.installer = std::make_shared<ExecutableInstaller>(QCoreApplication::applicationFilePath());
    if (!m_options.restart)
        m_options.restart = startInstalledProgram;
    m_thread.setObjectName(QStringLiteral("ovrin-update"));
}

UpdateCheck::~UpdateCheck()
{
    // The order matters: the flag lets a running verification stop, stopWorker() queues the end of
    // the thread, and wait() blocks until it has ended. Callbacks held by the worker capture
    // `this`, and a QThread must not be destroyed while running. If finish() has already released
    // the worker, only the wait remains.
    m_cancel->store(true);
    stopWorker();
    m_thread.wait();
}

// The request is queued behind work already posted, so the clean-up from start() still runs when
// the check fails right after it.
void UpdateCheck::stopWorker()
{
    if (!m_worker)
        return;
    // The worker ends its transfer, removes the package and is deleted on
    // its own thread as that thread ends; from here on it is not touched.
    QMetaObject::invokeMethod(
        m_worker,
        [worker = m_worker] {
            worker->discard();
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    m_worker = nullptr;
}

// Posts `work` to the worker thread, creating the worker and starting the thread on the first
// call. Calls run one at a time in the order posted. It must not be used after finish(), because
// m_worker is null by then and a new worker would be made for a thread that is ending.
template <typename F>
void UpdateCheck::onWorker(F &&work)
{
    if (!m_worker) {
        m_worker = new UpdateWorker(m_cancel);
        m_worker->moveToThread(&m_thread);
        connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
        m_thread.start();
    }
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker, work = std::forward<F>(work)]() mutable { work(worker); }, Qt::QueuedConnection);
}

// Wraps a handler as a callback the worker can call from its own thread. The result is posted to
// the main thread, where a failure becomes "context: reason" in fail() and a success goes to the
// handler. Capturing `this` is possible because the destructor waits for the worker.
template <typename T>
std::function<void(Expected<T>)> UpdateCheck::replyTo(const QString &context, void (UpdateCheck::*handler)(const T &))
{
    return [this, context, handler](Expected<T> result) {
        QMetaObject::invokeMethod(
            this,
            [this, context, handler, result = std::move(result)] {
                // An answer still queued when the check ended must not start another step.
                if (m_state == State::Finished)
                    return;
                if (!result)
                    return fail(context + QStringLiteral(": ") + result.error());
                (this->*handler)(result.value());
            },
            Qt::QueuedConnection);
    };
}

// A total of -1 (unknown) gives -1, and an empty package counts as complete instead of dividing by
// zero. With 256 of 1024 bytes received the result is 0.25.
double UpdateCheck::progress() const
{
    if (m_total <= 0)
        return m_total == 0 ? 1.0 : -1.0;
    return qBound(0.0, double(m_received) / double(m_total), 1.0);
}

void UpdateCheck::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT stateChanged();
}

// The single way to end a check; the first outcome stands and later calls do nothing. The outcome
// is stored before the state changes, so whoever reacts to stateChanged() can already read it.
void UpdateCheck::finish(Outcome outcome, const QString &line, bool warn)
{
    if (m_state == State::Finished)
        return;
    m_outcome = outcome;
    if (outcome == Outcome::Failed)
        qCWarning(lcUpdate).noquote() << "update check failed:" << line;
    else if (warn)
        qCWarning(lcUpdate).noquote() << line;
    else if (outcome == Outcome::Disabled)
        qCDebug(lcUpdate).noquote() << line;
    else
        qCInfo(lcUpdate).noquote() << line;
    stopWorker();
    setState(State::Finished);
    Q_EMIT finished(outcome);
}

// The tests run from cheapest to costliest, and the key and address are settled before anything is
// sent. The Idle test makes a second call do nothing.
void UpdateCheck::start()
{
    if (m_state != State::Idle)
        return;
    if (const QString reason = disabledReason(m_settings); !reason.isEmpty())
        return finish(Outcome::Disabled, reason);
    // Queued ahead of the fetch on the same thread, so old files are gone before this check
    // creates its own.
    onWorker([folder = m_options.downloadFolder, installer = m_options.installer](UpdateWorker *worker) {
        worker->removeLeftovers(folder, installer);
    });

    auto key = minisign::PublicKey::fromBase64(m_settings.publicKey);
    if (!key)
        return fail(key.error());
    m_key = key.value();
    m_feedUrl = feedUrl(m_settings);
    // Whoever sits on the path of a plain http exchange could show any offer
    // text; plain http is only for a feed on this machine (tests, demo).
    if (!m_feedUrl.isValid() || (m_feedUrl.scheme() != u"https" && m_feedUrl.scheme() != u"http"))
        return fail(QStringLiteral("the feed address `%1` is not an http(s) URL").arg(m_feedUrl.toString()));
    if (m_feedUrl.scheme() == u"http" && !isLoopbackHost(m_feedUrl.host()))
        return fail(QStringLiteral("the feed address `%1` is plain http off this machine; only https is accepted")
                        .arg(m_feedUrl.toString()));

    setState(State::Fetching);
    onWorker([url = m_feedUrl, timeout = m_options.feedTimeoutMs, max = m_options.maxFeedBytes,
              done = replyTo<FeedReply>(QStringLiteral("the feed ") + m_feedUrl.toString(), &UpdateCheck::onFeed)](
                 UpdateWorker *worker) { worker->fetch(url, timeout, max, done); });
}

// Puts every test that needs no package ahead of the question: version, signature header, key and
// installability. Only an offer that passes them all is stored and shown.
void UpdateCheck::onFeed(const FeedReply &reply)
{
    if (reply.status == 204)
        return finish(Outcome::UpToDate,
                      QStringLiteral("no update: the feed has nothing newer than %1").arg(m_settings.version));
    auto offer = parseFeed(reply.body, m_settings, m_feedUrl);
    if (!offer)
        return fail(offer.error());
    // Holds either a comparison or an error, so it is tested twice: versions that cannot be
    // compared fail the check, while an offer that is not newer ends it as UpToDate.
    const auto newer = isNewer(offer.value().version, m_settings.version);
    if (!newer)
        return fail(newer.error());
    if (!newer.value())
        return finish(
            Outcome::UpToDate,
            QStringLiteral("no update: the feed offers %1, running %2").arg(offer.value().version, m_settings.version));
    auto signature = minisign::Signature::parse(offer.value().signature);
    if (!signature)
        return fail(QStringLiteral("update %1: %2").arg(offer.value().version, signature.error()));
    // A signature that cannot be ours is refused before the user is asked.
    if (auto checked = minisign::checkSignature(signature.value(), m_key); !checked)
        return fail(QStringLiteral("update %1 refused: %2").arg(offer.value().version, checked.error()));
    // Nor is the user offered an update that could not be installed here.
    if (auto possible = m_options.installer->canInstall(); !possible)
        return fail(QStringLiteral("update %1 cannot be installed: %2").arg(offer.value().version, possible.error()));
    // Stored before the state changes, because stateChanged() is also the notification for
    // offeredVersion.
    m_offer = offer.value();
    m_signature = signature.value();

    setState(State::Asking);
    // The dialog may outlive the check; the QPointer turns a late answer into nothing.
    m_asker->ask(offerTitle(m_settings), offerMessage(m_settings, m_offer), [self = QPointer(this)](bool yes) {
        if (self)
            self->onOfferAnswer(yes);
    });
}

void UpdateCheck::onOfferAnswer(bool yes)
{
    if (m_state != State::Asking)
        return;
    if (!yes)
        return finish(Outcome::Declined, QStringLiteral("update %1 declined").arg(m_offer.version));

    // Reset before the state changes, so an observer of Downloading starts with nothing received
    // and an unknown size.
    m_received = 0;
    m_total = -1;
    setState(State::Downloading);
    Q_EMIT progressChanged();
    // Called on the worker thread, so it only posts the figures over. They are dropped once the
    // state has moved on, as a report can still follow a transfer that just failed.
    auto progress = [self = QPointer(this)](qint64 received, qint64 total) {
        QMetaObject::invokeMethod(
            self.data(),
            [self, received, total] {
                if (!self || self->m_state != State::Downloading)
                    return;
                self->m_received = received;
                self->m_total = total;
                Q_EMIT self->progressChanged();
            },
            Qt::QueuedConnection);
    };
    onWorker([url = m_offer.packageUrl, folder = m_options.downloadFolder, stall = m_options.stallTimeoutMs,
              max = m_options.maxPackageBytes, progress,
              done = replyTo<Done>(
                  QStringLiteral("update %1: downloading %2").arg(m_offer.version, m_offer.packageUrl.toString()),
                  &UpdateCheck::onDownloaded)](UpdateWorker *worker) {
        worker->download(url, folder, stall, max, progress, done);
    });
}

void UpdateCheck::onDownloaded(const Done &)
{
    setState(State::Verifying);
    // Signature and key are copied into the closure, so the worker does not read this object's
    // members from its thread.
    onWorker([signature = m_signature, key = m_key,
              done = replyTo<Done>(QStringLiteral("update %1 refused").arg(m_offer.version), &UpdateCheck::onVerified)](
                 UpdateWorker *worker) { worker->verify(signature, key, done); });
}

// Reached only when verify() succeeded, and the only place that posts an installation.
void UpdateCheck::onVerified(const Done &)
{
    setState(State::Installing);
    onWorker([installer = m_options.installer,
              done = replyTo<QString>(QStringLiteral("update %1 not installed").arg(m_offer.version),
                                      &UpdateCheck::onInstalled)](UpdateWorker *worker) {
        worker->install(installer, done);
    });
}

void UpdateCheck::onInstalled(const QString &program)
{
    m_installedProgram = program;
    // The package has served its purpose, and the answer to the next question may be long in
    // coming, so its file is deleted now and not at the end of the check.
    onWorker([](UpdateWorker *worker) { worker->discard(); });
    setState(State::AskingRestart);
    m_asker->ask(restartTitle(), restartMessage(), [self = QPointer(this)](bool yes) {
        if (self)
            self->onRestartAnswer(yes);
    });
}

// The update is in place whatever the answer, so no branch here reports Failed. A failed start
// ends as Installed too, but is logged as a warning.
void UpdateCheck::onRestartAnswer(bool yes)
{
    if (m_state != State::AskingRestart)
        return;
    const QString installed = QStringLiteral("update %1 installed in %2").arg(m_offer.version, m_installedProgram);
    if (!yes)
        return finish(Outcome::Installed, installed + QStringLiteral("; restart declined"));
    if (!m_options.restart(m_installedProgram))
        return finish(Outcome::Installed,
                      installed + QStringLiteral(", but starting it failed; it runs from the next start"), true);
    finish(Outcome::Restarting, installed + QStringLiteral("; restarting"));
}

} // namespace ovrin::update
