/*
 * Makes exhausted process limits show up as ordinary errors and puts them into words.
 * process_limits_as_errors changes the signal setting for the whole process, so it must run before
 * any write that could pass the file-size limit; the other functions only translate codes.
 */
#include "host/platform/process_limits.h"

#include <signal.h>

#include <cerrno>
#include <cstring>

namespace platform {

void process_limits_as_errors() {
    struct sigaction ignore{};
    // An ignored signal stays ignored across exec, while a handler would be reset to the default.
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, nullptr);
}

namespace {

std::string system_words(int e) {
    char buffer[256];
    // The GNU form: the text may be a static string rather than the buffer.
    const char* text = strerror_r(e, buffer, sizeof buffer);
    return text ? std::string(text) : "error " + std::to_string(e);
}

}  // namespace

std::string error_cause(int e) {
    std::string words = system_words(e);
    switch (e) {
    case EMFILE: return words + " (the limit on open files, ulimit -n, is reached)";
    case ENFILE: return words + " (the system's limit on open files is reached)";
    case EFBIG: return words + " (the file-size limit, ulimit -f, stopped it)";
    case ENOMEM: return words + " (out of memory or of address space, ulimit -v)";
    case EDQUOT: return words + " (the user's disk quota is used up)";
    default: return words;
    }
}

// These codes are the ones error_cause adds a note to; a change to one list belongs in both.
bool error_is_limit(int e) { return e == EMFILE || e == ENFILE || e == EFBIG || e == ENOMEM || e == EDQUOT; }

std::string thread_error_cause(int e) {
    if (e == EAGAIN) return system_words(e) + " (the limit on processes and threads, ulimit -u, is reached)";
    return error_cause(e);
}

}  // namespace platform
