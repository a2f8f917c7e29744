// texture_fetch under the limits a user's machine sets on a process (open files, address space,
// file size, threads), each set for the program alone by fetch_limited_launch: the run ends
// READY, or with exit code 3 and an ERROR line that names what ran out, never by a signal nor
// blaming the server, the disk or the archive; what the cache holds is a prefix of the pack or
// the pack, and the next run without the limit ends READY.
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>

#include "tests/tools/fetch_test_util.h"
#include "tools/common/lines.h"
#include "tools/texture_fetch/cli.h"
#include "tools/texture_fetch/worker.h"

using namespace fetch_test;

namespace {

constexpr char kOpenFiles[] = "Too many open files (the limit on open files, ulimit -n, is reached)";
constexpr char kMemory[] = "Cannot allocate memory (out of memory or of address space, ulimit -v)";

struct FetchLimits : FetchCase {
    ToolRun fetch_limited(const std::vector<std::string>& limits, const std::vector<std::string>& extra = {}) const {
        std::vector<std::string> a = limits;
        a.push_back("--");
        a.push_back(TEXTURE_FETCH_PROGRAM);
        for (const std::string& arg : args(extra)) a.push_back(arg);
        return run_tool(FETCH_LIMITED_LAUNCH, a);
    }

    // A limit so low that the system's loader could not even start the program: nothing of the
    // program ran.
    static bool loader_refused(const ToolRun& r) {
        return r.exit_code == 127 && r.errors.find("error while loading shared libraries") != std::string::npos;
    }

    // The run did its job, or ended naming the limit (limit_words) in its final line. True for a
    // failure, after checking that the next run without the limit ends READY.
    bool expect_ready_or_named(const ToolRun& r, const std::string& limit_words) {
        EXPECT_EQ(r.signal, 0) << r.text();
        expect_installer_lines(r);
        const std::string held = read_file(part());
        EXPECT_TRUE(held == archive.substr(0, held.size())) << "the part file holds no prefix of the pack";
        if (r.exit_code == 0) {
            expect_ready_cache(r);
            return false;
        }
        EXPECT_EQ(r.exit_code, 3) << r.text();
        EXPECT_EQ(r.last().rfind("ERROR ", 0), 0u) << r.text();
        EXPECT_NE(r.last().find(limit_words), std::string::npos) << r.text();
        EXPECT_NE(r.errors.find(limit_words), std::string::npos) << r.text();
        EXPECT_FALSE(platform_exists(bin())) << "no texture.bin without READY";
        expect_ready_cache(fetch());
        return true;
    }
};

// Every limit from the one the loader needs up to several that let the download through, for a
// fresh download and a resume, with the parent watched: whichever descriptor the limit refuses
// (the parent's, the cache folder's, a cache file's, a request's), the final line names it.
TEST_F(FetchLimits, EveryLimitOnOpenFilesEndsReadyOrNamesTheLimit) {
    for (const bool resume : {false, true}) {
        int named = 0, ready = 0;
        for (int n = 3; n <= 64 && ready < 3; ++n) {
            SCOPED_TRACE((resume ? "resume, nofile=" : "nofile=") + std::to_string(n));
            std::system(("rm -rf '" + cache + "'").c_str());
            if (resume) seed_part(100000, utf16le(server.etag()));
            const ToolRun r = fetch_limited({"nofile=" + std::to_string(n)}, {"--parent", std::to_string(::getpid())});
            if (loader_refused(r)) continue;
            (expect_ready_or_named(r, kOpenFiles) ? named : ready)++;
            if (::testing::Test::HasFailure()) return;
        }
        EXPECT_GT(named, 0);
        EXPECT_GT(ready, 0);
    }
}

void no_pause(texture_fetch::FetchState&) {}

// The worker in a child of the test after limit() set a limit there: what it wrote on standard
// error, then "FINAL <exit code> <final line>", or "FINAL bad_alloc" for the exception the
// worker's thread catches in the program; empty when the child did not end by itself.
std::string worker_in_child(const texture_fetch::FetchOptions& opt, const std::function<bool()>& limit) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(out[0]);
        texture_fetch::FetchState s;
        s.opt = opt;
        s.out_fd = s.err_fd = out[1];
        s.pause_step = no_pause;
        if (!texture_fetch::build_cache_paths(s) || !limit()) ::_exit(2);
        try {
            const int code = texture_fetch::download_worker(s);
            tools::write_line(out[1], "FINAL %d %s", code, texture_fetch::final_line(s, code).c_str());
        } catch (const std::bad_alloc&) {
            tools::write_line(out[1], "FINAL bad_alloc");
        }
        ::_exit(0);
    }
    ::close(out[1]);
    std::string text;
    char buf[4096];
    for (;;) {
        pollfd p{out[0], POLLIN, 0};
        if (::poll(&p, 1, 60000) <= 0) {
            ::kill(pid, SIGKILL);
            text.clear();
            break;
        }
        const ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        text.append(buf, static_cast<size_t>(n));
    }
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? text : std::string();
}

