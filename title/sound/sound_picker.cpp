// A random picker of the sound engine: picks 0 .. n-1 with the run-time's rand, never one of
// the last two picks when another is left, and for n up to 32 each choice once before any
// repeats.
#include "host/core/translated.h"
#include "title/console/crt/crt_names.h"
#include "title/files/table_calls.h"
#include "title/sound/sound_names.h"

namespace {
// SndPicker fields.
constexpr uint32_t kCount = 0, kLast = 4, kBeforeLast = 8, kUsed = 12;
constexpr uint32_t kPickerBytes = 16;
constexpr uint32_t kNone = 0xFFFFFFFFu;
// Choices the used mask can track.
constexpr int32_t kMaskChoices = 32;
}  // namespace

// SndPickerCreate(n): a picker of n choices, or 0. Fewer than one choice is refused (the picks
// divide by n).
GUEST_FUNCTION(SndPickerCreate, 0x0243EE) {
    frame_enter(4);
    const GuestVa p = cpu.ebp - 4;
    if (load_s32(arg_addr(0)) < 1) return guest::answer(0);
    store32(p, guest::call_cdecl(*this, gva::SndAllocZeroed, gva::SndPickerCreate, {kPickerBytes}));
    if (load32(p) != 0) {
        store32(load32(p) + kCount, arg32(0));
        store32(load32(p) + kLast, kNone);
        store32(load32(p) + kBeforeLast, kNone);
        store32(load32(p) + kUsed, 0);
    }
    guest::answer(load32(p));
}

// SndPickerNext(picker): the next pick.
GUEST_FUNCTION(SndPickerNext, 0x024432) {
    frame_enter(8);
    const GuestVa pick = cpu.ebp - 4, i = cpu.ebp - 8;
    const GuestVa p = arg32(0);
    call(gva::CrtRand, gva::SndPickerNext);
    store32(pick, static_cast<uint32_t>(static_cast<int32_t>(cpu.eax) % load_s32(p + kCount)));
    if (load_s32(p + kCount) <= kMaskChoices &&
        load32(p + kUsed) == 0xFFFFFFFFu >> (kMaskChoices - load_s32(p + kCount)))
        store32(p + kUsed, 0);
    for (store32(i, 0); load_s32(i) < load_s32(p + kCount); store32(i, load32(i) + 1)) {
        if (load32(pick) == load32(p + kLast) || load32(pick) == load32(p + kBeforeLast)) {
            store32(pick, load32(pick) + 1);
        } else if (load_s32(p + kCount) > kMaskChoices) {
            break;
        } else if ((load32(p + kUsed) >> load32(pick) & 1) != 0) {
            store32(pick, load32(pick) + 1);
        } else {
            store32(p + kUsed, load32(p + kUsed) | 1u << load32(pick));
            break;
        }
        if (load_s32(pick) >= load_s32(p + kCount)) store32(pick, 0);
    }
    store32(p + kBeforeLast, load32(p + kLast));
    store32(p + kLast, load32(pick));
    guest::answer(load32(pick));
}

// SndPickerFree(picker)
GUEST_FUNCTION(SndPickerFree, 0x024534) {
    frame_enter();
    guest::call_cdecl(*this, gva::SndFree, gva::SndPickerFree, {arg32(0)});
    frame_leave();
    ret();
}
