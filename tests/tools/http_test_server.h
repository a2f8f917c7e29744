#pragma once
// A small HTTP (and HTTPS) server on 127.0.0.1 for the download tests. It serves one archive
// with Range and If-Range against a strong entity tag, logs every request, and lets a test
// replace or bend each answer through its handler.
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct HttpRequest {
    std::string method, target;
    std::map<std::string, std::string> headers;  // lower-case names

    bool has(const char* name) const { return headers.count(name) != 0; }
    std::string get(const char* name) const;
};

struct HttpReply {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    size_t drop_after = std::string::npos;   // close the connection after this many body bytes
    size_t stall_after = std::string::npos;  // then send nothing more until the client leaves
    // With stall_after: called on the connection's thread once those bytes are out, after which
    // the rest of the body follows instead of the stall.
    std::function<void()> after_stall;
    int trickle_ms = 0;                     // pause before each chunk of trickle_bytes
    size_t trickle_bytes = 16384;
    bool send_length = true;  // add Content-Length when the headers have none
    std::string raw;  // when not empty, sent as it stands instead of the fields above

    void set(const std::string& name, const std::string& value);
    void remove(const std::string& name);
};

class HttpTestServer {
public:
    // tls: HTTPS with a certificate for localhost and 127.0.0.1 made for this server (its PEM
    // in ca_file()).
    explicit HttpTestServer(std::string archive, bool tls = false);
    ~HttpTestServer();

    int port() const { return port_; }
    std::string url(const std::string& target = "/pack.bin") const;
    // An HTTPS server's URL by the machine's own name, which a client resolves through the
    // system's resolver as it does a server's name; empty unless the name leads to 127.0.0.1.
    std::string machine_url(const std::string& target = "/pack.bin") const;
    const std::string& archive() const { return archive_; }
    const std::string& etag() const { return etag_; }
    const std::string& ca_file() const { return ca_file_; }

    // The default answer: the archive, a range of it (206) when asked, the whole of it when the
    // If-Range tag does not match, 416 for a range past its end.
    HttpReply serve_archive(const HttpRequest& request) const;
    // Replaces the default answer (called on the connection's thread).
    void set_handler(std::function<HttpReply(const HttpRequest&)> handler);
    std::vector<HttpRequest> requests() const;

private:
    void accept_loop();
    void serve(int fd);

    std::string archive_, etag_ = "\"pack-1\"", ca_file_;
    int listen_fd_ = -1, port_ = 0;
    void* tls_ = nullptr;  // SSL_CTX
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    mutable std::mutex mutex_;
    std::function<HttpReply(const HttpRequest&)> handler_;
    std::vector<HttpRequest> log_;
    std::vector<std::thread> connections_;
};
