/*
 * Serves HTTP/1.1 and 1.0 on loopback ports from a small set of epoll threads shared by the whole
 * process. A Listener is bound to one Loop when it is built, and the connections it accepts stay
 * on that loop, so their state needs no lock; other threads reach it only through post and
 * runSync. Input collects in a connection until a request is whole, the handler decides, and the
 * answer goes out through respond and flush. Delayed answers and idle limits are both deadlines of
 * the loop, so no thread sleeps for a single connection. Connections delete themselves in close(),
 * which makes the bool results of respond and flush essential to callers.
 */
#include "httpserve.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <future>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>
#include <vector>

namespace ovrin::sim::http {

namespace {

using Clock = std::chrono::steady_clock;

// A connection that neither sends nor waits for an answer is closed after
// this long, as is one that has served this many requests.
constexpr auto kIdleLimit = std::chrono::seconds(5);
constexpr int kRequestsPerConnection = 10000;
// Applies while the blank line that ends the head has not arrived; beyond it the request is
// refused with 400.
constexpr std::size_t kHeaderLimit = 64 * 1024;
// Checked against Content-Length before the body is awaited: 1048576 is accepted, 1048577 is
// answered with 413.
constexpr std::size_t kBodyLimit = 1 << 20;

const char *reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 413:
        return "Payload Too Large";
    case 500:
        return "Internal Server Error";
    case 504:
        return "Gateway Timeout";
    default:
        return "Unknown";
    }
}

// The lambda takes unsigned char because tolower is undefined for negative values, which a plain
// char above 127 can be.
std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

std::string trim(std::string_view s)
{
    const auto a = s.find_first_not_of(" \t");
    if (a == std::string_view::npos)
        return {};
    const auto b = s.find_last_not_of(" \t");
    return std::string(s.substr(a, b - a + 1));
}

// Malformed escapes are copied as they stand instead of being refused: "%41%zz" becomes "A%zz". A
// plus sign is not turned into a space.
std::string percentDecoded(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    };
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Both digits must lie inside the string: for "a%4" the percent sign is at 1, and 1 + 2 is
        // not below the size 3, so it is copied literally.
        if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
            out += static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Something the loop waits on: a socket, and at most one deadline.
struct Entry
{
    virtual ~Entry() = default;
    virtual void onEvent(std::uint32_t events) = 0;
    virtual void onDeadline() = 0;
    // Given by Loop::add and carried in the epoll event instead of a pointer, so an event for a
    // deleted entry finds nothing in the map.
    std::uint64_t id = 0;
    int fd = -1;
    // A zero time point means none. While set, it is also half of the key in the loop's
    // m_deadlines, so change it through setDeadline or the old key is left behind.
    Clock::time_point deadline{};
};

// One epoll thread with its entries, deadlines and posted tasks. It does not own the entries: each
// must be removed before it is deleted. Only the task queue is guarded by a mutex; the maps belong
// to the loop thread.
class Loop
{
public:
    Loop()
    {
        m_epoll = epoll_create1(EPOLL_CLOEXEC);
        m_wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        epoll_event ev{};
        ev.events = EPOLLIN;
        // Id 0 marks the wake descriptor; add() counts up from 1, so no entry can have it.
        ev.data.u64 = 0;
        epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_wake, &ev);
        // Started last, because run() uses both descriptors at once.
        m_thread = std::thread([this] { run(); });
    }

    bool onLoopThread() const { return std::this_thread::get_id() == m_thread.get_id(); }

    // Runs `fn` on the loop thread and returns once it has run.
    void runSync(const std::function<void()> &fn)
    {
        // Posting from the loop thread and then waiting would deadlock, since that same thread
        // would have to run the task.
        if (onLoopThread()) {
            fn();
            return;
        }
        std::promise<void> done;
        // Capturing by reference works only because this call waits below until the task has run;
        // a plain post() needs captures that outlive the caller.
        post([&] {
            fn();
            done.set_value();
        });
        done.get_future().wait();
    }

    void post(std::function<void()> fn)
    {
        {
            std::lock_guard lock(m_queueMutex);
            m_queue.push_back(std::move(fn));
        }
        const std::uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(m_wake, &one, sizeof one);
    }

    // Loop thread only, below.
    void add(Entry *e, std::uint32_t events)
    {
        // Ids are not reused, whereas the kernel soon hands out a closed descriptor number again.
        // An old event therefore cannot reach a new connection that got the same number.
        e->id = ++m_lastId;
        m_entries[e->id] = e;
        epoll_event ev{};
        ev.events = events;
        ev.data.u64 = e->id;
        epoll_ctl(m_epoll, EPOLL_CTL_ADD, e->fd, &ev);
    }
    void modify(Entry *e, std::uint32_t events)
    {
        epoll_event ev{};
        ev.events = events;
        ev.data.u64 = e->id;
        epoll_ctl(m_epoll, EPOLL_CTL_MOD, e->fd, &ev);
    }
    // Forgets the entry (its socket is the caller's to close).
    void remove(Entry *e)
    {
        // Must come before the entry leaves the map, while its deadline still gives the key to
        // erase.
        setDeadline(e, Clock::time_point{});
        epoll_ctl(m_epoll, EPOLL_CTL_DEL, e->fd, nullptr);
        m_entries.erase(e->id);
    }
    // A zero time point clears the deadline.
    void setDeadline(Entry *e, Clock::time_point when)
    {
        // The set is ordered by time and then id, so the old pair has to be erased with the old
        // time before the field changes. The id keeps entries with equal times apart.
        if (e->deadline != Clock::time_point{})
            m_deadlines.erase({e->deadline, e->id});
        e->deadline = when;
        if (when != Clock::time_point{})
            m_deadlines.insert({when, e->id});
    }

