#pragma once

// A loopback HTTP peer that answers every request with a reply meant to hurt
// the one who reads it: bodies far larger than anyone should take, with or
// without a declared length, chunked, compressed into bombs, or trickled one
// byte at a time. It counts what it managed to write before the reader hung
// up, which is how a test sees how much a client let in.
//
// The path chooses the reply: /<shape>/<n>
//   sized      n bytes with a Content-Length
//   unsized    n bytes, no length, ended by closing the connection
//   chunked    n bytes in 64 KiB chunks
//   gzip       n bytes of 'a', gzip-encoded, no length (close-delimited)
//   gzipchunk  the same, chunked
//   br         n bytes of 'a', brotli-encoded, no length
//   dribble    headers at once, then one body byte every n ms, no length
//   slowhead   the status line and headers one byte every n ms
// Anything else answers 404. A peer made with `everyPath` answers every
// request as if that path had been asked for.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ovrin::test {

class HostilePeer
{
public:
    explicit HostilePeer(std::string everyPath = {});
    ~HostilePeer();
    HostilePeer(const HostilePeer &) = delete;
    HostilePeer &operator=(const HostilePeer &) = delete;

    [[nodiscard]] bool listening() const { return m_fd >= 0; }
    [[nodiscard]] int port() const { return m_port; }
    [[nodiscard]] std::string origin() const;

    struct Exchange
    {
        std::string path;
        int64_t wireBytes = 0; // bytes of the reply written to the socket, head included
        int64_t bodyBytes = 0; // body bytes before encoding that those carried
        bool readerHungUp = false; // the reader closed before the reply was whole
    };
    // Waits up to `timeoutMs` for the `count`-th exchange to end and returns
    // it; an exchange with an empty path when none ended in time.
    Exchange waitForEnded(int count, int timeoutMs);
    [[nodiscard]] int ended() const;

private:
    void acceptLoop();
    void serve(int fd);
    bool writeAll(int fd, const char *data, size_t size, Exchange &ex);
    bool pause(int ms);

    const std::string m_everyPath;
    int m_fd = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_acceptor;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::thread> m_workers;
    std::vector<Exchange> m_ended;
};

} // namespace ovrin::test
