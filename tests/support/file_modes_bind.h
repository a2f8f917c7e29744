#pragma once
// For tests of what a file's mode forbids, which CI may run as root: root reads a mode-000 file
// and writes a read-only one, because it holds the capabilities that pass over modes. While a
// FileModesBind lives, the calling thread has those two (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH)
// out of its effective set, so modes bind it as they bind an ordinary user; they stay permitted
// and come back when it ends. For an ordinary user it changes nothing.
//
// Capabilities belong to a thread: code under test that reads on a thread of its own does not
// see the change.
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>

class FileModesBind {
public:
    FileModesBind() {
        if (!call(SYS_capget, kept_)) std::abort();
        __user_cap_data_struct lowered[2] = {kept_[0], kept_[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        lowered_ = lowered[0].effective != kept_[0].effective;
        if (lowered_ && !call(SYS_capset, lowered)) std::abort();
    }
    ~FileModesBind() {
        if (lowered_ && !call(SYS_capset, kept_)) std::abort();
    }
    FileModesBind(const FileModesBind&) = delete;
    FileModesBind& operator=(const FileModesBind&) = delete;

private:
    static bool call(long number, __user_cap_data_struct* data) {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        return syscall(number, &header, data) == 0;
    }
    __user_cap_data_struct kept_[2] = {};
    bool lowered_ = false;
};
