// The group's binding of its three effect records (title-image data) to the effect routines,
// over record words taken from the input: nothing, raw words, addresses in the code that nothing
// serves, or addresses where a routine runs already. Exactly the words of a slot with a routine,
// inside the code and free (and not taken by an earlier slot) are bound; every other non-zero
// word is left and counted, and no routine already in the table is replaced.
#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

#include "host/core/dispatch.h"
#include "tests/fuzz/guest_fuzz.h"
#include "title/common/title_code.h"
#include "title/engine/upper/group/group_model_draw.h"

namespace {
using namespace eng_group_draw;
constexpr GuestVa kStackTop = 0x00300000;
constexpr uint32_t kWords = 9;
// Slots without a routine: the end words of the textured and plain records.
constexpr bool kHasRoutine[kWords] = {true, true, true, true, true, false, true, true, false};

std::vector<GuestVa> g_free, g_taken;

void setup_once() {
    static const bool done = [] {
        fuzz_guest_start(kStackTop);
        dispatch_build_flat();
        for (GuestVa va = kTitleCodeLast - 3; g_free.size() < 8; va -= 4)
            if (dispatch_lookup(va) == nullptr) g_free.push_back(va);
        for (GuestVa va = kTitleCodeFirst; g_taken.size() < 8; ++va)
            if (dispatch_lookup(va) != nullptr) g_taken.push_back(va);
        return true;
    }();
    (void)done;
}

struct Reader {
    const uint8_t* p;
    size_t n;
    uint8_t byte() { return n ? (--n, *p++) : 0; }
    uint32_t word() {
        uint32_t w = 0;
        for (int i = 0; i < 4; ++i) w |= uint32_t{byte()} << (8 * i);
        return w;
    }
};

bool in_code(GuestVa va) { return va >= kTitleCodeFirst && va <= kTitleCodeLast; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    setup_once();
    Reader in{data, size};
    GuestVa words[kWords];
    for (uint32_t i = 0; i < kWords; ++i) {
        const uint8_t kind = in.byte();
        const uint32_t raw = in.word();
        switch (kind % 4) {
            case 0: words[i] = 0; break;
            case 1: words[i] = raw; break;
            case 2: words[i] = g_free[raw % g_free.size()]; break;
            default: words[i] = g_taken[raw % g_taken.size()]; break;
        }
        store32(kBlendRecord + 4 * i, words[i]);
    }
    GuestFn before[kWords];
    for (uint32_t i = 0; i < kWords; ++i) before[i] = dispatch_lookup(words[i]);

    std::set<GuestVa> expected_bound;
    uint32_t expected_left = 0;
    for (uint32_t i = 0; i < kWords; ++i) {
        const GuestVa va = words[i];
        if (va == 0) continue;
        if (kHasRoutine[i] && in_code(va) && before[i] == nullptr && !expected_bound.count(va))
            expected_bound.insert(va);
        else
            ++expected_left;
    }
    FUZZ_CHECK(guest::group::bind_effect_records() == expected_left);
    for (uint32_t i = 0; i < kWords; ++i) {
        const GuestFn now = dispatch_lookup(words[i]);
        if (expected_bound.count(words[i]))
            FUZZ_CHECK(now != nullptr);
        else
            FUZZ_CHECK(now == before[i]);
    }
    // A second open binds nothing more and leaves the same words.
    FUZZ_CHECK(guest::group::bind_effect_records() == expected_left);
    for (GuestVa va : expected_bound) dispatch_replace(va, nullptr);
    return 0;
}
