// AnimSetLoad over an input served as the script-set file: the file routines hand out the input's
// bytes, the heap wrappers give blocks that end at an inaccessible page (tests/fuzz/guarded_heap.h),
// so the loader and the registration of its animation names may not read past the file. A set
// that comes back is checked (its tables inside its block, every animation a registered record,
// every part's name and mirror partner inside the file) and released: only the name pool may
// stay. A refused file leaves the slot as it was and nothing but the pool behind.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "host/core/dispatch.h"
#include "host/core/guest_memory.h"
#include "host/core/translated.h"
#include "tests/fuzz/guarded_heap.h"
#include "tests/fuzz/guest_fuzz.h"
#include "title/animation/anim_names.h"
#include "title/animation/anim_records.h"
#include "title/flow/file_names.h"
#include "title/flow/flow_names.h"

using namespace anim;

namespace {
constexpr GuestVa kStackTop = 0x00300000;
constexpr GuestVa kName = 0x00500000;
constexpr GuestVa kHandle = 0x00500100;
constexpr GuestVa kHeapBase = 0x01000000;
constexpr uint32_t kSlotBytes = 0x00110000, kSlots = 4;
constexpr uint32_t kFileLimit = 0x00100000;

const uint8_t* g_data = nullptr;
uint32_t g_size = 0, g_position = 0;
bool g_open = false;

void ret_eax(uint32_t v) {
    cpu.eax = v;
    ret();
}
void fake_open() {
    FUZZ_CHECK(!g_open);
    g_open = true;
    g_position = 0;
    ret_eax(kHandle);
}
void fake_close() {
    FUZZ_CHECK(g_open && fuzz_arg(0) == kHandle);
    g_open = false;
    ret_eax(0);
}
void fake_seek() {
    FUZZ_CHECK(g_open && fuzz_arg(0) == kHandle);
    const int64_t base = fuzz_arg(2) == 0 ? 0 : fuzz_arg(2) == 1 ? g_position : g_size;
    g_position = static_cast<uint32_t>(base + static_cast<int32_t>(fuzz_arg(1)));
    ret_eax(0);
}
void fake_tell() {
    FUZZ_CHECK(g_open && fuzz_arg(0) == kHandle);
    ret_eax(g_position);
}
// (buffer, size, count, file): whole items from the position, into a live block.
void fake_read() {
    FUZZ_CHECK(g_open && fuzz_arg(3) == kHandle);
    const uint32_t item = fuzz_arg(1), count = fuzz_arg(2);
    if (item == 0) return ret_eax(0);
    const uint64_t left = g_position < g_size ? g_size - g_position : 0;
    const uint32_t items = static_cast<uint32_t>(std::min<uint64_t>(count, left / item));
    const uint32_t bytes = items * item;
    FUZZ_CHECK(bytes == 0 || guarded_heap::inside(fuzz_arg(0), bytes));
    std::memcpy(guest_memory_base + fuzz_arg(0), g_data + g_position, bytes);
    g_position += bytes;
    ret_eax(items);
}

void set_up() {
    fuzz_guest_start(kStackTop);
    guarded_heap::set_up(kHeapBase, kSlotBytes, kSlots);
    guarded_heap::g_buffers.push_back({kSets, kSetTotal * kSetBytes});  // the release clears its slot
    const std::pair<GuestVa, GuestFn> fakes[] = {
        {gva::TitleAlloc, guarded_heap::fake_title_alloc},
        {gva::TitleRealloc, guarded_heap::fake_title_realloc},
        {gva::TitleFree, guarded_heap::fake_title_free},
        {gva::TitleFileOpen, fake_open},
        {gva::TitleFileClose, fake_close},
        {gva::TitleFileRead, fake_read},
        {gva::TitleFileSeek, fake_seek},
        {gva::TitleFileTell, fake_tell},
    };
    for (const auto& [va, fn] : fakes) dispatch_replace(va, fn);
    const char name[] = "ANIM\\SCRIPTS\\fuzz.asd";
    std::memcpy(guest_memory_base + kName, name, sizeof name);
}

bool inside_block(GuestVa block, uint32_t size, GuestVa at, uint64_t n) {
    return at >= block && at - block <= size && n <= size - (at - block);
}
// A text at `at` ends inside the block.
bool text_inside(GuestVa block, uint32_t size, GuestVa at) {
    for (; inside_block(block, size, at, 1); ++at)
        if (load8(at) == 0) return true;
    return false;
}

// The loaded set's fields and tables, then its release.
void check_and_release(GuestVa set) {
    const GuestVa data = load32(set + kSetData);
    FUZZ_CHECK(guarded_heap::g_live.count(data) == 1 && load32(set + kSetSize) == g_size);
    FUZZ_CHECK(load16(set + kSetRefs) == 1 && std::strcmp(reinterpret_cast<const char*>(guest_memory_base + set),
                                                          reinterpret_cast<const char*>(guest_memory_base + kName)) == 0);
    FUZZ_CHECK(inside_block(data, g_size, load32(set + kSetStarts), 4 * uint64_t{load32(set + kSetScriptCount)}));
    FUZZ_CHECK(inside_block(data, g_size, load32(set + kSetCode), 0));
    const uint32_t anims = load32(set + kSetAnimCount), parts = load32(set + kSetPartCount);
    FUZZ_CHECK(inside_block(data, g_size, load32(set + kSetAnims), kSetEntryBytes * uint64_t{anims}));
    FUZZ_CHECK(inside_block(data, g_size, load32(set + kSetParts), kSetEntryBytes * uint64_t{parts}));
    for (uint32_t i = 0; i < anims; ++i) {
        const uint32_t id = fuzz_call(gva::AnimSetGetAnimId, {set, i});
        FUZZ_CHECK(id == 0xFFFFFFFFu || id <= kRecordCountLimit);
    }
    for (uint32_t i = 0; i < parts; ++i) {
        FUZZ_CHECK(text_inside(data, g_size, fuzz_call(gva::AnimSetGetPartName, {set, i})));
        const uint32_t partner = fuzz_call(gva::AnimSetGetPartPartner, {set, i}) & 0xFFFF;
        FUZZ_CHECK(partner == 0xFFFF || partner < parts);
    }
    if (parts > 0) {
        const GuestVa name = fuzz_call(gva::AnimSetGetPartName, {set, 0});
        const int32_t found = static_cast<int32_t>(fuzz_call(gva::AnimSetFindPart, {set, name, 1}));
        FUZZ_CHECK(found >= -1 && found < static_cast<int32_t>(parts));
    }
    fuzz_call(gva::AnimSetRelease, {set});
    FUZZ_CHECK(guarded_heap::g_live.count(data) == 0 && load32(set + kSetData) == 0);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = (set_up(), true);
    (void)ready;
    if (size > kFileLimit) return 0;
    g_data = data, g_size = static_cast<uint32_t>(size), g_open = false;
    guarded_heap::g_live.clear();
    std::memset(guest_memory_base + kSets, 0, kSetTotal * kSetBytes);
    fuzz_call(gva::AnimBankInit, {});
    const GuestVa set = kSets + kSetBytes;
    const GuestVa loaded = fuzz_call(gva::AnimSetLoad, {kName, set});
    FUZZ_CHECK(!g_open);
    if (loaded != 0) {
        FUZZ_CHECK(loaded == set);
        check_and_release(set);
    } else {
        for (uint32_t at = 0; at < kSetBytes; ++at) FUZZ_CHECK(load8(set + at) == 0);
    }
    const GuestVa pool = load32(kHeader + kHeaderPoolBase);
    FUZZ_CHECK(guarded_heap::g_live.size() == (pool != 0 ? 1u : 0u));
    return 0;
}
