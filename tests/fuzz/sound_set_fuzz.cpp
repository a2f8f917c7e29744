// SndSetLoadFile over generated sound-set files (the input is the file). The stream functions,
// the whole-file read and the heaps (sound_fuzz.h) and the set's neighbours are host routines
// over the input. A set that loads is destroyed again; either way no block may stay allocated,
// and no byte reader may read outside the image. Any breach aborts.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "host/core/dispatch.h"
#include "host/core/guest_memory.h"
#include "host/core/translated.h"
#include "tests/fuzz/guest_fuzz.h"
#include "tests/fuzz/sound_fuzz.h"
#include "tests/support/guest_window.h"
#include "title/common/common_names.h"
#include "title/flow/flow_names.h"
#include "title/sound/sound_names.h"

using namespace snd;

namespace {
using namespace sound_fuzz;
constexpr GuestVa kStackTop = 0x00300000;

GuestFn g_read_u8 = nullptr;

void fake_nothing() { ret_eax(0); }
// The byte reader, checked: every byte it reads lies in the image.
void checked_read_u8() {
    const GuestVa cursor = fuzz_arg(0), before = load32(cursor);
    g_read_u8();
    if (load32(cursor) != before) FUZZ_CHECK(before >= kImage && before < kImage + g_file_size);
}

void set_up() {
    sound_fuzz::set_up(kStackTop);
    g_read_u8 = dispatch_lookup(gva::SndReadU8);
    const std::pair<GuestVa, GuestFn> fakes[] = {
        {gva::EmptyStub, fake_nothing},
        {gva::SndSetAttach, fake_nothing},
        {gva::SndSetDetach, fake_nothing},
        {gva::TaskWait, fake_nothing},
        {gva::SndReadU8, checked_read_u8},
    };
    for (const auto& [va, fn] : fakes) dispatch_replace(va, fn);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = (set_up(), true);
    (void)ready;
    if (!take_input(data, size)) return 0;
    const GuestVa set = fuzz_call(gva::SndSetLoadFile, {0x00500000, kName});
    if (set != 0) {
        FUZZ_CHECK(size >= 4);
        fuzz_call(gva::SndSetDestroy, {set});
    }
    FUZZ_CHECK(g_live_blocks == 0);
    return 0;
}
