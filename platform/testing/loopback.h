// Servers on 127.0.0.1 for tests and benchmarks. Each listens on an
// ephemeral port from its construction, serves every connection on a thread
// of its own and stops when it goes.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "descriptor.h"

namespace loopback {

using Headers = std::vector<std::pair<std::string, std::string>>;

// One HTTP request as a server received it.
struct Request {
    std::string head;  // request line and header lines, with the empty line
    std::string method;
    std::string target;
    std::string version;
    Headers headers;

    // The value of the first header called `name` (in any case), if any.
    std::optional<std::string> header(std::string_view name) const;
};

// What an HttpServer answers.
struct Response {
    int status = 200;
    Headers headers;  // beyond those that frame the body
    std::shared_ptr<const std::string> body;  // null: none, not even its length
    bool chunked = false;  // chunked transfer coding instead of Content-Length
};

// A response with `status` and `body`, framed by Content-Length.
Response reply(int status, std::string body, Headers headers = {});
// The same for a body that many responses share without copying it.
Response reply(int status, std::shared_ptr<const std::string> body, Headers headers = {});

// A server's TLS identity: its certificate and private key, PEM.
struct TlsIdentity {
    std::string certificatePem;
    std::string keyPem;
};

class Listener;

// An HTTP/1.1 server: persistent connections, answers from `handler`, and a
// record of every connection and request. With `tls` it speaks HTTPS.
class HttpServer {
public:
    using Handler = std::function<Response(const Request&)>;

    explicit HttpServer(Handler handler, const std::optional<TlsIdentity>& tls = std::nullopt);
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;
    ~HttpServer();

    int port() const;
    // "http://127.0.0.1:<port>" (or https) followed by `path`.
    std::string url(std::string_view path = "/") const;
    int connections() const;
    std::vector<Request> requests() const;

private:
    struct State;
    std::unique_ptr<State> state_;
    std::unique_ptr<Listener> listener_;
};

// A server that answers whatever it is sent with `reply`, byte for byte, and
// then closes the connection: for what a well-behaved server would not send.
class RawServer {
public:
    explicit RawServer(std::string reply);
    RawServer(const RawServer&) = delete;
    RawServer& operator=(const RawServer&) = delete;
    ~RawServer();

    std::string url(std::string_view path = "/") const;
    int connections() const;

private:
    std::string reply_;
    std::unique_ptr<Listener> listener_;
};

// A forward HTTP proxy that sends every request it gets, whatever host it
// names, to the server on 127.0.0.1:`upstreamPort`, one connection each, and
// records the requests as they reached it.
class ForwardProxy {
public:
    explicit ForwardProxy(int upstreamPort);
    ForwardProxy(const ForwardProxy&) = delete;
    ForwardProxy& operator=(const ForwardProxy&) = delete;
    ~ForwardProxy();

    int port() const;
    std::vector<Request> requests() const;

private:
    struct State;
    std::unique_ptr<State> state_;
    std::unique_ptr<Listener> listener_;
};

// A port on 127.0.0.1 that is bound but not listening, so connecting to it
// is refused, and no other socket can take it while this object lives.
class RefusingPort {
public:
    RefusingPort();

    int port() const { return port_; }

private:
    Descriptor socket_;
    int port_ = 0;
};

}  // namespace loopback
