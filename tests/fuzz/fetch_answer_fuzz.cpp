// texture_fetch's readers of what a server and an earlier run leave it: an answer's status and
// header lines (split at each line feed, each handed over as libcurl hands it) for a download of
// a pack size and resume offset the input's first eight bytes give, then the redirect's target
// resolved against the URL it answered and put to the URL rule; after a zero byte, the saved
// entity-tag file of the cache. The head decides at most one thing (go on with the body, follow
// a redirect, or a verdict of 1 or 3), going on only for a 200 or a 206 whose range continues
// the part file up to the pack's end; a tag it saves is read back unchanged, and a tag read from
// the file is one that can be sent.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/support/temp_folder.h"
#include "tools/texture_fetch/http_range.h"
#include "tools/texture_fetch/url.h"

namespace {
using namespace texture_fetch;

const std::string& scratch() {
    static const TempFolder folder("fetch_answer_fuzz_");
    return folder.path();
}

void check(bool ok) {
    if (!ok) std::abort();
}

uint32_t word(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

void write_file(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    check(::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

// A tag that can be sent in an If-Range header.
bool sendable(const std::string& tag) {
    return !tag.empty() && tag[0] == '"' && tag.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8 || size > 65536) return 0;
    static const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    FetchState s;
    s.out_fd = null;
    s.err_fd = null;
    s.opt.cache = scratch();
    s.opt.bytes = 1 + word(data) % 1000000;
    check(build_cache_paths(s));
    const uint64_t offset = word(data + 4) % (s.opt.bytes + 1);
    const std::string rest(reinterpret_cast<const char*>(data) + 8, size - 8);
    const size_t zero = rest.find('\0');
    const std::string head = rest.substr(0, zero);

    // The saved tag of an earlier run.
    ::unlink(s.etag_path.c_str());
    if (zero != std::string::npos) {
        write_file(s.etag_path, rest.substr(zero + 1));
        const std::string tag = load_tag(s);
        check(tag.empty() || (sendable(tag) && tag.size() <= 2047));
    }

    // The part file holds the first `offset` bytes.
    Transfer t;
    t.s = &s;
    t.host = "example.com";
    t.fd = ::open(s.part_path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (t.fd < 0 || ::ftruncate(t.fd, static_cast<off_t>(offset)) != 0) {
        if (t.fd >= 0) ::close(t.fd);
        return 0;
    }
    t.offset = offset;
    // Lines end at the head's blank line: what follows is the body, which libcurl hands over
    // apart (a chunked body's trailer lines come without a blank line of their own).
    bool aborted = false;
    for (size_t at = 0; at < head.size() && !aborted && !t.proceed;) {
        const size_t end = std::min(head.find('\n', at), head.size() - 1) + 1;
        std::string line = head.substr(at, end - at);
        at = end;
        const size_t n = on_header(line.data(), 1, line.size(), &t);
        check(n == 0 || n == line.size());
        aborted = n == 0;
    }
    ::close(t.fd);

    const int decided = (t.proceed ? 1 : 0) + (t.redirect ? 1 : 0) + (t.verdict >= 0 ? 1 : 0);
    check(decided <= 1 && aborted == (decided == 1 && !t.proceed));
    check(t.verdict == -1 || t.verdict == 1 || t.verdict == 3);
    if (t.proceed) {
        check(t.status == 200 || t.status == 206);
        check(t.status == 206 ? t.offset == offset : t.offset == 0);
        if (t.status == 206) {
            uint64_t first = 0, last = 0, total = 0;
            check(parse_content_range(t.headers.at("content-range"), &first, &last, &total));
            check(first == offset && last + 1 == s.opt.bytes && total == s.opt.bytes);
        }
        // The tag the answer carried, saved for the next resume, reads back as it came.
        const auto tag = t.headers.find("etag");
        if (tag != t.headers.end() && tag->second.size() <= 2047 && sendable(tag->second))
            check(load_tag(s) == tag->second);
    }
    if (t.redirect) {
        // The target, made absolute against the URL it answered, faces the rule of the first URL.
        check(t.headers.count("location") == 1 && t.location == t.headers.at("location"));
        const std::string target = resolve_location("https://example.com/pack/texture.bin", t.location);
        UrlParts parts;
        const char* why = nullptr;
        const UrlVerdict verdict = check_url(target, &parts, &why);
        check((verdict == UrlVerdict::unusable) == (why != nullptr));
        if (verdict == UrlVerdict::usable) check(check_url(join_url(parts), &parts) == UrlVerdict::usable);
    }
    return 0;
}
