#include "tools/texture_fetch/http_range.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <vector>

#include "tools/common/lines.h"
#include "tools/texture_fetch/url.h"

namespace texture_fetch {
namespace {

constexpr int kMaxRedirects = 10;
constexpr size_t kMaxSavedTagBytes = 4094;
constexpr size_t kMaxNumberHeaderChars = 255;
constexpr size_t kMaxTagChars = 2047;
constexpr char kUserAgent[] = "TalveroCup-Setup/1.0";
constexpr char kNotProvided[] = "The server did not provide the texture pack. Retry to resume the saved download.";

std::string trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r' || s[b - 1] == '\n')) --b;
    return s.substr(a, b - a);
}

// Reads digits at text[*i...]; false for none or overflow.
bool take_digits(const std::string& text, size_t* i, uint64_t* value) {
    const size_t start = *i;
    uint64_t v = 0;
    for (; *i < text.size() && text[*i] >= '0' && text[*i] <= '9'; ++*i) {
        const uint64_t d = static_cast<uint64_t>(text[*i] - '0');
        if (v > (UINT64_MAX - d) / 10) return false;
        v = v * 10 + d;
    }
    *value = v;
    return *i > start;
}

struct Transfer {
    FetchState* s = nullptr;
    int fd = -1;
    uint64_t offset = 0;
    long status = 0;
    std::map<std::string, std::string> headers;  // lower-case names
    int verdict = -1;      // a result decided from the response, or -1
    bool proceed = false;  // the body continues the part file
    bool redirect = false;
    std::string location;
};

const std::string* header(const Transfer& t, const char* name) {
    const auto it = t.headers.find(name);
    return it == t.headers.end() ? nullptr : &it->second;
}

bool cut_part_file(Transfer& t) {
    if (::ftruncate(t.fd, 0) != 0) return false;
    t.offset = 0;
    return true;
}

// Stores a strong entity tag as UTF-16LE, each byte of the header one code unit.
void save_tag(const FetchState& s, const std::string& tag) {
    std::string utf16;
    for (unsigned char c : tag) utf16 += {static_cast<char>(c), '\0'};
    const int fd = ::open(s.etag_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    if (::write(fd, utf16.data(), utf16.size()) != static_cast<ssize_t>(utf16.size())) ::ftruncate(fd, 0);
    ::close(fd);
}

// The saved tag when it can be sent: an even byte count, a leading double quote, no line
// break (nor NUL, nor a unit that was not one header byte). Empty otherwise.
std::string load_tag(const FetchState& s) {
    const int fd = ::open(s.etag_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::vector<unsigned char> raw(kMaxSavedTagBytes);
    const ssize_t n = ::read(fd, raw.data(), raw.size());
    ::close(fd);
    if (n <= 0 || n % 2 != 0) return {};
    std::string tag;
    for (ssize_t i = 0; i < n; i += 2) {
        const unsigned unit = raw[i] | raw[i + 1] << 8;
        if (unit == '\r' || unit == '\n' || unit == 0 || unit > 0xFF) return {};
        tag += static_cast<char>(unit);
    }
    return tag[0] == '"' ? tag : std::string();
}

bool is_redirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Decides, from the status and headers, what the body of this response means for the part
// file. False aborts the transfer (nothing of the body is written).
bool decide(Transfer& t) {
    FetchState& s = *t.s;
    if (is_redirect(t.status) && header(t, "location")) {
        t.redirect = true;
        t.location = *header(t, "location");
        return false;
    }
    if (t.status == 206) {
        uint64_t first = 0, last = 0, total = 0;
        const std::string* range = header(t, "content-range");
        if (!range || range->size() > kMaxNumberHeaderChars || !parse_content_range(*range, &first, &last, &total) ||
            first != t.offset || total != s.opt.bytes || first > last || last >= total) {
            s.failure_message = "The server returned an invalid download range. Saved data was not appended.";
            t.verdict = 3;
            return false;
        }
        if (last + 1 != s.opt.bytes) {
            t.verdict = 3;
            return false;
        }
    } else if (t.status == 200) {
        if (t.offset != 0) {
            if (!cut_part_file(t)) {
                t.verdict = 1;
                return false;
            }
            s.set_state(kRestarting);
            s.set_progress(0);
        }
    } else if (t.status == 416 && t.offset != 0) {
        t.verdict = 1;
        if (cut_part_file(t)) ::unlink(s.etag_path.c_str());
        return false;
    } else {
        s.failure_message = kNotProvided;
        t.verdict = 1;
        return false;
    }
    if (const std::string* length = header(t, "content-length")) {
        uint64_t n = 0;
        if (length->size() > kMaxNumberHeaderChars || !parse_plain_number(*length, &n) || n != s.opt.bytes - t.offset) {
            s.failure_message = "The server returned an unexpected texture pack size.";
            t.verdict = 3;
            return false;
        }
    }
    ::unlink(s.etag_path.c_str());
    const std::string* tag = header(t, "etag");
    if (tag && !tag->empty() && (*tag)[0] == '"' && tag->size() <= kMaxTagChars) save_tag(s, *tag);
    t.proceed = true;
    return true;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
    Transfer& t = *static_cast<Transfer*>(user);
    const size_t n = size * count;
    const std::string line = trim(std::string(data, n));
    if (line.rfind("HTTP/", 0) == 0) {
        const size_t space = line.find(' ');
        t.status = 0;
        if (space != std::string::npos && line.size() >= space + 4) {
            uint64_t v = 0;
            size_t i = space + 1;
            if (take_digits(line, &i, &v) && i == space + 4) t.status = static_cast<long>(v);
        }
        t.headers.clear();
        return n;
    }
    if (line.empty()) {
        if (t.status >= 100 && t.status < 200) return n;  // an interim answer; the real one follows
        return decide(t) ? n : 0;
    }
    const size_t colon = line.find(':');
    if (colon == std::string::npos) return n;
    std::string name = line.substr(0, colon);
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    t.headers[name] = trim(line.substr(colon + 1));
    return n;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
    Transfer& t = *static_cast<Transfer*>(user);
    FetchState& s = *t.s;
    const size_t n = size * count;
    if (!t.proceed) return 0;
    if (t.offset + n > s.opt.bytes) {  // the body runs past the archive
        t.verdict = 3;
        return 0;
    }
    size_t done = 0;
    while (done < n) {
        const ssize_t w = ::pwrite(t.fd, data + done, n - done, static_cast<off_t>(t.offset + done));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            s.failure_message = "The download cache could not be written. Check free disk space.";
            t.verdict = 3;
            return 0;
        }
        done += static_cast<size_t>(w);
    }
    t.offset += n;
    s.set_progress(t.offset);
    return n;
}

// Runs one GET; false when the transfer failed or was stopped before the response ended.
bool run_request(FetchState& s, const std::string& url, curl_slist* headers, Transfer* t) {
    CURL* e = curl_easy_init();
    CURLM* m = curl_multi_init();
    if (!e || !m) {
        curl_easy_cleanup(e);
        curl_multi_cleanup(m);
        return false;
    }
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(e, CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);  // each hop is checked by our own rule
    curl_easy_setopt(e, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, 10000L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);  // a receive stall of 15 s fails the attempt
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, 15L);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, t);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t);
    if (!s.opt.ca_file.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, s.opt.ca_file.c_str());
    curl_multi_add_handle(m, e);

    bool complete = false;
    int running = 1;
    while (true) {
        if (curl_multi_perform(m, &running) != CURLM_OK) break;
        if (!running) {
            int left = 0;
            if (CURLMsg* msg = curl_multi_info_read(m, &left); msg && msg->msg == CURLMSG_DONE)
                complete = msg->data.result == CURLE_OK;
            break;
        }
        if (cancel_requested(s)) break;
        curl_multi_poll(m, nullptr, 0, 100, nullptr);
    }
    curl_multi_remove_handle(m, e);
    curl_easy_cleanup(e);
    curl_multi_cleanup(m);
    return complete;
}

