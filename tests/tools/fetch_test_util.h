#pragma once
// Helpers of the download tests: a generated archive with its digest, the server that serves
// it and the program run as the installer runs it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/platform/files.h"
#include "tests/tools/http_test_server.h"
#include "tests/tools/tool_process.h"
#include "tools/common/sha256.h"

namespace fetch_test {

inline std::string make_archive(size_t size, uint32_t seed = 1) {
    std::string a(size, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (char& c : a) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        c = static_cast<char>(x);
    }
    return a;
}

inline std::string sha256_hex(const std::string& data) {
    tools::Sha256 h;
    uint8_t d[32];
    char hex[65];
    h.update(data.data(), data.size());
    h.finish(d);
    tools::digest_hex(d, hex);
    return hex;
}

inline std::string utf16le(const std::string& ascii) {
    std::string out;
    for (char c : ascii) out += {c, '\0'};
    return out;
}

struct FetchCase : ::testing::Test {
    static constexpr size_t kSize = 300000;
    std::string archive = make_archive(kSize);
    std::string sha = sha256_hex(archive);
    TempDir tmp;
    std::string cache = tmp / "cache";
    HttpTestServer server{archive};

    std::string part() const { return cache + "/texture.bin.part"; }
    std::string tag() const { return cache + "/texture.bin.etag"; }
    std::string bin() const { return cache + "/texture.bin"; }

    std::vector<std::string> args(const std::vector<std::string>& extra = {}) const {
        std::vector<std::string> a{"--url", server.url(), "--cache", cache, "--sha256", sha,
                                   "--bytes", std::to_string(kSize)};
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    }
    ToolRun fetch(const std::vector<std::string>& extra = {}) const { return run_tool(TEXTURE_FETCH_PROGRAM, args(extra)); }
    // Lines of the given kind ("PROGRESS", "EVENT" ...).
    static std::vector<std::string> lines_of(const ToolRun& r, const std::string& kind) {
        std::vector<std::string> out;
        for (const std::string& l : r.lines)
            if (l.rfind(kind + " ", 0) == 0) out.push_back(l);
        return out;
    }
    // Standard output is the installer's: PROGRESS lines, EVENT Resume lines, and one READY or
    // ERROR line at the end; nothing else.
    static void expect_installer_lines(const ToolRun& r) {
        for (size_t i = 0; i < r.lines.size(); ++i) {
            const std::string& l = r.lines[i];
            unsigned long long a = 0, b = 0;
            char word[16] = {}, tail = 0;
            const std::string resume = "EVENT Resume offset=";
            const bool last = i + 1 == r.lines.size();
            const bool known =
                std::sscanf(l.c_str(), "PROGRESS %llu %llu %15[A-Z]%c", &a, &b, word, &tail) == 3 ||
                (l.rfind(resume, 0) == 0 && l.size() > resume.size() &&
                 l.find_first_not_of("0123456789", resume.size()) == std::string::npos) ||
                (last && (l == "READY local" || l == "READY cache" || l.rfind("ERROR ", 0) == 0));
            EXPECT_TRUE(known) << "line " << i << " is none of the installer's: " << l;
        }
    }
    static bool shows_state(const ToolRun& r, const std::string& word) {
        for (const std::string& l : lines_of(r, "PROGRESS"))
            if (l.size() > word.size() && l.compare(l.size() - word.size(), word.size(), word) == 0) return true;
        return false;
    }
    void expect_ready_cache(const ToolRun& r) const {
        EXPECT_EQ(r.exit_code, 0) << r.text();
        EXPECT_EQ(r.last(), "READY cache");
        EXPECT_EQ(read_file(bin()), archive);
        EXPECT_EQ(cache_files(), std::vector<std::string>{"texture.bin"});  // no part, tag or lock file
    }
    std::vector<std::string> cache_files() const {
        std::vector<std::string> names;
        platform::dir_list(cache, &names, nullptr);
        return names;
    }
    static bool platform_exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }
    // Serves the archive in chunks of bytes with a pause of ms before each.
    void serve_slowly(int ms, size_t bytes) {
        server.set_handler([this, ms, bytes](const HttpRequest& q) {
            HttpReply r = server.serve_archive(q);
            r.trickle_ms = ms;
            r.trickle_bytes = bytes;
            return r;
        });
    }
    // Reads the running tool's lines until a PROGRESS line counts some bytes; that count.
    static unsigned long long wait_for_progress(ToolProcess& p) {
        std::string line;
        unsigned long long done = 0;
        while (done == 0 && p.next_line(&line, 5000)) std::sscanf(line.c_str(), "PROGRESS %llu", &done);
        return done;
    }
    // A partial download of the first n bytes, with a saved tag when tag_text is not empty.
    void seed_part(size_t n, const std::string& tag_bytes = {}) const {
        ::mkdir(cache.c_str(), 0755);
        write_file(part(), archive.substr(0, n));
        if (!tag_bytes.empty()) write_file(tag(), tag_bytes);
    }
};

}  // namespace fetch_test