// The limit on open files set so that exactly room descriptors are free below it.
bool leave_descriptors(int room) {
    int limit = 0;
    for (int fd = 0, free = 0;; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        if (free++ == room) {
            limit = fd;
            break;
        }
    }
    rlimit r{};
    ::getrlimit(RLIMIT_NOFILE, &r);
    r.rlim_cur = static_cast<rlim_t>(limit);
    return ::setrlimit(RLIMIT_NOFILE, &r) == 0;
}

// The address-space limit set to what the process uses now, and all of its heap taken but kb
// KB: the memory left is kb KB.
[[maybe_unused]] bool leave_memory(int kb) {
    unsigned long long pages = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return false;
    const bool read = std::fscanf(f, "%llu", &pages) == 1;
    std::fclose(f);
    const rlimit r{static_cast<rlim_t>(pages * ::sysconf(_SC_PAGESIZE)), RLIM_INFINITY};
    if (!read || ::setrlimit(RLIMIT_AS, &r) != 0) return false;
    constexpr size_t kBlock = 64 << 10;
    static std::vector<void*> held;
    held.reserve(size_t{1} << 20);
    while (held.size() < held.capacity())
        if (void* p = std::malloc(kBlock)) held.push_back(p); else break;
    for (size_t freed = 0; freed < (size_t{1} * kb << 10) && !held.empty(); freed += kBlock) {
        std::free(held.back());
        held.pop_back();
    }
    return true;
}

// Over HTTPS a request also needs descriptors and memory inside OpenSSL (the certificates it
// reads, its random generator, the handshake), where libcurl says only "Problem with the SSL CA
// cert" or "SSL connect error" when they are refused. The worker runs in a child of the test,
// which trusts the test's own authority, under each of a range of limits: it ends READY, or with
// exit code 3 and a final line that names the limit (a std::bad_alloc, caught by the program's
// worker thread, names memory too), never after four attempts that blame the connection.
TEST(FetchLimitsHttps, EveryLimitEndsReadyOrNamesTheLimit) {
    const std::string archive = make_archive(70000, 5);
    HttpTestServer secure(archive, /*tls=*/true);
    TempDir tmp;
    texture_fetch::FetchOptions opt;
    opt.url = secure.url();
    opt.cache = tmp / "cache";
    opt.sha256 = sha256_hex(archive);
    opt.bytes = archive.size();
    opt.ca_file = secure.ca_file();
    struct Sweep {
        const char* limit;
        const char* words;
        bool (*set)(int);
        int from, to, step;
        std::string url;
    };
    // Descriptors by the machine's name where it can: libcurl's resolver then needs some of its
    // own (a pair to its thread, the system's files), and says "Couldn't resolve host name" when
    // they are refused. ThreadSanitizer lets a child of a process with threads start none, and
    // the resolver's is one.
#if defined(__SANITIZE_THREAD__)
    const std::string by_name;
#else
    const std::string by_name = secure.machine_url();
#endif
    std::vector<Sweep> sweeps = {
        {"free descriptors", kOpenFiles, leave_descriptors, 0, 16, 1, by_name.empty() ? secure.url() : by_name}};
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    sweeps.push_back({"KB of memory", kMemory, leave_memory, 0, 4096, 64, secure.url()});
#endif
    for (const Sweep& sweep : sweeps) {
        opt.url = sweep.url;
        int named = 0, ready = 0;
        for (int n = sweep.from; n <= sweep.to; n += sweep.step) {
            SCOPED_TRACE(std::to_string(n) + " " + sweep.limit);
            std::system(("rm -rf '" + opt.cache + "'").c_str());
            const std::string text = worker_in_child(opt, [&] { return sweep.set(n); });
            const size_t final = text.rfind("FINAL ");
            ASSERT_NE(final, std::string::npos) << text;
            if (text.compare(final, 20, "FINAL 0 READY cache\n") == 0) {
                EXPECT_EQ(read_file(opt.cache + "/texture.bin"), archive);
                ++ready;
                continue;
            }
            ++named;
            if (text.compare(final, 16, "FINAL bad_alloc\n") == 0) continue;
            EXPECT_EQ(text.compare(final, 14, "FINAL 3 ERROR "), 0) << text;
            EXPECT_NE(text.find(sweep.words, final), std::string::npos) << text;
        }
        EXPECT_GT(named, 0) << sweep.limit;
        EXPECT_GT(ready, 0) << sweep.limit;
    }
}

