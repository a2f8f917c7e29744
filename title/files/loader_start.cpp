// The loader's start and the flush of its requests.
#include "host/core/translated.h"
#include "title/files/loader_names.h"

using namespace loader;

namespace {
// Pools the loader always needs (loader files, requests, the request group), and those of the
// archive files (archive records and streams, and a bit that allocates nothing).
constexpr uint32_t kPlainPools = 0x15, kArchivePools = 0xA;
}  // namespace

// InitFileLoader(mode): sizes the pools, makes a new default group current, routes the shared
// file functions to archives (mode 1) or plain files, and clears the read statistics. 0.
GUEST_FUNCTION(InitFileLoader, 0x07B50F) {
    frame_enter();
    push32(arg32(0) == 1 ? kPlainPools | kArchivePools : kPlainPools);
    call(gva::SizeLoaderPools, gva::InitFileLoader);
    pop_args(4);
    call(gva::CreateRequestGroup, gva::InitFileLoader);
    store32(kDefaultGroup, cpu.eax);
    push32(load32(kDefaultGroup));
    call(gva::SetCurrentRequestGroup, gva::InitFileLoader);
    pop_args(4);
    if (arg32(0) == 1) {
        call(gva::EnableArchiveFiles, gva::InitFileLoader);
    } else {
        push32(1);
        call(gva::FillSharedFileFuncs, gva::InitFileLoader);
        pop_args(4);
    }
    store32(kReadCount, 0);
    store32(kReadTime, 0);
    cpu.eax = 0;
    frame_leave();
    ret();
}

GUEST_FUNCTION(InitFileLoaderPlain, 0x07B500) {
    push32(0);
    call(gva::InitFileLoader, gva::InitFileLoaderPlain);
    pop_args(4);
    ret();
}

// The start the title makes: the loader with archive files.
GUEST_FUNCTION(StorageStartup, 0x07B59D) {
    push32(1);
    call(gva::InitFileLoader, gva::StorageStartup);
    pop_args(4);
    ret();
}

// FlushFileRequests(): destroys the default group; every builder refuses requests afterwards. 0.
GUEST_FUNCTION(FlushFileRequests, 0x07B5AC) {
    push32(load32(kDefaultGroup));
    call(gva::DestroyRequestGroup, gva::FlushFileRequests);
    pop_args(4);
    cpu.eax = 0;
    ret();
}
