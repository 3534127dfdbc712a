/*
 * Runs two HTTP servers on the loopback address, a node one and a console one, which answer from a
 * single shared World. Each request goes through serve(), which logs it, takes a copy of the fault
 * set for its operation, looks up the route table, applies the fault and then lets the route's
 * handler read or change the World. Paths under the control base branch off to control(), which
 * changes faults, overrides and state over HTTP much as the Simulator methods do in-process. One
 * mutex guards the World, faults, overrides and log, while the servers and their threads belong to
 * whoever calls start() and stop().
 */
#include "simulator.h"

#include "simdata.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace ovrin::sim {

using json = nlohmann::json;

namespace {

// The bases end in a slash, so cutting one off a path leaves the bare key of the route tables:
// "/api/v1/power/switch/mode" becomes "switch/mode".
constexpr std::string_view kNodeBase = "/api/v1/power/";
constexpr std::string_view kConsoleBase = "/public/api/";
constexpr std::string_view kControlBase = "/__sim/";
// Request 10001 pushes the oldest one out of the log; logCount goes on counting.
constexpr std::size_t kLogCapacity = 10000;
// A hanging request is let go after this long even without stop(), so that a
// forgotten simulator cannot pin a worker thread for ever.
constexpr auto kHangLimit = std::chrono::minutes(2);
// shutdownConnections() looks for sockets bound to INADDR_LOOPBACK, so another address here would
// leave stop() unable to find its connections.
constexpr const char *kLoopback = "127.0.0.1";

constexpr std::string_view kNotFoundPage = "<html><head><title>404 Not Found</title></head>"
                                           "<body><h1>404 Not Found</h1></body></html>\n";
constexpr std::string_view kServerErrorPage = "<html><head><title>500 Internal Server Error</title></head>"
                                              "<body><h1>500 Internal Server Error</h1></body></html>\n";
constexpr std::string_view kTimeoutPage = "<html><head><title>504 Gateway Timeout</title></head>"
                                          "<body><h1>504 Gateway Timeout</h1></body></html>\n";

// What a handler returns. The code goes into the JSON envelope and is not the HTTP status: serve()
// sends a handler's 400 or 500 with HTTP 200.
struct Reply
{
    int code = 200;
    std::string msg = "success";
    ojson data;
};

Reply failure(int code, std::string msg) { return Reply{code, std::move(msg), nullptr}; }

using Handler = std::function<Reply(World &, const json &body)>;

// A path accepts one method. serve() also lets HEAD through where the method is GET.
struct Route
{
    const char *method;
    Handler handler;
};

// Builds the outer object of the JSON replies. ojson keeps insertion order, so the members go out
// as code, msg, data rather than sorted by name.
std::string envelope(int code, const std::string &msg, const ojson &data)
{
    ojson o = ojson::object();
    o["code"] = code;
    o["msg"] = msg;
    o["data"] = data;
    // The -1 gives compact output on one line. The replace handler turns invalid UTF-8 into
    // U+FFFD; the default would throw, and test data or echoed text could then break the reply.
    return o.dump(-1, ' ', false, json::error_handler_t::replace);
}

// A text member of the body, or nothing.
std::optional<std::string> textMember(const json &body, const char *name)
{
    const auto it = body.find(name);
    if (it == body.end() || !it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

// Adapts a function of one text argument to a Handler, so that the check for a missing or non-text
// member is written once. The member pointer is captured as it is and lives in a static table, so
// pass a string literal.
Handler withText(const char *member, std::function<ojson(World &, const std::string &)> fn)
{
    return [member, fn = std::move(fn)](World &w, const json &body) {
        const auto value = textMember(body, member);
        if (!value)
            return failure(400, std::string(member) + " must be a text");
        return Reply{200, "success", fn(w, *value)};
    };
}

// start_time / end_time: a date text ("2024-05-09", also with a time after
// it, as in "2024-05-09T15:59:59.999Z") or seconds (or milliseconds) since 1970.
std::optional<Day> dayMember(const json &body, const char *name)
{
    const auto it = body.find(name);
    if (it == body.end())
        return std::nullopt;
    if (it->is_string())
        return dayFromText(it->get<std::string>());
    if (it->is_number()) {
        double secs = it->get<double>();
        // Seconds and milliseconds are told apart by size: 1715263407 is kept, 1715263407000 is
        // divided by 1000, and both give day 19852, which is 2024-05-09.
        if (std::abs(secs) > 1e11)
            secs /= 1000.0;
        // floor() rather than a plain cast, which rounds toward zero: one second before 1970 must
        // be day -1, not day 0.
        return static_cast<Day>(std::floor(secs / 86400.0));
    }
    return std::nullopt;
}

// Built once, on first use, and only read afterwards, so worker threads share it without a lock.
// The handlers run while serve() holds the mutex; one that locked it again, directly or through a
// Simulator method, would deadlock.
const std::map<std::string, Route, std::less<>> &nodeRoutes()
{
    static const std::map<std::string, Route, std::less<>> routes{
        {"get/running/state",
         {"GET",
          [](World &w, const json &) {
              return Reply{200, "success", w.runningState()};
          }}},
        {"get/running/tp",
         {"GET",
          [](World &w, const json &) {
              return Reply{200, "success", w.runningTp()};
          }}},
        {"get/recv/status",
         {"GET",
          [](World &w, const json &) {
              return Reply{200, "success", w.receiving()};
          }}},
        {"update/recv/status",
         {"POST",
          [](World &w, const json &body) {
              const auto it = body.find("is_recv");
              // Only a JSON boolean passes. 1 or "true" gets code 400 and leaves the state as it
              // was.
              if (it == body.end() || !it->is_boolean())
                  return failure(400, "is_recv must be true or false");
              w.setReceiving(it->get<bool>());
              return Reply{200, "success", w.receiving()};
          }}},
        {"list/gpu/info",
         {"GET",
          [](World &w, const json &) {
              return Reply{200, "success", w.gpuList()};
          }}},
        {"get/hardware/info",
         {"GET",
          [](World &w, const json &) {
              return Reply{200, "success", w.hardwareInfo()};
          }}},
        {"get/current/benefit",
         {"GET",
          [](World &w, const json &) {
              return Reply{200, "success", w.current};
          }}},
        {"list/benefit/acc",
         {"GET",
          [](World &w, const json &) {
              return Reply{200, "success", w.accounts};
          }}},
        {"join/benefit/acc",
         {"POST",
          [](World &w, const json &body) {
              const auto address = textMember(body, "address");
              // The comparison is exact, letter case included. An unknown address leaves the
              // current account unchanged and answers with envelope code 500, not 400.
              if (!address || std::find(w.accounts.begin(), w.accounts.end(), *address) == w.accounts.end())
                  return failure(500, "address is not a profit account of this node");
              w.current = *address;
              return Reply{200, "success", w.current};
          }}},
        {"switch/mode",
         {"POST",
          [](World &w, const json &body) {
              const auto it = body.find("type");
              // The type test comes first because get<int>() throws on a text. 2.0 is refused too,
              // since the parser stores it as a floating-point number.
              if (it == body.end() || !it->is_number_integer() || it->get<int>() < 1 || it->get<int>() > 3)
                  return failure(400, "type must be 1, 2 or 3");
              w.mode = it->get<int>();
              return Reply{200, "success", w.mode};
          }}},
        {"get/worker/info",
         {"GET",
          [](World &w, const json &) {
              return Reply{200, "success", w.workerInfo()};
          }}},
    };
    return routes;
}

// Same scheme as nodeRoutes(), but every operation here is a POST, so a GET on one of them ends in
// the 404 page.
const std::map<std::string, Route, std::less<>> &consoleRoutes()
{
    static const std::map<std::string, Route, std::less<>> routes{
        {"client/totalreward",
         {"POST", withText("profit_acc", [](World &w, const std::string &a) { return w.totalReward(a); })}},
        {"client/globalstatistics",
         {"POST",
          [](World &w, const json &) {
              return Reply{200, "success", w.globalStatistics()};
          }}},
        {"client/statistics",
         {"POST", withText("worker_acc", [](World &w, const std::string &a) { return w.statistics(a); })}},
        {"client/tasksperday",
         {"POST", withText("worker_acc", [](World &w, const std::string &a) { return w.tasksPerDay(a); })}},
        {"client/globaltasksperday",
         {"POST",
          [](World &w, const json &body) {
              const auto first = dayMember(body, "start_time");
              const auto last = dayMember(body, "end_time");
              // A member that is absent, of another type or not readable as a date ends here. The
              // order and length of the range are not checked at this point; both days go to the
              // World as given.
              if (!first || !last)
                  return failure(400, "start_time and end_time must be dates");
              return Reply{200, "success", w.globalTasksPerDay(*first, *last)};
          }}},
        {"client/taskreward",
         {"POST", withText("worker_acc", [](World &w, const std::string &a) { return w.taskReward(a); })}},
        {"client/incomerecord",
         {"POST", withText("profit_acc", [](World &w, const std::string &a) { return w.incomeRecord(a); })}},
    };
    return routes;
}

std::string lower(std::string s)
{
    // The unsigned char parameter matters: tolower() is undefined for negative values, which a
    // plain char can hold for non-ASCII bytes.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// Shuts down every accepted connection of the given local ports. httplib's
// stop() only closes the listening socket; a worker waiting on an idle
// keep-alive connection (or on a hanging request) would otherwise hold the
// join for seconds. Listening sockets are skipped, and a socket is recognised
// by its own address 127.0.0.1:<port>, which only accepted connections have.
void shutdownConnections(const std::vector<int> &ports)
{
    // The descriptors are collected first and examined after closedir(), so the directory is not
    // being read while sockets change. The list also holds the descriptor of the directory itself,
    // closed by then.
    std::vector<int> fds;
    if (DIR *dir = opendir("/proc/self/fd")) {
        while (const dirent *e = readdir(dir)) {
            char *end = nullptr;
            const long fd = std::strtol(e->d_name, &end, 10);
            // Skips "." and "..", which have no digits to convert.
            if (end != e->d_name && *end == '\0')
                fds.push_back(static_cast<int>(fd));
        }
        closedir(dir);
    }
    for (int fd : fds) {
        sockaddr_in self{};
        socklen_t len = sizeof self;
        // Fails for files, pipes and other descriptors that are not sockets, which is how they are
        // filtered out.
        if (getsockname(fd, reinterpret_cast<sockaddr *>(&self), &len) != 0 || self.sin_family != AF_INET)
            continue;
        // sin_addr and sin_port are in network byte order, hence htonl() and ntohs(). A client in
        // the same process has the service port as its peer address and a different port as its
        // own, so its end is not picked.
        if (self.sin_addr.s_addr != htonl(INADDR_LOOPBACK)
            || std::find(ports.begin(), ports.end(), ntohs(self.sin_port)) == ports.end())
            continue;
        int listening = 0;
        socklen_t optLen = sizeof listening;
        if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &optLen) != 0 || listening)
            continue;
        ::shutdown(fd, SHUT_RDWR);
    }
}

} // namespace

// Compares against faultKindName(), so each spelling is written in one place. A new kind must also
// be added to the array below, or its name will not be found. "HTTP500HTML" gives Http500Html; an
// unknown name gives nothing.
std::optional<FaultKind> faultKindFromName(std::string_view name)
{
    static constexpr FaultKind all[] = {FaultKind::None,     FaultKind::Http500Html, FaultKind::InvalidJson,
                                        FaultKind::Code500,  FaultKind::DataZero,    FaultKind::DataFalse,
                                        FaultKind::DataNull, FaultKind::Hang,        FaultKind::EmptyBody};
    const std::string wanted = lower(std::string(name));
    for (FaultKind k : all)
        if (lower(std::string(faultKindName(k))) == wanted)
            return k;
    return std::nullopt;
}

std::string_view faultKindName(FaultKind kind)
{
    // There is no default case, so a compiler can warn when a new kind lacks a name. The return
    // after the switch covers values outside the enumeration.
    switch (kind) {
    case FaultKind::None:
        return "none";
    case FaultKind::Http500Html:
        return "http500Html";
    case FaultKind::InvalidJson:
        return "invalidJson";
    case FaultKind::Code500:
        return "code500";
    case FaultKind::DataZero:
        return "dataZero";
    case FaultKind::DataFalse:
        return "dataFalse";
    case FaultKind::DataNull:
        return "dataNull";
    case FaultKind::Hang:
        return "hang";
    case FaultKind::EmptyBody:
        return "emptyBody";
    }
    return "none";
}

struct Simulator::Impl
{
    // A start time of zero or less takes the wall clock once, here, so a later stop() and start()
    // keeps the same origin.
    explicit Impl(Options o)
        : options(o),
          world(o.seed, o.startTime > 0 ? o.startTime
                                        : std::chrono::duration_cast<std::chrono::seconds>(
                                              std::chrono::system_clock::now().time_since_epoch())
                                              .count())
    {}

