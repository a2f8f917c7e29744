#pragma once
// The options of one texture_fetch run and the state its two threads share: the main thread
// prints progress from it, the worker downloads and verifies.
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <string>

namespace texture_fetch {

enum DownloadState : uint32_t { kChecking, kWaiting, kDownloading, kResuming, kVerifying, kRestarting };
extern const char* const kDownloadStateWords[6];

// Messages of the final ERROR line that promise saved progress; when the cache holds none,
// the line carries the words before the promise only (see final_line).
constexpr char kDownloadFailed[] = "Download failed. Saved progress can be resumed by running Setup again.";
constexpr char kNotProvided[] = "The server did not provide the texture pack. Retry to resume the saved download.";
constexpr char kStopped[] = "Download stopped. Saved progress will be resumed next time.";
// A cache file that cannot be opened, read or written: permanent until the user sees to it.
constexpr char kCacheUnusable[] = "The download cache could not be written. Check free disk space and permissions.";
constexpr int kAttempts = 4;
// An archive is read for its check in blocks of this size.
constexpr size_t kCheckBlock = 1u << 20;

struct FetchOptions {
    std::string url, cache, local, cancel, sha256;
    uint64_t bytes = 0;
    uint32_t parent = 0;
    bool help = false;  // --help: the usage, and nothing done
    // Not an option of the program: lets in-process tests trust their own certificate
    // authority (a PEM file). Empty: the system's authorities.
    std::string ca_file;
};

struct FetchState {
    FetchOptions opt;
    std::string bin_path, part_path, etag_path;
    int out_fd = 1;  // the installer's lines: PROGRESS, EVENT Resume, then READY or ERROR
    int err_fd = 2;  // the cause of each failure, for a person
    int parent_fd = -1;  // pidfd of --parent, or -1

    std::atomic<uint32_t> download_state{kChecking};
    std::atomic<uint64_t> progress_bytes{0};
    // A stop latched by either thread; an open HTTP transfer polls it at least every 100 ms
    // and ends the request, so nothing blocks waiting on the network after a stop.
    std::atomic<bool> cancel_flag{false};
    std::string failure_message = kDownloadFailed;
    bool used_local_archive = false;
    int attempt = 0;  // the HTTP attempt under way, from 1; 0 outside the attempts

    // An answer that brings no byte for this long fails the attempt (tests shorten it).
    long stall_ms = 15000;

    // The pause between attempts in steps of 100 ms; tests replace it to run the schedule
    // without waiting.
    void (*pause_step)(FetchState& s) = nullptr;
    uint64_t paused_ms = 0;  // total pause asked for, for those tests
    // Told of every state change (tests follow states too short-lived for a PROGRESS line).
    void (*state_changed)(FetchState& s, DownloadState d) = nullptr;

    void set_state(DownloadState d) {
        download_state.exchange(d);
        if (state_changed) state_changed(*this, d);
    }
    void set_progress(uint64_t n) { progress_bytes.exchange(n); }
};

// Fills the cache file paths from opt.cache; false when one would be too long.
bool build_cache_paths(FetchState& s);

// True when the run must stop (cancel marker, parent gone); latches cancel_flag.
bool cancel_requested(FetchState& s);

// Says why something failed in a line "texture_fetch: <cause>" on err_fd (with the attempt's
// number during an attempt), beside the final line whose message is fixed; standard output is
// the installer's and carries none of these. Causes name hosts, never a URL's path or query,
// which may carry a key.
void record_failure(FetchState& s, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Ends the run on such a limit: the final line says what could not be done and which limit
// stopped it ("<what>: <the system's words and the limit>."). Returns exit code 3, a permanent
// failure: another attempt would meet the same limit.
int end_on_limit(FetchState& s, const char* what, int e);

}  // namespace texture_fetch
