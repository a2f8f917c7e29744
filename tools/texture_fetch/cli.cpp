#include "tools/texture_fetch/cli.h"

#include <curl/curl.h>
#include <pthread.h>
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

}  // namespace

int run_command_line(int argc, const char* const* argv, int out_fd) {
    FetchState s;
    s.out_fd = out_fd;
    if (!parse_options(argc, argv, &s.opt) || !build_cache_paths(s)) return 6;
    if (s.opt.parent != 0) {
        s.parent_fd = open_parent(s.opt.parent);
        if (s.parent_fd < 0) return 2;
    }
    curl_global_init(CURL_GLOBAL_DEFAULT);

    WorkerRun run;
    run.state = &s;
    pthread_t worker;
    if (pthread_create(&worker, nullptr, worker_main, &run) != 0) {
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

    if (run.exit_code == 0)
        tools::write_line(out_fd, "READY %s", s.used_local_archive ? "local" : "cache");
    else if (run.exit_code == 2)
        tools::write_line(out_fd, "ERROR Download stopped. Saved progress will be resumed next time.");
    else
        tools::write_line(out_fd, "ERROR %s", s.failure_message.c_str());
    curl_global_cleanup();
    return run.exit_code;
}

}  // namespace texture_fetch
