// The title's one engine world: made by the application's load work, fetched by everything that
// adds, removes or renders model groups, and destroyed with every group still in it by the
// unload work. Only CreateTitleWorld sets the word and only DestroyTitleWorld clears it.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/engine/world/model_names.h"
#include "title/engine/world/world_tree_names.h"
#include "title/state/state_names.h"

namespace {
constexpr GuestVa kTitleWorld = 0x3B99AC;
// The divisor of the box's half-sizes.
constexpr GuestVa kBoxDivisor = 0x2311DC;
constexpr uint32_t kBoxBytes = eng_world::kBoxSize, kWorldPart68 = eng_world::kWorldSpare;
}  // namespace

GUEST_FUNCTION(GetTitleWorld, 0x1629B0) {
    cpu.eax = load32(kTitleWorld);
    ret();
}

// -> world + 68, or 0 without a world.
GUEST_FUNCTION(GetTitleWorldPart68, 0x1629BA) {
    uint32_t result = 0;
    if (load32(kTitleWorld) != 0) result = load32(kTitleWorld) + kWorldPart68;
    cpu.eax = result;
    ret();
}

// (size x, y, z) -> the world: the one there is (the sizes not read), else a new one for the
// box (size / K) to -(size / K); 0 when the engine cannot make it, and a later call tries again.
GUEST_FUNCTION(CreateTitleWorld, 0x1629E0) {
    frame_enter(kBoxBytes);
    if (load32(kTitleWorld) != 0) {
        cpu.eax = load32(kTitleWorld);
        frame_leave();
        return ret();
    }
    const GuestVa box = cpu.ebp - kBoxBytes;
    for (unsigned i = 0; i < 3; ++i) {
        fld_f32(arg_addr(i));
        fdiv(K(kBoxDivisor));
        fstp_f32(box + 4 * i);
    }
    for (unsigned i = 0; i < 3; ++i) {
        fld_f32(arg_addr(i));
        fchs();
        fdiv(K(kBoxDivisor));
        fstp_f32(box + 12 + 4 * i);
    }
    store32(kTitleWorld, call_cdecl(*this, gva::EngWorldCreate, gva::CreateTitleWorld, {box}));
    cpu.eax = load32(kTitleWorld);
    frame_leave();
    ret();
}

// Every group still in the world removed and destroyed (the walk reads each next link before
// its callback), then the world; the word cleared.
GUEST_FUNCTION(DestroyTitleWorld, 0x162A57) {
    constexpr GuestVa self = gva::DestroyTitleWorld;
    if (load32(kTitleWorld) != 0) {
        call_cdecl(*this, gva::EngWorldForAllModelGroups, self, {load32(kTitleWorld), gva::DestroyWorldModelGroup, 0});
        call_cdecl(*this, gva::EngWorldDestroy, self, {load32(kTitleWorld)});
        store32(kTitleWorld, 0);
    }
    ret();
}

// (group, data) -> group, which keeps the walk going; the world is the title's, not data.
GUEST_FUNCTION(DestroyWorldModelGroup, 0x162A93) {
    constexpr GuestVa self = gva::DestroyWorldModelGroup;
    frame_enter();
    call_cdecl(*this, gva::EngWorldRemoveModelGroup, self, {load32(kTitleWorld), arg32(0)});
    call_cdecl(*this, gva::EngModelGroupDestroy, self, {arg32(0)});
    cpu.eax = arg32(0);
    frame_leave();
    ret();
}
