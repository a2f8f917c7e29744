/*
 * Keeps a stack of address ranges that the two checks search from the newest, so a nested bound
 * hides the outer one; a refusal marks only the bound found, until it is closed.
 */
#include "title/common/parse_bound.h"

#include <vector>

namespace guest::bounds {
namespace {
struct Bound {
    GuestVa start, end;
    bool failed;
};
// The open bounds, newest last. The parses that open them run on the title's main thread only.
std::vector<Bound>& bounds() {
    static std::vector<Bound> open;
    return open;
}
// The end address counts as inside, so a cursor that has used up its region is still refused more
// bytes instead of passing as unbounded.
Bound* bound_at(GuestVa position) {
    for (auto it = bounds().rbegin(); it != bounds().rend(); ++it)
        if (position >= it->start && position <= it->end) return &*it;
    return nullptr;
}
}  // namespace

void parse_bound_open(GuestVa image, uint32_t bytes) { bounds().push_back({image, image + bytes, false}); }

void parse_bound_close(GuestVa image) {
    for (auto it = bounds().rbegin(); it != bounds().rend(); ++it) {
        if (it->start == image) {
            // base() of a reverse iterator points one element later, hence the std::next.
            bounds().erase(std::next(it).base());
            return;
        }
    }
}

bool parse_bound_allows(GuestVa position, uint32_t n) {
    Bound* b = bound_at(position);
    if (b == nullptr) return true;
    // Subtracting cannot wrap, since bound_at ensures position <= end; position + n could.
    if (!b->failed && n <= b->end - position) return true;
    b->failed = true;
    return false;
}

bool parse_bound_holds(GuestVa position, uint32_t count, uint32_t item_bytes) {
    Bound* b = bound_at(position);
    if (b == nullptr) return true;
    // In 32 bits, 0x40000001 items of 4 bytes would wrap to 4 and pass.
    if (!b->failed && uint64_t{count} * item_bytes <= b->end - position) return true;
    b->failed = true;
    return false;
}

bool parse_bound_failed(GuestVa position) {
    const Bound* b = bound_at(position);
    return b != nullptr && b->failed;
}
}  // namespace guest::bounds
