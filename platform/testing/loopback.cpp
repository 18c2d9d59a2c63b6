#include "loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <list>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace loopback {

namespace {

// Limits what readHead gathers while no blank line has come. The test precedes the read, so
// pending can pass the limit by at most one buffer.
constexpr std::size_t kMaxHead = 16 * 1024 * 1024;

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Folds ASCII letters alone, which keeps the comparison independent of the locale.
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

sockaddr_in loopbackAddress(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port and address are stored in network byte order. Port 0 makes bind pick a free port.
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

int boundPort(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    // After a bind to port 0, the socket itself is the one place to learn which port was chosen.
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("getsockname failed");
    return ntohs(address.sin_port);
}

// A socket bound to 127.0.0.1 on an ephemeral port.
Descriptor bindLoopbackSocket() {
    Descriptor bound(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (bound.get() < 0) throw std::runtime_error("socket failed");
    const sockaddr_in address = loopbackAddress(0);
    if (::bind(bound.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("bind to 127.0.0.1 failed");
    return bound;
}

// Server threads take no SIGPIPE: a write to a connection that the client
// has closed fails with EPIPE instead.
void blockSigpipe() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

// A connection's byte stream, plain or TLS.
class Stream {
public:
    virtual ~Stream() = default;
    // Bytes read into `buffer`; 0 at the end of the stream or on an error.
    virtual std::size_t read(char* buffer, std::size_t size) = 0;
    virtual bool write(std::string_view data) = 0;
};

// Borrows the descriptor and does not close it, so the owner must keep it open for as long as the
// stream is used.
class PlainStream : public Stream {
public:
    explicit PlainStream(int fd) : fd_(fd) {}
    std::size_t read(char* buffer, std::size_t size) override {
        for (;;) {
            const ssize_t n = ::recv(fd_, buffer, size, 0);
            if (n < 0 && errno == EINTR) continue;
            return n > 0 ? static_cast<std::size_t>(n) : 0;
        }
    }
    bool write(std::string_view data) override {
        while (!data.empty()) {
            const ssize_t n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            // send may accept part of the data; the loop goes on with what is left.
            data.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

private:
    int fd_;
};

struct SslFree {
    void operator()(SSL* ssl) const { SSL_free(ssl); }
};
struct SslCtxFree {
    void operator()(SSL_CTX* ctx) const { SSL_CTX_free(ctx); }
};
struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct X509Free {
    void operator()(X509* x) const { X509_free(x); }
};
struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};

// The server side of a TLS session over a borrowed descriptor. The constructor carries out the
// whole handshake, so ready must be checked before the first read or write.
class TlsStream : public Stream {
public:
    TlsStream(SSL_CTX* ctx, int fd) : ssl_(SSL_new(ctx)) {
        if (ssl_ && SSL_set_fd(ssl_.get(), fd) == 1 && SSL_accept(ssl_.get()) == 1) ready_ = true;
        // OpenSSL keeps errors in a queue per thread, and an old entry can make a later call on
        // that thread look failed, so the queue is emptied here.
        ERR_clear_error();
    }
    ~TlsStream() override {
        // Tells the client that the stream ended on purpose and was not cut off. It applies after
        // a completed handshake, and the descriptor must still be open, which holds because
        // Listener closes it after serving.
        if (ready_) SSL_shutdown(ssl_.get());
        ERR_clear_error();
    }
    bool ready() const { return ready_; }
    std::size_t read(char* buffer, std::size_t size) override {
        std::size_t n = 0;
        const bool ok = SSL_read_ex(ssl_.get(), buffer, size, &n) == 1;
        ERR_clear_error();
        return ok ? n : 0;
    }
    bool write(std::string_view data) override {
        while (!data.empty()) {
            std::size_t n = 0;
            if (SSL_write_ex(ssl_.get(), data.data(), data.size(), &n) != 1) {
                ERR_clear_error();
                return false;
            }
            data.remove_prefix(n);
        }
        return true;
    }

private:
    std::unique_ptr<SSL, SslFree> ssl_;
    bool ready_ = false;
};

// Reads from `stream` until `pending` holds a whole request head; moves it
// out. Answers false when the stream ends first.
bool readHead(Stream& stream, std::string& pending, std::string& head) {
    char buffer[16384];
    for (;;) {
        // Searched before reading, because one read can bring several heads. If two requests
        // arrive together, the second stays in pending and is found on the next call without
        // waiting for the socket.
        const std::size_t end = pending.find("\r\n\r\n");
        if (end != std::string::npos) {
            // The four bytes of the blank line go with the head, so pending begins exactly at what
            // follows it.
            head = pending.substr(0, end + 4);
            pending.erase(0, end + 4);
            return true;
        }
        if (pending.size() > kMaxHead) return false;
        const std::size_t n = stream.read(buffer, sizeof buffer);
        if (n == 0) return false;
        pending.append(buffer, n);
    }
}

Request parseHead(std::string head) {
    Request request;
    std::string_view rest = head;
    const auto nextLine = [&rest] {
        const std::size_t end = rest.find("\r\n");
        const std::string_view line = rest.substr(0, end);
        // When no line end is left, the whole rest is taken. The next call then gives an empty
        // line, which ends the header loop even for a head without a blank line.
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 2);
        return line;
    };
    const std::string_view requestLine = nextLine();
    const std::size_t first = requestLine.find(' ');
    const std::size_t last = requestLine.rfind(' ');
    // The method ends at the first space and the version begins after the last, so "GET /a b
    // HTTP/1.1" has the target "/a b". With fewer than two spaces the three fields are left unset.
    if (first != std::string_view::npos && last > first) {
        request.method = requestLine.substr(0, first);
        request.target = requestLine.substr(first + 1, last - first - 1);
        request.version = requestLine.substr(last + 1);
    }
    for (std::string_view line = nextLine(); !line.empty(); line = nextLine()) {
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
            value.remove_prefix(1);
        request.headers.emplace_back(line.substr(0, colon), value);
    }
    // This must come last: the lines handled above are views into head, and moving it can leave
    // them dangling.
    request.head = std::move(head);
    return request;
}

const char* reasonPhrase(int status) {
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

// Writes `response`; small ones go out in a single write.
bool writeResponse(Stream& stream, const Response& response, bool close) {
    std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " +
                       reasonPhrase(response.status) + "\r\n";
    for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
    // A 204 or 304 ends with its headers. Body bytes after it would be taken by the client for the
    // start of the next response.
    const bool bodiless = response.status == 204 || response.status == 304;
    // A null body counts as an empty one.
    const std::string_view body = response.body ? std::string_view(*response.body) : "";
    if (response.chunked)
        head += "Transfer-Encoding: chunked\r\n";
    else if (!bodiless)
        head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    if (close) head += "Connection: close\r\n";
    head += "\r\n";
    if (bodiless) return stream.write(head);

    if (response.chunked) {
        constexpr std::size_t kChunk = 1000;
        std::string framed = std::move(head);
        // Each chunk is its size in hex, a line end, up to 1000 bytes and another line end. A body
        // of 2500 bytes goes out as 3e8, 3e8 and 1f4, and then the closing 0. An empty body skips
        // the loop, since a chunk of size 0 would end the stream early.
        for (std::size_t at = 0; at < body.size(); at += kChunk) {
            const std::string_view chunk = body.substr(at, kChunk);
            char size[20];
            std::snprintf(size, sizeof size, "%zx\r\n", chunk.size());
            framed += size;
            framed += chunk;
            framed += "\r\n";
        }
        framed += "0\r\n\r\n";
        return stream.write(framed);
    }
    // Up to 65536 bytes are copied behind the head to make one write; a larger body is written
    // from where it lies, without the copy.
    if (body.size() <= 65536) return stream.write(head.append(body));
    return stream.write(head) && stream.write(body);
}

}  // namespace

std::optional<std::string> Request::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (equalsIgnoringCase(key, name)) return value;
    }
    return std::nullopt;
}

Response reply(int status, std::string body, Headers headers) {
    return reply(status, std::make_shared<const std::string>(std::move(body)), std::move(headers));
}

// The body is shared and not copied, so a handler can answer many requests from one large string.
Response reply(int status, std::shared_ptr<const std::string> body, Headers headers) {
    Response response;
    response.status = status;
    response.headers = std::move(headers);
    response.body = std::move(body);
    return response;
}

// Accepts connections on 127.0.0.1 and hands each to `serve` on a thread of
// its own. Finished connections are reaped as new ones come, so a long run
// of short connections holds neither threads nor sockets.
class Listener {
public:
    using Serve = std::function<void(int fd)>;

    explicit Listener(Serve serve)
        : serve_(std::move(serve)), socket_(bindLoopbackSocket()), port_(boundPort(socket_.get())) {
        // Listening starts before the constructor returns, so a client can connect as soon as it
        // knows the port, even if the accept thread has not run yet.
        if (::listen(socket_.get(), 64) != 0) throw std::runtime_error("listen failed");
        acceptThread_ = std::thread([this] { acceptLoop(); });
    }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    // The steps depend on their order. The flag is set first, so that the woken accept loop sees
    // it; once that loop is joined, no connection can be added; shutting the open sockets then
    // ends reads that still wait for a client. A handler that is still running is waited for.
    ~Listener() {
        stopping_ = true;
        ::shutdown(socket_.get(), SHUT_RDWR);  // wakes the accept
        acceptThread_.join();
        {
            const std::lock_guard lock(mutex_);
            for (Connection& connection : connections_) {
                if (connection.socket.get() >= 0) ::shutdown(connection.socket.get(), SHUT_RDWR);
            }
        }
        // The lock must be free here, since run takes it to close its socket before its thread can
        // end.
        for (Connection& connection : connections_) connection.thread.join();
    }

    int port() const { return port_; }
    int connections() const { return accepted_; }

private:
    // Its thread holds a reference to it, so it must not move. A std::list keeps entries in place
    // while others are added or erased.
    struct Connection {
        Descriptor socket;  // closed under the lock, so that a stop never hits a reused number
        std::thread thread;
        std::atomic<bool> done{false};
    };

    void acceptLoop() {
        blockSigpipe();
        for (;;) {
            Descriptor accepted(::accept4(socket_.get(), nullptr, nullptr, SOCK_CLOEXEC));
            const int fd = accepted.get();
            // Checked before the result of accept is judged: during a stop that result may be an
            // error or one last connection, which Descriptor closes on return.
            if (stopping_) return;
            if (fd < 0) {
                // A signal or a client that gave up before being accepted is no reason to stop;
                // other errors end the loop.
                if (errno == EINTR || errno == ECONNABORTED) continue;
                return;
            }
            ++accepted_;
            // Turns off the delay of small packets, so the later of two writes does not wait for
            // the client to acknowledge the first.
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            // Held until the thread is stored in the entry. run needs the same lock to set done,
            // so reapFinished cannot meet a finished entry whose thread is not yet in place.
            const std::lock_guard lock(mutex_);
            reapFinished();
            Connection& connection = connections_.emplace_back();
            connection.socket = std::move(accepted);
            connection.thread = std::thread([this, &connection] { run(connection); });
        }
    }

    void run(Connection& connection) {
        blockSigpipe();
        try {
            serve_(connection.socket.get());
        } catch (...) {
            // a connection that cannot be served is closed
        }
        const std::lock_guard lock(mutex_);
        connection.socket.reset();
        // Set as the last act under the lock, so whoever sees it under the lock has next to
        // nothing to wait for in the join.
        connection.done = true;
    }

    // Under the lock.
    void reapFinished() {
        for (auto it = connections_.begin(); it != connections_.end();) {
            if (it->done) {
                it->thread.join();
                it = connections_.erase(it);
            } else {
                ++it;
            }
        }
    }

    Serve serve_;
    Descriptor socket_;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> accepted_{0};
    std::mutex mutex_;
    std::list<Connection> connections_;
    // Started in the constructor's body, when the members that its loop uses are already built.
    std::thread acceptThread_;
};

// ---- HttpServer ------------------------------------------------------------

struct HttpServer::State {
    Handler handler;
    std::unique_ptr<SSL_CTX, SslCtxFree> tls;
    mutable std::mutex mutex;
    std::vector<Request> requests;

    // Serves one connection until the client ends it, a write fails or the client asks for a
    // close. A request is taken to be its head alone; whatever follows the blank line is read as
    // the next head.
    void serve(int fd) {
        PlainStream plain(fd);
        std::unique_ptr<TlsStream> secure;
        Stream* stream = &plain;
        if (tls) {
            secure = std::make_unique<TlsStream>(tls.get(), fd);
            // After a failed handshake there is no session to answer through, so the connection
            // just closes. Listener has counted it all the same.
            if (!secure->ready()) return;
            stream = secure.get();
        }
        std::string pending;
        std::string head;
        while (readHead(*stream, pending, head)) {
            Request request = parseHead(std::move(head));
            const bool close = equalsIgnoringCase(request.header("Connection").value_or(""), "close");
            {
                // Logged before the handler runs, so a client that has its answer will find the
                // request in the log. The lock is released first, so handlers of several
                // connections can run side by side.
                const std::lock_guard lock(mutex);
                requests.push_back(request);
            }
            const Response response = handler(request);
            if (!writeResponse(*stream, response, close) || close) return;
        }
    }
};

namespace {

std::unique_ptr<SSL_CTX, SslCtxFree> serverContext(const TlsIdentity& identity) {
    std::unique_ptr<SSL_CTX, SslCtxFree> ctx(SSL_CTX_new(TLS_server_method()));
    if (!ctx) throw std::runtime_error("SSL_CTX_new failed");
    std::unique_ptr<BIO, BioFree> certBio(
        BIO_new_mem_buf(identity.certificatePem.data(), static_cast<int>(identity.certificatePem.size())));
    // Reads the first certificate of the PEM text; further ones are not sent as a chain. The
    // memory BIO reads the text in place, so identity has to stay alive during this function.
    std::unique_ptr<X509, X509Free> cert(PEM_read_bio_X509(certBio.get(), nullptr, nullptr, nullptr));
    std::unique_ptr<BIO, BioFree> keyBio(
        BIO_new_mem_buf(identity.keyPem.data(), static_cast<int>(identity.keyPem.size())));
    std::unique_ptr<EVP_PKEY, PkeyFree> key(
        PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr));
    // The context takes its own references to certificate and key, so the local owners may free
    // theirs. Setting the key after the certificate also makes OpenSSL refuse a pair that does not
    // match.
    if (!cert || !key || SSL_CTX_use_certificate(ctx.get(), cert.get()) != 1 ||
        SSL_CTX_use_PrivateKey(ctx.get(), key.get()) != 1)
        throw std::runtime_error("cannot use the TLS identity");
    return ctx;
}

}  // namespace

HttpServer::HttpServer(Handler handler, const std::optional<TlsIdentity>& tls)
    : state_(std::make_unique<State>()) {
    // Handler and TLS context must be in place before the Listener exists, since a connection may
    // be served at once. The lambda holds a plain pointer to the state, which therefore has to
    // outlive the Listener.
    state_->handler = std::move(handler);
    if (tls) state_->tls = serverContext(*tls);
    listener_ = std::make_unique<Listener>([state = state_.get()](int fd) { state->serve(fd); });
}

// Joins the connection threads while the state they point to still exists.
HttpServer::~HttpServer() { listener_.reset(); }

int HttpServer::port() const { return listener_->port(); }

std::string HttpServer::url(std::string_view path) const {
    return std::string(state_->tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port()) +
           std::string(path);
}

int HttpServer::connections() const { return listener_->connections(); }

std::vector<Request> HttpServer::requests() const {
    // Answers a copy made under the lock, so the caller can go through it while requests keep
    // coming in.
    const std::lock_guard lock(state_->mutex);
    return state_->requests;
}

// ---- RawServer -------------------------------------------------------------

RawServer::RawServer(std::string reply) : reply_(std::move(reply)) {
    listener_ = std::make_unique<Listener>([this](int fd) {
        PlainStream stream(fd);
        std::string pending;
        std::string head;
        // The result is ignored: the fixed reply is sent even if the client stops before its head
        // is complete.
        readHead(stream, pending, head);
        stream.write(reply_);
        // Close after the client has seen the end, so that what it has not
        // read yet is not thrown away by a reset.
        ::shutdown(fd, SHUT_WR);
        char buffer[4096];
        while (stream.read(buffer, sizeof buffer) > 0) {
        }
    });
}

// Connection threads read reply_ through this object, so they have to end before its members go.
RawServer::~RawServer() { listener_.reset(); }

std::string RawServer::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(listener_->port()) + std::string(path);
}

int RawServer::connections() const { return listener_->connections(); }

// ---- ForwardProxy ----------------------------------------------------------

struct ForwardProxy::State {
    int upstreamPort;
    mutable std::mutex mutex;
    std::vector<Request> requests;

