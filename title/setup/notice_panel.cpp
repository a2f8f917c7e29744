// The notice panel's sequence: the kind's row chosen through the title's jump table, the picture's
// dictionary of the current language loaded into object slot 21, the panel's quads built, then one
// cycle a frame on the game-flow task: a timed phase with the picture alone (one cycle for
// picture-only kinds), then the pages, each closed by a button of side 0's pad (side 1's when side
// 0 has none), with a click; the panel's cue plays while it is shown. Each call pushes the calling
// routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "host/kernel/guest_printf.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/input/input_names.h"
#include "title/setup/notice_names.h"
#include "title/setup/setup_names.h"
#include "title/sound/sound_play.h"

// A routine of a lower family that no header names yet.
GUEST_EXTERN(FillRectVertices2D, 0x0EBCE0)  // (vertices, rectangle, uv min, uv max, colour): a screen quad

// Routines of families beside this one.
GUEST_EXTERN(GetCameraBufferWidth, 0x099BC4)   // () -> the camera's frame-buffer width
GUEST_EXTERN(GetCameraBufferHeight, 0x099BFB)  // () -> its height
GUEST_EXTERN(PlayCue, 0x13796D)                // (id, slot, priority, level f32, flags) -> instance
GUEST_EXTERN(PlaySfx, 0x137A0E)                // (id, slot, priority, flags) -> instance
GUEST_EXTERN(VolumeStepToLevel, 0x13EDD7)      // (setting f32) -> level on the x87 stack

// Routines of families above this one.
GUEST_EXTERN(FindPadOfSide, 0x0B83C3)  // (side) -> its controller slot, -1 for none
GUEST_EXTERN(GetRefreshRate, 0x0E9C60) // () -> 60 or 50
GUEST_EXTERN(TaskWait, 0x12BD95)       // (frames)

namespace guest {
namespace {
using namespace notice;

constexpr uint32_t kPathBytes = 68, kStreamFile = 2, kPressedMask = 0x41, kStateMask = 2, kPads = 4;
constexpr uint32_t kCueId = 5295, kCueSlot = 0xFFFF, kClickId = 5172;
constexpr uint32_t kZero = 0, kOne = 0x3F800000, kThirteen = 0x41500000, kIconX = 0x43C80000, kIconY = 0x43D48000;
// The quads' constants: the picture's inset, the text box's place and size, the icon's place and
// size.
constexpr GuestVa kInset = 0x2311D8, kBoxX = 0x23EFD4, kBoxY = 0x23EFD0, kBoxW = 0x23EFCC, kBoxH = 0x232244,
                  kIconOffX = 0x232350, kIconOffY = 0x23EFC8, kIconSize = 0x2313C0;

// A kind's row: the address of its code in the jump table, the picture name, the text-box flag,
// texts A, B and C, the box alpha and the pages.
struct Row {
    GuestVa target, picture;
    uint32_t text_box, a, b, c, alpha, pages;
};
constexpr Row kRows[kKinds] = {
    {0x133102, 0x2B7588, 0, 690, 690, 690, 120, 1}, {0x133118, 0x2B75A8, 0, 690, 690, 690, 120, 1},
    {0x13312E, 0x2B7518, 1, 164, 673, 690, 110, 2}, {0x13315F, 0x2B7548, 1, 188, 681, 690, 120, 2},
    {0x133189, 0x2B7538, 1, 187, 679, 690, 120, 2}, {0x1331B3, 0x2B74F8, 1, 191, 671, 672, 120, 2},
    {0x1331E7, 0x2B74E8, 1, 184, 670, 690, 120, 2}, {0x133211, 0x2B7528, 1, 176, 675, 690, 105, 2},
    {0x133242, 0x2B7508, 1, 165, 676, 677, 90, 2},  {0x13327D, 0x2B74D8, 1, 186, 674, 690, 105, 2},
    {0x1332AE, 0x2B7568, 1, 194, 680, 690, 120, 2}, {0x1332D5, 0x2B7578, 1, 196, 682, 690, 110, 2},
    {0x133303, 0x2B7558, 1, 197, 678, 690, 150, 2}, {0x133331, 0x2B7598, 0, 690, 690, 690, 120, 1},
};

// rect = (x + dx, y + dy, sx x w, sy x h) from the floats at the addresses, each kept as a single.
void put_rect(Routine& rt, GuestVa rect, GuestVa dx, GuestVa dy, GuestVa w, GuestVa h) {
    rt.fld_f32(kOffsetX), rt.fadd(loadf32(dx)), rt.fstp_f32(rect + 0);
    rt.fld_f32(kOffsetY), rt.fadd(loadf32(dy)), rt.fstp_f32(rect + 4);
    rt.fld_f32(w), rt.fmul(loadf32(kScaleX)), rt.fstp_f32(rect + 8);
    rt.fld_f32(h), rt.fmul(loadf32(kScaleY)), rt.fstp_f32(rect + 12);
}
}  // namespace
}  // namespace guest

