// texture_fetch run as the installer runs it, against the tests' HTTP server.
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <functional>

#include "tests/tools/fetch_test_util.h"

using namespace fetch_test;

namespace {

// The last line of a stopped run that leaves a part file behind. With nothing saved the line ends
// after its first sentence, as the --cancel case of SpecialFilesNeverHoldTheRun expects.
constexpr char kStopped[] = "ERROR Download stopped. Saved progress will be resumed next time.";

// With no part file there is nothing to resume, so the run makes exactly one request, without
// Range. The slowed answer gives the tool time to show its DOWNLOADING state.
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
    // Identity keeps the body as long as the archive itself, which a compressed answer would not
    // be.
    EXPECT_EQ(log[0].get("accept-encoding"), "identity");
    EXPECT_FALSE(log[0].has("accept"));
    EXPECT_FALSE(log[0].has("range"));
    EXPECT_EQ(r.errors, "");
}

TEST_F(FetchCase, AConnectionDroppedMidBodyIsResumedWithRangeAndTag) {
    int calls = 0;
    server.set_handler([&](const HttpRequest& q) {
        HttpReply r = server.serve_archive(q);
        // The counter breaks off only the first answer, so the second request has to bring the
        // other 180000 bytes within the same run.
        if (calls++ == 0) r.drop_after = 120000;
        return r;
    });
    const ToolRun r = fetch();
    expect_ready_cache(r);
    // The second attempt's resume for the installer; the first attempt's cause for a person.
    EXPECT_EQ(lines_of(r, "EVENT"), std::vector<std::string>{"EVENT Resume offset=120000"});
    expect_installer_lines(r);
    EXPECT_EQ(r.errors.rfind("texture_fetch: the answer from 127.0.0.1:" + std::to_string(server.port()) +
                                 " ended after 120000 of 300000 bytes",
                             0),
              0u)
        << r.errors;
    EXPECT_TRUE(r.errors.ends_with(" (attempt 1 of 4)\n")) << r.errors;
    const auto log = server.requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].get("range"), "bytes=120000-");
    // If-Range makes the range conditional: a server whose archive has another tag sends the whole
    // body, so parts of two different archives are not joined.
    EXPECT_EQ(log[1].get("if-range"), server.etag());
}

