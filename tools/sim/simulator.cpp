/*
 * Serves a simulated node and its console over HTTP on two ports that share one World. Both
 * listeners pass requests to Impl::serve(), which handles control paths, logs the others, picks
 * the fault in force and finds the route. It then either decides the reply at once or hands back a
 * delay with a function that makes it later. Impl::answer() applies the fault, runs the route's
 * handler on the World and wraps the result in an envelope. One mutex covers World, faults,
 * overrides and log, for requests and the public methods alike; start() and stop() belong to one
 * owning thread.
 */
#include "simulator.h"

#include "simdata.h"

#include "httpserve.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace ovrin::sim {

using json = nlohmann::json;

namespace {

constexpr std::string_view kNodeBase = "/api/v1/power/";
constexpr std::string_view kConsoleBase = "/public/api/";
constexpr std::string_view kControlBase = "/__sim/";
constexpr std::size_t kLogCapacity = 10000;
// A hanging request is answered 504 after this long even without stop(), so
// that a forgotten simulator cannot hold a connection for ever.
constexpr auto kHangLimit = std::chrono::minutes(2);
constexpr const char *kLoopback = "127.0.0.1";

constexpr std::string_view kNotFoundPage = "<html><head><title>404 Not Found</title></head>"
                                           "<body><h1>404 Not Found</h1></body></html>\n";
constexpr std::string_view kServerErrorPage = "<html><head><title>500 Internal Server Error</title></head>"
                                              "<body><h1>500 Internal Server Error</h1></body></html>\n";
constexpr std::string_view kTimeoutPage = "<html><head><title>504 Gateway Timeout</title></head>"
                                          "<body><h1>504 Gateway Timeout</h1></body></html>\n";

// The code here goes into the JSON envelope and is not the HTTP status: answer() sends HTTP 200
// even when a handler refuses with 400 or 500.
struct Reply
{
    int code = 200;
    std::string msg = "success";
    ojson data;
};

Reply failure(int code, std::string msg) { return Reply{code, std::move(msg), nullptr}; }

using Handler = std::function<Reply(World &, const json &body)>;

// answer() calls the handler while holding Impl::mutex, so a handler must work on the World it is
// given and never call back into a locking Simulator method; std::mutex cannot be locked twice by
// one thread.
struct Route
{
    const char *method;
    Handler handler;
};

std::string envelope(int code, const std::string &msg, const ojson &data)
{
    ojson o = ojson::object();
    o["code"] = code;
    o["msg"] = msg;
    o["data"] = data;
    // Writes one line with the keys in the order set above. The replace handler swaps invalid
    // UTF-8 for a replacement character where dump() would otherwise throw; raw request bodies
    // reach this point through the control path "requests".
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

// Builds a handler that refuses with code 400 before fn runs if the member is missing or not a
// text. It keeps the pointer member, not a copy, so the name must outlive the route table; the
// string literals used below do.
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
        // Tells milliseconds from seconds by size: 1e11 seconds lies beyond the year 5000.
        // 1715263407000 is divided to 1715263407, which is day 19852; a millisecond value of 1e11
        // or less is read as seconds.
        if (std::abs(secs) > 1e11)
            secs /= 1000.0;
        // Rounding down puts times before 1970 on the right day: -1 second belongs to day -1, not
        // day 0.
        return static_cast<Day>(std::floor(secs / 86400.0));
    }
    return std::nullopt;
}