// A redirect's target passes the same rule as the first URL. -1: follow it (*parts is the new
// hop); otherwise the attempt's result.
int follow_redirect(FetchState& s, UrlParts* parts, const std::string& location, bool out_of_hops) {
    UrlParts next;
    const UrlVerdict verdict = check_url(resolve_location(join_url(*parts), location), &next);
    if (out_of_hops || (parts->scheme == "https" && next.scheme == "http")) {
        // Not followed: the redirect's own answer is not the pack.
        s.failure_message = kNotProvided;
        return 1;
    }
    if (verdict == UrlVerdict::needs_https) {
        s.failure_message = "An HTTPS download URL is required.";
        return 3;
    }
    if (verdict == UrlVerdict::unusable) return 3;
    *parts = next;
    return -1;
}

}  // namespace

bool parse_plain_number(const std::string& text, uint64_t* value) {
    const std::string t = trim(text);
    size_t i = 0;
    return take_digits(t, &i, value) && i == t.size();
}

bool parse_content_range(const std::string& text, uint64_t* first, uint64_t* last, uint64_t* total) {
    const std::string t = trim(text);
    if (t.rfind("bytes ", 0) != 0) return false;
    size_t i = 6;
    while (i < t.size() && t[i] == ' ') ++i;
    if (!take_digits(t, &i, first) || i >= t.size() || t[i++] != '-') return false;
    if (!take_digits(t, &i, last) || i >= t.size() || t[i++] != '/') return false;
    return take_digits(t, &i, total) && i == t.size();
}

