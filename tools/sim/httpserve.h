#pragma once

// A small event-driven HTTP/1.1 server for the simulator: a few loop threads
// (epoll) serve every listening port of the process, so that a thousand
// simulated nodes need no more threads than one. Requests on one connection
// are answered in order; an answer may be given at once, after a delay, or
// never (until the port is closed).

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace ovrin::sim::http {

struct Request
{
    std::string method; // as sent, e.g. "GET"
    std::string path; // the target's path, percent-decoded, without the query
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;
    std::int64_t receivedNs = 0; // steady clock, when the request had arrived whole

    std::string header(const std::string &lowerName) const
    {
        const auto it = headers.find(lowerName);
        return it == headers.end() ? std::string() : it->second;
    }
};

struct Response
{
    int status = 200;
    std::string contentType;
    std::string body;
};

// What a handler decides for one request: an answer now, or `finish` called
// after `delay` for the answer, or (hang) no answer at all.
struct Decision
{
    std::optional<Response> now;
    std::chrono::milliseconds delay{0};
    std::function<Response()> finish;
    bool hang = false;
};

using Handler = std::function<Decision(const Request &)>;

// One listening port on 127.0.0.1. The handler runs on a loop thread.
class Listener
{
public:
    // Binds 127.0.0.1:port (0: an ephemeral port) and serves it; port() is 0
    // when it could not be bound.
    Listener(int port, Handler handler);
    // Closes the port and every connection to it without a further answer;
    // delayed and hanging requests are dropped. When it returns, the handler
    // and every `finish` are no longer called.
    ~Listener();
    Listener(const Listener &) = delete;
    Listener &operator=(const Listener &) = delete;

    int port() const { return m_port; }

    struct State;

private:
    std::shared_ptr<State> m_state;
    int m_port = 0;
};

// The number of loop threads that serve every listener of the process.
int loopThreads();

} // namespace ovrin::sim::http
