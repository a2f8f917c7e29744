// texture_fetch run as the installer runs it, against the tests' HTTP server.
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <functional>

#include "tests/tools/fetch_test_util.h"

using namespace fetch_test;

namespace {

constexpr char kStopped[] = "ERROR Download stopped. Saved progress will be resumed next time.";

TEST_F(FetchCase, AFreshDownloadEndsReadyWithOnlyTheArchiveInTheCache) {
    serve_slowly(50, 16384);
    const ToolRun r = fetch();
    expect_ready_cache(r);
    EXPECT_TRUE(shows_state(r, "DOWNLOADING")) << r.text();
    EXPECT_TRUE(lines_of(r, "EVENT").empty());
    for (const std::string& l : lines_of(r, "PROGRESS")) EXPECT_NE(l.find(" 300000 "), std::string::npos) << l;
    const auto log = server.requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].get("user-agent"), "TalveroCup-Setup/1.0");
    EXPECT_EQ(log[0].get("accept-encoding"), "identity");
    EXPECT_FALSE(log[0].has("accept"));
    EXPECT_FALSE(log[0].has("range"));
    EXPECT_EQ(r.errors, "");
}

TEST_F(FetchCase, AConnectionDroppedMidBodyIsResumedWithRangeAndTag) {
    int calls = 0;
    server.set_handler([&](const HttpRequest& q) {
        HttpReply r = server.serve_archive(q);
        if (calls++ == 0) r.drop_after = 120000;
        return r;
    });
    const ToolRun r = fetch();
    expect_ready_cache(r);
    // The cause of the first attempt's end, then the second attempt's resume.
    const auto events = lines_of(r, "EVENT");
    ASSERT_EQ(events.size(), 2u) << r.text();
    EXPECT_EQ(events[0].rfind("EVENT Failure the answer from 127.0.0.1:" + std::to_string(server.port()) +
                                  " ended after 120000 of 300000 bytes",
                              0),
              0u)
        << events[0];
    EXPECT_EQ(events[1], "EVENT Resume offset=120000");
    const auto log = server.requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].get("range"), "bytes=120000-");
    EXPECT_EQ(log[1].get("if-range"), server.etag());
}

TEST_F(FetchCase, ARunKilledMidDownloadIsResumedByTheNextRun) {
    serve_slowly(50, 16384);
    {
        ToolProcess p(TEXTURE_FETCH_PROGRAM, args());
        ASSERT_GT(wait_for_progress(p), 0u);
        p.kill(SIGKILL);
        EXPECT_EQ(p.finish().signal, SIGKILL);
    }
    const size_t held = read_file(part()).size();
    ASSERT_GT(held, 0u);
    ASSERT_LT(held, kSize);
    EXPECT_EQ(read_file(tag()), utf16le(server.etag()));

    server.set_handler(nullptr);
    const ToolRun r = fetch();
    expect_ready_cache(r);
    EXPECT_EQ(lines_of(r, "EVENT"), std::vector<std::string>{"EVENT Resume offset=" + std::to_string(held)});
    EXPECT_EQ(server.requests().back().get("range"), "bytes=" + std::to_string(held) + "-");
    EXPECT_EQ(server.requests().back().get("if-range"), server.etag());
}

