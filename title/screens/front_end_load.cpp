// The front end's textures and screen quads: the two texture objects of the menus loaded into
// object slots 1 and 2 behind the loading bar and merged into one dictionary, the screen quads
// and the named children the screens draw bound, the effect slots emptied; and, at the end of
// the logos, slot 4's object with the first screen. Each call pushes the routine's own entry as
// its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/core/texture/texture_names.h"
#include "title/match/state/state_names.h"
#include "title/screens/front_end_stage.h"
#include "title/screens/screens_b_names.h"
#include "title/screens/screens_d_names.h"
#include "title/setup/setup_names.h"
#include "title/soundcues/soundcues_names.h"

// Routines of the flow beside this family.
GUEST_EXTERN(TimerLap, 0x15B8B4)
GUEST_EXTERN(TimerRelease, 0x15B924)

namespace guest {
namespace {
constexpr GuestVa kSideTeamWord0 = 0x34B4FC, kSideTeamWord1 = 0x34B5D4, kQuadCount = 0x34D4E8;
constexpr GuestVa kQuadNamesWord = 0x34E074, kQuadNames = 0x28B180, kScreenFlags = 0x34B50C;
constexpr GuestVa kStartChild = 0x34BB3C, kAttractPending = 0x28B39C;
constexpr GuestVa kEffectSlots = 0x34A800;
constexpr uint32_t kEffectSlotBytes = 12, kEffectSlotCount = 22, kQuadNameBytes = 48;
constexpr GuestVa kMenuName = 0x28BB0C, kExtraName = 0x28BB24, kStartName = 0x28BAE8, kStartChildName = 0x28BB00;
constexpr GuestVa kMenuStartFormat = 0x28BB3C, kMenuLapFormat = 0x28BB50, kExtraStartFormat = 0x28BB6C,
                  kExtraLapFormat = 0x28BB80;
constexpr GuestVa kMenuShare = 0x232280, kMenuRamp = 0x232284, kExtraShare = 0x232278,
                  kExtraRamp = 0x23227C;
constexpr GuestVa kMenuBinds[] = {0x275170, 0x276998, 0x27CE10, 0x2809A8, 0x2859D8};
constexpr GuestVa kStartBinds = 0x273F50;
constexpr uint32_t kMenuSlot = 1, kExtraSlot = 2, kStartSlot = 4, kObjectKind = 2, kSoundBank = 280;
constexpr uint32_t kFull = 0x437F0000;  // 255.0
constexpr uint32_t kAttractScreen = 2, kTitleScreen = 1;

// LoadFrontEnd's frame; the screen-quad record is the word its two inner entries go on from.
struct Locals : StageWords {
    GuestVa object, record;
};
constexpr uint32_t kLocals = 28;
Locals locals(GuestVa bp) { return {{bp - 4, bp - 8, bp - 12}, bp - 16, bp - 28}; }

// The bar set to the stage's end, the stage's time printed, the timer released.
void end_stage(Routine& rt, const Locals& l, GuestVa format, GuestVa name, GuestVa share, GuestVa self) {
    end_stage_bar(rt, l, share, self);
    const uint32_t lap = call_cdecl(rt, gva::TimerLap, self, {load32(l.timer)});
    call_cdecl(rt, gva::CrtPrintf, self, {format, name, lap});
    call_cdecl(rt, gva::TimerRelease, self, {load32(l.timer)});
}

// From the quad loop's test to the routine's end, on the frame at bp: 1, or 0 at the first quad
// whose named child is missing.
void quads_and_after(Routine& rt, GuestVa bp) {
    constexpr GuestVa self = gva::LoadFrontEnd;
    const Locals l = locals(bp);
    for (; load8(load32(l.record)) != 0; store32(l.record, load32(l.record) + kQuadNameBytes)) {
        if (call_cdecl(rt, gva::AddScreenQuad, self, {load32(l.record), 1}) == 0) {
            cpu.eax = 0;
            frame_leave();
            return ret();
        }
    }
    for (const GuestVa table : kMenuBinds) call_cdecl(rt, gva::BindStyleTextures, self, {kMenuSlot, table});
    store32(kScreenFlags, load32(kScreenFlags) | 1);
    call_cdecl(rt, gva::SetScreenCamera, self);
    for (uint32_t k = 0; k < kEffectSlotCount; ++k) store16(kEffectSlots + kEffectSlotBytes * k + 10, 0xFFFF);
    call_cdecl(rt, gva::ResetScreenEffectSlots, self);
    call_cdecl(rt, gva::SetScreenQuadColour, self, {0, kFull, kFull, kFull, kFull});
    cpu.eax = 1;
    frame_leave();
    ret();
}
}  // namespace
}  // namespace guest

