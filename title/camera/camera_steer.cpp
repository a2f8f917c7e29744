// The steering of a view toward its focus: like an operator on a dolly the view keeps its focus
// point inside a box on its own screen, accelerating one velocity component per screen axis while
// the projected point lies outside the box on that axis and damping it while inside, and then
// slides its eye and look-at by the whole velocity. The horizontal box is mirrored for the goal
// the side in possession attacks; views 20-23 look along the pitch and take their components from
// one of two blocks the title's table chooses. Each call inside a routine pushes the routine's own
// entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/camera/camera_block.h"
#include "title/camera/camera_names.h"
#include "title/camera/camera_steps.h"
#include "title/common/guest_conventions.h"

// Routines of families above this one: named here rather than by including their headers.
GUEST_EXTERN(PeriodSwapsEnds, 0x0EA488)   // -> non-zero in the periods that swap ends
GUEST_EXTERN(ViewProjectPoint, 0x160CC7)  // (view, point, out)

// Routines of the match code beside this family.
GUEST_EXTERN(GetPlayer, 0x08AEC0)           // (index) -> the player record, 0 outside 0..21
GUEST_EXTERN(GetPrevBallOwner, 0x097F31)    // -> the previous ball owner's index or -1
GUEST_EXTERN(GetBallOwnerPlayer, 0x0DC9E5)  // -> the ball owner's record or 0
GUEST_EXTERN(GetPlayerSide, 0x0DCAA3)       // (player) -> 0 or 1

using namespace camera_block;

namespace guest {
namespace {
// The view-block switch of views 20-23 and its two blocks.
constexpr GuestVa kBlockCases = 0x0A430E;
constexpr uint32_t kFirstAlongView = 20, kAlongViews = 4;
constexpr uint32_t kMirrorExemptA = 23, kMirrorExemptB = 21, kLookAtZView = 19;
// The box of a call without a possession side.
constexpr float kDefaultLow = 0.58f, kDefaultHigh = 0.62f;
constexpr uint32_t kNoSide = 0xFFFFFFFF;

// One block: the horizontal and vertical components and whether a point past the high bound
// adds the step (the low bound then subtracts it).
struct Block {
    uint32_t h, v;
    bool h_high_adds, v_high_adds;
};
constexpr Block kDefaultBlock{0, 8, true, true};
constexpr Block kBlockA{8, 0, true, false};  // 0xA3E8F
constexpr Block kBlockB{8, 0, false, true};  // 0xA3FE7

uint32_t ends_flag(Routine& rt, GuestVa self, bool inverse) {
    const bool swaps = call_cdecl(rt, gva::PeriodSwapsEnds, self) != 0;
    return swaps != inverse ? 1 : 0;
}

// One axis: past the high or low bound (tested in the order given) the step k x (+184) added or
// subtracted, inside (a NaN too) the component damped by k x (+188).
void steer_axis(Routine& rt, GuestVa state, GuestVa k, GuestVa component, GuestVa coord, GuestVa low,
                GuestVa high, bool high_first, bool high_adds) {
    auto step = [&](bool add) {
        rt.fld_f32(k);
        rt.fmul(loadf32(state + 184));
        if (add)
            rt.fadd(loadf32(component));
        else
            rt.fsubr(loadf32(component));
        rt.fstp_f32(component);
    };
    rt.fld_f32(coord);
    const bool above = rt.fcomp(loadf32(high)) == kAbove;
    rt.fld_f32(coord);
    const bool below = rt.fcomp(loadf32(low)) == kBelow;
    if (high_first ? above : below) {
        step(high_first ? high_adds : !high_adds);
    } else if (high_first ? below : above) {
        step(high_first ? !high_adds : high_adds);
    } else {
        rt.fld_f32(k);
        rt.fmul(loadf32(state + 188));
        rt.fmul(loadf32(component));
        rt.fstp_f32(component);
    }
}
}  // namespace
}  // namespace guest

