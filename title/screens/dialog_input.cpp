// The input side of the dialog box: every button reaches NameEntryHandleInput before any screen
// and every pad state reaches DialogPadState; while a box exists both consume the event. Buttons
// edit a text entry through the title's character set, step a chooser's values and rows, toggle
// a yes/no answer and accept or cancel the box; the pad state runs the opening delay down and
// clears the chooser's arrow marks when the pad lets go. Each call pushes the routine's own
// entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/screens/dialog_box.h"
#include "title/screens/screens_a_names.h"
#include "title/soundcues/soundcues_names.h"
#include "title/text/text_font.h"

namespace guest {
namespace {
using namespace screens::dialog;

constexpr GuestVa kSoundSetting = 0x389AF8, kCueLevelFactor = 0x2312D4;
constexpr GuestVa kCharacterSet = 0x28BD78;
constexpr GuestVa kEditMargin = 0x23128C, kOpenStep = 0x23224C, kOpenBound = 0x2311D8;
constexpr uint8_t kRingFirst = 'A', kRingLast = 0x40, kSpace = ' ';
constexpr uint32_t kOneF = 0x3F800000, kWholeText = 0xFFFFFFFF, kRepeatAfterStep = 25;

void sfx(Routine& rt, uint32_t id, GuestVa self) { call_cdecl(rt, gva::PlaySfx, self, {id, 1, 10, 1}); }

// PlayCue(id, 1, 10, level x factor, 1), the level kept in `level`.
void cue(Routine& rt, uint32_t id, GuestVa level, GuestVa self) {
    push32(1);
    rt.fld_f32(level);
    rt.fmul(K(kCueLevelFactor));
    cpu.esp -= 4;
    rt.fstp_f32(cpu.esp);
    push32(10);
    push32(1);
    push32(id);
    rt.call(gva::PlayCue, self);
    pop_args(20);
}

void halve_repeat(uint32_t pad) {
    const GuestVa word = kKeyRepeat + 4 * pad;
    store32(word, static_cast<uint32_t>(static_cast<int32_t>(load32(word)) / 2));
}

// The character after (up) or before (down) c in the character set, a ring from 'A' to 0x40.
// A character the set lacks (a name loaded from a save) steps to the set's first character going
// up and its last going down: following strchr's null answer would read guest address 1 or -1.
uint8_t step_character(Routine& rt, uint8_t c, bool up, GuestVa self) {
    if (up && c == kRingLast) return kRingFirst;
    if (!up && c == kRingFirst) return kRingLast;
    const GuestVa at = call_cdecl(rt, gva::CrtStrchr, self, {kCharacterSet, c});
    if (at == 0) {
        if (up) return load8(kCharacterSet);
        GuestVa last = kCharacterSet;
        while (load8(last + 1) != 0) ++last;
        return load8(last);
    }
    return load8(up ? at + 1 : at - 1);
}

// The last character of a text entry stepped up or down; a text of one character never becomes
// a lone space.
void step_last(Routine& rt, GuestVa edit, uint32_t n, bool up, GuestVa level, GuestVa self) {
    uint8_t c = step_character(rt, load8(edit + n - 1), up, self);
    if (n == 1 && c == kSpace) c = step_character(rt, c, up, self);
    store8(edit + n - 1, c);
    cue(rt, kSfxBack, level, self);
}

void text_entry(Routine& rt, uint32_t code, uint32_t pad, GuestVa level, GuestVa local, GuestVa self) {
    const GuestVa edit = load32(kEditText);
    const uint32_t n = call_cdecl(rt, gva::CrtStrlen, self, {edit});
    if (code & kUp) {
        halve_repeat(pad);
        step_last(rt, edit, n, true, level, self);
    } else if (code & kDown) {
        halve_repeat(pad);
        step_last(rt, edit, n, false, level, self);
    } else if (code & kLeft) {
        halve_repeat(pad);
        if (n > 1) {
            store8(edit + n - 1, 0);
            cue(rt, kCueRefused, level, self);
        }
    } else if (code & kRight) {
        halve_repeat(pad);
        if (n < load32(kEditMax)) {
            store32(local, call_cdecl(rt, gva::TextWidth, self, {edit, kOneF, kWholeText}));
            rt.fld_f32(kEditWidth);
            rt.fsub(K(kEditMargin));
            rt.fstp_f32(local + 4);
            rt.fild32(local);
            if (rt.fcomp(loadf32(local + 4)) & kAbove) {
                cue(rt, kCueRefused, level, self);
            } else {
                store8(edit + n, load8(edit + n - 1));
                store8(edit + n + 1, 0);
            }
        }
    } else if (code & kBack) {
        sfx(rt, kSfxBack, self);
        store32(kState, kCancelled);
    } else if (code & kAccept) {
        sfx(rt, kSfxAccept, self);
        store32(kState, kAccepted);
    }
}

void chooser(Routine& rt, uint32_t code, uint32_t pad, GuestVa self) {
    const uint32_t flags = load32(kFlags);
    if ((flags & kSecondRow) && (code & (kUp | kDown))) {
        int32_t r = static_cast<int32_t>(load32(kRow)) + ((code & kUp) ? -1 : 1);
        if (r < 0) r = 0;
        if (r > 1) r = 1;
        if (static_cast<uint32_t>(r) != load32(kRow)) {
            sfx(rt, kSfxMove, self);
            store32(kRow, static_cast<uint32_t>(r));
        }
        return;
    }
    if (code & (kLeft | kRight)) {
        const bool row0 = load32(kRow) == 0;
        const GuestVa value = row0 ? kValue0 : kValue1, count = row0 ? kCount0 : kCount1;
        const int32_t old = static_cast<int32_t>(load32(value)), k = static_cast<int32_t>(load32(count));
        int32_t v = old + ((code & kLeft) ? -1 : 1);
        if (flags & kWrap) {
            if (v < 0) v = k - 1;
            if (v >= k) v = 0;
        } else {
            if (v < 0) v = 0;
            if (v >= k) v = k - 1;
        }
        if (v != old) {
            store32(value, static_cast<uint32_t>(v));
            sfx(rt, kSfxMove, self);
        }
        store32(row0 ? kArrow0 : kArrow1, (code & kLeft) ? 1 : 2);
        if (load32(kFlags) & kRepeatDelay) store32(kKeyRepeat + 4 * pad, kRepeatAfterStep);
        return;
    }
    if (code & kBack) {
        sfx(rt, kSfxBack, self);
        store32(kState, kCancelled);
    } else if (code & kAccept) {
        sfx(rt, kSfxAccept, self);
        store32(kState, kAccepted);
    }
}
}  // namespace
}  // namespace guest