// SIGKILL leaves the tool no chance to tidy up, so the part file and its tag must already be on
// disk while the body is still arriving.
TEST_F(FetchCase, ARunKilledMidDownloadIsResumedByTheNextRun) {
    serve_slowly(50, 16384);
    {
        ToolProcess p(TEXTURE_FETCH_PROGRAM, args());
        ASSERT_GT(wait_for_progress(p), 0u);
        p.kill(SIGKILL);
        EXPECT_EQ(p.finish().signal, SIGKILL);
    }
    // The size varies from run to run, so it is read from disk and used as the expected offset. It
    // must lie strictly between 0 and the full size, or the kill did not fall in the middle of the
    // download.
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
    // Dropping Range makes the server send the whole archive, as it would when the tag in If-Range
    // no longer matches.
    server.set_handler([&](const HttpRequest& q) {
        HttpRequest whole = q;
        whole.headers.erase("range");
        HttpReply r = server.serve_archive(whole);
        r.trickle_ms = 50;
        return r;
    });
    const ToolRun r = fetch();
    // Appending to the 1000 seeded bytes would give 301000, so a ready cache shows that they were
    // overwritten. The single request shows that the restart uses the answer already in hand.
    expect_ready_cache(r);
    EXPECT_TRUE(shows_state(r, "RESTARTING")) << r.text();
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(FetchCase, A416EmptiesThePartFileAndTheNextAttemptAsksForEverything) {
    // The part file and its matching tag make the first request a resume. Had the 416 left those
    // 1000 bytes in place, the next attempt would ask for the same range again.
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

// A verified texture.bin is ready without any network use, and the cache is left as a finished
// download leaves it: the saved tag of a run killed between its rename and the tag's deletion,
// or a part file beside the archive, is deleted.
TEST_F(FetchCase, AVerifiedArchiveIsReadyAtOnceAndNothingElseStaysInTheCache) {
    const struct {
        const char* what;
        bool part;
    } cases[] = {{"the saved tag of a run killed after its rename", false}, {"a part file and its tag", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each round starts without a cache, so leftovers of the one before cannot affect it.
        std::system(("rm -rf '" + cache + "'").c_str());
        if (c.part) seed_part(1000);
        ::mkdir(cache.c_str(), 0755);
        // The finished archive lies beside the leftovers, so the run has to check texture.bin
        // before it thinks of resuming.
        write_file(bin(), archive);
        write_file(tag(), utf16le(server.etag()));
        const ToolRun r = fetch();
        expect_ready_cache(r);
        EXPECT_TRUE(server.requests().empty());
    }
}

TEST_F(FetchCase, AChecksumFailureDiscardsTheDownloadAndTheNextRunStartsOver) {
    std::string bad = archive;
    // One flipped bit in the middle keeps the length at 300000, so a size check passes and only
    // the digest can tell.
    bad[kSize / 2] ^= 1;
    server.set_handler([&](const HttpRequest&) {
        HttpReply r;
        r.body = bad;
        // The tag gives the failing run something to save, so that its deletion is tested too.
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
    // A part file left behind would have turned this request into a resume and kept the damaged
    // byte.
    EXPECT_FALSE(server.requests().back().has("range"));
}

TEST_F(FetchCase, SizesThatDoNotAddUpArePermanentFailures) {
    struct Case {
        const char* what;
        size_t seeded;
        std::function<void(HttpReply&)> bend;
        const char* line;
    };
    // Each case bends one otherwise correct answer. A seeded size makes the request a resume, so
    // Content-Range has to agree with offset 1000; with 0 the whole body is asked for and its
    // length counts.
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
             // With no length header, the ten extra bytes show only when the received bytes are
             // counted past 300000.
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
        // A refused range must add nothing, so the part file stays at exactly 1000 bytes.
        if (c.seeded) {
            EXPECT_EQ(held.size(), c.seeded);
        }
    }
}

// The failed attempt's cause goes to standard error: standard output is the installer's.
TEST_F(FetchCase, AServerErrorIsRetriedAfterOneSecondAndItsCauseIsNoInstallerLine) {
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
    // The measured time includes the pause before the second attempt. There is no upper bound,
    // which a slow machine could miss.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
    EXPECT_EQ(server.requests().size(), 2u);
    expect_installer_lines(r);
    EXPECT_EQ(r.errors, "texture_fetch: HTTP 500 Internal Server Error from 127.0.0.1:" + std::to_string(server.port()) +
                            " (attempt 1 of 4)\n");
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
        // The forked child only pauses. It serves as the process named by --parent, so that it can
        // be killed without ending the test itself.
        const pid_t parent = ::fork();
        if (parent == 0) {
            ::pause();
            ::_exit(0);
        }
        const std::string marker = tmp / "stop";
        ToolProcess p(TEXTURE_FETCH_PROGRAM, args({"--cancel", marker, "--parent", std::to_string(parent)}));
        // The stop is given only once the tool reports 20000 bytes, the point of the stall, so the
        // expected size of the part file is exact.
        std::string line;
        while (line.rfind("PROGRESS 20000 ", 0) != 0) ASSERT_TRUE(p.next_line(&line)) << "no progress to the stall";
        if (by_parent)
            ::kill(parent, SIGKILL);
        else
            write_file(marker, "");
        // A killed child is not reaped until after this wait, so the tool has to notice its end
        // while it is still a zombie. The kill that follows is for the marker round, where the
        // child is still alive.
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

// A pipe, a device or a link where the tool expects a file never holds the run: nothing is
// opened that could wait for a writer, read without end or write through a link. The --local
// archive and texture.bin then fail their check, texture.bin.part cannot be written, a saved
// tag cannot be read, and a marker stops the run by being there.
TEST_F(FetchCase, SpecialFilesNeverHoldTheRun) {
    const std::string special = tmp / "special";
    const std::string mismatch = "ERROR The texture archive beside Setup does not match the required texture pack.";
    const std::string unwritable = "ERROR The download cache could not be written. Check free disk space and permissions.";
    struct Case {
        const char* what;
        std::string at;  // where the special file goes ("special" for an option's value)
        bool pipe;       // else a link to /dev/zero
        std::vector<std::string> options;
        size_t seeded;
        int exit_code;
        std::string last;
        size_t requests;
    };
    // Exit code 0 with one request is a download completed in spite of the special file; the cases
    // with 0 requests must end before the server is contacted.
    const Case cases[] = {
        {"--local is a pipe", special, true, {"--local", special}, 0, 5, mismatch, 0},
        {"--local links to a device", special, false, {"--local", special}, 0, 5, mismatch, 0},
        {"texture.bin is a pipe", bin(), true, {}, 0, 0, "READY cache", 1},
        {"texture.bin.part is a pipe", part(), true, {}, 0, 3, unwritable, 0},
        {"texture.bin.part links to a device", part(), false, {}, 0, 3, unwritable, 0},
        {"texture.bin.etag is a pipe", tag(), true, {}, 1000, 0, "READY cache", 1},
        {"the --cancel marker is a pipe", special, true, {"--cancel", special}, 0, 2, "ERROR Download stopped.", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both are removed first, since mkfifo and symlink fail on a name that exists.
        std::system(("rm -rf '" + cache + "' '" + special + "'").c_str());
        if (c.seeded) seed_part(c.seeded);
        // The folder is made only for special files that lie in it. For the others it stays
        // absent, so the check below can show that a refused local archive does not create it.
        if (c.at != special) ::mkdir(cache.c_str(), 0755);
        ASSERT_EQ(c.pipe ? ::mkfifo(c.at.c_str(), 0644) : ::symlink("/dev/zero", c.at.c_str()), 0);
        const size_t requests_before = server.requests().size();
        const ToolRun r = run_tool(TEXTURE_FETCH_PROGRAM, args(c.options), {}, {}, 20000);
        EXPECT_EQ(r.signal, 0) << "texture_fetch did not end by itself; killed after 20 s\n" << r.text();
        EXPECT_EQ(r.exit_code, c.exit_code) << r.text();
        EXPECT_EQ(r.last(), c.last);
        expect_installer_lines(r);
        EXPECT_EQ(server.requests().size() - requests_before, c.requests);
        // Only a run that ended well has made texture.bin a file; a pipe left there would hold
        // the test's own read.
        if (c.exit_code == 0 && r.exit_code == 0) {
            expect_ready_cache(r);
            // One of these cases has a part file whose tag is a pipe, the other has no part file,
            // so neither has a tag to send.
            EXPECT_FALSE(server.requests().back().has("if-range"));
        }
        if (c.exit_code == 5) {
            EXPECT_FALSE(platform_exists(cache));
        }
    }
}

TEST_F(FetchCase, ALocalArchiveIsUsedOrRefusedBeforeTheCache) {
    const std::string local = tmp / "local.bin";
    write_file(local, archive);
    ToolRun r = fetch({"--local", local});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.lines, std::vector<std::string>{"READY local"});  // done within 250 ms: no PROGRESS
    EXPECT_FALSE(platform_exists(cache));

    // A --local path that does not exist is no error: the run downloads instead and leaves a ready
    // cache for the next step.
    r = fetch({"--local", tmp / "missing.bin"});
    expect_ready_cache(r);

    // Without its first byte the archive is 299999 bytes long. The run is refused although the
    // cache is ready, so the local file is judged first, and the request count stays at the one
    // from the download before.
    write_file(local, archive.substr(1));
    r = fetch({"--local", local});
    EXPECT_EQ(r.exit_code, 5);
    EXPECT_EQ(r.last(), "ERROR The texture archive beside Setup does not match the required texture pack.");
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(FetchCase, ASecondRunWaitsForTheFirstAndFindsThePackReady) {
    serve_slowly(100, 30000);
    ToolProcess first(TEXTURE_FETCH_PROGRAM, args());
    // Progress shows that the first run is already at work on the cache before the second one
    // starts.
    ASSERT_GT(wait_for_progress(first), 0u);
    // The same digest spelled in upper case: the lock belongs to the cache folder.
    std::vector<std::string> second_args = args();
    // Argument 5 is the digest. A lock named after its text would differ between the two spellings
    // and let both runs in.
    for (char& c : second_args[5]) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const ToolRun second = run_tool(TEXTURE_FETCH_PROGRAM, second_args);
    const ToolRun one = first.finish();
    EXPECT_EQ(one.last(), "READY cache");
    EXPECT_EQ(second.exit_code, 0) << second.text();
    EXPECT_EQ(second.last(), "READY cache");
    EXPECT_TRUE(shows_state(second, "WAITING")) << second.text();
    // One request for two runs: the second used the archive that the first had finished.
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(FetchCase, PlainHttpIsOnlyForThisMachineOnEveryHop) {
    // The port is that of the running server, so a run that accepted this name could reach it. It
    // is refused before any request, which the count of 2 at the end of the test confirms.
    ToolRun r = run_tool(TEXTURE_FETCH_PROGRAM, {"--url", "http://LOCALHOST:" + std::to_string(server.port()) + "/pack.bin",
                                                 "--cache", cache, "--sha256", sha, "--bytes", std::to_string(kSize)});
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_EQ(r.last(), "ERROR An HTTPS download URL is required.");

    // The first redirect is relative and stays on this server; the second names another host over
    // plain HTTP. A check of the command line's URL alone would let the second one through.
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