TEST_F(FetchCase, AWholeAnswerToAResumeRestartsFromTheFirstByte) {
    seed_part(1000, utf16le("\"stale\""));
    server.set_handler([&](const HttpRequest& q) {
        HttpRequest whole = q;
        whole.headers.erase("range");
        HttpReply r = server.serve_archive(whole);
        r.trickle_ms = 50;
        return r;
    });
    const ToolRun r = fetch();
    expect_ready_cache(r);
    EXPECT_TRUE(shows_state(r, "RESTARTING")) << r.text();
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(FetchCase, A416EmptiesThePartFileAndTheNextAttemptAsksForEverything) {
    seed_part(1000, utf16le(server.etag()));
    int calls = 0;
    server.set_handler([&](const HttpRequest& q) {
        HttpReply r = server.serve_archive(q);
        if (calls++ == 0) {
            r = HttpReply();
            r.status = 416;
        }
        return r;
    });
    const ToolRun r = fetch();
    expect_ready_cache(r);
    const auto log = server.requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_TRUE(log[0].has("range"));
    EXPECT_FALSE(log[1].has("range"));
    EXPECT_FALSE(log[1].has("if-range"));
}

TEST_F(FetchCase, AChecksumFailureDiscardsTheDownloadAndTheNextRunStartsOver) {
    std::string bad = archive;
    bad[kSize / 2] ^= 1;
    server.set_handler([&](const HttpRequest&) {
        HttpReply r;
        r.body = bad;
        r.set("ETag", "\"bad\"");
        return r;
    });
    ToolRun r = fetch();
    EXPECT_EQ(r.exit_code, 4);
    EXPECT_EQ(r.last(),
              "ERROR The downloaded texture pack failed checksum verification. Retry will start a fresh download.");
    EXPECT_FALSE(platform_exists(part()));
    EXPECT_FALSE(platform_exists(tag()));

    server.set_handler(nullptr);
    r = fetch();
    expect_ready_cache(r);
    EXPECT_FALSE(server.requests().back().has("range"));
}

TEST_F(FetchCase, SizesThatDoNotAddUpArePermanentFailures) {
    struct Case {
        const char* what;
        size_t seeded;
        std::function<void(HttpReply&)> bend;
        const char* line;
    };
    const Case cases[] = {
        {"compressed length despite identity", 0,
         [](HttpReply& r) {
             r.set("Content-Encoding", "gzip");
             r.body.resize(1000);
         },
         "ERROR The server returned an unexpected texture pack size."},
        {"range that does not start at the offset", 1000,
         [](HttpReply& r) { r.set("Content-Range", "bytes 999-299999/300000"); },
         "ERROR The server returned an invalid download range. Saved data was not appended."},
        {"range with a sign", 1000, [](HttpReply& r) { r.set("Content-Range", "bytes +1000-299999/300000"); },
         "ERROR The server returned an invalid download range. Saved data was not appended."},
        {"length with a sign", 0, [](HttpReply& r) { r.set("Content-Length", "+300000"); },
         "ERROR The server returned an unexpected texture pack size."},
        {"body past the archive", 0,
         [](HttpReply& r) {
             r.body += "0123456789";
             r.send_length = false;
         },
         "ERROR Download failed. Saved progress can be resumed by running Setup again."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::system(("rm -rf '" + cache + "'").c_str());
        if (c.seeded) seed_part(c.seeded, utf16le(server.etag()));
        server.set_handler([&](const HttpRequest& q) {
            HttpReply r = server.serve_archive(q);
            c.bend(r);
            return r;
        });
        const ToolRun r = fetch();
        EXPECT_EQ(r.exit_code, 3) << r.text();
        EXPECT_EQ(r.last(), c.line);
        // Nothing beyond what earlier answers proved: the seeded prefix, or a prefix of the archive.
        const std::string held = read_file(part());
        EXPECT_EQ(held, archive.substr(0, held.size()));
        if (c.seeded) {
            EXPECT_EQ(held.size(), c.seeded);
        }
    }
}

TEST_F(FetchCase, AServerErrorIsRetriedAfterOneSecond) {
    int calls = 0;
    server.set_handler([&](const HttpRequest& q) {
        if (calls++ == 0) {
            HttpReply r;
            r.status = 500;
            return r;
        }
        return server.serve_archive(q);
    });
    const auto start = std::chrono::steady_clock::now();
    const ToolRun r = fetch();
    expect_ready_cache(r);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
    EXPECT_EQ(server.requests().size(), 2u);
}

// The body stalls after its first bytes and never ends on its own, so the run can only end
// with exit code 2 through the stop; had the stop not ended the transfer, the stall would
// have been recorded as the attempt's failure.
TEST_F(FetchCase, AStopFileOrTheParentsEndStopsTheRunAndKeepsThePartFile) {
    server.set_handler([this](const HttpRequest& q) {
        HttpReply r = server.serve_archive(q);
        r.stall_after = 20000;
        return r;
    });
    for (bool by_parent : {false, true}) {
        SCOPED_TRACE(by_parent);
        std::system(("rm -rf '" + cache + "'").c_str());
        const pid_t parent = ::fork();
        if (parent == 0) {
            ::pause();
            ::_exit(0);
        }
        const std::string marker = tmp / "stop";
        ToolProcess p(TEXTURE_FETCH_PROGRAM, args({"--cancel", marker, "--parent", std::to_string(parent)}));
        std::string line;
        while (line.rfind("PROGRESS 20000 ", 0) != 0) ASSERT_TRUE(p.next_line(&line)) << "no progress to the stall";
        if (by_parent)
            ::kill(parent, SIGKILL);
        else
            write_file(marker, "");
        const ToolRun r = p.finish();
        ::kill(parent, SIGKILL);
        ::waitpid(parent, nullptr, 0);
        ::unlink(marker.c_str());
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(r.last(), kStopped);
        EXPECT_TRUE(lines_of(r, "EVENT").empty()) << r.text();
        EXPECT_EQ(read_file(part()), archive.substr(0, 20000));
    }
}

// Asking again brings the same answer: one request, its status in the EVENT line, and no
// promise of saved progress where there is none.
TEST_F(FetchCase, ANotFoundAnswerIsNotRetriedAndItsStatusIsRecorded) {
    server.set_handler([](const HttpRequest&) {
        HttpReply r;
        r.status = 404;
        return r;
    });
    const ToolRun r = fetch();
    EXPECT_EQ(r.exit_code, 3);
    std::vector<std::string> lines = r.lines;
    std::erase_if(lines, [](const std::string& l) { return l.rfind("PROGRESS ", 0) == 0; });
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "EVENT Failure HTTP 404 Not Found from 127.0.0.1:" + std::to_string(server.port()) +
                             " (attempt 1 of 4)",
                         "ERROR The server did not provide the texture pack."}));
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_TRUE(cache_files().empty());  // no empty part file, no lock file
}