private:
    void run()
    {
        std::vector<epoll_event> events(256);
        for (;;) {
            int timeoutMs = -1;
            if (!m_deadlines.empty()) {
                // Rounded up so that the wait does not end just before the deadline: 0.3 ms left
                // gives 1 ms, where rounding down would give 0 and spin.
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(m_deadlines.begin()->first
                                                                               - Clock::now());
                // An overdue deadline gives 0, which only polls. One further off than a minute
                // wakes the loop early, finds nothing due and is computed anew.
                timeoutMs = static_cast<int>(std::clamp<long long>(left.count(), 0, 60000));
            }
            const int n = epoll_wait(m_epoll, events.data(), static_cast<int>(events.size()), timeoutMs);
            for (int i = 0; i < n; ++i) {
                const std::uint64_t id = events[size_t(i)].data.u64;
                if (id == 0) {
                    std::uint64_t count = 0;
                    // Reading resets the eventfd counter, so several posts cost one wake-up. The
                    // queue is emptied after this read; the other way round, a task posted in
                    // between would have its wake-up swallowed and could wait for an unrelated
                    // event.
                    [[maybe_unused]] auto r = ::read(m_wake, &count, sizeof count);
                    continue;
                }
                // An earlier event of this round may have closed it.
                if (const auto it = m_entries.find(id); it != m_entries.end())
                    it->second->onEvent(events[size_t(i)].events);
            }
            std::vector<std::function<void()>> tasks;
            {
                std::lock_guard lock(m_queueMutex);
                // Swapped out so that the tasks run without the lock and may themselves post; what
                // they post is run in the next round.
                tasks.swap(m_queue);
            }
            for (auto &task : tasks)
                task();
            // Taken once for the whole pass, so deadlines set for a later time by the callbacks
            // wait for another round and cannot keep the loop from its sockets.
            const auto now = Clock::now();
            while (!m_deadlines.empty() && m_deadlines.begin()->first <= now) {
                const auto [when, id] = *m_deadlines.begin();
                m_deadlines.erase(m_deadlines.begin());
                const auto it = m_entries.find(id);
                if (it == m_entries.end())
                    continue;
                // The pair has already left the set, so the field is cleared to match before the
                // callback, which may set a new deadline or delete the entry.
                it->second->deadline = Clock::time_point{};
                it->second->onDeadline();
            }
        }
    }

    int m_epoll = -1;
    int m_wake = -1;
    std::thread m_thread;
    std::mutex m_queueMutex;
    std::vector<std::function<void()>> m_queue;
    std::uint64_t m_lastId = 0;
    std::unordered_map<std::uint64_t, Entry *> m_entries;
    std::set<std::pair<Clock::time_point, std::uint64_t>> m_deadlines;
};

