// The view director of play: each frame every camera view is, by the match situation, brought
// back to its table entry when the situation has just changed, directed, placed around the match
// scene node or left alone, and then aimed. View 2 is only ever aimed. The two switches read their
// case tables from the title image as they stand. Each call inside a routine pushes the routine's
// own entry as its return address.
#include <bit>
#include <cstdint>

#include "host/core/translated.h"
#include "title/camera/camera_block.h"
#include "title/camera/camera_names.h"
#include "title/camera/camera_steps.h"
#include "title/common/guest_conventions.h"

// Routines of families above this one: named here rather than by including their headers.
GUEST_EXTERN(GetMatchPeriod, 0x0EA42A)

// Routines of the match code and the state objects beside this family.
GUEST_EXTERN(GetMatchSceneNode, 0x08F3BB)  // -> the match scene node or 0
GUEST_EXTERN(StateBGetMode, 0x132796)      // -> state object B's mode
GUEST_EXTERN(Vec3Set, 0x06E2CF)            // (out, x, y, z)

using namespace camera_block;

namespace guest {
namespace {
// The situation switch: one index byte per situation 0..26 into its case addresses.
constexpr GuestVa kSituationBytes = 0x0A2B0B, kSituationCases = 0x0A2AC7;
constexpr uint32_t kLastSituation = 26;
// The case the situations outside 0..26 take.
constexpr GuestVa kOutsideCase = 0x0A2A15;
// The placement switch: one case address per index 0..5.
constexpr GuestVa kPlacementCases = 0x0A2F96;
constexpr uint32_t kLastPlacement = 5;
// The view the director never moves.
constexpr uint32_t kUndirectedView = 2;
// The state-object-B mode and the period in which the scene-node view is placed.
constexpr uint32_t kSceneMode = 1, kScenePeriod = 4;
// The scene node's position: row 3 of its local matrix.
constexpr uint32_t kNodePosition = 64;
// The distance factor of the far placement.
constexpr GuestVa kDistanceFactor = 0x2313E4;

uint32_t f(float v) { return std::bit_cast<uint32_t>(v); }

// x of a side-dependent placement: -side while the node's x lies below the threshold (a NaN
// counts as below), +side otherwise.
uint32_t side_x(Routine& rt, GuestVa node, float side) {
    rt.fld_f32(node + kNodePosition);
    return rt.fcomp(K(kZero)) & (kBelow | kUnordered) ? f(-side) : f(side);
}
}  // namespace
}  // namespace guest

// (): every view of the table's count, in order: directed by the situation's case, then aimed.
GUEST_FUNCTION(RunCameraViewDirector, 0x0A27FE) {
    constexpr GuestVa self = gva::RunCameraViewDirector;
    frame_enter(8);
    camera_steps::save_copy_registers();
    const GuestVa i = cpu.ebp - 4, s = cpu.ebp - 8;
    for (store32(i, 0); load_s32(i) < load_s32(kViewDefCount); store32(i, load32(i) + 1)) {
        store32(s, camera_steps::view_state(load32(kViewStates), load32(i)));
        if (load32(load32(s) + kStateId) != kUndirectedView) {
            const uint32_t w = load32(kMatchSituation);
            const GuestVa entry =
                w > kLastSituation ? kOutsideCase : jump_table_entry(kSituationCases, load8(kSituationBytes + w));
            switch (entry) {
                case 0x0A2869:
                case 0x0A28B6:
                    if (load32(kPrevMatchSituation) != w) camera_steps::reset_from_def(*this, load32(s), load32(i), self);
                    break;
                case 0x0A2903:
                case 0x0A2922:
                case 0x0A2941:
                case 0x0A295F:
                case 0x0A297E:
                case 0x0A299D:
                case 0x0A29BA:
                case 0x0A29F8:
                case 0x0A2A15:
                    call_cdecl(*this, gva::DirectCameraView, self, {load32(s)});
                    break;
                case 0x0A29DC:
                    call_cdecl(*this, gva::PlaceSceneNodeView, self, {load32(s)});
                    break;
                case 0x0A29B8:
                case 0x0A29D6:
                case 0x0A29D8:
                case 0x0A29DA:
                case 0x0A2A13:
                    break;
                default:
                    camera_steps::restore_copy_registers();
                    frame_leave();
                    return jump_indirect(entry);
            }
        }
        call_cdecl(*this, gva::AimCameraView, self, {load32(s)});
    }
    camera_steps::restore_copy_registers();
    frame_leave();
    ret();
}

// (state): with state object B in mode 1 and a scene node, the eye by the period or the placement
// index, then the look-at 40 above the node's ground point and the up vector (0, 1, 0). Anything
// else leaves the view as it stands.
GUEST_FUNCTION(PlaceSceneNodeView, 0x0A2B26) {
    constexpr GuestVa self = gva::PlaceSceneNodeView;
    frame_enter(4);
    const GuestVa node = cpu.ebp - 4;
    store32(node, call_cdecl(*this, gva::GetMatchSceneNode, self));
    if (call_cdecl(*this, gva::StateBGetMode, self) != kSceneMode || load32(node) == 0) return frame_leave(), ret();
    const GuestVa l = load32(node) + kNodePosition;
    const GuestVa eye = arg32(0) + kStateEye;
    if (call_cdecl(*this, gva::GetMatchPeriod, self) == kScenePeriod) {
        camera_steps::set3(eye, f(1440.0f), f(100.0f), f(-864.0f));
    } else {
        const uint32_t k = load32(kScenePlacement);
        if (k > kLastPlacement) return frame_leave(), ret();
        switch (GuestVa entry = jump_table_entry(kPlacementCases, k)) {
            case 0x0A2C1E:
            case 0x0A2C99:
                fld_f32(l);
                fadd(entry == 0x0A2C1E ? 400.0 : -400.0);
                fstp_f32(eye + 0);
                store32(eye + 4, f(200.0f));
                store32(eye + 8, load32(l + 8));
                break;
            case 0x0A2D14:
                camera_steps::set3(eye, side_x(*this, load32(node), 1800.0f), f(200.0f), f(1080.0f));
                break;
            case 0x0A2DB0:
                camera_steps::set3(eye, side_x(*this, load32(node), 1350.0f), f(200.0f), f(0.0f));
                break;
            case 0x0A2E4C:
                camera_steps::set3(eye, side_x(*this, load32(node), 1350.0f), f(200.0f), f(-540.0f));
                break;
            case 0x0A2EE8:
                fld_f32(l);
                fmul(K(kDistanceFactor));
                fstp_f32(eye + 0);
                store32(eye + 4, f(10.0f));
                fld_f32(l + 8);
                fmul(K(kDistanceFactor));
                fstp_f32(eye + 8);
                break;
            default:
                frame_leave();
                return jump_indirect(entry);
        }
    }
    call_cdecl(*this, gva::Vec3Set, self, {arg32(0) + kStateUp, f(0.0f), f(1.0f), f(0.0f)});
    call_cdecl(*this, gva::Vec3Set, self, {arg32(0) + kStateLookAt, load32(l), f(40.0f), load32(l + 8)});
    frame_leave();
    ret();
}
