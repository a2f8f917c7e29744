/*
 * Takes a download URL apart, judges it and puts it together again. check_url runs split_url and
 * applies the rule to the parts it filled; join_url builds the request's URL from those same
 * parts, so what was judged is what is asked for. resolve_location leaves relative redirects to
 * libcurl's URL parser and judges nothing: its result has to go through check_url like the first
 * URL.
 */
#include "tools/texture_fetch/url.h"

#include <curl/curl.h>

#include "tools/common/lines.h"

namespace texture_fetch {
namespace {

constexpr size_t kMaxHostChars = 1023;
constexpr size_t kMaxRequestPathChars = 32767;

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

// Bytes are compared unsigned, so UTF-8 bytes from 0x80 up pass; as signed char they would be
// negative and count as control characters.
bool plain_text(const std::string& s) {
    for (unsigned char c : s)
        if (c <= ' ' || c == 0x7F) return false;
    return true;
}

}  // namespace

bool split_url(const std::string& url, UrlParts* out) {
    *out = UrlParts{};
    if (!plain_text(url)) return false;
    const size_t colon = url.find("://");
    if (colon == std::string::npos) return false;
    out->scheme = lower(url.substr(0, colon));
    if (out->scheme != "http" && out->scheme != "https") return false;
    const size_t start = colon + 3;
    // The authority ends here first, so an "@" or ":" in the path or query is never taken for a
    // user name or port.
    const size_t end = url.find_first_of("/?#", start);
    std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const size_t at = authority.rfind('@');
    if (at != std::string::npos) {
        out->has_user = true;
        authority = authority.substr(at + 1);
    }
    // An IPv6 address has colons of its own: "[::1]:8080" gives host "[::1]" and port "8080".
    if (!authority.empty() && authority[0] == '[') {
        const size_t close = authority.find(']');
        if (close == std::string::npos) return false;
        out->host = authority.substr(0, close + 1);
        authority = authority.substr(close + 1);
        if (!authority.empty() && authority[0] != ':') return false;
        if (!authority.empty()) out->port = authority.substr(1);
    } else {
        const size_t port = authority.find(':');
        out->host = authority.substr(0, port);
        if (port != std::string::npos) out->port = authority.substr(port + 1);
    }
    if (out->host.empty() || tools::utf8_length(out->host) > kMaxHostChars) return false;
    for (char c : out->port)
        if (c < '0' || c > '9') return false;
    // The length test comes first: it keeps std::stoul from throwing on a number too large for it.
    if (!out->port.empty() && (out->port.size() > 5 || std::stoul(out->port) > 65535 || std::stoul(out->port) == 0))
        return false;
    std::string rest = end == std::string::npos ? std::string() : url.substr(end);
    rest = rest.substr(0, rest.find('#'));
    const size_t q = rest.find('?');
    out->path = rest.substr(0, q);
    if (q != std::string::npos) out->query = rest.substr(q);
    if (out->path.empty()) out->path = "/";
    return true;
}

UrlVerdict check_url(const std::string& url, UrlParts* parts, const char** why) {
    const char* problem = nullptr;
    if (!split_url(url, parts)) {
        // Read from the text again, since split_url can fail before it sets the scheme.
        const std::string scheme = lower(url.substr(0, url.find("://")));
        const bool web = url.find("://") != std::string::npos && (scheme == "http" || scheme == "https");
        problem = web ? "it cannot be read as a URL" : "its scheme is not https";
    } else if (parts->has_user) {
        problem = "it carries a user name or password";
    } else if (parts->scheme == "http" && parts->host != "127.0.0.1" && parts->host != "localhost") {
        return UrlVerdict::needs_https;
    } else if (tools::utf8_length(parts->path + parts->query) > kMaxRequestPathChars) {
        problem = "its path and query are longer than 32,767 characters";
    }
    if (why) *why = problem;
    return problem ? UrlVerdict::unusable : UrlVerdict::usable;
}

std::string join_url(const UrlParts& parts) {
    return parts.scheme + "://" + parts.host + (parts.port.empty() ? "" : ":" + parts.port) + parts.path + parts.query;
}

std::string resolve_location(const std::string& base, const std::string& location) {
    CURLU* u = curl_url();
    std::string out;
    char* full = nullptr;
    if (u && curl_url_set(u, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK &&
        curl_url_set(u, CURLUPART_URL, location.c_str(), 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_URL, &full, 0) == CURLUE_OK)
        out = full;
    // Both calls accept null, so failures need no path of their own.
    curl_free(full);
    curl_url_cleanup(u);
    return out;
}

}  // namespace texture_fetch