// The loops of the process, made on first use and kept until it ends.
Loop &nextLoop()
{
    // Function statics are initialised once even when several threads make their first listener
    // together. The loops are never deleted, as destroying a std::thread that is still running
    // ends the process.
    static const int count = loopThreads();
    static std::vector<Loop *> *loops = [] {
        auto *v = new std::vector<Loop *>();
        for (int i = 0; i < count; ++i)
            v->push_back(new Loop());
        return v;
    }();
    static std::atomic<unsigned> next{0};
    // Hands out the loops in turn: with 4 loops, listeners 0 to 5 get loops 0, 1, 2, 3, 0, 1.
    return *(*loops)[next++ % unsigned(count)];
}

} // namespace

class Connection;

// The part of a Listener that lives on its loop. Connections point back to it for the loop and the
// handler, so it must outlive them; the set is used on the loop thread only.
struct Listener::State : Entry
{
    Loop *loop = nullptr;
    Handler handler;
    std::set<Connection *> connections;

    void onEvent(std::uint32_t events) override;
    void onDeadline() override {}
    void closeAll();
};

// One accepted socket, allocated with new and freed by its own close(). It is either collecting
// input, waiting for a delayed answer, or writing one; m_waiting and a non-empty m_out do not
// occur together. After close(), or a false result from flush() or respond(), no member may be
// touched.
class Connection : public Entry
{
public:
    Connection(Listener::State *owner, int socket) : m_owner(owner)
    {
        fd = socket;
        m_owner->loop->add(this, EPOLLIN);
        idle();
    }

    // Closes the socket without a further answer.
    void close()
    {
        // Comes before the descriptor is closed, because taking it out of epoll needs it still
        // open.
        m_owner->loop->remove(this);
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
        // closeAll() relies on this erase to reach the end of its loop.
        m_owner->connections.erase(this);
        delete this;
    }

    void onEvent(std::uint32_t events) override
    {
        if (events & (EPOLLERR | EPOLLHUP)) {
            close();
            return;
        }
        if (events & EPOLLIN) {
            char buf[16384];
            for (;;) {
                // Reads until the socket is empty, even while an answer is pending. That is how a
                // peer that has gone away is noticed, and why the buffer needs a cap of its own.
                const ssize_t n = ::read(fd, buf, sizeof buf);
                if (n > 0) {
                    m_in.append(buf, size_t(n));
                    if (m_in.size() > kHeaderLimit + kBodyLimit + 4096) {
                        close(); // more than one whole request can hold while one waits
                        return;
                    }
                    continue;
                }
                if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                    close(); // the peer went away: its waiting answer is not wanted
                    return;
                }
                if (errno == EINTR)
                    continue;
                break;
            }
        }
        if ((events & EPOLLOUT) && !flush())
            return;
        serveInput();
    }

    // The single deadline has two meanings: while m_waiting is set it is the moment the delayed
    // answer is due, otherwise it is the idle limit.
    void onDeadline() override
    {
        if (!m_waiting) {
            close(); // idle too long
            return;
        }
        // Cleared before responding, since serveInput() takes up the next buffered request only
        // when nothing is waiting.
        m_waiting = false;
        auto finish = std::move(m_finish);
        m_finish = nullptr;
        if (respond(finish()))
            serveInput();
    }