// Built on the first call, which C++ runs once even if threads race, and shared by every Simulator
// in the process. That works because the handlers hold no state of their own. Keys are matched
// exactly, including case.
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
              if (it == body.end() || !it->is_boolean())
                  return failure(400, "is_recv must be true or false");
              // This also changes the GPU list, the CPU usage and the growth of the task count,
              // which depend on the receiving state.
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
              // The comparison is exact, so an address that differs from the listed one in hex
              // case is refused, unlike the worker lookups in World, which ignore case.
              if (!address || std::find(w.accounts.begin(), w.accounts.end(), *address) == w.accounts.end())
                  return failure(500, "address is not a profit account of this node");
              w.current = *address;
              return Reply{200, "success", w.current};
          }}},
        {"switch/mode",
         {"POST",
          [](World &w, const json &body) {
              const auto it = body.find("type");
              // The type test must precede get<int>(), which throws on a text. A number written as
              // 2.0 is refused too, since JSON parsing makes it a floating-point value.
              if (it == body.end() || !it->is_number_integer() || it->get<int>() < 1 || it->get<int>() > 3)
                  return failure(400, "type must be 1, 2 or 3");
              // The mode is stored and reported back, but no World figure depends on it.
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

// These routes take POST with a JSON object as body. answer() checks that before the handler runs,
// so client/globalstatistics needs at least {} although it reads nothing from it.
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
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

} // namespace

// Compares in lower case against the names from faultKindName(), so the spelling lives in one
// place. A new kind needs an entry in this array as well as a case there; otherwise its name is
// reported as unknown.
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

// Holds the state behind Simulator. A start time of zero or less means the current system time; a
// positive one makes the dates in the replies repeatable from run to run.
struct Simulator::Impl
{
    explicit Impl(Options o)
        : options(o),
          world(o.seed,
                o.startTime > 0 ? o.startTime
                                : std::chrono::duration_cast<std::chrono::seconds>(
                                      std::chrono::system_clock::now().time_since_epoch())
                                      .count(),
                o.gpus)
    {}

    Options options;

    mutable std::mutex mutex; // everything below
    World world;
    std::map<std::string, Fault, std::less<>> faults;
    // Stored as text because the setters receive json while replies are built as ojson; answer()
    // parses it again for each reply that uses it.
    std::map<std::string, std::string, std::less<>> dataOverrides; // dumped JSON
    std::deque<Request> log;
    // Goes on counting when old entries are dropped, so it can exceed log.size().
    std::size_t logCount = 0;

    // Owned by the thread that calls start() / stop().
    std::unique_ptr<http::Listener> nodeServer;
    std::unique_ptr<http::Listener> consoleServer;
    // Atomic because nodePort(), nodeOrigin() and isRunning() read these values without taking the
    // mutex.
    std::atomic<int> nodePort{0};
    std::atomic<int> consolePort{0};
    std::atomic<bool> running{false};

    http::Decision serve(bool node, const http::Request &req);
    http::Response answer(bool node, const std::string &operation, const std::string &method,
                          const std::string &requestBody, Fault fault);
    http::Response control(const http::Request &req);
    Fault faultFor(const std::string &operation) const;
};

namespace {

http::Response page(int status, std::string_view html)
{
    return http::Response{status, "text/html", std::string(html)};
}
http::Response jsonReply(int status, std::string text)
{
    return http::Response{status, "application/json", std::move(text)};
}

} // namespace

// The caller must hold the mutex. An entry for the operation replaces the "*" entry whole, with no
// merging: if "*" has a 50 ms delay and an operation has its own fault with 0 ms, that operation
// is not delayed. Even an entry of kind none hides "*".
Fault Simulator::Impl::faultFor(const std::string &operation) const
{
    if (const auto it = faults.find(operation); it != faults.end())
        return it->second;
    if (const auto it = faults.find("*"); it != faults.end())
        return it->second;
    return {};
}

// Fills in either decision.now, or a delay with a finish function to make the reply later. The
// order of the checks matters: control requests leave before the log, and an unknown path gets its
// 404 before a fault can apply.
http::Decision Simulator::Impl::serve(bool node, const http::Request &req)
{
    http::Decision decision;
    if (req.method != "GET" && req.method != "POST" && req.method != "HEAD") {
        decision.now = page(404, kNotFoundPage);
        return decision;
    }
    if (req.path.starts_with(kControlBase)) {
        decision.now = control(req);
        return decision;
    }
    const std::string_view base = node ? kNodeBase : kConsoleBase;
    // A path outside the service's base leaves this empty; the request is still logged, then
    // answered 404. "/api/v1/power/get/running/tp" on the node port gives "get/running/tp".
    const std::string operation = req.path.starts_with(base) ? req.path.substr(base.size()) : std::string();

    Fault fault;
    {
        std::lock_guard lock(mutex);
        log.push_back(Request{node ? "node" : "console", req.method, req.path, operation, req.header("content-type"),
                              req.body, req.receivedNs});
        if (log.size() > kLogCapacity)
            log.pop_front();
        ++logCount;
        // The fault is copied on arrival, so changing or clearing faults does not affect a request
        // already waiting. World and overrides are read later, when answer() runs.
        fault = faultFor(operation);
    }

    const auto &routes = node ? nodeRoutes() : consoleRoutes();
    const auto route = operation.empty() ? routes.end() : routes.find(operation);
    const bool isHead = req.method == "HEAD";
    // HEAD is accepted where the route takes GET. A known path with the wrong method gets the same
    // 404 as an unknown one.
    if (route == routes.end()
        || (req.method != route->second.method && !(isHead && std::string_view(route->second.method) == "GET"))) {
        decision.now = page(404, kNotFoundPage);
        return decision;
    }

    if (fault.kind == FaultKind::Hang) {
        // stop() closes the connection first, so the client never sees an
        // answer; only the safety limit produces one.
        decision.delay = std::chrono::duration_cast<std::chrono::milliseconds>(kHangLimit);
        decision.finish = [] { return page(504, kTimeoutPage); };
        return decision;
    }
    // Captures copies because the function may run after serve() has returned and req is gone. The
    // raw this stays valid since stop() drops the listeners before Impl is destroyed.
    auto finish = [this, node, operation, method = req.method, body = req.body, fault] {
        return answer(node, operation, method, body, fault);
    };
    if (fault.latencyMs > 0) {
        decision.delay = std::chrono::milliseconds(fault.latencyMs);
        decision.finish = std::move(finish);
    } else {
        // With no delay the reply is made right here, on the thread that called serve().
        decision.now = finish();
    }
    return decision;
}

// Makes the reply for a route serve() has already checked. The four faults in the switch return
// before the handler, so a POST under them changes nothing; the data faults further down still let
// the handler change the World.
http::Response Simulator::Impl::answer(bool node, const std::string &operation, const std::string &method,
                                       const std::string &requestBody, Fault fault)
{
    switch (fault.kind) {
    case FaultKind::Http500Html:
        return page(500, kServerErrorPage);
    case FaultKind::InvalidJson:
        // Cut off in the middle of an object on purpose, under HTTP 200, so that the client's JSON
        // parser is what fails.
        return jsonReply(200, R"({"code":200,"msg":"success","data":{"oops":)");
    case FaultKind::EmptyBody:
        return jsonReply(200, "");
    case FaultKind::Code500:
        return jsonReply(200, envelope(500, "internal error", nullptr));
    default:
        break;
    }

    json body = json::object();
    if (method == "POST") {
        // With exceptions turned off, bad JSON yields a discarded value, which is not an object
        // and so meets the same refusal as an array or an empty body. This one is also HTTP 400.
        body = json::parse(requestBody, nullptr, false);
        if (!body.is_object())
            return jsonReply(400, envelope(400, "request body must be a JSON object", nullptr));
    }

    const auto &routes = node ? nodeRoutes() : consoleRoutes();
    // Not compared with end(): serve() has found this operation in the same table, and the tables
    // do not change.
    const auto route = routes.find(operation);
    std::string text;
    {
        // A single lock covers the handler, the override lookup and the envelope, so another
        // request cannot change the state halfway through a reply.
        std::lock_guard lock(mutex);
        Reply reply = route->second.handler(world, body);
        // Refusals pass through untouched. On success a data fault takes precedence over an
        // override, and both replace just the data: update/recv/status under dataNull still
        // switches receiving, then replies with null.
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
    return jsonReply(200, std::move(text));
}

// Handles the control paths for both ports. Its branches lock the mutex themselves, so serve()
// must call it without holding it. Here the HTTP status and the envelope code are the same number.
http::Response Simulator::Impl::control(const http::Request &req)
{
    auto answer = [](int status, const std::string &msg, const ojson &data = nullptr) {
        return jsonReply(status, envelope(status, msg, data));
    };
    const std::string what = req.path.substr(kControlBase.size());
    const json body = req.body.empty() ? json::object() : json::parse(req.body, nullptr, false);
    if (req.method == "POST" && !body.is_object())
        return answer(400, "request body must be a JSON object");

    if (req.method == "POST" && what == "fault") {
        const auto operation = textMember(body, "operation");
        const auto kindName = textMember(body, "kind");
        // Leaving kind out means none, so operation "*" with latency_ms 50 sets a plain delay. An
        // unknown name leaves this empty and is refused below.
        const auto kind = kindName ? faultKindFromName(*kindName) : std::optional<FaultKind>(FaultKind::None);
        // Using json(0) as the default returns the member unconverted, so a text reaches the type
        // check below; an int default would make value() throw on it.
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
        // Tests for presence, not for null: "data": null makes the operation reply with null,
        // while leaving data out removes the override.
        if (body.contains("data"))
            dataOverrides[*operation] = body["data"].dump();
        else
            dataOverrides.erase(*operation);
        return answer(200, "success");
    }
    if (req.method == "POST" && what == "reset") {
        std::lock_guard lock(mutex);
        world.reset();
        // This also removes the entries that main() made from --latency and --fault, so replies
        // are no longer delayed afterwards.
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
        // count covers the requests since the last clear, including those dropped from the log:
        // after 10005 requests it says 10005 beside a list of 10000.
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
    return page(404, kNotFoundPage);
}

Simulator::Simulator() : Simulator(Options{}) {}

Simulator::Simulator(Options options) : d(std::make_unique<Impl>(options)) {}

Simulator::~Simulator() { stop(); }

// Both listeners are opened before anything is stored, so a failure leaves the object stopped and
// unchanged. The callbacks hold a raw pointer to Impl, which lives on the heap and keeps its
// address. Returns false if it is already running.
bool Simulator::start()
{
    if (d->running)
        return false;
    Impl *impl = d.get();
    auto node = std::make_unique<http::Listener>(d->options.nodePort,
                                                 [impl](const http::Request &req) { return impl->serve(true, req); });
    if (node->port() <= 0)
        return false;
    auto console = std::make_unique<http::Listener>(
        d->options.consolePort, [impl](const http::Request &req) { return impl->serve(false, req); });
    if (console->port() <= 0)
        return false; // the node port is let go again with `node`
    // Takes the port from the listener rather than from the options, where it may be 0.
    d->nodePort = node->port();
    d->consolePort = console->port();
    d->nodeServer = std::move(node);
    d->consoleServer = std::move(console);
    d->running = true;
    return true;
}

// Does nothing when not running, so the destructor can call it after an explicit stop(). World,
// faults, overrides and log are kept, and a later start() carries on with them.
void Simulator::stop()
{
    if (!d->running)
        return;
    // Closing a port closes its connections unanswered: a hanging or delayed
    // request ends without a reply, and no handler runs afterwards.
    d->nodeServer.reset();
    d->consoleServer.reset();
    d->nodePort = 0;
    d->consolePort = 0;
    d->running = false;
}

bool Simulator::isRunning() const { return d->running; }
int Simulator::nodePort() const { return d->nodePort; }
int Simulator::consolePort() const { return d->consolePort; }

// Before start() and after stop() the stored port is 0, so the text then ends in ":0"; ask for it
// while running.
std::string Simulator::nodeOrigin() const
{
    return std::string("http://") + kLoopback + ":" + std::to_string(d->nodePort);
}

std::string Simulator::consoleOrigin() const
{
    return std::string("http://") + kLoopback + ":" + std::to_string(d->consolePort);
}

// Replaces the operation's whole entry, delay included; "*" serves the operations that have none
// of their own.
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

// Changes what the operation replies, not the World: with "get/recv/status" overridden to false,
// receiving() can still return true. It applies until clearData() or reset().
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

// Takes no lock here because setData() does. clearData("list/gpu/info") brings the seeded list
// back.
void Simulator::setGpus(const nlohmann::json &gpus) { setData("list/gpu/info", gpus); }

// Leaves the current account alone, even if the new list lacks it; join/benefit/acc checks later
// requests against the new list.
void Simulator::setAccounts(std::vector<std::string> accounts)
{
    std::lock_guard lock(d->mutex);
    d->world.accounts = std::move(accounts);
}

std::vector<std::string> Simulator::accounts() const
{
    std::lock_guard lock(d->mutex);
    return d->world.accounts;
}

// Accepts any text, without the check against the account list that join/benefit/acc makes.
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

// The console's worker figures follow at once: the former address now gets zero totals and empty
// lists, and the daily and task rows are derived from the new one.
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

// Returns copies, oldest first, so the caller can read them without the lock while new requests
// arrive. At most 10000 are kept.
std::vector<Request> Simulator::requests() const
{
    std::lock_guard lock(d->mutex);
    return {d->log.begin(), d->log.end()};
}

// Matches the operation exactly and does not tell the two services apart. An empty text finds the
// requests outside the service's base path.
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

// Clears everything under one lock, so no request sees a half-reset state. It must not call
// clearFaults() or clearRequests(), which would lock the same mutex again. The listeners stay
// open, and a delayed request still waiting is answered from the reset World.
void Simulator::reset()
{
    std::lock_guard lock(d->mutex);
    d->world.reset();
    d->faults.clear();
    d->dataOverrides.clear();
    d->log.clear();
    d->logCount = 0;
}

// Gives the accounts a Simulator with this seed starts with, without needing one.
std::vector<std::string> Simulator::seededAccounts(unsigned seed) { return World::seededAccounts(seed); }
std::string Simulator::seededWorkerAccount(unsigned seed) { return World::seededWorkerAccount(seed); }

} // namespace ovrin::sim
