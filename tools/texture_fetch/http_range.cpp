#include "tools/texture_fetch/http_range.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <openssl/err.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "host/platform/files.h"
#include "host/platform/process_limits.h"
#include "tools/common/lines.h"
#include "tools/texture_fetch/url.h"

namespace texture_fetch {
namespace {

constexpr int kMaxRedirects = 10;
constexpr size_t kMaxSavedTagBytes = 4094;
constexpr size_t kMaxNumberHeaderChars = 255;
constexpr size_t kMaxTagChars = 2047;
constexpr char kUserAgent[] = "TalveroCup-Setup/1.0";
constexpr size_t kMaxReasonChars = 64;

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

const std::string* header(const Transfer& t, const char* name) {
    const auto it = t.headers.find(name);
    return it == t.headers.end() ? nullptr : &it->second;
}

// The cut is written through before anything else happens beside it: a power cut must never
// leave the old bytes with the tag of another version of the archive saved next, whose resume
// would append the new version's bytes to the old one's.
bool cut_part_file(Transfer& t) {
    if (::ftruncate(t.fd, 0) != 0 || ::fsync(t.fd) != 0) return false;
    t.offset = 0;
    return true;
}

// Stores a strong entity tag as UTF-16LE, each byte of the header one code unit.
void save_tag(const FetchState& s, const std::string& tag) {
    std::string utf16;
    for (unsigned char c : tag) utf16 += {static_cast<char>(c), '\0'};
    // A new file of its own, after the old tag was deleted: whatever else stands there now (a
    // pipe, a link) is left alone and no tag is saved.
    const int fd = platform::file_create_regular(s.etag_path, true, 0644);
    if (fd < 0) return;
    if (::write(fd, utf16.data(), utf16.size()) != static_cast<ssize_t>(utf16.size())) ::ftruncate(fd, 0);
    ::close(fd);
}

}  // namespace

std::string load_tag(const FetchState& s, int* unreadable) {
    if (unreadable) *unreadable = 0;
    // A pipe or a device in the tag's place is no saved tag, and is never waited on.
    const int fd = platform::file_open_regular(s.etag_path);
    if (fd < 0) {
        if (unreadable && errno != ENOENT && errno != ENXIO) *unreadable = errno;
        return {};
    }
    // One byte more than a tag can have: a longer file is no tag of ours.
    std::vector<unsigned char> raw(kMaxSavedTagBytes + 1);
    ssize_t n;
    do n = ::read(fd, raw.data(), raw.size());
    while (n < 0 && errno == EINTR);
    if (n < 0 && unreadable) *unreadable = errno;
    ::close(fd);
    if (n <= 0 || static_cast<size_t>(n) > kMaxSavedTagBytes || n % 2 != 0) return {};
    std::string tag;
    for (ssize_t i = 0; i < n; i += 2) {
        const unsigned unit = raw[i] | raw[i + 1] << 8;
        if (unit == '\r' || unit == '\n' || unit == 0 || unit > 0xFF) return {};
        tag += static_cast<char>(unit);
    }
    return tag[0] == '"' ? tag : std::string();
}

namespace {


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
            record_failure(s, "%s answered a resume from byte %llu with Content-Range \"%s\"", t.host.c_str(),
                           static_cast<unsigned long long>(t.offset),
                           range ? tools::printable(*range, kMaxNumberHeaderChars).c_str() : "(none)");
            s.failure_message = "The server returned an invalid download range. Saved data was not appended.";
            t.verdict = 3;
            return false;
        }
        if (last + 1 != s.opt.bytes) {
            record_failure(s, "%s sent bytes %llu-%llu only, the pack ends at byte %llu", t.host.c_str(),
                           static_cast<unsigned long long>(first), static_cast<unsigned long long>(last),
                           static_cast<unsigned long long>(s.opt.bytes - 1));
            t.verdict = 3;
            return false;
        }
    } else if (t.status == 200) {
        if (t.offset != 0) {
            if (!cut_part_file(t)) {
                record_failure(s, "%s could not be emptied: %s", s.part_path.c_str(), platform::error_cause(errno).c_str());
                t.verdict = 1;
                return false;
            }
            s.set_state(kRestarting);
            s.set_progress(0);
        }
    } else if (t.status == 416 && t.offset != 0) {
        record_failure(s, "HTTP 416 %s from %s to a resume from byte %llu; the saved part starts over",
                       t.reason.c_str(), t.host.c_str(), static_cast<unsigned long long>(t.offset));
        t.verdict = 1;
        if (cut_part_file(t)) ::unlink(s.etag_path.c_str());
        return false;
    } else {
        record_failure(s, "HTTP %ld %s from %s", t.status, t.reason.c_str(), t.host.c_str());
        // Any status the download does not use may be another next time (a mirror not yet
        // filled, a 404 while the pack is published): worth another attempt.
        s.failure_message = kNotProvided;
        t.verdict = 1;
        return false;
    }
    if (const std::string* length = header(t, "content-length")) {
        uint64_t n = 0;
        if (length->size() > kMaxNumberHeaderChars || !parse_plain_number(*length, &n) || n != s.opt.bytes - t.offset) {
            record_failure(s, "%s announced %s bytes, %llu expected", t.host.c_str(),
                           tools::printable(*length, kMaxNumberHeaderChars).c_str(),
                           static_cast<unsigned long long>(s.opt.bytes - t.offset));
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

}  // namespace

namespace {

size_t read_header(char* data, size_t size, size_t count, void* user) {
    Transfer& t = *static_cast<Transfer*>(user);
    const size_t n = size * count;
    t.heard();
    const std::string line = trim(std::string(data, n));
    if (line.rfind("HTTP/", 0) == 0) {
        const size_t space = line.find(' ');
        t.status = 0;
        if (space != std::string::npos && line.size() >= space + 4) {
            uint64_t v = 0;
            size_t i = space + 1;
            if (take_digits(line, &i, &v) && i == space + 4) t.status = static_cast<long>(v);
        }
        t.reason = line.size() > space + 5 ? tools::printable(line.substr(space + 5), kMaxReasonChars) : std::string();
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

// libcurl calls the callbacks from C: nothing may be thrown through it. What runs out of memory
// there aborts the transfer, and run_hops throws again on this side.
template <size_t (*callback)(char*, size_t, size_t, void*)>
size_t without_exceptions(char* data, size_t size, size_t count, void* user) {
    try {
        return callback(data, size, count, user);
    } catch (const std::bad_alloc&) {
        static_cast<Transfer*>(user)->out_of_memory = true;
        return 0;
    }
}

}  // namespace

size_t on_header(char* data, size_t size, size_t count, void* user) {
    return without_exceptions<read_header>(data, size, count, user);
}

namespace {


size_t write_body(char* data, size_t size, size_t count, void* user) {
    Transfer& t = *static_cast<Transfer*>(user);
    FetchState& s = *t.s;
    const size_t n = size * count;
    t.heard();
    if (!t.proceed) return 0;
    if (t.offset + n > s.opt.bytes) {  // the body runs past the archive
        record_failure(s, "%s sent more than the %llu bytes of the pack", t.host.c_str(),
                       static_cast<unsigned long long>(s.opt.bytes));
        t.verdict = 3;
        return 0;
    }
    size_t done = 0;
    while (done < n) {
        const ssize_t w = ::pwrite(t.fd, data + done, n - done, static_cast<off_t>(t.offset + done));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            // A write past the file-size limit answers EFBIG (the limit's signal is ignored).
            const int e = w < 0 ? errno : ENOSPC;
            record_failure(s, "%s could not be written: %s", s.part_path.c_str(), platform::error_cause(e).c_str());
            if (platform::error_is_limit(e))
                end_on_limit(s, "The download cache could not be written", e);
            else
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

// The limit that made a request fail, or 0. Inside OpenSSL a refused file or allocation reaches
// libcurl's words as the call that failed ("error setting certificate file", "SSL connect
// error", "Failure when receiving data from the peer"). OpenSSL's error queue on this thread may
// still hold what it was refused (a file's errno, an allocation); and a request that failed
// while not even the download's check block (kCheckBlock bytes) can be had failed for want of
// memory, without which the run could not end anyway.
int request_limit_error() {
    int found = 0;
    while (const unsigned long error = ERR_get_error()) {
        const int reason = ERR_GET_REASON(error);
        if (ERR_GET_LIB(error) == ERR_LIB_SYS && platform::error_is_limit(reason))
            found = reason;
        else if (reason == ERR_R_MALLOC_FAILURE && found == 0)
            found = ENOMEM;
    }
    if (found != 0) return found;
    void* block = std::malloc(kCheckBlock);
    std::free(block);
    return block ? 0 : ENOMEM;
}

// Runs one GET; CURLE_OK when the response ended as it should, CURLE_ABORTED_BY_CALLBACK
// when a stop ended it.
CURLcode run_request(FetchState& s, const std::string& url, curl_slist* headers, Transfer* t) {
    ERR_clear_error();  // what request_limit_error finds is this request's
    CURL* e = curl_easy_init();
    CURLM* m = curl_multi_init();
    if (!e || !m) {
        curl_easy_cleanup(e);
        curl_multi_cleanup(m);
        // Either fails only for want of memory.
        throw std::bad_alloc();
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
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, t);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, without_exceptions<write_body>);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t);
    if (!s.opt.ca_file.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, s.opt.ca_file.c_str());
    curl_multi_add_handle(m, e);

    CURLcode result = CURLE_RECV_ERROR;
    int running = 1;
    t->quiet.start();
    while (true) {
        // Like a receive time-out: the answer has brought nothing for the stall time. Only time
        // this process ran counts (a stop of it, Ctrl+Z or a paused machine, is no silence of
        // the server's), and the time is taken before curl_multi_perform, which reads what came
        // meanwhile: the transfer gives up only when that last look brought nothing either.
        const uint64_t arrivals = t->arrivals;
        const bool quiet_used_up = t->quiet.look_ms() > static_cast<uint64_t>(s.stall_ms);
        if (curl_multi_perform(m, &running) != CURLM_OK) break;
        if (!running) {
            int left = 0;
            if (CURLMsg* msg = curl_multi_info_read(m, &left); msg && msg->msg == CURLMSG_DONE) result = msg->data.result;
            break;
        }
        if (cancel_requested(s)) {
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        if (quiet_used_up && t->arrivals == arrivals) {
            result = CURLE_OPERATION_TIMEDOUT;
            break;
        }
        curl_multi_poll(m, nullptr, 0, 100, nullptr);
    }
    curl_multi_remove_handle(m, e);
    if (result != CURLE_OK && result != CURLE_ABORTED_BY_CALLBACK)
        if (const int e = request_limit_error()) t->limit_error = e;
    curl_easy_cleanup(e);
    curl_multi_cleanup(m);
    return result;
}

// "15 s", or "200 ms" for what is not whole seconds.
std::string duration(long ms) {
    return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

// The cause of an attempt that ended without a verdict of its own: the network, a stall, or a
// body that ended early.
void record_transfer_failure(FetchState& s, const Transfer& t, CURLcode code) {
    const unsigned long long held = t.offset, total = s.opt.bytes;
    if (code == CURLE_OPERATION_TIMEDOUT && t.status != 0)
        record_failure(s, "%s sent no data for %s, after %llu of %llu bytes", t.host.c_str(), duration(s.stall_ms).c_str(),
                       held, total);
    else if (t.proceed)
        record_failure(s, "the answer from %s ended after %llu of %llu bytes%s%s", t.host.c_str(), held, total,
                       code == CURLE_OK ? "" : ": ", code == CURLE_OK ? "" : curl_easy_strerror(code));
    else
        record_failure(s, "no answer from %s: %s", t.host.c_str(), curl_easy_strerror(code));
}

// Descriptors one request may hold at once: its socket, the two ends of libcurl's wake-up pair
// and of its resolver's, the files and the socket of the system's resolver, the certificates.
constexpr int kRequestDescriptors = 8;

// Whether kRequestDescriptors are free below the limit on open files. A request that finds
// none free for one of them fails in words of that call's own ("Couldn't resolve host name",
// "Problem with the SSL CA cert"), on a thread of libcurl's or inside OpenSSL, which tell
// nothing of the limit; so an attempt is only made with room for all of them.
bool room_for_a_request() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return true;
    int free = 0;
    for (rlim_t fd = 0; fd < limit.rlim_cur && free < kRequestDescriptors; ++fd)
        if (::fcntl(static_cast<int>(fd), F_GETFD) < 0 && errno == EBADF) ++free;
    return free >= kRequestDescriptors;
}

// host[:port] of a hop.
std::string host_of(const UrlParts& parts) { return parts.port.empty() ? parts.host : parts.host + ":" + parts.port; }

// Removes a part file that holds nothing (and its tag): an empty file is no saved progress.
void drop_empty_part(const FetchState& s, int fd) {
    struct stat st;
    if (::fstat(fd, &st) == 0 && st.st_size == 0) {
        ::unlink(s.part_path.c_str());
        ::unlink(s.etag_path.c_str());
    }
}

// A redirect's target passes the same rule as the first URL. -1: follow it (*parts is the new
// hop); otherwise the attempt's result.
int follow_redirect(FetchState& s, UrlParts* parts, const std::string& location, bool out_of_hops) {
    const std::string from = host_of(*parts);
    if (out_of_hops) {
        // A loop answers every attempt the same way: it is not asked again.
        record_failure(s, "%s redirected more than %d times", from.c_str(), kMaxRedirects);
        s.failure_message = kNotProvided;
        return 3;
    }
    UrlParts next;
    const char* why = nullptr;
    const UrlVerdict verdict = check_url(resolve_location(join_url(*parts), location), &next, &why);
    if (parts->scheme == "https" && next.scheme == "http") {
        // Not followed: the redirect's own answer is not the pack.
        record_failure(s, "%s redirected from HTTPS to plain HTTP at %s; not followed", from.c_str(),
                       host_of(next).c_str());
        s.failure_message = kNotProvided;
        return 1;
    }
    if (verdict == UrlVerdict::needs_https) {
        record_failure(s, "%s redirected to plain HTTP at %s, which is not this machine", from.c_str(),
                       host_of(next).c_str());
        s.failure_message = "An HTTPS download URL is required.";
        return 3;
    }
    if (verdict == UrlVerdict::unusable) {
        record_failure(s, "%s redirected to a URL that cannot be used: %s", from.c_str(), why);
        s.failure_message = kNotProvided;
        return 3;
    }
    *parts = next;
    return -1;
}

// The request and the redirects it is sent on to; the attempt's result.
int run_hops(FetchState& s, UrlParts* parts, curl_slist* headers, Transfer* t) {
    const uint64_t start = t->offset;
    for (int hop = 0;; ++hop) {
        const CURLcode code = run_request(s, join_url(*parts), headers, t);
        if (t->out_of_memory || code == CURLE_OUT_OF_MEMORY) throw std::bad_alloc();
        if (t->redirect) {
            const int result = follow_redirect(s, parts, t->location, hop == kMaxRedirects);
            if (result >= 0) return result;
            const int fd = t->fd;
            *t = Transfer();
            t->s = &s;
            t->host = host_of(*parts);
            t->fd = fd;
            t->offset = start;
            continue;
        }
        if (t->verdict >= 0) return t->verdict;
        if (cancel_requested(s)) return 1;
        if (code == CURLE_OK && t->proceed && t->offset == s.opt.bytes) return 0;
        if (code != CURLE_OK && platform::error_is_limit(t->limit_error)) {
            record_failure(s, "the request to %s failed: %s (%s)", t->host.c_str(),
                           platform::error_cause(t->limit_error).c_str(), curl_easy_strerror(code));
            return end_on_limit(s, "The download from the server could not go on", t->limit_error);
        }
        record_transfer_failure(s, *t, code);
        return 1;
    }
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

int refuse_download_url(FetchState& s, UrlParts* parts) {
    const char* why = nullptr;
    switch (check_url(s.opt.url, parts, &why)) {
    case UrlVerdict::usable: return 0;
    case UrlVerdict::unusable: record_failure(s, "the download URL cannot be used: %s", why); break;
    case UrlVerdict::needs_https:
        record_failure(s, "plain HTTP is for this machine only, not for %s", host_of(*parts).c_str());
        break;
    }
    s.failure_message = "An HTTPS download URL is required.";
    return 3;
}

int download_range(FetchState& s) {
    UrlParts parts;
    if (const int code = refuse_download_url(s, &parts)) return code;

    Transfer t;
    t.s = &s;
    t.host = host_of(parts);
    // Written only as a regular file of its own: a pipe there is never waited on, a link never
    // followed (to a device or anywhere else); either cannot be written.
    t.fd = platform::file_open_regular_for_update(s.part_path, 0644);
    struct stat st;
    if (t.fd < 0 || ::fstat(t.fd, &st) != 0) {
        const int e = errno;
        if (e == ENXIO || e == ELOOP)
            record_failure(s, "%s is not a regular file", s.part_path.c_str());
        else
            record_failure(s, "%s cannot be opened: %s", s.part_path.c_str(), platform::error_cause(e).c_str());
        if (t.fd >= 0) ::close(t.fd);
        if (platform::error_is_limit(e)) return end_on_limit(s, "The download cache could not be written", e);
        s.failure_message = kCacheUnusable;
        return 3;
    }
    ::posix_fadvise(t.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    t.offset = static_cast<uint64_t>(st.st_size);
    if (!room_for_a_request()) {
        record_failure(s, "no connection to %s is tried: a request needs %d descriptors free below the limit on open files: %s",
                       t.host.c_str(), kRequestDescriptors, platform::error_cause(EMFILE).c_str());
        drop_empty_part(s, t.fd);
        ::close(t.fd);
        return end_on_limit(s, "The connection to the server could not be made", EMFILE);
    }

    curl_slist* headers = curl_slist_append(nullptr, "Accept-Encoding: identity");
    headers = curl_slist_append(headers, "Accept:");  // no accept types: drops libcurl's own header
    int result = 1;
    if (t.offset >= s.opt.bytes && !cut_part_file(t)) {
        record_failure(s, "%s could not be emptied: %s", s.part_path.c_str(), platform::error_cause(errno).c_str());
    } else {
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
        if (!cancel_requested(s)) result = run_hops(s, &parts, headers, &t);
    }
    ::fsync(t.fd);
    drop_empty_part(s, t.fd);
    ::close(t.fd);
    curl_slist_free_all(headers);
    return result;
}

}  // namespace texture_fetch