private:
    void idle() { m_owner->loop->setDeadline(this, Clock::now() + kIdleLimit); }

    // Serves the complete requests that have arrived, one at a time.
    void serveInput()
    {
        // Requests sent ahead stay in m_in until the answer before them is fully written, which
        // keeps the answers in order. onEvent and onDeadline call this again when that has
        // happened.
        while (!m_waiting && m_out.empty() && !m_closing) {
            const auto end = m_in.find("\r\n\r\n");
            if (end == std::string::npos) {
                if (m_in.size() > kHeaderLimit)
                    return fail(400);
                if (!m_in.empty())
                    idle();
                return;
            }
            Request req;
            bool http10 = false;
            {
                const std::string_view head(m_in.data(), end);
                // With no header lines there is no line break left in the head, so find gives npos
                // and the minimum is the whole head. The header loop then starts past the end and
                // does not run.
                const auto lineEnd = std::min(head.find("\r\n"), head.size());
                const std::string_view line = head.substr(0, lineEnd);
                const auto sp1 = line.find(' ');
                const auto sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
                if (sp2 == std::string_view::npos)
                    return fail(400);
                req.method = std::string(line.substr(0, sp1));
                const std::string_view target = line.substr(sp1 + 1, sp2 - sp1 - 1);
                // Takes all that follows the second space, so a request line with an extra space
                // fails the version comparison and gets 400.
                const std::string_view version = line.substr(sp2 + 1);
                if (req.method.empty() || target.empty() || target[0] != '/'
                    || (version != "HTTP/1.1" && version != "HTTP/1.0"))
                    return fail(400);
                http10 = version == "HTTP/1.0";
                // The query is cut off before decoding, so an encoded question mark stays in the
                // path: "/a%3Fb?x=1" gives "/a?b".
                req.path = percentDecoded(target.substr(0, target.find('?')));
                std::size_t pos = lineEnd + 2;
                while (pos < head.size()) {
                    auto next = head.find("\r\n", pos);
                    if (next == std::string_view::npos)
                        next = head.size();
                    const std::string_view h = head.substr(pos, next - pos);
                    const auto colon = h.find(':');
                    if (colon == std::string_view::npos || colon == 0)
                        return fail(400);
                    // When a header is repeated, the last value wins.
                    req.headers[lower(std::string(h.substr(0, colon)))] = trim(h.substr(colon + 1));
                    pos = next + 2;
                }
            }
            const std::string te = lower(req.header("transfer-encoding"));
            if (!te.empty() && te != "identity")
                return fail(400); // no client of the services sends chunked bodies
            std::size_t length = 0;
            if (const std::string cl = req.header("content-length"); !cl.empty()) {
                // Signs and blanks are refused, and at most 12 digits are let through, so stoull
                // below can neither throw nor overflow.
                if (cl.find_first_not_of("0123456789") != std::string::npos || cl.size() > 12)
                    return fail(400);
                length = std::stoull(cl);
                if (length > kBodyLimit)
                    return fail(413);
            }
            // The 4 is the blank line's "\r\n\r\n". With the head ending at 60 and a length of 10,
            // the request is whole at 74 bytes. Until then nothing is removed from m_in, and the
            // head is parsed afresh on the next arrival.
            if (m_in.size() < end + 4 + length) {
                if (!m_continued && lower(req.header("expect")) == "100-continue") {
                    // Remembers that the interim answer was sent, as the same head is parsed again
                    // with each further piece of the body. It is reset once the request is whole.
                    m_continued = true;
                    m_out = "HTTP/1.1 100 Continue\r\n\r\n";
                    if (!flush())
                        return;
                }
                idle();
                return;
            }
            req.body = m_in.substr(end + 4, length);
            // Removes just this request; bytes of a following one stay for the next turn of the
            // loop.
            m_in.erase(0, end + 4 + length);
            m_continued = false;
            req.receivedNs =
                std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();

            const std::string connection = lower(req.header("connection"));
            // HTTP/1.0 closes unless the client asks for keep-alive, HTTP/1.1 keeps the connection
            // open unless it asks for close.
            m_keepAlive = http10 ? connection.find("keep-alive") != std::string::npos
                                 : connection.find("close") == std::string::npos;
            if (++m_served >= kRequestsPerConnection)
                m_keepAlive = false;
            m_head = req.method == "HEAD";

            // Runs on the loop thread: a handler that blocks holds up the other connections and
            // listeners of this loop. Calls for one listener never overlap, but listeners on
            // different loops can call their handlers at the same time.
            Decision d = m_owner->handler(req);
            if (d.now) {
                if (!respond(*d.now))
                    return;
                continue;
            }
            m_waiting = true;
            m_finish = std::move(d.finish);
            m_owner->loop->setDeadline(this, Clock::now() + d.delay);
            return;
        }
    }

    // False when the connection is gone.
    bool respond(const Response &r)
    {
        // Returns false as well after a complete answer that ends the connection, since flush()
        // then closes it. True does not mean that all was sent: the rest may still be in m_out.
        std::string out = "HTTP/1.1 " + std::to_string(r.status) + " " + reason(r.status) + "\r\n";
        if (!r.contentType.empty())
            out += "Content-Type: " + r.contentType + "\r\n";
        out += "Content-Length: " + std::to_string(r.body.size()) + "\r\n";
        out += m_keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
        // A HEAD answer still carries the Content-Length of the body it leaves out.
        if (!m_head)
            out += r.body;
        m_out += out;
        if (!m_keepAlive)
            m_closing = true;
        if (!flush())
            return false;
        if (m_out.empty())
            idle();
        return true;
    }

    // Ends the connection after the error, because the start of a next request can't be told once
    // one is malformed. The connection may be deleted on return, so callers return at once.
    void fail(int status)
    {
        m_keepAlive = false;
        // May still be set from an earlier HEAD request, and would suppress the error text.
        m_head = false;
        respond(Response{status, "text/plain", std::string(reason(status)) + "\n"});
    }

    // Writes what it can; false when the connection is gone.
    bool flush()
    {
        while (m_outPos < m_out.size()) {
            // MSG_NOSIGNAL turns a write to a closed peer into an error; otherwise SIGPIPE would
            // by default end the process.
            const ssize_t n = ::send(fd, m_out.data() + m_outPos, m_out.size() - m_outPos, MSG_NOSIGNAL);
            if (n > 0) {
                m_outPos += size_t(n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                // Writability is watched only while output is stuck. Epoll reports by level here,
                // so an idle socket, nearly always writable, would wake the loop without pause.
                if (!m_wantWrite) {
                    m_wantWrite = true;
                    m_owner->loop->modify(this, EPOLLIN | EPOLLOUT);
                }
                // Gives the peer a fresh idle limit to take more; one that stops reading is closed
                // when it runs out.
                idle();
                return true;
            }
            close();
            return false;
        }
        m_out.clear();
        m_outPos = 0;
        if (m_wantWrite) {
            m_wantWrite = false;
            m_owner->loop->modify(this, EPOLLIN);
        }
        // Reached only with the output empty, so the last answer has been handed to the kernel in
        // full before the socket is closed.
        if (m_closing) {
            close();
            return false;
        }
        return true;
    }

    Listener::State *m_owner;
    std::string m_in;
    std::string m_out;
    std::size_t m_outPos = 0;
    bool m_wantWrite = false;
    bool m_waiting = false; // an answer is due at the deadline
    bool m_keepAlive = true;
    bool m_closing = false; // close once the output is written
    bool m_continued = false;
    bool m_head = false;
    int m_served = 0;
    std::function<Response()> m_finish;
};