// (path) -> 1 when the dictionary of the file loaded into slot 21.
GUEST_FUNCTION(LoadNoticeDict, 0x132A40) {
    frame_enter();
    store32(kDict, call_cdecl(*this, gva::SlotObjectLoad, gva::LoadNoticeDict, {kSlot, kStreamFile, arg32(0)}));
    cpu.eax = load32(kDict) != 0 ? 1 : 0;
    frame_leave();
    ret();
}

GUEST_FUNCTION(ReleaseNoticeDict, 0x132A6C) {
    frame_enter();
    call_cdecl(*this, gva::SlotObjectRelease, gva::ReleaseNoticeDict, {kSlot});
    store32(kDict, 0);
    frame_leave();
    ret();
}

// (kind, seconds f32): the kind's picture of the current language shown to its end. A path longer
// than its 68-byte buffer shows nothing: it is never cut.
GUEST_FUNCTION(ShowNoticeObject, 0x132A8A) {
    constexpr GuestVa self = gva::ShowNoticeObject;
    frame_enter(kPathBytes + 12);
    const GuestVa path = cpu.ebp - kPathBytes - 4, args = path - 8;
    const uint32_t language = load32(kLanguage);
    if (language > 4) {
        frame_leave();
        return ret();
    }
    const GuestVa name = call_cdecl(*this, gva::SelectNoticeKind, self, {arg32(0)});
    if (name == 0) {
        frame_leave();
        return ret();
    }
    store32(args + 0, kFolders + kFolderBytes * language);
    store32(args + 4, name);
    // One byte more than the buffer tells a path that fits from one that was cut.
    if (guest_vsnprintf(path, kPathBytes + 1, kPathFormat, args) < kPathBytes &&
        call_cdecl(*this, gva::LoadNoticeDict, self, {path}) == 1) {
        call_cdecl(*this, gva::NoticePanelLoop, self, {name, arg32(1)});
        call_cdecl(*this, gva::ReleaseNoticeDict, self);
    }
    frame_leave();
    ret();
}

// (kind) -> the kind's picture name, 0 outside 6..19; the defaults are set for every kind first.
GUEST_FUNCTION(SelectNoticeKind, 0x133099) {
    frame_enter();
    uint32_t result = 0;
    store32(kTextBox, 0);
    store32(kTextA, kNoText), store32(kTextB, kNoText), store32(kTextC, kNoText);
    store8(kBoxAlpha, 120);
    store32(kPages, 2);
    const uint32_t n = arg32(0) - kFirstKind;
    if (n < kKinds) {
        const GuestVa target = load32(kKindTable + 4 * n);
        for (const Row& r : kRows) {
            if (r.target != target) continue;
            store32(kTextBox, r.text_box);
            store32(kTextA, r.a), store32(kTextB, r.b), store32(kTextC, r.c);
            store8(kBoxAlpha, static_cast<uint8_t>(r.alpha));
            store32(kPages, r.pages);
            result = r.picture;
            break;
        }
    }
    cpu.eax = result;
    frame_leave();
    ret();
}

