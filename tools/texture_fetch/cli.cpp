#include "tools/texture_fetch/cli.h"

#include <curl/curl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>

#include "host/platform/process_limits.h"
#include "tools/common/lines.h"
#include "tools/texture_fetch/options.h"
#include "tools/texture_fetch/worker.h"

namespace texture_fetch {
namespace {

constexpr auto kProgressStep = std::chrono::milliseconds(250);

constexpr const char kAbout[] =
    "\n\n"
    "Proves the optional texture pack by its size (--bytes) and SHA-256 digest (--sha256): the\n"
    "archive --local names when it matches, else texture.bin in the --cache folder, downloading\n"
    "it there first (and resuming an earlier partial download). PROGRESS lines, then READY or\n"
    "ERROR, on standard output, the cause of each failure on standard error; a stop when the\n"
    "--cancel path appears or the --parent process ends. Exit codes: 0 ready, 1 download\n"
    "failed, 2 stopped, 3 cannot download, 4 the download is not the pack, 5 the --local archive\n"
    "is not the pack, 6 bad options.";

// The words of the final line when memory ran out, and of its cause on standard error.
constexpr char kOutOfMemoryLine[] = "ERROR The texture pack could not be checked or downloaded: %s.";
constexpr char kOutOfMemoryCause[] = "texture_fetch: out of memory: %s";

struct WorkerRun {
    FetchState* state;
    int exit_code = 3;
    bool done = false;
    // What the C++ library threw when memory or another resource ran out: the worker ended
    // with exit code 3 and its final line names it.
    bool out_of_memory = false;
    int system_error = 0;
    std::mutex mutex;
    std::condition_variable ended;
};

void* worker_main(void* arg) {
    WorkerRun& run = *static_cast<WorkerRun*>(arg);
    int code = 3, system_error = 0;
    bool out_of_memory = false;
    try {
        code = download_worker(*run.state);
    } catch (const std::bad_alloc&) {
        out_of_memory = true;
    } catch (const std::system_error& e) {
        system_error = e.code().value();
    }
    std::lock_guard<std::mutex> lock(run.mutex);
    run.exit_code = code;
    run.out_of_memory = out_of_memory;
    run.system_error = system_error;
    run.done = true;
    run.ended.notify_all();
    return nullptr;
}

// Why pthread_create refused a thread. It answers EAGAIN both at the limit on threads and when
// the new thread's stack cannot be mapped: a mapping of a stack's size tells the two apart.
std::string thread_start_cause(int rc) {
    if (rc == EAGAIN) {
        size_t stack = 8u << 20;
        pthread_attr_t attr;
        if (pthread_getattr_default_np(&attr) == 0) {
            pthread_attr_getstacksize(&attr, &stack);
            pthread_attr_destroy(&attr);
        }
        void* room = ::mmap(nullptr, stack, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (room == MAP_FAILED) return platform::error_cause(errno);
        ::munmap(room, stack);
    }
    return platform::thread_error_cause(rc);
}

// A handle on the parent process that cannot be confused with a later process of the same id.
int open_parent(uint32_t pid) {
    return static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
}

// The messages that promise saved progress, and what the final line says when there is none.
struct Promise {
    const char* message;
    const char* without_progress;
};
constexpr Promise kPromises[] = {
    {kStopped, "Download stopped."},
    {kDownloadFailed, "Download failed. Run Setup again to retry."},
    {kNotProvided, "The server did not provide the texture pack."},
};

bool holds_saved_progress(const FetchState& s) {
    struct stat st;
    return ::stat(s.part_path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

}  // namespace

std::string final_line(const FetchState& s, int exit_code) {
    if (exit_code == 0) return std::string("READY ") + (s.used_local_archive ? "local" : "cache");
    const std::string message = exit_code == 2 ? kStopped : s.failure_message;
    for (const Promise& p : kPromises)
        if (message == p.message && !holds_saved_progress(s)) return std::string("ERROR ") + p.without_progress;
    return "ERROR " + message;
}

namespace {

// A std::system_error: what the C++ library throws when a thread or a lock cannot be had.
void report_system_error(int code, int out_fd, int err_fd) {
    const std::string cause = platform::thread_error_cause(code);
    tools::write_line(err_fd, "texture_fetch: %s", cause.c_str());
    tools::write_line(out_fd, "ERROR The texture pack could not be checked or downloaded: %s.", cause.c_str());
}

// The run; memory_words (the system's words for memory that ran out) are at hand before the
// worker starts, so the final line can be printed without memory.
int run(int argc, const char* const* argv, int out_fd, int err_fd, const std::string& memory_words) {
    FetchState s;
    s.out_fd = out_fd;
    s.err_fd = err_fd;
    std::string problem;
    bool usable = parse_options(argc, argv, &s.opt, &problem);
    if (usable && s.opt.help) {
        tools::write_line(out_fd, "%s%s", kUsage, kAbout);
        return 0;
    }
    if (usable && !build_cache_paths(s)) {
        usable = false;
        problem = "--cache is too long";
    }
    if (!usable) {
        tools::write_line(err_fd, "texture_fetch: %s", problem.c_str());
        tools::write_line(err_fd, "%s", kUsage);
        return 6;
    }
    if (s.opt.parent != 0) {
        s.parent_fd = open_parent(s.opt.parent);
        if (s.parent_fd < 0) {
            const int e = errno;
            const unsigned parent = static_cast<unsigned>(s.opt.parent);
            if (e == ESRCH) {
                tools::write_line(err_fd, "texture_fetch: the parent process %u (--parent) is not running", parent);
                return 2;
            }
            tools::write_line(err_fd, "texture_fetch: the parent process %u (--parent) cannot be watched: %s", parent,
                              platform::error_cause(e).c_str());
            if (!platform::error_is_limit(e)) return 2;
            // Not a parent that ended: the run cannot watch for it.
            end_on_limit(s, "The download could not be started", e);
            tools::write_line(out_fd, "ERROR %s", s.failure_message.c_str());
            return 3;
        }
    }
    const CURLcode init = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (init == CURLE_OUT_OF_MEMORY) throw std::bad_alloc();

    WorkerRun run;
    run.state = &s;
    pthread_t worker;
    const int started = init == CURLE_OK ? pthread_create(&worker, nullptr, worker_main, &run) : 0;
    if (init != CURLE_OK || started != 0) {
        const std::string cause = init != CURLE_OK ? curl_easy_strerror(init) : thread_start_cause(started);
        tools::write_line(err_fd, "texture_fetch: the %s could not be started: %s",
                          init != CURLE_OK ? "network library" : "worker thread", cause.c_str());
        tools::write_line(out_fd, "ERROR The download could not be started: %s.", cause.c_str());
        if (s.parent_fd >= 0) ::close(s.parent_fd);
        if (init == CURLE_OK) curl_global_cleanup();
        return 3;
    }
    {
        std::unique_lock<std::mutex> lock(run.mutex);
        while (!run.ended.wait_for(lock, kProgressStep, [&] { return run.done; })) {
            lock.unlock();
            // A stop latched here is seen by the worker's transfer at its next poll.
            cancel_requested(s);
            tools::write_line(out_fd, "PROGRESS %llu %llu %s", static_cast<unsigned long long>(s.progress_bytes.load()),
                              static_cast<unsigned long long>(s.opt.bytes), kDownloadStateWords[s.download_state.load()]);
            lock.lock();
        }
    }
    pthread_join(worker, nullptr);
    if (s.parent_fd >= 0) ::close(s.parent_fd);

    if (run.out_of_memory) {
        tools::write_line(err_fd, kOutOfMemoryCause, memory_words.c_str());
        tools::write_line(out_fd, kOutOfMemoryLine, memory_words.c_str());
    } else if (run.system_error != 0) {
        report_system_error(run.system_error, out_fd, err_fd);
    } else {
        tools::write_line(out_fd, "%s", final_line(s, run.exit_code).c_str());
    }
    curl_global_cleanup();
    return run.exit_code;
}

}  // namespace

int run_command_line(int argc, const char* const* argv, int out_fd, int err_fd) {
    std::string memory_words;
    try {
        memory_words = platform::error_cause(ENOMEM);
        return run(argc, argv, out_fd, err_fd, memory_words);
    } catch (const std::bad_alloc&) {
        // The main thread throws only where no worker runs.
        const char* words = memory_words.empty() ? "Cannot allocate memory" : memory_words.c_str();
        tools::write_line(err_fd, kOutOfMemoryCause, words);
        tools::write_line(out_fd, kOutOfMemoryLine, words);
    } catch (const std::system_error& e) {
        report_system_error(e.code().value(), out_fd, err_fd);
    }
    return 3;
}

}  // namespace texture_fetch