    void serve(int fd) {
        PlainStream client(fd);
        std::string pending;
        std::string head;
        // One request is served per connection; a client that sends no full head gets no answer.
        if (!readHead(client, pending, head)) return;
        const Request request = parseHead(std::move(head));
        {
            const std::lock_guard lock(mutex);
            // The log keeps the request as the client sent it, with the absolute target and the
            // proxy headers that are dropped below.
            requests.push_back(request);
        }
        // The absolute target becomes the origin form; the proxy's own
        // headers stay here, and the upstream closes after its answer.
        std::string_view target = request.target;
        if (const std::size_t scheme = target.find("://"); scheme != std::string_view::npos) {
            const std::size_t path = target.find('/', scheme + 3);
            target = path == std::string_view::npos ? "/" : target.substr(path);
        }
        std::string forwarded = request.method + " " + std::string(target) + " " + request.version + "\r\n";
        for (const auto& [name, value] : request.headers) {
            if (equalsIgnoringCase(name, "Proxy-Connection") ||
                equalsIgnoringCase(name, "Proxy-Authorization") || equalsIgnoringCase(name, "Connection"))
                continue;
            forwarded += name + ": " + value + "\r\n";
        }
        // The relay below ends when the upstream closes, so a connection kept open would leave it
        // waiting after the answer.
        forwarded += "Connection: close\r\n\r\n";

        const Descriptor upstream(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (upstream.get() < 0) return;
        // The upstream is the given local port, whatever host the target names.
        const sockaddr_in address = loopbackAddress(upstreamPort);
        PlainStream server(upstream.get());
        if (::connect(upstream.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            !server.write(forwarded))
            return;
        char buffer[16384];
        // Passes the answer on in pieces as they arrive, without parsing it, until the upstream
        // ends or the client no longer accepts data.
        for (std::size_t n; (n = server.read(buffer, sizeof buffer)) > 0;) {
            if (!client.write(std::string_view(buffer, n))) break;
        }
    }
};

ForwardProxy::ForwardProxy(int upstreamPort) : state_(std::make_unique<State>()) {
    state_->upstreamPort = upstreamPort;
    listener_ = std::make_unique<Listener>([state = state_.get()](int fd) { state->serve(fd); });
}

// As with HttpServer, the threads must be joined before the state is freed.
ForwardProxy::~ForwardProxy() { listener_.reset(); }

int ForwardProxy::port() const { return listener_->port(); }

std::vector<Request> ForwardProxy::requests() const {
    const std::lock_guard lock(state_->mutex);
    return state_->requests;
}

// ---- RefusingPort ----------------------------------------------------------

RefusingPort::RefusingPort() : socket_(bindLoopbackSocket()), port_(boundPort(socket_.get())) {}

}  // namespace loopback
