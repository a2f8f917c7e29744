#include "tests/tools/http_test_server.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <stdexcept>

namespace {

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// One accepted connection, plain or TLS.
struct Conn {
    int fd;
    SSL* ssl = nullptr;

    ssize_t recv(char* buf, size_t n) {
        pollfd p{fd, POLLIN, 0};
        if (!ssl || SSL_pending(ssl) == 0)
            if (::poll(&p, 1, 5000) <= 0) return -1;
        return ssl ? SSL_read(ssl, buf, static_cast<int>(n)) : ::recv(fd, buf, n, 0);
    }
    bool send(const char* data, size_t n) {
        while (n > 0) {
            const ssize_t w = ssl ? SSL_write(ssl, data, static_cast<int>(n)) : ::send(fd, data, n, MSG_NOSIGNAL);
            if (w <= 0) return false;
            data += w;
            n -= static_cast<size_t>(w);
        }
        return true;
    }
};

const char* reason(int status) {
    switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 302: return "Found";
    case 404: return "Not Found";
    case 410: return "Gone";
    case 416: return "Range Not Satisfiable";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

// A self-signed certificate for localhost, 127.0.0.1 and the machine's name, usable as its own
// authority.
void make_certificate(SSL_CTX* ctx, const std::string& pem_path) {
    std::string names = "DNS:localhost,IP:127.0.0.1";
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) == 0 && host[0] != '\0') names += std::string(",DNS:") + host;
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    X509V3_CTX v3;
    X509V3_set_ctx_nodb(&v3);
    X509V3_set_ctx(&v3, cert, cert, nullptr, nullptr, 0);
    for (const auto& [nid, value] : {std::pair{NID_subject_alt_name, names.c_str()},
                                     std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &v3, nid, value);
        X509_add_ext(cert, ext, -1);
        X509_EXTENSION_free(ext);
    }
    X509_sign(cert, key, EVP_sha256());
    SSL_CTX_use_certificate(ctx, cert);
    SSL_CTX_use_PrivateKey(ctx, key);
    FILE* f = std::fopen(pem_path.c_str(), "w");
    PEM_write_X509(f, cert);
    std::fclose(f);
    X509_free(cert);
    EVP_PKEY_free(key);
}

}  // namespace

std::string HttpRequest::get(const char* name) const {
    const auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
}

void HttpReply::set(const std::string& name, const std::string& value) {
    remove(name);
    headers.push_back({name, value});
}

void HttpReply::remove(const std::string& name) {
    std::erase_if(headers, [&](const auto& h) { return lower(h.first) == lower(name); });
}

HttpTestServer::HttpTestServer(std::string archive, bool tls) : archive_(std::move(archive)) {
    // Loopback requests never go through a proxy that the environment may name.
    ::setenv("no_proxy", "127.0.0.1,localhost", 1);
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_fd_, 16) != 0 ||
        ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        throw std::runtime_error("test server cannot listen");
    port_ = ntohs(addr.sin_port);
    if (tls) {
        char path[] = "/tmp/test_ca_XXXXXX";
        const int fd = ::mkstemp(path);
        ::close(fd);
        ca_file_ = path;
        SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
        make_certificate(ctx, ca_file_);
        tls_ = ctx;
    }
    acceptor_ = std::thread([this] { accept_loop(); });
}

HttpTestServer::~HttpTestServer() {
    stopping_ = true;
    ::shutdown(listen_fd_, SHUT_RDWR);
    acceptor_.join();
    ::close(listen_fd_);
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        threads.swap(connections_);
    }
    for (std::thread& t : threads) t.join();
    if (tls_) SSL_CTX_free(static_cast<SSL_CTX*>(tls_));
    if (!ca_file_.empty()) ::unlink(ca_file_.c_str());
}

std::string HttpTestServer::url(const std::string& target) const {
    return std::string(tls_ ? "https://localhost:" : "http://127.0.0.1:") + std::to_string(port_) + target;
}

std::string HttpTestServer::machine_url(const std::string& target) const {
    char host[256] = {};
    if (!tls_ || ::gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') return {};
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host, nullptr, &hints, &found) != 0) return {};
    bool here = false;
    for (const addrinfo* a = found; a; a = a->ai_next)
        here = here || reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr == htonl(INADDR_LOOPBACK);
    ::freeaddrinfo(found);
    return here ? "https://" + std::string(host) + ":" + std::to_string(port_) + target : std::string();
}

void HttpTestServer::set_handler(std::function<HttpReply(const HttpRequest&)> handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    handler_ = std::move(handler);
}