// The program ignores the file-size limit's signal: the write past it fails, the run ends with
// its ERROR line, and the part file keeps what was written for the next run to resume.
TEST_F(FetchLimits, AWritePastTheFileSizeLimitEndsWithAnErrorLineAndTheNextRunResumes) {
    const ToolRun r = fetch_limited({"fsize=100000"});
    EXPECT_EQ(r.signal, 0) << r.text();
    EXPECT_EQ(r.exit_code, 3) << r.text();
    EXPECT_EQ(r.last(),
              "ERROR The download cache could not be written: File too large (the file-size limit, ulimit -f, stopped it).");
    EXPECT_NE(r.errors.find(part() + " could not be written: File too large"), std::string::npos) << r.errors;
    EXPECT_EQ(read_file(part()), archive.substr(0, 100000));
    const ToolRun next = fetch();
    EXPECT_EQ(lines_of(next, "EVENT"), std::vector<std::string>{"EVENT Resume offset=100000"});
    expect_ready_cache(next);
}

// Address-space limits from the loader's own need up to some that let the download through:
// the worker's thread, the hash, libcurl or a buffer may be what cannot be had, and each ends
// with the final line naming memory, where the C++ library's std::bad_alloc once ended the
// program with SIGABRT. The sanitizers reserve more address space than any such limit.
TEST_F(FetchLimits, MemoryThatRunsOutIsNamedInTheFinalLine) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' shadow memory needs more address space than the limits leave";
#endif
    int named = 0, ready = 0;
    for (int mb = 16; mb <= 128 && ready < 3; mb += 2) {
        SCOPED_TRACE("as=" + std::to_string(mb) + " MB");
        std::system(("rm -rf '" + cache + "'").c_str());
        const ToolRun r = fetch_limited({"as=" + std::to_string(uint64_t{1} * mb << 20)});
        if (loader_refused(r)) continue;
        (expect_ready_or_named(r, kMemory) ? named : ready)++;
        if (::testing::Test::HasFailure()) return;
    }
    EXPECT_GT(named, 0);
    EXPECT_GT(ready, 0);
}

// The limit on processes and threads holds an ordinary user only: the program runs as one with
// no room for another thread, so its worker cannot start.
TEST_F(FetchLimits, AWorkerThreadThatCannotStartIsNamedInTheFinalLine) {
    const ToolRun r = fetch_limited({"uid=65534", "nproc=0"});
    if (r.exit_code == 125 && r.errors.find("cannot start") != std::string::npos)
        GTEST_SKIP() << "the program cannot be run as uid 65534 from where it was built: " << r.errors;
    EXPECT_EQ(r.signal, 0) << r.text();
    EXPECT_EQ(r.exit_code, 3) << r.text();
    const std::string cause = "Resource temporarily unavailable (the limit on processes and threads, ulimit -u, is reached)";
    EXPECT_EQ(r.lines, std::vector<std::string>{"ERROR The download could not be started: " + cause + "."});
    EXPECT_NE(r.errors.find("the worker thread could not be started: " + cause), std::string::npos) << r.errors;
    EXPECT_FALSE(platform_exists(cache));
}

}  // namespace
