#pragma once
// The run-time library's hooks as a fixture found them, put back when it ends: the kernel
// connects its heap and log to the library once, so a test that installs fakes must not leave
// the library with nothing. Hold one as a fixture member.
#include "host/kernel/rtl_guest.h"

class SavedRtlHooks {
public:
    SavedRtlHooks() : saved_(g_rtl_hooks) {}
    ~SavedRtlHooks() { g_rtl_hooks = saved_; }
    SavedRtlHooks(const SavedRtlHooks&) = delete;
    SavedRtlHooks& operator=(const SavedRtlHooks&) = delete;

private:
    RtlHooks saved_;
};