TEST_F(FetchCase, ALocalArchiveIsUsedOrRefusedBeforeTheCache) {
    const std::string local = tmp / "local.bin";
    write_file(local, archive);
    ToolRun r = fetch({"--local", local});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.lines, std::vector<std::string>{"READY local"});  // done within 250 ms: no PROGRESS
    EXPECT_FALSE(platform_exists(cache));

    r = fetch({"--local", tmp / "missing.bin"});
    expect_ready_cache(r);

    write_file(local, archive.substr(1));
    r = fetch({"--local", local});
    EXPECT_EQ(r.exit_code, 5);
    EXPECT_EQ(r.last(), "ERROR The texture archive beside Setup does not match the required texture pack.");
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(FetchCase, ASecondRunWaitsForTheFirstAndFindsThePackReady) {
    serve_slowly(100, 30000);
    ToolProcess first(TEXTURE_FETCH_PROGRAM, args());
    ASSERT_GT(wait_for_progress(first), 0u);
    // The same digest spelled in upper case: the lock belongs to the cache folder.
    std::vector<std::string> second_args = args();
    for (char& c : second_args[5]) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const ToolRun second = run_tool(TEXTURE_FETCH_PROGRAM, second_args);
    const ToolRun one = first.finish();
    EXPECT_EQ(one.last(), "READY cache");
    EXPECT_EQ(second.exit_code, 0) << second.text();
    EXPECT_EQ(second.last(), "READY cache");
    EXPECT_TRUE(shows_state(second, "WAITING")) << second.text();
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(FetchCase, PlainHttpIsOnlyForThisMachineOnEveryHop) {
    ToolRun r = run_tool(TEXTURE_FETCH_PROGRAM, {"--url", "http://LOCALHOST:" + std::to_string(server.port()) + "/pack.bin",
                                                 "--cache", cache, "--sha256", sha, "--bytes", std::to_string(kSize)});
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_EQ(r.last(), "ERROR An HTTPS download URL is required.");

    server.set_handler([&](const HttpRequest& q) {
        HttpReply reply;
        if (q.target == "/pack.bin?v=2") {
            reply.status = 302;
            reply.set("Location", "http://example.invalid/pack.bin");
        } else if (q.target == "/moved") {
            reply.status = 302;
            reply.set("Location", "/pack.bin?v=2");
        }
        return reply;
    });
    r = run_tool(TEXTURE_FETCH_PROGRAM, {"--url", server.url("/moved"), "--cache", cache, "--sha256", sha, "--bytes",
                                         std::to_string(kSize)});
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_EQ(r.last(), "ERROR An HTTPS download URL is required.");
    const auto log = server.requests();
    ASSERT_EQ(log.size(), 2u);  // the query stays in the request path; the plain-HTTP hop elsewhere is never made
    EXPECT_EQ(log[1].target, "/pack.bin?v=2");
    EXPECT_EQ(log[1].get("accept-encoding"), "identity");
}

}  // namespace