// () -> 1, or 0 when slot 1's object cannot be loaded or a screen quad cannot be bound; what was
// done before a failure stays done.
GUEST_FUNCTION(LoadFrontEnd, 0x0B49C2) {
    constexpr GuestVa self = gva::LoadFrontEnd;
    frame_enter(kLocals);
    const Locals l = locals(cpu.ebp);
    store32(kSideTeamWord0, 1);
    store32(kSideTeamWord1, 2);
    store32(kQuadCount, 0);
    call_cdecl(*this, gva::SetScreenCamera, self);
    call_cdecl(*this, gva::SetBallWord130, self, {1});
    start_stage(*this, l, kMenuStartFormat, kMenuShare, kMenuRamp, self);
    call_cdecl(*this, gva::SoundBankLoad, self, {kSoundBank});
    store32(l.object, call_cdecl(*this, gva::SlotObjectLoad, self, {kMenuSlot, kObjectKind, kMenuName}));
    if (load32(l.object) == 0) {
        cpu.eax = 0;
        frame_leave();
        return ret();
    }
    end_stage(*this, l, kMenuLapFormat, kMenuName, kMenuShare, self);
    call_cdecl(*this, gva::EngTexDictSetCurrent, self, {load32(l.object)});
    start_stage(*this, l, kExtraStartFormat, kExtraShare, kExtraRamp, self);
    store32(l.object, call_cdecl(*this, gva::SlotObjectLoad, self, {kExtraSlot, kObjectKind, kExtraName}));
    if (load32(l.object) != 0) {
        call_cdecl(*this, gva::EngTexDictForAllTextures, self, {load32(l.object), gva::MoveTextureToCurrentDict, 0});
        call_cdecl(*this, gva::SlotObjectRelease, self, {kExtraSlot});
    }
    end_stage(*this, l, kExtraLapFormat, kExtraName, kExtraShare, self);
    store32(kQuadNamesWord, kQuadNames);
    store32(l.record, kQuadNames);
    quads_and_after(*this, cpu.ebp);
}

// The quad loop's test and the rest of LoadFrontEnd, on the frame of the running call.
GUEST_FUNCTION(LoadFrontEndQuadsEntry, 0x0B4BBE) { guest::quads_and_after(*this, cpu.ebp_frame); }

// The quad loop's step to the next record (eax), then the test.
GUEST_FUNCTION(LoadFrontEndQuadsNextEntry, 0x0B4BE9) {
    const GuestVa bp = cpu.ebp_frame;
    cpu.eax += guest::kQuadNameBytes;
    store32(guest::locals(bp).record, cpu.eax);
    guest::quads_and_after(*this, bp);
}

// (texture, data) -> texture: the dictionary walk's callback moving each texture into the
// current dictionary.
GUEST_FUNCTION(MoveTextureToCurrentDict, 0x0B4CB3) {
    constexpr GuestVa self = gva::MoveTextureToCurrentDict;
    frame_enter();
    call_cdecl(*this, gva::EngTexDictRemoveTexture, self, {arg32(0)});
    const uint32_t dict = call_cdecl(*this, gva::EngTexDictGetCurrent, self);
    call_cdecl(*this, gva::EngTexDictAddTexture, self, {dict, arg32(0)});
    cpu.eax = arg32(0);
    frame_leave();
    ret();
}

// () -> 1 when slot 4's object was loaded and its children bound; the attract or the title
// screen is opened either way.
GUEST_FUNCTION(LoadStartScreens, 0x0B4934) {
    constexpr GuestVa self = gva::LoadStartScreens;
    frame_enter(4);
    const GuestVa result = cpu.ebp - 4;
    store32(result, 0);
    call_cdecl(*this, gva::ResetScreenQuads, self);
    const uint32_t object = call_cdecl(*this, gva::SlotObjectLoad, self, {kStartSlot, kObjectKind, kStartName});
    if (object != 0) {
        call_cdecl(*this, gva::EngTexDictSetCurrent, self, {object});
        call_cdecl(*this, gva::BindStyleTextures, self, {kStartSlot, kStartBinds});
        store32(kStartChild, call_cdecl(*this, gva::SlotObjectFindChild, self, {kStartSlot, kStartChildName}));
        store32(result, 1);
    }
    call_cdecl(*this, gva::OpenScreen, self, {load32(kAttractPending) != 0 ? kAttractScreen : kTitleScreen});
    cpu.eax = load32(result);
    frame_leave();
    ret();
}
