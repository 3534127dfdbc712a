/*
 * Gives the update tests signing keys in the minisign text format, an HTTP server on loopback and
 * fake executables. Signatures of memory and of files end in one routine, which also signs the
 * trusted comment. Tests place a package and a feed reply in routes, and the server's threads look
 * these up under a mutex for each request, so routes can change while it runs. The server listens
 * from construction to destruction.
 */
#include "updatetestkit.h"

#include <httplib.h>
#include <sodium.h>

#include <QFile>

#include <chrono>
#include <cstdio>
#include <vector>

namespace ovrin::update::test {

namespace {

QByteArray bytes(const unsigned char *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

} // namespace

TestKey::TestKey()
{
    // Only a negative result is a failure; a repeated call returns 1, so a test can create several
    // keys.
    if (sodium_init() < 0)
        qFatal("libsodium failed to start");
    crypto_sign_keypair(m_public.data(), m_secret.data());
    randombytes_buf(m_keyId.data(), m_keyId.size());
}

QByteArray TestKey::publicKeyFile() const
{
    // Two bytes of algorithm, eight of key ID and 32 of public key: 42 bytes before Base64.
    QByteArray raw = "Ed" + bytes(m_keyId.data(), m_keyId.size()) + bytes(m_public.data(), m_public.size());
    quint64 id = 0;
    // The ID is stored lowest byte first, so the loop starts at the last byte. Bytes 01 02
    // followed by six zeros give 0x201, printed as 0000000000000201.
    for (int i = 7; i >= 0; --i)
        id = (id << 8) | m_keyId[size_t(i)];
    return "untrusted comment: minisign public key " + QByteArray::number(id, 16).toUpper().rightJustified(16, '0')
           + "\n" + raw.toBase64() + "\n";
}

// The whole two-line file is encoded once more, which makes it a single line fit for a setting.
QString TestKey::publicKeySetting() const { return QString::fromLatin1(publicKeyFile().toBase64()); }

QByteArray TestKey::signatureFile(const unsigned char *signedData, size_t size, const char *algorithm,
                                  const QByteArray &trustedComment, const std::array<unsigned char, 8> &keyId) const
{
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, signedData, size, m_secret.data());
    // The second signature covers the first one plus the trusted comment, so the comment can't be
    // changed or moved to another signature unnoticed.
    QByteArray global = bytes(sig, sizeof sig) + trustedComment;
    unsigned char globalSig[crypto_sign_BYTES];
    crypto_sign_detached(globalSig, nullptr, reinterpret_cast<const unsigned char *>(global.constData()),
                         size_t(global.size()), m_secret.data());
    // Neither signature covers the algorithm or the key ID. That is why sign() can put in a
    // foreign ID and still produce signatures that are valid for this key.
    const QByteArray line = QByteArray(algorithm) + bytes(keyId.data(), keyId.size()) + bytes(sig, sizeof sig);
    return "untrusted comment: signature from a test key\n" + line.toBase64() + "\ntrusted comment: " + trustedComment
           + "\n" + bytes(globalSig, sizeof globalSig).toBase64() + "\n";
}

QByteArray TestKey::sign(const QByteArray &data, Algorithm algorithm, const QByteArray &trustedComment,
                         const std::array<unsigned char, 8> *keyIdOverride) const
{
    const auto &id = keyIdOverride ? *keyIdOverride : m_keyId;
    const auto *d = reinterpret_cast<const unsigned char *>(data.constData());
    if (algorithm == Algorithm::Legacy)
        return signatureFile(d, size_t(data.size()), "Ed", trustedComment, id);
    // Other than the legacy form, this signs the 64-byte BLAKE2b hash instead of the data, and is
    // marked "ED" instead of "Ed".
    unsigned char hash[crypto_generichash_BYTES_MAX];
    crypto_generichash(hash, sizeof hash, d, size_t(data.size()), nullptr, 0);
    return signatureFile(hash, sizeof hash, "ED", trustedComment, id);
}

QByteArray TestKey::signFile(const QString &path) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
    // Hashes in pieces of 1 MiB, so a large package needn't fit in memory; the result is the same
    // as hashing it at once.
    std::vector<char> buffer(1 << 20);
    for (qint64 n; (n = file.read(buffer.data(), qint64(buffer.size()))) > 0;)
        crypto_generichash_update(&state, reinterpret_cast<const unsigned char *>(buffer.data()), size_t(n));
    unsigned char hash[crypto_generichash_BYTES_MAX];
    crypto_generichash_final(&state, hash, sizeof hash);
    return signatureFile(hash, sizeof hash, "ED", "timestamp:1700000000\tfile:package", m_keyId);
}

