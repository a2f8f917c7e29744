// AnimBankParse over generated ANI3 blobs, inside the loader's bound. An input that begins with
// "A" is the whole blob; any other is the blob after the magic, so random inputs reach the
// counts and tracks. The blob ends where a page that cannot be read begins, so the parse may not
// read past it; every heap block is followed by guard bytes that must stay as they were, and
// every copy must land inside a live block. A bank that comes back is checked (its counts, its
// entries and their tracks inside its blocks) and released; no block may stay.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>

#include "host/core/dispatch.h"
#include "host/core/guest_memory.h"
#include "host/core/translated.h"
#include "tests/fuzz/bump_heap.h"
#include "tests/fuzz/guest_fuzz.h"
#include "title/animation/anim_bank_bound.h"
#include "title/animation/anim_names.h"
#include "title/animation/anim_records.h"
#include "title/console/crt/crt_names.h"
#include "title/flow/flow_names.h"

using namespace anim;

namespace {
constexpr GuestVa kStackTop = 0x00300000;
constexpr GuestVa kGuardPage = 0x00600000;  // the blob ends here
constexpr uint32_t kBlobLimit = 0x00100000;
constexpr GuestVa kHeap = 0x01000000;
constexpr uint32_t kHeapLimit = 0x00800000, kGuardBytes = 16;

using bump_heap::guards_hold;
using bump_heap::inside_a_block;
GuestFn g_memcpy = nullptr;

void checked_memcpy() {
    FUZZ_CHECK(inside_a_block(fuzz_arg(0), fuzz_arg(2)));
    g_memcpy();
}
void set_up() {
    fuzz_guest_start(kStackTop);
    storef64(kKeyStepVersion, 1.5);
    const long page = sysconf(_SC_PAGESIZE);
    FUZZ_CHECK(mprotect(guest_memory_base + kGuardPage, static_cast<size_t>(page), PROT_NONE) == 0);
    g_memcpy = dispatch_lookup(gva::CrtMemcpy);
    bump_heap::set_up(kHeap, kHeapLimit, kGuardBytes);
    dispatch_replace(gva::CrtMemcpy, checked_memcpy);
}

// The bank's counts and tables as a valid parse leaves them; its blocks released.
void check_and_release(GuestVa bank) {
    FUZZ_CHECK(bump_heap::g_live.count(bank) == 1);
    const int32_t n = load_s32(bank + kBankCount), m = load_s32(bank + kBankNameCount);
    FUZZ_CHECK(n >= 0 && m >= 0);
    const GuestVa entries = load32(bank + kBankEntries), names = load32(bank + kBankNames);
    if (entries != 0) FUZZ_CHECK(inside_a_block(entries, kEntryBytes * uint32_t(n)));
    if (names != 0) FUZZ_CHECK(inside_a_block(names, 4 * uint32_t(m)));
    for (int32_t i = 0; i < n; ++i) {
        const GuestVa e = entries + kEntryBytes * uint32_t(i);
        FUZZ_CHECK(inside_a_block(load32(e + kEntryName), 1));
        const int32_t t = load_s32(e + kEntryTrackCount);
        FUZZ_CHECK(t >= 0);
        if (t > 0) FUZZ_CHECK(inside_a_block(load32(e + kEntryTracks), kTrackBytes * uint32_t(t)));
    }
    if (names != 0) fuzz_call(gva::TitleFree, {names});
    if (n > 0) fuzz_call(gva::TitleFree, {load32(entries + kEntryTracks)});
    if (entries != 0) fuzz_call(gva::TitleFree, {entries});
    fuzz_call(gva::TitleFree, {bank});
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = (set_up(), true);
    (void)ready;
    const bool whole = size > 0 && data[0] == 'A';
    const size_t blob_size = whole ? size : size + 4;
    if (blob_size > kBlobLimit) return 0;
    const GuestVa blob = kGuardPage - static_cast<GuestVa>(blob_size);
    if (whole) {
        std::memcpy(guest_memory_base + blob, data, size);
    } else {
        store32(blob, kAni3Magic);
        if (size > 0) std::memcpy(guest_memory_base + blob + 4, data, size);
    }
    bump_heap::reset();
    blob_bound_open(blob, static_cast<uint32_t>(blob_size));
    const GuestVa bank = fuzz_call(gva::AnimBankParse, {blob});
    blob_bound_close();
    FUZZ_CHECK(guards_hold());
    if (bank != 0) check_and_release(bank);
    FUZZ_CHECK(bump_heap::g_live.empty());
    return 0;
}
