// The sound engine's cursor readers: each reads one item at the guest address a caller's cursor
// word holds and moves the cursor past it. Integers are little-endian, built from byte reads;
// strings come back as heap copies. Inside an open parse bound a read that would pass the end
// of the image reads nothing and answers 0 (see title/common/parse_bound.h).
#include "host/core/translated.h"
#include "title/common/parse_bound.h"
#include "title/console/crt/crt_names.h"
#include "title/files/table_calls.h"
#include "title/sound/sound_names.h"

using namespace snd;

namespace {
// The string buffer of SndReadString: 259 characters and the zero.
constexpr uint32_t kStringBufferBytes = 260;
}  // namespace

// SndReadU8(cursor): the byte, zero-extended.
GUEST_FUNCTION(SndReadU8, 0x024080) {
    frame_enter(4);
    const GuestVa value = cpu.ebp - 4;
    if (!bounds::parse_bound_allows(load32(arg32(0)), 1)) return guest::answer(0);
    store32(value, load8(load32(arg32(0))));
    store32(arg32(0), load32(arg32(0)) + 1);
    guest::answer(load32(value) & 0xFF);
}

// SndReadU16(cursor): the low byte first. The title carries a second copy at 0x0240A3.
GUEST_FUNCTION(SndReadU16, 0x0240D4, 0x0240A3) {
    frame_enter(4);
    const GuestVa low = cpu.ebp - 4;
    store32(low, guest::call_cdecl(*this, gva::SndReadU8, gva::SndReadU16, {arg32(0)}));
    const uint32_t high = guest::call_cdecl(*this, gva::SndReadU8, gva::SndReadU16, {arg32(0)});
    guest::answer((load32(low) | high << 8) & 0xFFFF);
}

// SndReadU32(cursor): the low half first. The title carries a second copy at 0x024136.
GUEST_FUNCTION(SndReadU32, 0x024105, 0x024136) {
    frame_enter(4);
    const GuestVa low = cpu.ebp - 4;
    store32(low, guest::call_cdecl(*this, gva::SndReadU16, gva::SndReadU32, {arg32(0)}));
    const uint32_t high = guest::call_cdecl(*this, gva::SndReadU16, gva::SndReadU32, {arg32(0)});
    guest::answer(load32(low) | high << 16);
}

// SndReadScaled(cursor): the word as a signed integer over the title's fixed-point divisor, on
// the x87 stack.
GUEST_FUNCTION(SndReadScaled, 0x024167) {
    frame_enter(4);
    const GuestVa word = cpu.ebp - 4;
    store32(word, guest::call_cdecl(*this, gva::SndReadU32, gva::SndReadScaled, {arg32(0)}));
    fild32(word);
    fdiv(K(kScaleDivisor));
    frame_leave();
    ret();
}

// SndReadBytes(cursor, destination, n): n bytes copied; n, or 0 when n < 1.
GUEST_FUNCTION(SndReadBytes, 0x024187) {
    frame_enter();
    if (static_cast<int32_t>(arg32(2)) < 1) return guest::answer(0);
    if (!bounds::parse_bound_allows(load32(arg32(0)), arg32(2))) return guest::answer(0);
    guest::call_cdecl(*this, gva::CrtMemcpy, gva::SndReadBytes, {arg32(1), load32(arg32(0)), arg32(2)});
    store32(arg32(0), load32(arg32(0)) + arg32(2));
    guest::answer(arg32(2));
}

// SndReadString(cursor): a heap copy of the string up to its zero, the cursor past the zero; 0
// when the copy cannot be made. A string of more than 259 characters would overrun the title's
// buffer and is refused with 0 (the cursor then rests inside it), as is one cut off by the
// end of a bounded image.
GUEST_FUNCTION(SndReadString, 0x0241BC) {
    frame_enter(kStringBufferBytes + 4);
    const GuestVa buffer = cpu.ebp - kStringBufferBytes, i = cpu.ebp - kStringBufferBytes - 4;
    for (store32(i, 0);; store32(i, load32(i) + 1)) {
        if (load32(i) == kStringBufferBytes) return guest::answer(0);
        store8(buffer + load32(i), guest::call_cdecl(*this, gva::SndReadU8, gva::SndReadString, {arg32(0)}));
        if (load8(buffer + load32(i)) == 0) break;
    }
    if (bounds::parse_bound_failed(load32(arg32(0)))) return guest::answer(0);
    guest::answer(guest::call_cdecl(*this, gva::SndStrDup, gva::SndReadString, {buffer}));
}
