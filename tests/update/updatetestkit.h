#pragma once

// Test helpers for the update check: a signing key made at test time that
// writes minisign-format files, and a loopback server for the feed and the
// packages.

#include <QByteArray>
#include <QString>

#include <array>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace ovrin::update::test {

class TestKey
{
public:
    enum class Algorithm { Prehashed, Legacy };

    TestKey(); // a fresh key pair with a random key id

    QByteArray publicKeyFile() const; // the two-line public-key file
    QString publicKeySetting() const; // its Base64, as AppConfig stores it

    // The signature file for `data`. `keyIdOverride` writes another key id
    // into the signature (the signature itself stays this key's).
    QByteArray sign(const QByteArray &data, Algorithm algorithm = Algorithm::Prehashed,
                    const QByteArray &trustedComment = "timestamp:1700000000\tfile:package",
                    const std::array<unsigned char, 8> *keyIdOverride = nullptr) const;
    // A prehashed signature file for a file on disk, read a chunk at a time.
    QByteArray signFile(const QString &path) const;

    const std::array<unsigned char, 8> &keyId() const { return m_keyId; }

private:
    QByteArray signatureFile(const unsigned char *signedData, size_t size, const char *algorithm,
                             const QByteArray &trustedComment, const std::array<unsigned char, 8> &keyId) const;

    std::array<unsigned char, 8> m_keyId{};
    std::array<unsigned char, 32> m_public{};
    std::array<unsigned char, 64> m_secret{};
};

// A feed and package server on 127.0.0.1 with an ephemeral port. Routes are
// set before or while it runs; each answers from memory or from a file.
class FeedServer
{
public:
    struct Route
    {
        int status = 200;
        QByteArray body; // answered when `file` is empty
        QString file; // streamed from disk a chunk at a time
        qint64 truncateAt = -1; // send the full Content-Length, then close after this many bytes
        bool hang = false; // never answer (until the server stops)
        QByteArray contentType = "application/octet-stream";

        static Route bytes(QByteArray body)
        {
            Route r;
            r.body = std::move(body);
            return r;
        }
        static Route fromFile(QString path)
        {
            Route r;
            r.file = std::move(path);
            return r;
        }
        static Route hanging()
        {
            Route r;
            r.hang = true;
            return r;
        }
    };

    FeedServer();
    ~FeedServer();

    QString origin() const; // "http://127.0.0.1:<port>"
    void setRoute(const QString &path, Route route);
    int hits() const; // requests served or refused so far

private:
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::condition_variable m_stopped;
    bool m_stopping = false;
    std::map<std::string, Route> m_routes;
    int m_hits = 0;
};

// Bytes that pass the installer's check for an executable program.
QByteArray fakeExecutable(const QByteArray &payload);

} // namespace ovrin::update::test