FeedServer::FeedServer() : m_server(std::make_unique<httplib::Server>())
{
    m_server->set_tcp_nodelay(true);
    // Several workers, so that a hanging request doesn't hold up the others. The server takes
    // ownership of the pool.
    m_server->new_task_queue = [] { return new httplib::ThreadPool(8); };
    m_server->Get(".*", [this](const httplib::Request &request, httplib::Response &response) {
        Route route;
        {
            std::unique_lock lock(m_mutex);
            // Counted before the lookup, so requests answered with 404 count too.
            ++m_hits;
            const auto it = m_routes.find(request.path);
            if (it == m_routes.end()) {
                response.status = 404;
                response.set_content("not found", "text/plain");
                return;
            }
            // Copied, so that the reply can be sent after the lock is released.
            route = it->second;
            if (route.hang) {
                // Bounded, so that a broken test cannot keep the server forever.
                m_stopped.wait_for(lock, std::chrono::seconds(20), [this] { return m_stopping; });
                response.status = 503;
                return;
            }
        }
        response.status = route.status;
        if (route.file.isEmpty()) {
            // Shared with the provider, which runs after this handler has returned and its locals
            // are gone.
            const auto body = std::make_shared<QByteArray>(route.body);
            const qint64 cut = route.truncateAt;
            response.set_content_provider(size_t(body->size()), route.contentType.toStdString(),
                                          [body, cut](size_t offset, size_t length, httplib::DataSink &sink) {
                                              // The announced length stays that of the whole body.
                                              // With 1000 bytes and a cut at 300, the first call
                                              // sends 300 and the next one, at offset 300, fails,
                                              // so the client sees the transfer break off.
                                              if (cut >= 0 && qint64(offset) >= cut)
                                                  return false; // close the connection early
                                              size_t n = length;
                                              if (cut >= 0)
                                                  n = std::min(n, size_t(cut) - offset);
                                              sink.write(body->constData() + offset, n);
                                              return true;
                                          });
            return;
        }
        auto file = std::make_shared<QFile>(route.file);
        if (!file->open(QIODevice::ReadOnly)) {
            response.status = 500;
            return;
        }
        const qint64 size = file->size();
        response.set_content_provider(size_t(size), route.contentType.toStdString(),
                                      [file, buffer = std::make_shared<std::vector<char>>(256 * 1024)](
                                          size_t offset, size_t length, httplib::DataSink &sink) {
                                          if (!file->seek(qint64(offset)))
                                              return false;
                                          // Sends at most 256 KiB per call: a 600 KiB file goes
                                          // out as 256, 256 and 88.
                                          const qint64 n = file->read(buffer->data(),
                                                                      qint64(std::min(length, buffer->size())));
                                          if (n <= 0)
                                              return false;
                                          sink.write(buffer->data(), size_t(n));
                                          return true;
                                      });
    });
    // Binding before the thread starts means that the port is known by the time origin() can be
    // called.
    m_port = m_server->bind_to_any_port("127.0.0.1");
    if (m_port <= 0)
        qFatal("the test server cannot bind to loopback");
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    while (!m_server->is_running())
        std::this_thread::yield();
}

FeedServer::~FeedServer()
{
    {
        // Set under the mutex, so a handler can't miss the wake-up between testing the flag and
        // going to sleep.
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_stopped.notify_all();
    m_server->stop();
    // Returns once listening has ended. Without the wake-up above, a hanging request could delay
    // this by up to 20 seconds.
    m_thread.join();
}

QString FeedServer::origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

void FeedServer::setRoute(const QString &path, Route route)
{
    std::lock_guard lock(m_mutex);
    m_routes[path.toStdString()] = std::move(route);
}

int FeedServer::hits() const
{
    std::lock_guard lock(m_mutex);
    return m_hits;
}

QByteArray fakeExecutable(const QByteArray &payload)
{
    // The literal is split because E is a hex digit and would otherwise become part of the \x7f
    // escape.
    return QByteArray("\x7f"
                      "ELF",
                      4)
           + payload;
}

} // namespace ovrin::update::test
