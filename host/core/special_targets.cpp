#include "host/core/dispatch.h"
#include "host/core/icall.h"

// Guest addresses the host serves specially, ahead of the dispatch table.
GuestFn special_call_target(GuestVa va) {
    if (va == 0xCCFB8) return special_return_zero;
    return nullptr;
}