// (code, pad) -> 1 while a box exists (every button consumed), 0 without one.
GUEST_FUNCTION(NameEntryHandleInput, 0x0F3DF1) {
    constexpr GuestVa self = gva::NameEntryHandleInput;
    frame_enter(12);
    const GuestVa level = cpu.ebp - 4, local = cpu.ebp - 12;
    store32(kLastButtonPad, arg32(1));
    level_of_setting(*this, kSoundSetting, self);
    fstp_f32(level);
    if (load32(kState) == kNone) {
        cpu.eax = 0;
        frame_leave();
        return ret();
    }
    const uint32_t code = arg32(0), flags = load32(kFlags);
    if (flags & kTextEntry) {
        text_entry(*this, code, arg32(1), level, local, self);
    } else if (flags & kYesNo) {
        if (code & (kLeft | kRight)) {
            sfx(*this, kSfxMove, self);
            store32(kValue0, load32(kValue0) == 0 ? 1 : 0);
        } else if (code & kBack) {
            sfx(*this, kSfxBack, self);
            store32(kState, kCancelled);
        } else if (code & kAccept) {
            sfx(*this, kSfxAccept, self);
            store32(kState, kAccepted);
        }
    } else if (flags & kMessage) {
        if (!(code & kBack) && (code & kAccept)) {
            sfx(*this, kSfxAccept, self);
            store32(kState, kAccepted);
        }
    } else if (flags & kChooser) {
        chooser(*this, code, arg32(1), self);
    }
    cpu.eax = 1;
    frame_leave();
    ret();
}

// (held, changed, pad) -> 1 while a box exists: the opening delay run down one step, or the
// chooser's arrow marks cleared once the last button's pad lets go.
GUEST_FUNCTION(DialogPadState, 0x0F4487) {
    frame_enter();
    const uint32_t state = load32(kState);
    if (state == kNone) {
        cpu.eax = 0;
        frame_leave();
        return ret();
    }
    if (state == kOpening) {
        fld_f32(kOpenTimer);
        fsub(K(kOpenStep));
        fst_f32(kOpenTimer);
        if (fcomp(K(kOpenBound)) == kBelow) store32(kState, kOpen);
    } else if ((load32(kFlags) & kChooser) && load32(kLastButtonPad) == arg32(2) &&
               static_cast<int32_t>(load32(kKeyRepeat + 4 * arg32(2))) < 0 && arg32(0) == 0) {
        store32(kArrow0, 0);
        store32(kArrow1, 0);
    }
    cpu.eax = 1;
    frame_leave();
    ret();
}
