#pragma once
// SIGINT and SIGTERM at their default meaning (the process ends on them), for a test that
// checks that a library it starts leaves them so.
#include <signal.h>

inline void default_sigint_and_sigterm() {
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigaction(SIGINT, &fallback, nullptr);
    sigaction(SIGTERM, &fallback, nullptr);
}

inline bool signal_is_default(int sig) {
    struct sigaction now = {};
    sigaction(sig, nullptr, &now);
    return now.sa_handler == SIG_DFL;
}