    Options options;

    // Not recursive: code that holds it must not call pause() or a Simulator method that locks.
    mutable std::mutex mutex; // everything below
    std::condition_variable wake;
    // The condition that pause() waits for. stop() raises it and start() lowers it again.
    bool stopping = false;
    World world;
    std::map<std::string, Fault, std::less<>> faults;
    // Kept as text because overrides arrive as json while replies are built as ojson; serve()
    // parses the text into the latter.
    std::map<std::string, std::string, std::less<>> dataOverrides; // dumped JSON
    std::deque<Request> log;
    std::size_t logCount = 0;

    // Owned by the thread that calls start() / stop().
    std::unique_ptr<httplib::Server> nodeServer;
    std::unique_ptr<httplib::Server> consoleServer;
    std::thread nodeThread;
    std::thread consoleThread;
    // Atomic because the port getters, the origins and isRunning() read these without the mutex.
    std::atomic<int> nodePort{0};
    std::atomic<int> consolePort{0};
    std::atomic<bool> running{false};

    // `listening` receives the listening socket once bound.
    std::unique_ptr<httplib::Server> makeServer(bool node, int *listening);
    void serve(bool node, const httplib::Request &req, httplib::Response &res);
    void control(const httplib::Request &req, httplib::Response &res);
    Fault faultFor(const std::string &operation) const;
    // Waits for `d` or until stop(); true when stop() ended the wait.
    bool pause(std::chrono::milliseconds d);
};

// The socket callback writes through `listening` while the server binds, so the pointed-to int
// must live until then. The handler captures this Impl, which therefore has to outlive the
// server's threads.
std::unique_ptr<httplib::Server> Simulator::Impl::makeServer(bool node, int *listening)
{
    auto server = std::make_unique<httplib::Server>();
    // Zero or a negative option still gives one worker; a pool without workers would never answer.
    const int threads = std::max(1, options.threads);
    server->new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
    // Without it every keep-alive request waits for the peer's delayed ACK.
    server->set_tcp_nodelay(true);
    // httplib's default adds SO_REUSEPORT, which lets a second server bind the
    // same port and silently take half of the connections. Keep the port ours.
    server->set_socket_options([listening](socket_t sock) {
        // Allows a fixed port to be bound again soon after stop(), while old connections are still
        // in TIME_WAIT.
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        *listening = sock;
    });
    server->set_keep_alive_max_count(10000);
    // Request bodies are limited to 1 << 20 = 1048576 bytes.
    server->set_payload_max_length(1 << 20);
    // Replies go out uncompressed: the services' replies are a few hundred
    // bytes, and httplib's brotli at its highest quality costs more per reply
    // than the whole exchange. The request object belongs to the server for
    // the exchange; only the header that picks the encoding is dropped.
    server->set_pre_routing_handler([](const httplib::Request &req, httplib::Response &) {
        const_cast<httplib::Request &>(req).headers.erase("Accept-Encoding");
        return httplib::Server::HandlerResponse::Unhandled;
    });
    auto handler = [this, node](const httplib::Request &req, httplib::Response &res) { serve(node, req, res); };
    // One pattern takes every path, because serve() does the routing itself; that way requests to
    // unknown paths are logged too. httplib also sends HEAD requests to the Get handlers.
    server->Get(".*", handler);
    server->Post(".*", handler);
    server->set_error_handler([](const httplib::Request &, httplib::Response &res) {
        // httplib calls this for error statuses, including those set by serve(). The check keeps a
        // body that is already there, such as the 500 page or a 400 envelope.
        if (res.body.empty())
            res.set_content(std::string(kNotFoundPage), "text/html");
    });
    server->set_exception_handler([](const httplib::Request &, httplib::Response &res, std::exception_ptr) {
        res.status = 500;
        res.set_content(std::string(kServerErrorPage), "text/html");
    });
    return server;
}

// An exact entry wins over "*". An entry with kind None and no latency therefore exempts one
// operation from a general fault. The caller must hold the mutex.
Fault Simulator::Impl::faultFor(const std::string &operation) const
{
    if (const auto it = faults.find(operation); it != faults.end())
        return it->second;
    if (const auto it = faults.find("*"); it != faults.end())
        return it->second;
    return {};
}

bool Simulator::Impl::pause(std::chrono::milliseconds d)
{
    std::unique_lock lock(mutex);
    // The mutex is released during the wait, so other requests go on. The result is the value of
    // `stopping`: false after a full wait, true at once if stop() has already raised it.
    return wake.wait_for(lock, d, [this] { return stopping; });
}

// The order of steps decides what a fault leaves behind. Http500Html, InvalidJson, EmptyBody,
// Code500 and Hang return before the handler, so a POST changes nothing; the three Data kinds run
// the handler and replace only its answer.
void Simulator::Impl::serve(bool node, const httplib::Request &req, httplib::Response &res)
{
    // Tested before the logging, so control calls do not show up in the counts a test checks. They
    // work on both ports.
    if (req.path.starts_with(kControlBase)) {
        control(req, res);
        return;
    }
    const std::string_view base = node ? kNodeBase : kConsoleBase;
    const std::string operation = req.path.starts_with(base) ? req.path.substr(base.size()) : std::string();

    Fault fault;
    {
        // Logging and the fault lookup share one lock, and the fault is copied: changing it later
        // does not affect a request already waiting. The lock must end before pause(), which takes
        // it again.
        std::lock_guard lock(mutex);
        const auto received = std::chrono::steady_clock::now().time_since_epoch();
        log.push_back(Request{node ? "node" : "console", req.method, req.path, operation,
                              req.get_header_value("Content-Type"), req.body,
                              std::chrono::duration_cast<std::chrono::nanoseconds>(received).count()});
        if (log.size() > kLogCapacity)
            log.pop_front();
        ++logCount;
        fault = faultFor(operation);
    }

    const auto &routes = node ? nodeRoutes() : consoleRoutes();
    const auto route = operation.empty() ? routes.end() : routes.find(operation);
    const bool isHead = req.method == "HEAD";
    // An unknown path and a wrong method both get the 404 page, whatever fault is set, "*"
    // included.
    if (route == routes.end()
        || (req.method != route->second.method && !(isHead && std::string_view(route->second.method) == "GET"))) {
        res.status = 404;
        res.set_content(std::string(kNotFoundPage), "text/html");
        return;
    }

    if (fault.kind == FaultKind::Hang) {
        // stop() shuts the connection before it lets this go, so the client
        // never sees an answer; only the safety limit produces one.
        if (!pause(std::chrono::duration_cast<std::chrono::milliseconds>(kHangLimit))) {
            res.status = 504;
            res.set_content(std::string(kTimeoutPage), "text/html");
        }
        return;
    }
    // The result is ignored: if stop() cuts the delay short, the rest of the request simply runs.
    // Hang has returned above, so its latency is not used.
    if (fault.latencyMs > 0)
        pause(std::chrono::milliseconds(fault.latencyMs));

    switch (fault.kind) {
    case FaultKind::Http500Html:
        res.status = 500;
        res.set_content(std::string(kServerErrorPage), "text/html");
        return;
    case FaultKind::InvalidJson:
        // No status is set here, and httplib then sends 200. The text stops inside the data
        // object, so a parser meets the end of input too early.
        res.set_content(R"({"code":200,"msg":"success","data":{"oops":)", "application/json");
        return;
    case FaultKind::EmptyBody:
        res.status = 200;
        res.set_content("", "application/json");
        return;
    case FaultKind::Code500:
        res.set_content(envelope(500, "internal error", nullptr), "application/json");
        return;
    // None and the three Data kinds go on to the handler.
    default:
        break;
    }

    json body = json::object();
    if (req.method == "POST") {
        // With false as the last argument a syntax error gives a discarded value instead of an
        // exception. That value is not an object, so malformed text, an empty body and an array
        // all end in the same 400, here as the HTTP status too.
        body = json::parse(req.body, nullptr, false);
        if (!body.is_object()) {
            res.status = 400;
            res.set_content(envelope(400, "request body must be a JSON object", nullptr), "application/json");
            return;
        }
    }

    std::string text;
    {
        // Handler, override and dump run under one lock, so the reply shows a single state of the
        // World. As the lock is taken after any delay, changes made meanwhile are visible.
        std::lock_guard lock(mutex);
        Reply reply = route->second.handler(world, body);
        // A refusal such as code 400 keeps its null data. Among good replies a Data fault takes
        // precedence over an override set with setData().
        if (reply.code == 200) {
            if (fault.kind == FaultKind::DataZero)
                reply.data = 0;
            else if (fault.kind == FaultKind::DataFalse)
                reply.data = false;
            else if (fault.kind == FaultKind::DataNull)
                reply.data = nullptr;
            else if (const auto it = dataOverrides.find(operation); it != dataOverrides.end())
                reply.data = ojson::parse(it->second);
        }
        text = envelope(reply.code, reply.msg, reply.data);
    }
    res.status = 200;
    res.set_content(text, "application/json");
}

// Serves the control routes. Unlike in serve(), the HTTP status always equals the envelope code.
void Simulator::Impl::control(const httplib::Request &req, httplib::Response &res)
{
    auto answer = [&res](int status, const std::string &msg, const ojson &data = nullptr) {
        res.status = status;
        res.set_content(envelope(status, msg, data), "application/json");
    };
    const std::string what = req.path.substr(kControlBase.size());
    // An empty body counts as {}, so a reset can be posted without one.
    const json body = req.body.empty() ? json::object() : json::parse(req.body, nullptr, false);
    if (req.method == "POST" && !body.is_object())
        return answer(400, "request body must be a JSON object");

    if (req.method == "POST" && what == "fault") {
        const auto operation = textMember(body, "operation");
        const auto kindName = textMember(body, "kind");
        // Without a kind the fault is a plain delay: {"operation": "client/statistics",
        // "latency_ms": 300} answers normally after 300 ms. An unknown name leaves `kind` empty
        // and is refused below.
        const auto kind = kindName ? faultKindFromName(*kindName) : std::optional<FaultKind>(FaultKind::None);
        // Fetched as a json value so that its type can be tested before get<int>(). value() throws
        // on anything but an object, which the check above has ruled out for a POST.
        const auto latency = body.value("latency_ms", json(0));
        if (!operation || !kind || !latency.is_number_integer() || latency.get<int>() < 0)
            return answer(400, "need operation, a known kind and latency_ms >= 0");
        std::lock_guard lock(mutex);
        faults[*operation] = Fault{latency.get<int>(), *kind};
        return answer(200, "success");
    }
    if (req.method == "POST" && what == "data") {
        const auto operation = textMember(body, "operation");
        if (!operation)
            return answer(400, "need operation");
        std::lock_guard lock(mutex);
        // Leaving "data" out removes the override, whereas "data": null is a value and makes the
        // operation answer with null.
        if (body.contains("data"))
            dataOverrides[*operation] = body["data"].dump();
        else
            dataOverrides.erase(*operation);
        return answer(200, "success");
    }
    if (req.method == "POST" && what == "reset") {
        // Does the same as Simulator::reset(); state added to one has to be added to the other.
        std::lock_guard lock(mutex);
        world.reset();
        faults.clear();
        dataOverrides.clear();
        log.clear();
        logCount = 0;
        return answer(200, "success");
    }
    if (req.method == "GET" && what == "requests") {
        ojson list = ojson::array();
        std::lock_guard lock(mutex);
        for (const Request &r : log)
            list.push_back(ojson{{"service", r.service}, {"method", r.method}, {"path", r.path}, {"body", r.body}});
        // The count can exceed the length of the list once old requests have been dropped from the
        // log.
        return answer(200, "success", ojson{{"count", logCount}, {"requests", std::move(list)}});
    }
    if (req.method == "GET" && what == "state") {
        std::lock_guard lock(mutex);
        return answer(200, "success",
                      ojson{{"receiving", world.receiving()},
                            {"mode", world.mode},
                            {"current", world.current},
                            {"accounts", world.accounts},
                            {"worker", world.worker}});
    }
    res.status = 404;
    res.set_content(std::string(kNotFoundPage), "text/html");
}

Simulator::Simulator() : Simulator(Options{}) {}

Simulator::Simulator(Options options) : d(std::make_unique<Impl>(options)) {}

// The threads must be joined before Impl goes: destroying a joinable std::thread ends the program,
// and the handlers still point into Impl.
Simulator::~Simulator() { stop(); }

// Works on local servers and threads and moves them into Impl only when both loops are up, so each
// failure path has just its locals to undo.
bool Simulator::start()
{
    if (d->running)
        return false;
    {
        std::lock_guard lock(d->mutex);
        // Still true after an earlier stop(); left so, every delay and hang would end at once.
        d->stopping = false;
    }
    int nodeSocket = -1;
    int consoleSocket = -1;
    auto node = d->makeServer(true, &nodeSocket);
    auto console = d->makeServer(false, &consoleSocket);
    auto bind = [](httplib::Server &s, int port, const int &socket) {
        // A fixed port gives itself or -1, and port 0 gives the one the system picked, so a
        // positive result means bound.
        const int bound = port > 0 ? (s.bind_to_port(kLoopback, port) ? port : -1) : s.bind_to_any_port(kLoopback);
        // httplib listens with a backlog of 5: a burst of connections (a
        // screen's opening requests, a fan-out over many accounts) overflows
        // it, and the dropped SYNs come back only after 1, 3, 7 ... seconds.
        if (bound > 0)
            ::listen(socket, SOMAXCONN);
        return bound;
    };
    // httplib's stop() does nothing until the accept loop runs (and a bound
    // server that never listened keeps its socket), so every bound server is
    // run until its loop is up before anyone may stop it.
    auto run = [](httplib::Server *s) {
        std::thread t([s] { s->listen_after_bind(); });
        // Polls up to 5000 times with 1 ms sleeps, so at least five seconds pass before it gives
        // up. The callers check is_running() themselves.
        for (int i = 0; i < 5000 && !s->is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return t;
    };
    const int nodePort = bind(*node, d->options.nodePort, nodeSocket);
    if (nodePort <= 0)
        return false;
    std::thread nodeThread = run(node.get());
    const int consolePort = bind(*console, d->options.consolePort, consoleSocket);
    // The node service is already running here, so it has to be stopped and joined before
    // returning; its thread uses the server through a raw pointer.
    if (consolePort <= 0 || !node->is_running()) {
        node->stop();
        nodeThread.join();
        return false;
    }
    std::thread consoleThread = run(console.get());
    if (!console->is_running()) {
        node->stop();
        console->stop();
        nodeThread.join();
        consoleThread.join();
        return false;
    }

    d->nodeThread = std::move(nodeThread);
    d->consoleThread = std::move(consoleThread);

    d->nodeServer = std::move(node);
    d->consoleServer = std::move(console);
    d->nodePort = nodePort;
    d->consolePort = consolePort;
    // Set last, because stop() takes it as proof that both servers and both threads are in place.
    d->running = true;
    return true;
}

void Simulator::stop()
{
    if (!d->running)
        return;
    // The listening sockets go first, so that no new connection arrives after the open ones have
    // been cut.
    d->nodeServer->stop();
    d->consoleServer->stop();
    // First cut the connections, then release the waiting handlers: a hanging
    // request then ends without a reply, and idle keep-alive workers return.
    shutdownConnections({d->nodePort, d->consolePort});
    {
        // Raised under the mutex: otherwise a handler could test the flag, miss the notification
        // and then sleep for its full time.
        std::lock_guard lock(d->mutex);
        d->stopping = true;
    }
    d->wake.notify_all();
    // The servers may be destroyed only after both joins, since the threads run inside them.
    d->nodeThread.join();
    d->consoleThread.join();
    d->nodeServer.reset();
    d->consoleServer.reset();
    d->nodePort = 0;
    d->consolePort = 0;
    d->running = false;
}

bool Simulator::isRunning() const { return d->running; }
int Simulator::nodePort() const { return d->nodePort; }
int Simulator::consolePort() const { return d->consolePort; }

// Needs a running simulator to be useful: before start() and after stop() the port in it is 0.
std::string Simulator::nodeOrigin() const
{
    return std::string("http://") + kLoopback + ":" + std::to_string(d->nodePort);
}

std::string Simulator::consoleOrigin() const
{
    return std::string("http://") + kLoopback + ":" + std::to_string(d->consolePort);
}

// Replaces the operation's previous fault, latency included. The name is not checked, so a
// misspelt one is stored and matches no request.
void Simulator::setFault(const std::string &operation, Fault fault)
{
    std::lock_guard lock(d->mutex);
    d->faults[operation] = fault;
}

void Simulator::clearFaults()
{
    std::lock_guard lock(d->mutex);
    d->faults.clear();
}

void Simulator::setData(const std::string &operation, const nlohmann::json &data)
{
    std::lock_guard lock(d->mutex);
    d->dataOverrides[operation] = data.dump();
}

void Simulator::clearData(const std::string &operation)
{
    std::lock_guard lock(d->mutex);
    d->dataOverrides.erase(operation);
}

// Takes no lock of its own, because setData() locks the same non-recursive mutex.
void Simulator::setGpus(const nlohmann::json &gpus) { setData("list/gpu/info", gpus); }

void Simulator::setAccounts(std::vector<std::string> accounts)
{
    std::lock_guard lock(d->mutex);
    d->world.accounts = std::move(accounts);
}

// Returns a copy made under the lock, so the caller can keep it while requests go on.
std::vector<std::string> Simulator::accounts() const
{
    std::lock_guard lock(d->mutex);
    return d->world.accounts;
}

// Accepts an address that is not in the account list, unlike join/benefit/acc, so tests can set up
// that case.
void Simulator::setCurrentAccount(std::string address)
{
    std::lock_guard lock(d->mutex);
    d->world.current = std::move(address);
}

std::string Simulator::currentAccount() const
{
    std::lock_guard lock(d->mutex);
    return d->world.current;
}

void Simulator::setWorkerAccount(std::string address)
{
    std::lock_guard lock(d->mutex);
    d->world.worker = std::move(address);
}

std::string Simulator::workerAccount() const
{
    std::lock_guard lock(d->mutex);
    return d->world.worker;
}

void Simulator::setReceiving(bool receiving)
{
    std::lock_guard lock(d->mutex);
    d->world.setReceiving(receiving);
}

bool Simulator::receiving() const
{
    std::lock_guard lock(d->mutex);
    return d->world.receiving();
}

int Simulator::mode() const
{
    std::lock_guard lock(d->mutex);
    return d->world.mode;
}

std::vector<Request> Simulator::requests() const
{
    std::lock_guard lock(d->mutex);
    return {d->log.begin(), d->log.end()};
}

// Matches the operation exactly and sees only what is still in the log. An empty name selects the
// requests whose path lay outside the base.
std::vector<Request> Simulator::requests(const std::string &operation) const
{
    std::lock_guard lock(d->mutex);
    std::vector<Request> out;
    for (const Request &r : d->log)
        if (r.operation == operation)
            out.push_back(r);
    return out;
}

std::size_t Simulator::requestCount() const
{
    std::lock_guard lock(d->mutex);
    return d->logCount;
}

void Simulator::clearRequests()
{
    std::lock_guard lock(d->mutex);
    d->log.clear();
    d->logCount = 0;
}

// Ports, options and running servers stay as they are. A request already waiting keeps the fault
// it copied, but its handler then works on the reset World.
void Simulator::reset()
{
    std::lock_guard lock(d->mutex);
    d->world.reset();
    d->faults.clear();
    d->dataOverrides.clear();
    d->log.clear();
    d->logCount = 0;
}

std::vector<std::string> Simulator::seededAccounts(unsigned seed) { return World::seededAccounts(seed); }
std::string Simulator::seededWorkerAccount(unsigned seed) { return World::seededWorkerAccount(seed); }

} // namespace ovrin::sim
