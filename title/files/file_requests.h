#pragma once
// Steps that every way of completing a file request shares.
#include "host/core/translated.h"
#include "title/files/loader_names.h"

namespace guest {
// Marks an unlinked request completed and done and calls its completion routine, if it has
// one, with the transferred word of its file (0 without a file) and its callback argument, on
// behalf of the routine at entry.
inline void finish_request(Routine& rt, GuestVa r, GuestVa entry) {
    store32(r + loader::kReqState, loader::kStateCompleted);
    store32(r + loader::kReqFlags, load32(r + loader::kReqFlags) | loader::kReqDone);
    if (load32(r + loader::kReqCallback) != 0) {
        push32(load32(r + loader::kReqCallbackArg));
        push32(load32(r + loader::kReqFile) != 0 ? load32(load32(r + loader::kReqFile) + loader::kFileTransferred) : 0);
        rt.call_indirect(load32(r + loader::kReqCallback), entry);
        pop_args(8);
    }
}
}  // namespace guest