// (state): the focus projected, the box by the possession side, the two velocity components
// steered, and the eye and look-at moved by the velocity.
GUEST_FUNCTION(SteerCameraViewToFocus, 0x0A3C91) {
    constexpr GuestVa self = gva::SteerCameraViewToFocus;
    frame_enter(0x40);
    const GuestVa k = cpu.ebp - 4, p = cpu.ebp - 0x10, q = cpu.ebp - 0x1C, side = cpu.ebp - 0x20,
                  box = cpu.ebp - 0x30, player = cpu.ebp - 0x34;
    const GuestVa s = arg32(0);
    storef32(k, 1.0f);
    for (uint32_t w : {6u, 7u, 5u, 4u})
        if (load32(kMatchSituation) == w) {
            storef32(k, 5.0f);
            break;
        }
    camera_steps::copy3(p, s + kStateFocus);
    if (load32(s + kStateId) == kLookAtZView) store32(p + 8, load32(s + kStateLookAt + 8));
    // A view without its own camera gets no projection: its point counts as inside the box on
    // both axes, as a NaN does.
    camera_steps::set3(q, 0x7FC00000, 0x7FC00000, 0x7FC00000);
    call_cdecl(*this, gva::ViewProjectPoint, self, {load32(s + kStateCamera), p, q});

    store32(side, kNoSide);
    store32(player, call_cdecl(*this, gva::GetBallOwnerPlayer, self));
    if (load32(player) != 0) {
        store32(side, call_cdecl(*this, gva::GetPlayerSide, self, {load32(player)}));
    } else {
        const uint32_t prev = call_cdecl(*this, gva::GetPrevBallOwner, self);
        if (prev != kNoSide) {
            store32(player, call_cdecl(*this, gva::GetPlayer, self, {prev}));
            if (load32(player) != 0) store32(side, call_cdecl(*this, gva::GetPlayerSide, self, {load32(player)}));
        }
    }

    const GuestVa lo = box, hi = box + 4, bottom = box + 8, top = box + 12;
    const uint32_t id = load32(s + kStateId);
    if (load32(side) == ends_flag(*this, self, false)) {
        camera_steps::copy3(box, s + kStateScreenBox);
        store32(top, load32(s + kStateScreenBox + 12));
    } else if (load32(side) == ends_flag(*this, self, true)) {
        if (id == kMirrorExemptA || id == kMirrorExemptB) {
            camera_steps::copy3(box, s + kStateScreenBox);
            store32(top, load32(s + kStateScreenBox + 12));
        } else {
            fld_f32(kOne);
            fsub(loadf32(s + kStateScreenBox + 4));
            fstp_f32(lo);
            fld_f32(kOne);
            fsub(loadf32(s + kStateScreenBox + 0));
            fstp_f32(hi);
            store32(bottom, load32(s + kStateScreenBox + 8));
            store32(top, load32(s + kStateScreenBox + 12));
        }
    } else {
        storef32(lo, kDefaultLow);
        storef32(hi, kDefaultHigh);
        storef32(bottom, kDefaultLow);
        storef32(top, kDefaultHigh);
    }

    Block block = kDefaultBlock;
    if (id - kFirstAlongView < kAlongViews) {
        switch (GuestVa entry = jump_table_entry(kBlockCases, id - kFirstAlongView)) {
            case 0x0A3E8F:
                block = kBlockA;
                break;
            case 0x0A3FE7:
                block = kBlockB;
                break;
            default:
                frame_leave();
                return jump_indirect(entry);
        }
    }
    const GuestVa velocity = s + kStateVelocity;
    if (load32(side) == ends_flag(*this, self, false) || load32(side) == ends_flag(*this, self, true))
        steer_axis(*this, s, k, velocity + block.h, q, lo, hi, true, block.h_high_adds);
    steer_axis(*this, s, k, velocity + block.v, q + 4, bottom, top, false, block.v_high_adds);

    camera_steps::add3(*this, s + kStateEye, s + kStateEye, velocity);
    camera_steps::add3(*this, s + kStateLookAt, s + kStateLookAt, velocity);
    frame_leave();
    ret();
}