void Listener::State::onEvent(std::uint32_t)
{
    for (;;) {
        const int s = ::accept4(fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (s < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return; // EAGAIN; or out of descriptors, tried again at the next event
        }
        // Without it every keep-alive answer waits for the peer's delayed ACK.
        int yes = 1;
        setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        connections.insert(new Connection(this, s));
    }
}

void Listener::State::closeAll()
{
    // Takes the first element anew each time, because close() erases it from this set and would
    // invalidate a running iterator.
    while (!connections.empty())
        (*connections.begin())->close();
}

int loopThreads()
{
    // hardware_concurrency may return 0 when the number is unknown, which counts as 1 here. So 0
    // gives 1 thread, 2 gives 2 and 16 gives 4.
    const unsigned hw = std::max(1u, std::thread::hardware_concurrency());
    return static_cast<int>(std::min(4u, hw));
}

Listener::Listener(int port, Handler handler)
{
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s < 0)
        return;
    // Not SO_REUSEPORT: a second server must not be able to share the port.
    int yes = 1;
    // Lets a fixed port be bound again while old connections to it linger in TIME_WAIT.
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    socklen_t len = sizeof addr;
    if (::bind(s, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(s, SOMAXCONN) != 0
        || ::getsockname(s, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
        ::close(s);
        return;
    }
    // Read back from the socket, as the kernel picks the number when port is 0. The failure paths
    // above return earlier and leave m_port at 0 and m_state null, which the destructor checks.
    m_port = ntohs(addr.sin_port);
    m_state = std::make_shared<State>();
    m_state->fd = s;
    m_state->handler = std::move(handler);
    m_state->loop = &nextLoop();
    State *state = m_state.get();
    // The state is complete before it is added, since a connection can arrive at once. Adding goes
    // through the loop thread because the entry map has no lock.
    m_state->loop->runSync([state] { state->loop->add(state, EPOLLIN); });
}

Listener::~Listener()
{
    if (!m_state)
        return;
    State *state = m_state.get();
    // Waits for the loop thread, so no handler call is still running there when the state is
    // released. Run on the loop thread itself, it executes directly.
    state->loop->runSync([state] {
        state->loop->remove(state);
        ::close(state->fd);
        state->closeAll();
    });
}

} // namespace ovrin::sim::http