std::vector<HttpRequest> HttpTestServer::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return log_;
}

HttpReply HttpTestServer::serve_archive(const HttpRequest& request) const {
    HttpReply reply;
    reply.set("ETag", etag_);
    uint64_t first = 0;
    const std::string range = request.get("range");
    const bool tag_matches = !request.has("if-range") || request.get("if-range") == etag_;
    if (!range.empty() && tag_matches && std::sscanf(range.c_str(), "bytes=%lu-", &first) == 1) {
        if (first >= archive_.size()) {
            reply.status = 416;
            reply.set("Content-Range", "bytes */" + std::to_string(archive_.size()));
            return reply;
        }
        reply.status = 206;
        reply.set("Content-Range", "bytes " + std::to_string(first) + "-" + std::to_string(archive_.size() - 1) + "/" +
                                       std::to_string(archive_.size()));
    }
    reply.body = archive_.substr(first);
    return reply;
}

void HttpTestServer::accept_loop() {
    while (!stopping_) {
        const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (stopping_) return;
            continue;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        connections_.emplace_back([this, fd] { serve(fd); });
    }
}

void HttpTestServer::serve(int fd) {
    // OpenSSL writes to the socket with write(2): a client gone in the middle of an answer must
    // end the answer, not the test program by SIGPIPE. The signal goes to the writing thread,
    // which holds it blocked and gets EPIPE.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    Conn c{fd};
    if (tls_) {
        c.ssl = SSL_new(static_cast<SSL_CTX*>(tls_));
        SSL_set_fd(c.ssl, fd);
        if (SSL_accept(c.ssl) != 1) {
            SSL_free(c.ssl);
            ::close(fd);
            return;
        }
    }
    std::string in;
    char buf[4096];
    while (in.find("\r\n\r\n") == std::string::npos && in.size() < 65536) {
        const ssize_t r = c.recv(buf, sizeof buf);
        if (r <= 0) break;
        in.append(buf, static_cast<size_t>(r));
    }
    HttpRequest request;
    size_t pos = in.find("\r\n");
    if (pos != std::string::npos) {
        const std::string line = in.substr(0, pos);
        request.method = line.substr(0, line.find(' '));
        const size_t a = line.find(' ') + 1;
        request.target = line.substr(a, line.find(' ', a) - a);
        size_t next;
        while ((next = in.find("\r\n", pos + 2)) != std::string::npos && next > pos + 2) {
            const std::string h = in.substr(pos + 2, next - pos - 2);
            const size_t colon = h.find(':');
            if (colon != std::string::npos)
                request.headers[lower(h.substr(0, colon))] = h.substr(h.find_first_not_of(' ', colon + 1));
            pos = next;
        }
        std::function<HttpReply(const HttpRequest&)> handler;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            log_.push_back(request);
            handler = handler_;
        }
        HttpReply reply = handler ? handler(request) : serve_archive(request);
        if (!reply.raw.empty()) {
            c.send(reply.raw.data(), reply.raw.size());
        } else {
            bool has_length = false;
            for (const auto& h : reply.headers) has_length = has_length || lower(h.first) == "content-length";
            std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason(reply.status) + "\r\n";
            for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
            if (!has_length && reply.send_length) head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
            head += "Connection: close\r\n\r\n";
            bool ok = c.send(head.data(), head.size());
            const size_t limit = std::min({reply.drop_after, reply.stall_after, reply.body.size()});
            for (size_t sent = 0; ok && sent < limit && !stopping_;) {
                const size_t n = std::min(limit - sent, reply.trickle_ms ? reply.trickle_bytes : limit);
                if (reply.trickle_ms) std::this_thread::sleep_for(std::chrono::milliseconds(reply.trickle_ms));
                ok = c.send(reply.body.data() + sent, n);
                sent += n;
            }
            if (ok && reply.after_stall && reply.stall_after < reply.body.size()) {
                reply.after_stall();
                ok = c.send(reply.body.data() + reply.stall_after, reply.body.size() - reply.stall_after);
                reply.stall_after = std::string::npos;
            }
            // A stalled body: the connection stays open and silent until the client closes it.
            while (ok && reply.stall_after < reply.body.size() && !stopping_) {
                pollfd p{fd, POLLIN, 0};
                if (::poll(&p, 1, 50) > 0 && ::recv(fd, buf, sizeof buf, MSG_DONTWAIT) <= 0) break;
            }
        }
    }
    if (c.ssl) {
        SSL_shutdown(c.ssl);
        SSL_free(c.ssl);
    }
    ::close(fd);
}
