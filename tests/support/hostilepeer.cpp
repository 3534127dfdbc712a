/*
 * Serves scripted HTTP replies on a loopback port, one thread per connection, and records how far
 * each reply got. The constructor binds the port and starts acceptLoop(), which hands each
 * accepted socket to a serve() worker; that worker parses the path, sends the chosen reply through
 * writeAll() and appends its Exchange to m_ended. waitForEnded() and pause() both sleep on
 * m_changed under m_mutex, which also guards m_ended. The acceptor and the workers keep testing
 * m_stop, so that the destructor can join them.
 */
#include "hostilepeer.h"

#include <brotli/encode.h>
#include <zlib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <utility>

namespace ovrin::test {

namespace {

constexpr size_t kBlock = 64 * 1024;

// The request head, read up to its blank line (a body, if any, is ignored).
std::string readHead(int fd)
{
    std::string head;
    char c;
    // Reads one byte at a time so that nothing past the blank line is taken from the socket. A
    // time-out, an error or a closed connection also ends the loop, and serve() joins what came so
    // far to later reads.
    while (head.size() < 16384 && ::recv(fd, &c, 1, 0) == 1) {
        head += c;
        if (head.size() >= 4 && head.compare(head.size() - 4, 4, "\r\n\r\n") == 0)
            break;
    }
    return head;
}

} // namespace

HostilePeer::HostilePeer(std::string everyPath) : m_everyPath(std::move(everyPath))
{
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
        return;
    const int one = 1;
    ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // The port stays zero, which lets the kernel pick a free one; getsockname() then reports the
    // choice.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(m_fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(m_fd, 64) != 0
        || ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
        ::close(m_fd);
        m_fd = -1;
        return;
    }
    m_port = ntohs(addr.sin_port);
    m_acceptor = std::thread([this] { acceptLoop(); });
}

HostilePeer::~HostilePeer()
{
    m_stop = true;
    m_changed.notify_all();
    // The acceptor goes first because it adds to m_workers; once it has ended, the vector can be
    // walked without the lock. Holding the lock here would block the joins, as each worker needs
    // it to record its exchange.
    if (m_acceptor.joinable())
        m_acceptor.join();
    for (std::thread &t : m_workers)
        t.join();
    if (m_fd >= 0)
        ::close(m_fd);
}

std::string HostilePeer::origin() const { return "http://127.0.0.1:" + std::to_string(m_port); }

int HostilePeer::ended() const
{
    std::lock_guard lock(m_mutex);
    return int(m_ended.size());
}

// Exchanges are numbered from 1 in the order they ended, not the order they were accepted: a count
// of 2 returns m_ended[1]. The count must be at least 1.
HostilePeer::Exchange HostilePeer::waitForEnded(int count, int timeoutMs)
{
    std::unique_lock lock(m_mutex);
    if (!m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return int(m_ended.size()) >= count; }))
        return {};
    return m_ended[size_t(count - 1)];
}

void HostilePeer::acceptLoop()
{
    while (!m_stop) {
        pollfd p{m_fd, POLLIN, 0};
        // The 50 ms limit brings the loop back to m_stop even when no one connects.
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        std::lock_guard lock(m_mutex);
        m_workers.emplace_back([this, fd] { serve(fd); });
    }
}

// True when the whole time has passed, false once m_stop is seen set. Another exchange ending also
// notifies m_changed, but the predicate stays false and the wait goes on.
bool HostilePeer::pause(int ms)
{
    std::unique_lock lock(m_mutex);
    return !m_changed.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stop.load(); });
}

// Writes everything or notes that the reader went away. A short send time-out
// lets the writer see the peer's own end.
bool HostilePeer::writeAll(int fd, const char *data, size_t size, Exchange &ex)
{
    while (size > 0) {
        if (m_stop)
            return false;
        // MSG_NOSIGNAL makes a write to a closed connection return an error in place of raising
        // SIGPIPE, which would by default end the test process.
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0) {
            // A full send buffer gives EAGAIN after the time-out set in serve(). Retrying passes
            // the m_stop test again, and a reader that merely stalls is not taken for one that
            // hung up.
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                continue;
            ex.readerHungUp = true;
            return false;
        }
        ex.wireBytes += n;
        data += n;
        size -= size_t(n);
    }
    return true;
}

