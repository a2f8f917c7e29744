#include "tools/texture_fetch/cli.h"

#include <curl/curl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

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

struct WorkerRun {
    FetchState* state;
    int exit_code = 3;
    bool done = false;
    std::mutex mutex;
    std::condition_variable ended;
};

void* worker_main(void* arg) {
    WorkerRun& run = *static_cast<WorkerRun*>(arg);
    const int code = download_worker(*run.state);
    std::lock_guard<std::mutex> lock(run.mutex);
    run.exit_code = code;
    run.done = true;
    run.ended.notify_all();
    return nullptr;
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

int run_command_line(int argc, const char* const* argv, int out_fd, int err_fd) {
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
            tools::write_line(err_fd, "texture_fetch: the parent process %u (--parent) is not running",
                              static_cast<unsigned>(s.opt.parent));
            return 2;
        }
    }
    curl_global_init(CURL_GLOBAL_DEFAULT);

    WorkerRun run;
    run.state = &s;
    pthread_t worker;
    if (pthread_create(&worker, nullptr, worker_main, &run) != 0) {
        tools::write_line(err_fd, "texture_fetch: the worker thread could not be started");
        if (s.parent_fd >= 0) ::close(s.parent_fd);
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

    tools::write_line(out_fd, "%s", final_line(s, run.exit_code).c_str());
    curl_global_cleanup();
    return run.exit_code;
}

}  // namespace texture_fetch
