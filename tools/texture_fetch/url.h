#pragma once
// The download URL and the rule every hop must pass: HTTPS, or plain HTTP to this machine only.
#include <string>

namespace texture_fetch {

struct UrlParts {
    std::string scheme;  // "http" or "https", lower case
    std::string host;    // as written (IPv6 addresses keep their brackets)
    std::string port;    // digits, or empty for the scheme's default
    std::string path;    // begins with "/"
    std::string query;   // with its "?", or empty
    bool has_user = false;
};

// Splits an absolute http or https URL; false for anything else.
bool split_url(const std::string& url, UrlParts* out);

enum class UrlVerdict { usable, unusable, needs_https };

// The rule: an unsplittable URL, one with a user name or password, or a request path longer
// than 32,767 characters is unusable; plain HTTP needs the host exactly "127.0.0.1" or
// "localhost". For an unusable URL *why (if given) says what is wrong with it, in words that
// quote nothing of the URL.
UrlVerdict check_url(const std::string& url, UrlParts* parts, const char** why = nullptr);

// The URL rebuilt from its checked parts (what the request goes to; no user, no fragment).
std::string join_url(const UrlParts& parts);

// The absolute form of a redirect's Location relative to the URL it answered; empty when it
// cannot be formed.
std::string resolve_location(const std::string& base, const std::string& location);

}  // namespace texture_fetch