// (picture name, seconds f32): the panel's textures found, its quads built, then the cycles until
// a press closes the last page; the cue released and the textures' words cleared at the end.
GUEST_FUNCTION(NoticePanelLoop, 0x133381) {
    constexpr GuestVa self = gva::NoticePanelLoop;
    frame_enter(48);
    const GuestVa rect = cpu.ebp - 16, uv_min = cpu.ebp - 24, uv_max = cpu.ebp - 32, size = cpu.ebp - 40, scratch = cpu.ebp - 44;
    bool closed = false;
    if (arg32(0) == 0 || load32(kDict) == 0) {
        frame_leave();
        return ret();
    }
    const GuestVa picture = call_cdecl(*this, gva::SlotObjectFindChild, self, {kSlot, arg32(0)});
    if (picture != 0) store32(kPicture, load32(picture));
    const GuestVa icon = call_cdecl(*this, gva::SlotObjectFindChild, self, {kSlot, kIconName});
    if (icon != 0) store32(kIcon, load32(icon));
    if (picture != 0 && icon != 0 && load32(kPicture) != 0 && load32(kIcon) != 0) {
        store32(size + 0, call_cdecl(*this, gva::GetCameraBufferWidth, self));
        store32(size + 4, call_cdecl(*this, gva::GetCameraBufferHeight, self));
        fild32(size + 0), fstp_f32(size + 0);
        fild32(size + 4), fstp_f32(size + 4);
        store32(kOffsetX, kZero), store32(kOffsetY, kThirteen), store32(kScaleX, kOne), store32(kScaleY, kOne);
        store32(uv_min + 0, kZero), store32(uv_min + 4, kZero), store32(uv_max + 0, kOne), store32(uv_max + 4, kOne);
        put_rect(*this, rect, kInset, kInset, size + 0, size + 4);
        call_cdecl(*this, gva::FillRectVertices2D, self, {kPictureQuad, rect, uv_min, uv_max, kColour});
        put_rect(*this, rect, kBoxX, kBoxY, kBoxW, kBoxH);
        call_cdecl(*this, gva::FillRectVertices2D, self, {kBoxQuad, rect, uv_min, uv_max, kBoxColour});
        for (uint32_t i = 0; i < 4; ++i) store32(kBoxRect + 4 * i, load32(rect + 4 * i));
        put_rect(*this, rect, kIconOffX, kIconOffY, kIconSize, kIconSize);
        // Picture-only kinds have the icon at a fixed place.
        if (load32(kTextBox) != 1) store32(rect + 0, kIconX), store32(rect + 4, kIconY);
        call_cdecl(*this, gva::FillRectVertices2D, self, {kIconQuad, rect, uv_min, uv_max, kColour});
        if (load32(kTextBox) == 1) {
            store32(scratch, call_cdecl(*this, gva::GetRefreshRate, self));
            fld_f32(arg_addr(1));
            fild32(scratch);
            fmulp(1);
            call(gva::CrtFloatToInt, self);
            store32(kCountdown, cpu.eax);
        } else {
            store32(kCountdown, 1);
        }
        const uint32_t a = call_cdecl(*this, gva::FindPadOfSide, self, {0});
        const uint32_t b = call_cdecl(*this, gva::FindPadOfSide, self, {1});
        store32(kTimed, 1), store32(kPage1, 0), store32(kPage2, 0);
        if (load32(kCue) == 0) {
            push32(load32(kVolume));
            call(gva::VolumeStepToLevel, self);
            pop_args(4);
            cpu.esp -= 4;
            fstp_f32(cpu.esp);
            const GuestVa level = load32(cpu.esp);
            cpu.esp += 4;
            store32(kCue, call_cdecl(*this, gva::PlayCue, self, {kCueId, kCueSlot, 1, level, 0}));
        }
        while (!closed) {
            uint32_t m = 0;
            if (a < kPads)
                m = call_cdecl(*this, gva::PadGetStateMask, self, {a, kStateMask});
            else if (b < kPads)
                m = call_cdecl(*this, gva::PadGetStateMask, self, {b, kStateMask});
            else
                // Without a controller on either side any pad closes the page, or it would hold the
                // game flow for ever.
                for (uint32_t p = 0; p < kPads; ++p) m |= call_cdecl(*this, gva::PadGetStateMask, self, {p, kStateMask});
            const bool pressed = (m & kPressedMask) != 0;
            bool click = false;
            if (load32(kTimed) == 1) {
                if (static_cast<int32_t>(load32(kCountdown)) >= 1) {
                    store32(kCountdown, load32(kCountdown) - 1);
                } else {
                    store32(kTimed, 0);
                    if (static_cast<int32_t>(load32(kPages)) > 0) {
                        store32(kPage1, 1);
                        store32(kPages, load32(kPages) - 1);
                    } else {
                        closed = true;
                    }
                }
            } else if (load32(kPage1) == 1) {
                if (pressed) {
                    if (static_cast<int32_t>(load32(kPages)) > 0) {
                        store32(kPage2, 1);
                        store32(kPages, load32(kPages) - 1);
                    } else {
                        closed = true;
                    }
                    click = true;
                    store32(kPage1, 0), store32(kTimed, 0);
                }
            } else if (load32(kPage2) == 1) {
                if (pressed) {
                    click = true;
                    store32(kPage2, 0), store32(kTimed, 0);
                    closed = true;
                }
            }
            if (click) call_cdecl(*this, gva::PlaySfx, self, {kClickId, 1, 10, 1});
            call_cdecl(*this, gva::TaskWait, self, {1});
        }
    }
    if (load32(kCue) != 0) {
        call_cdecl(*this, gva::SndInstanceRelease, self, {load32(kCue)});
        store32(kCue, 0);
    }
    store32(kPicture, 0), store32(kIcon, 0);
    frame_leave();
    ret();
}