void HostilePeer::serve(int fd)
{
    timeval tv{0, 100 * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

    Exchange ex;
    std::string head;
    // Each try gives up after about 100 ms without data, so a client that sends nothing holds the
    // worker for some 5 seconds at most.
    for (int tries = 0; tries < 50 && head.find("\r\n\r\n") == std::string::npos && !m_stop; ++tries)
        head += readHead(fd);
    const size_t sp1 = head.find(' ');
    const size_t sp2 = sp1 == std::string::npos ? sp1 : head.find(' ', sp1 + 1);
    // For "GET /sized/1000 HTTP/1.1" the spaces are at 3 and 15, giving "/sized/1000"; the slash
    // at 6 then splits it into the shape "sized" and n = 1000. A head without two spaces gives
    // "?", whose shape is empty and, with no m_everyPath set, leads to the 404.
    ex.path = sp2 == std::string::npos ? std::string("?") : head.substr(sp1 + 1, sp2 - sp1 - 1);
    const std::string &asked = m_everyPath.empty() ? ex.path : m_everyPath;
    const size_t slash = asked.find('/', 1);
    const std::string shape = asked.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
    const int64_t n = slash == std::string::npos ? 0 : std::atoll(asked.c_str() + slash + 1);
    const std::string block(kBlock, 'a');

    auto sendHead = [&](const std::string &fields) {
        const std::string h = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n" + fields + "\r\n";
        return writeAll(fd, h.data(), h.size(), ex);
    };
    auto plain = [&](bool chunked) {
        // With n = 100000 the blocks are 65536 and 34464 bytes; when chunked, the first is
        // announced as "10000" in hex. bodyBytes grows only after a block is fully written, so one
        // cut short is not counted.
        for (int64_t left = n; left > 0;) {
            const size_t len = size_t(std::min<int64_t>(left, int64_t(kBlock)));
            if (chunked) {
                char size[32];
                const int k = std::snprintf(size, sizeof size, "%zx\r\n", len);
                if (!writeAll(fd, size, size_t(k), ex))
                    return;
            }
            if (!writeAll(fd, block.data(), len, ex) || (chunked && !writeAll(fd, "\r\n", 2, ex)))
                return;
            ex.bodyBytes += int64_t(len);
            left -= int64_t(len);
        }
        if (chunked)
            writeAll(fd, "0\r\n\r\n", 5, ex);
    };
    // Compressed output goes out as it is made; `bodyBytes` counts the input.
    auto gzip = [&](bool chunked) {
        z_stream z{};
        if (deflateInit2(&z, 1, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY) != Z_OK)
            return;
        std::vector<unsigned char> out(kBlock);
        bool ok = true;
        // The loop does not test left, so n = 0 still makes one pass with Z_FINISH and yields a
        // complete, empty gzip stream.
        for (int64_t left = n; ok;) {
            const size_t len = size_t(std::min<int64_t>(left, int64_t(kBlock)));
            z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(block.data()));
            z.avail_in = uInt(len);
            const int flush = left - int64_t(len) <= 0 ? Z_FINISH : Z_NO_FLUSH;
            int rc = Z_OK;
            do {
                z.next_out = out.data();
                z.avail_out = uInt(out.size());
                rc = deflate(&z, flush);
                const size_t made = out.size() - z.avail_out;
                // deflate may hold its input back and produce nothing yet. An empty piece must not
                // go out as a chunk, since a chunk of size 0 ends the body.
                if (made > 0) {
                    char size[32];
                    const int k = std::snprintf(size, sizeof size, "%zx\r\n", made);
                    ok = (!chunked || writeAll(fd, size, size_t(k), ex))
                         && writeAll(fd, reinterpret_cast<const char *>(out.data()), made, ex)
                         && (!chunked || writeAll(fd, "\r\n", 2, ex));
                }
            } while (ok && z.avail_out == 0);
            ex.bodyBytes += int64_t(len);
            left -= int64_t(len);
            if (flush == Z_FINISH || rc == Z_STREAM_END)
                break;
        }
        deflateEnd(&z);
        if (ok && chunked)
            writeAll(fd, "0\r\n\r\n", 5, ex);
    };
    auto brotli = [&] {
        std::unique_ptr<BrotliEncoderState, void (*)(BrotliEncoderState *)> enc(
            BrotliEncoderCreateInstance(nullptr, nullptr, nullptr), BrotliEncoderDestroyInstance);
        BrotliEncoderSetParameter(enc.get(), BROTLI_PARAM_QUALITY, 1);
        for (int64_t left = n;;) {
            const size_t len = size_t(std::min<int64_t>(left, int64_t(kBlock)));
            size_t availIn = len;
            const auto *in = reinterpret_cast<const uint8_t *>(block.data());
            const BrotliEncoderOperation op = left - int64_t(len) <= 0 ? BROTLI_OPERATION_FINISH
                                                                       : BROTLI_OPERATION_PROCESS;
            do {
                // With no output space offered, the encoder keeps its output inside and
                // BrotliEncoderTakeOutput() hands it over; a made of 0 on entry asks for all that
                // is ready.
                size_t availOut = 0;
                if (!BrotliEncoderCompressStream(enc.get(), op, &availIn, &in, &availOut, nullptr, nullptr))
                    return;
                size_t made = 0;
                const uint8_t *out = BrotliEncoderTakeOutput(enc.get(), &made);
                if (made > 0 && !writeAll(fd, reinterpret_cast<const char *>(out), made, ex))
                    return;
            } while (availIn > 0 || BrotliEncoderHasMoreOutput(enc.get())
                     || (op == BROTLI_OPERATION_FINISH && !BrotliEncoderIsFinished(enc.get())));
            ex.bodyBytes += int64_t(len);
            left -= int64_t(len);
            if (op == BROTLI_OPERATION_FINISH)
                return;
        }
    };

    if (shape == "sized") {
        if (sendHead("Content-Length: " + std::to_string(n) + "\r\n"))
            plain(false);
    } else if (shape == "unsized") {
        if (sendHead("Connection: close\r\n"))
            plain(false);
    } else if (shape == "chunked") {
        if (sendHead("Transfer-Encoding: chunked\r\n"))
            plain(true);
    } else if (shape == "gzip") {
        if (sendHead("Content-Encoding: gzip\r\nConnection: close\r\n"))
            gzip(false);
    } else if (shape == "gzipchunk") {
        if (sendHead("Content-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n"))
            gzip(true);
    } else if (shape == "br") {
        if (sendHead("Content-Encoding: br\r\nConnection: close\r\n"))
            brotli();
    } else if (shape == "dribble") {
        if (sendHead("Connection: close\r\n")) {
            // Stops once the reader is gone or after a minute.
            for (int i = 0; i < 600 && pause(int(std::max<int64_t>(1, n))); ++i) {
                if (!writeAll(fd, "a", 1, ex))
                    break;
                ex.bodyBytes += 1;
            }
        }
    } else if (shape == "slowhead") {
        const std::string h = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nX-Padding: " + std::string(600, 'p')
                              + "\r\n\r\n{}";
        // Each byte waits at least 1 ms, even for n = 0. The padding makes the reply longer than
        // 600 bytes, so n = 100 stretches it past a minute.
        for (size_t i = 0; i < h.size() && pause(int(std::max<int64_t>(1, n))); ++i) {
            if (!writeAll(fd, h.data() + i, 1, ex))
                break;
        }
    } else {
        const std::string h = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        writeAll(fd, h.data(), h.size(), ex);
    }
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
    {
        // The exchange is recorded after the socket is closed, so its counts are final when
        // waitForEnded() returns it.
        std::lock_guard lock(m_mutex);
        m_ended.push_back(ex);
    }
    m_changed.notify_all();
}

} // namespace ovrin::test
