#include "tests/support/convention_exceptions.h"

#include <vector>

namespace {
struct Exception {
    GuestVa va;
    unsigned changes;
    const char* reason;
};

// One row per routine whose contract lets it change ebx, esi, edi or ebp: its address, the
// registers and why (a compiler helper that builds its caller's frame, a routine documented to
// return in esi). No routine the tests call has such a contract today: every one keeps all four.
const std::vector<Exception> kExceptions = {};
}  // namespace

unsigned convention_changes(GuestVa va) {
    for (const Exception& e : kExceptions)
        if (e.va == va) return e.changes;
    return 0;
}
