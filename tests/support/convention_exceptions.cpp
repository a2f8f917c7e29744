#include "tests/support/convention_exceptions.h"

namespace {
struct Exception {
    GuestVa va;
    unsigned changes;
    const char* reason;
};

constexpr Exception kExceptions[] = {
    {0, 0, nullptr},
};
}  // namespace

unsigned convention_changes(GuestVa va) {
    for (const Exception& e : kExceptions)
        if (e.reason != nullptr && e.va == va) return e.changes;
    return 0;
}
