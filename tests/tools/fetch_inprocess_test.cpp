// The download worker and one HTTP attempt called in-process: the retry schedule through the
// pause seam, entity tags, HTTPS with the test's own authority, and random server answers.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <random>
#include <set>
#include <thread>

#include "host/platform/files.h"
#include "tests/support/file_modes_bind.h"
#include "tests/support/process_stop.h"
#include "tests/tools/fetch_test_util.h"
#include "tools/texture_fetch/cli.h"
#include "tools/texture_fetch/http_range.h"
#include "tools/texture_fetch/worker.h"

using namespace fetch_test;
using texture_fetch::FetchState;

namespace {

void no_pause(FetchState&) {}

std::vector<texture_fetch::DownloadState>* g_states = nullptr;
void record_state(FetchState&, texture_fetch::DownloadState d) { g_states->push_back(d); }

struct InProcess : FetchCase {
    // Standard output and standard error of the routines under test.
    std::string lines_path = tmp / "lines.txt", errors_path = tmp / "errors.txt";
    int lines_fd = ::open(lines_path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int errors_fd = ::open(errors_path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ~InProcess() override {
        ::close(lines_fd);
        ::close(errors_fd);
    }

    // The lines written so far to one of the two, which are then forgotten.
    std::vector<std::string> take_lines(bool errors = false) {
        std::vector<std::string> lines;
        std::string text = read_file(errors ? errors_path : lines_path), line;
        for (char c : text) {
            if (c != '\n') {
                line += c;
                continue;
            }
            lines.push_back(line);
            line.clear();
        }
        const int fd = errors ? errors_fd : lines_fd;
        ::ftruncate(fd, 0);
        ::lseek(fd, 0, SEEK_SET);
        return lines;
    }

    void prepare(FetchState& s, const std::string& url) {
        s.opt.url = url;
        s.opt.cache = cache;
        s.opt.sha256 = sha;
        s.opt.bytes = kSize;
        s.out_fd = lines_fd;
        s.err_fd = errors_fd;
        s.pause_step = no_pause;
        ASSERT_TRUE(texture_fetch::build_cache_paths(s));
        platform::make_dirs(cache);
    }
};

int closed_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// The pauses are 1, 2, 4 and 8 seconds: the fourth failed attempt is paused after too, before
// the worker gives up.
TEST_F(InProcess, FourTransientFailuresPauseFifteenSecondsInAll) {
    FetchState s;
    prepare(s, "http://127.0.0.1:" + std::to_string(closed_port()) + "/pack.bin");
    EXPECT_EQ(texture_fetch::download_worker(s), 1);
    EXPECT_EQ(s.paused_ms, 15000u);
    EXPECT_EQ(s.failure_message, "Download failed. Saved progress can be resumed by running Setup again.");
}

// Each failure ends with the exit code and final line of its kind, its cause on standard error
// for every failed attempt (standard output carries none), and no promise of saved progress
// unless the cache holds some. Every status but those the download knows is worth another
// attempt. No empty file is left in the cache.
TEST_F(InProcess, FailuresRecordTheirCauseAndEndWithTheirExitCode) {
    const std::string host = "127.0.0.1:" + std::to_string(server.port());
    const int closed = closed_port();
    auto status = [](int code) {
        return [code](const HttpRequest&) {
            HttpReply r;
            r.status = code;
            return r;
        };
    };
    std::string bad = archive;
    bad[kSize / 2] ^= 1;
    const std::string local = tmp / "local.bin";
    write_file(local, archive.substr(1));
    struct Case {
        const char* what;
        std::function<HttpReply(const HttpRequest&)> answer;  // none: the archive
        std::string url;                                      // empty: the server's
        std::string local;
        size_t seeded;
        long stall_ms;
        int exit_code;
        size_t requests, failed_attempts;
        std::string cause;  // every line on standard error begins with "texture_fetch: " and it
        std::string final_line;
        size_t part_bytes = 0;  // what the cache keeps for a later run
    };
    const std::string not_provided = "ERROR The server did not provide the texture pack.";
    const long normal = 15000;
    const Case cases[] = {
        {"not found", status(404), "", "", 0, normal, 1, 4, 4, "HTTP 404 Not Found from " + host, not_provided},
        {"gone", status(410), "", "", 0, normal, 1, 4, 4, "HTTP 410 Gone from " + host, not_provided},
        {"server error", status(500), "", "", 0, normal, 1, 4, 4, "HTTP 500 Internal Server Error from " + host,
         not_provided},
        {"server error with saved progress", status(500), "", "", 1000, normal, 1, 4, 4,
         "HTTP 500 Internal Server Error from " + host,
         "ERROR The server did not provide the texture pack. Retry to resume the saved download.", 1000},
        {"redirect loop",
         [](const HttpRequest&) {
             HttpReply r;
             r.status = 302;
             r.set("Location", "/pack.bin");
             return r;
         },
         "", "", 0, normal, 3, 11, 1, host + " redirected more than 10 times", not_provided},
        {"stalled body",
         [&](const HttpRequest& q) {
             HttpReply r = server.serve_archive(q);
             r.stall_after = 1000;
             return r;
         },
         "", "", 0, 200, 1, 4, 4, host + " sent no data for 200 ms",
         "ERROR Download failed. Saved progress can be resumed by running Setup again.", 4000},
        {"nothing listening", nullptr, "http://127.0.0.1:" + std::to_string(closed) + "/pack.bin", "", 0, normal, 1, 0,
         4, "no answer from 127.0.0.1:" + std::to_string(closed) + ": ",
         "ERROR Download failed. Run Setup again to retry."},
        // Refused before any attempt, and before the cache is made.
        {"not https", nullptr, "ftp://example.com/pack.bin", "", 0, normal, 3, 0, 0,
         "the download URL cannot be used: its scheme is not https", "ERROR An HTTPS download URL is required."},
        {"announced size",
         [&](const HttpRequest& q) {
             HttpReply r = server.serve_archive(q);
             r.body.resize(1000);
             return r;
         },
         "", "", 0, normal, 3, 1, 1, host + " announced 1000 bytes, 300000 expected",
         "ERROR The server returned an unexpected texture pack size."},
        {"checksum",
         [&](const HttpRequest&) {
             HttpReply r;
             r.body = bad;
             return r;
         },
         "", "", 0, normal, 4, 1, 0, "the SHA-256 of " + part() + " is " + sha256_hex(bad) + ", " + sha + " expected",
         "ERROR The downloaded texture pack failed checksum verification. Retry will start a fresh download."},
        {"archive beside Setup", nullptr, "", local, 0, normal, 5, 0, 0, local + " holds 299999 bytes, 300000 expected",
         "ERROR The texture archive beside Setup does not match the required texture pack."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::system(("rm -rf '" + cache + "'").c_str());
        if (c.seeded) seed_part(c.seeded, utf16le(server.etag()));
        server.set_handler(c.answer);
        const size_t requests_before = server.requests().size();
        take_lines();
        take_lines(/*errors=*/true);

        FetchState s;
        prepare(s, c.url.empty() ? server.url() : c.url);
        s.opt.local = c.local;
        s.stall_ms = c.stall_ms;
        const int code = texture_fetch::download_worker(s);
        EXPECT_EQ(code, c.exit_code);
        EXPECT_EQ(texture_fetch::final_line(s, code), c.final_line);
        EXPECT_EQ(server.requests().size() - requests_before, c.requests);

        for (const std::string& line : take_lines()) EXPECT_EQ(line.rfind("EVENT Resume offset=", 0), 0u) << line;
        const std::vector<std::string> causes = take_lines(/*errors=*/true);
        ASSERT_EQ(causes.size(), std::max<size_t>(c.failed_attempts, 1)) << ::testing::PrintToString(causes);
        for (size_t n = 0; n < causes.size(); ++n) {
            EXPECT_EQ(causes[n].rfind("texture_fetch: " + c.cause, 0), 0u) << causes[n];
            if (c.failed_attempts) {
                EXPECT_TRUE(causes[n].ends_with(" (attempt " + std::to_string(n + 1) + " of 4)")) << causes[n];
            }
        }
        EXPECT_EQ(read_file(part()), archive.substr(0, c.part_bytes));
        for (const std::string& name : cache_files()) {
            EXPECT_TRUE(name == "texture.bin.part" || name == "texture.bin.etag") << name;
            EXPECT_NE(read_file(cache + "/" + name), "") << name;
        }
    }
}

// A stop of the download (Ctrl+Z and fg, a paused machine) is no silence of the server's: the
// worker, stopped for twice its stall limit while the answer paused, goes on with the answer
// after it, which comes within the limit of running time, in its first attempt. The worker runs
// in a child of its own, as the stop must not reach the server.
TEST_F(InProcess, AStopOfTheDownloadIsNoSilenceOfTheServers) {
    constexpr int kStallMs = 1000, kStopMs = 2000;
    std::atomic<pid_t> worker{0};
    std::atomic<int> answers{0};
    server.set_handler([&](const HttpRequest& q) {
        HttpReply r = server.serve_archive(q);
        if (answers.fetch_add(1) > 0) return r;
        r.stall_after = 1000;
        r.after_stall = [&] {
            // The stop comes once the worker has written what came before the pause.
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            struct stat st {};
            while ((worker.load() == 0 || ::stat(part().c_str(), &st) != 0 || st.st_size < 1000) &&
                   std::chrono::steady_clock::now() < limit)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (worker.load() > 0) stop_process_for(worker.load(), kStopMs);
            // A pause of the answer's after the stop, well within the limit.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        };
        return r;
    });
    FetchState s;
    prepare(s, server.url());
    s.stall_ms = kStallMs;
    const pid_t pid = fork();
    if (pid == 0) _exit(texture_fetch::download_worker(s));
    ASSERT_GT(pid, 0);
    worker = pid;
    int status = 0;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > limit) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            ADD_FAILURE() << "the download never ended";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(take_lines(/*errors=*/true), std::vector<std::string>{});
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(read_file(bin()), archive);
}

// A cache file that is there but cannot be read may be the very pack: it is kept byte for
// byte and the run ends at once with its cause, so a download that would fail (the server
// here answers 500 to everything) never costs the user the pack. Only a file read whole and
// found wrong is deleted or replaced. CI runs as root, which reads a mode-000 file; the bind
// makes the mode hold for the worker, which runs on this thread.
TEST_F(InProcess, ACacheFileThatCannotBeReadIsKeptAndNothingIsDownloaded) {
    server.set_handler([](const HttpRequest&) {
        HttpReply r;
        r.status = 500;
        return r;
    });
    struct Case {
        const char* what;
        std::string path;
        std::string content;  // empty: a folder in the file's place
        size_t seeded;        // bytes of a part file beside it
        std::string cause;
    };
    const Case cases[] = {
        {"the verified archive", bin(), archive, 0, "Permission denied"},
        {"a whole part file", part(), archive, 0, "Permission denied"},
        {"the saved tag of a part file", tag(), utf16le("\"pack-1\""), 1000, "Permission denied"},
        {"a folder in the archive's place", bin(), "", 0, "Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::system(("rm -rf '" + cache + "'").c_str());
        platform::make_dirs(cache);
        if (c.seeded) seed_part(c.seeded);
        if (c.content.empty()) {
            ASSERT_EQ(::mkdir(c.path.c_str(), 0755), 0);
        } else {
            write_file(c.path, c.content);
            ASSERT_EQ(::chmod(c.path.c_str(), 0), 0);
        }
        const size_t requests_before = server.requests().size();
        FetchState s;
        prepare(s, server.url());
        int code;
        {
            FileModesBind bind;
            code = texture_fetch::download_worker(s);
        }
        ::chmod(c.path.c_str(), 0644);
        EXPECT_EQ(code, 3);
        EXPECT_EQ(s.failure_message, "The download cache could not be written. Check free disk space and permissions.");
        EXPECT_EQ(server.requests().size(), requests_before);
        EXPECT_EQ(take_lines(true), std::vector<std::string>{"texture_fetch: " + c.path + " cannot be read: " + c.cause +
                                                             "; it is kept as it is and nothing is downloaded"});
        if (c.content.empty()) {
            EXPECT_TRUE(platform::path_is_dir(c.path));
        } else {
            EXPECT_TRUE(read_file(c.path) == c.content) << c.path << " was changed";
        }
        if (c.seeded) {
            EXPECT_TRUE(read_file(part()) == archive.substr(0, c.seeded)) << "the part file was changed";
        }
    }
}

TEST_F(InProcess, APermanentFailureIsNotRetried) {
    FetchState s;
    prepare(s, "http://example.com/pack.bin");
    EXPECT_EQ(texture_fetch::download_worker(s), 3);
    EXPECT_EQ(s.paused_ms, 0u);
    EXPECT_EQ(s.failure_message, "An HTTPS download URL is required.");
}

TEST_F(InProcess, AFreshDownloadWaitsDownloadsAndVerifies) {
    std::vector<texture_fetch::DownloadState> states;
    g_states = &states;
    FetchState s;
    prepare(s, server.url());
    s.state_changed = record_state;
    EXPECT_EQ(texture_fetch::download_worker(s), 0);
    using enum texture_fetch::DownloadState;
    EXPECT_EQ(states, (std::vector<texture_fetch::DownloadState>{kWaiting, kDownloading, kVerifying}));
}

TEST_F(InProcess, OnlyAStrongTagIsSavedWithThePartFile) {
    for (const std::string sent : {"W/\"weak\"", "\"strong\""}) {
        SCOPED_TRACE(sent);
        std::system(("rm -rf '" + cache + "'").c_str());
        server.set_handler([&](const HttpRequest& q) {
            HttpReply r = server.serve_archive(q);
            r.set("ETag", sent);
            r.drop_after = 5000;
            return r;
        });
        FetchState s;
        prepare(s, server.url());
        EXPECT_EQ(texture_fetch::download_range(s), 1);
        EXPECT_EQ(read_file(part()), archive.substr(0, 5000));
        EXPECT_EQ(platform_exists(tag()), sent[0] == '"');
        if (sent[0] == '"') {
            EXPECT_EQ(read_file(tag()), utf16le(sent));
        }
    }
}

TEST_F(InProcess, AnUnusableSavedTagIsNotSentButTheRangeIs) {
    const std::string quoted = utf16le("\"pack-1\"");
    const std::vector<std::string> unusable = {quoted.substr(0, quoted.size() - 1), utf16le("pack-1"),
                                               utf16le("\"pa\nck\""), utf16le("\"pa\rck\"")};
    for (const std::string& saved : unusable) {
        seed_part(1000, saved);
        FetchState s;
        prepare(s, server.url());
        EXPECT_EQ(texture_fetch::download_range(s), 0);
        const HttpRequest q = server.requests().back();
        EXPECT_EQ(q.get("range"), "bytes=1000-");
        EXPECT_FALSE(q.has("if-range"));
        EXPECT_EQ(read_file(part()), archive);
        ::unlink(part().c_str());
    }
    std::string lines = read_file(lines_path), event = "EVENT Resume offset=1000\n";
    EXPECT_EQ(lines, event + event + event + event);
}

TEST(FetchHttps, CertificatesAreCheckedAndTheTestsOwnAuthorityIsTrusted) {
    const std::string archive = make_archive(70000, 3);
    HttpTestServer server(archive, /*tls=*/true);
    TempDir tmp;
    for (bool trusted : {false, true}) {
        SCOPED_TRACE(trusted);
        FetchState s;
        s.opt.url = server.url();
        s.opt.cache = tmp / "cache";
        s.opt.sha256 = sha256_hex(archive);
        s.opt.bytes = archive.size();
        s.pause_step = no_pause;
        if (trusted) s.opt.ca_file = server.ca_file();
        ASSERT_TRUE(texture_fetch::build_cache_paths(s));
        platform::make_dirs(s.opt.cache);
        if (!trusted) {
            EXPECT_EQ(texture_fetch::download_range(s), 1);
            EXPECT_EQ(read_file(s.part_path), "");
            EXPECT_TRUE(server.requests().empty());
        } else {
            EXPECT_EQ(texture_fetch::download_worker(s), 0);
            EXPECT_EQ(read_file(s.bin_path), archive);
        }
    }
}

TEST(FetchHttps, ARedirectFromHttpsToPlainHttpIsNotFollowed) {
    const std::string archive = make_archive(1000, 4);
    HttpTestServer plain(archive), secure(archive, /*tls=*/true);
    secure.set_handler([&](const HttpRequest&) {
        HttpReply r;
        r.status = 302;
        r.set("Location", plain.url());
        return r;
    });
    TempDir tmp;
    FetchState s;
    s.opt.url = secure.url();
    s.opt.cache = tmp.path();
    s.opt.sha256 = sha256_hex(archive);
    s.opt.bytes = archive.size();
    s.opt.ca_file = secure.ca_file();
    ASSERT_TRUE(texture_fetch::build_cache_paths(s));
    EXPECT_EQ(texture_fetch::download_range(s), 1);
    EXPECT_EQ(s.failure_message, "The server did not provide the texture pack. Retry to resume the saved download.");
    EXPECT_EQ(secure.requests().size(), 1u);
    EXPECT_TRUE(plain.requests().empty());
}

// Random answers to one attempt: each ends with one of the attempt's results and messages,
// and the part file only ever holds a prefix of the archive.
TEST_F(InProcess, RandomAnswersNeverAppendUnprovenBytes) {
    const std::set<std::string> messages = {
        "Download failed. Saved progress can be resumed by running Setup again.",
        "The server returned an invalid download range. Saved data was not appended.",
        "The server returned an unexpected texture pack size.",
        "The server did not provide the texture pack. Retry to resume the saved download.",
    };
    std::mt19937 rng(21);
    auto pick = [&](std::initializer_list<std::string> options) {
        return *(options.begin() + rng() % options.size());
    };
    auto number = [&](uint64_t near) {
        switch (rng() % 6) {
        case 0: return std::to_string(near);
        case 1: return std::to_string(near + 1);
        case 2: return std::to_string(near - 1);
        case 3: return "-" + std::to_string(near);
        case 4: return std::string("18446744073709551616");
        default: return std::to_string(rng() % (kSize + 10));
        }
    };
    std::string last_head;
    for (int iteration = 0; iteration < 150; ++iteration) {
        SCOPED_TRACE(iteration);
        const size_t held = rng() % 3 == 0 ? 0 : rng() % kSize;
        std::system(("rm -rf '" + cache + "'").c_str());
        seed_part(held, rng() % 2 ? utf16le(server.etag()) : std::string());
        server.set_handler([&](const HttpRequest&) {
            HttpReply r;
            const uint64_t first = rng() % 4 == 0 ? rng() % kSize : held;
            const std::string status = pick({"200 OK", "206 Partial Content", "416 Nope", "500 Oops", "302 Found",
                                             "abc", "206", "2000 Big"});
            std::string head = "HTTP/1.1 " + status + "\r\n";
            if (rng() % 4)
                head += "Content-Range: " + pick({"bytes ", "bytes  ", "items ", ""}) + number(first) + "-" +
                        number(kSize - 1) + "/" + number(kSize) + "\r\n";
            if (rng() % 2) head += "Content-Length: " + number(kSize - first) + "\r\n";
            if (rng() % 2) head += "ETag: " + pick({"\"x\"", "W/\"y\"", "", "\"\r"}) + "\r\n";
            if (rng() % 5 == 0) head += "Location: /elsewhere\r\n";
            // Bodies hold the archive from the offset the answer claims (a whole answer claims
            // the first byte), so bytes that a wrong claim got appended would break the prefix.
            std::string body = archive.substr(status.rfind("200", 0) == 0 ? 0 : first);
            if (rng() % 3 == 0)
                body.resize(rng() % (body.size() + 1));  // cut short
            else if (rng() % 4 == 0)
                body += "overflow";  // running past the archive's end
            r.raw = head + "Connection: close\r\n\r\n" + body;
            last_head = head;
            return r;
        });
        FetchState s;
        prepare(s, server.url());
        const int result = texture_fetch::download_range(s);
        EXPECT_TRUE(result == 0 || result == 1 || result == 3) << result;
        EXPECT_TRUE(messages.count(s.failure_message)) << s.failure_message;
        const std::string now = read_file(part());
        EXPECT_TRUE(now == archive.substr(0, now.size()))
            << "held " << held << ", now " << now.size() << ", differs at "
            << std::mismatch(now.begin(), now.end(), archive.begin()).first - now.begin() << " after\n" << last_head;
        if (result == 0) {
            EXPECT_EQ(now.size(), kSize);
        }
        if (::testing::Test::HasFailure()) break;
    }
}

}  // namespace