int download_range(FetchState& s) {
    UrlParts parts;
    switch (check_url(s.opt.url, &parts)) {
    case UrlVerdict::usable: break;
    case UrlVerdict::unusable: return 3;
    case UrlVerdict::needs_https: s.failure_message = "An HTTPS download URL is required."; return 3;
    }

    Transfer t;
    t.s = &s;
    t.fd = ::open(s.part_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    struct stat st;
    if (t.fd < 0 || ::fstat(t.fd, &st) != 0) {
        if (t.fd >= 0) ::close(t.fd);
        s.failure_message = "The download cache could not be written. Check free disk space and permissions.";
        return 3;
    }
    ::posix_fadvise(t.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    t.offset = static_cast<uint64_t>(st.st_size);

    curl_slist* headers = curl_slist_append(nullptr, "Accept-Encoding: identity");
    headers = curl_slist_append(headers, "Accept:");  // no accept types: drops libcurl's own header
    if (t.offset >= s.opt.bytes && !cut_part_file(t)) {
        curl_slist_free_all(headers);
        ::close(t.fd);
        return 1;
    }
    if (t.offset == 0) {
        s.set_state(kDownloading);
        s.set_progress(0);
    } else {
        headers = curl_slist_append(headers, ("Range: bytes=" + std::to_string(t.offset) + "-").c_str());
        if (const std::string tag = load_tag(s); !tag.empty())
            headers = curl_slist_append(headers, ("If-Range: " + tag).c_str());
        s.set_state(kResuming);
        s.set_progress(t.offset);
        tools::write_line(s.out_fd, "EVENT Resume offset=%llu", static_cast<unsigned long long>(t.offset));
    }

    int result = 1;
    if (!cancel_requested(s)) {
        const uint64_t start = t.offset;
        for (int hop = 0;; ++hop) {
            const bool complete = run_request(s, join_url(parts), headers, &t);
            if (t.redirect) {
                result = follow_redirect(s, &parts, t.location, hop == kMaxRedirects);
                if (result >= 0) break;
                const int fd = t.fd;
                t = Transfer();
                t.s = &s;
                t.fd = fd;
                t.offset = start;
                continue;
            }
            if (t.verdict >= 0)
                result = t.verdict;
            else
                result = complete && t.proceed && t.offset == s.opt.bytes && !cancel_requested(s) ? 0 : 1;
            break;
        }
    }
    ::fsync(t.fd);
    ::close(t.fd);
    curl_slist_free_all(headers);
    return result;
}

}  // namespace texture_fetch
