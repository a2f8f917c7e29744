// Lookups in the static camera view table by view id: the first entry of the id (within the
// table's count) gives its eye offset, look-at offset, up vector or view factors, and the view
// state or camera at its index; an id no entry has leaves the output untouched or answers 0.
// And the placement index of the scene-node view.
#include <cstdint>

#include "host/core/translated.h"
#include "title/camera/camera_block.h"
#include "title/camera/camera_names.h"
#include "title/camera/camera_steps.h"

using namespace camera_block;

namespace guest {
namespace {
// (id, out): `words` words of the entry's field copied to out.
inline void copy_def_field(uint32_t field, uint32_t words) {
    const uint32_t i = camera_steps::find_def(stack_arg32(0));
    if (camera_steps::def_found(i)) {
        const GuestVa out = stack_arg32(1), src = camera_steps::view_def(i) + field;
        for (uint32_t w = 0; w < 4 * words; w += 4) store32(out + w, load32(src + w));
    }
    ret();
}
// (id): the view state at the entry's index plus `field` (its address, or the word there), 0
// for an unknown id and while there is no view-state array.
inline void state_of_def(bool word, uint32_t field) {
    const uint32_t i = camera_steps::find_def(stack_arg32(0));
    const GuestVa states = load32(kViewStates);
    if (!camera_steps::def_found(i) || states == 0) {
        cpu.eax = 0;
    } else {
        const GuestVa va = camera_steps::view_state(states, i) + field;
        cpu.eax = word ? load32(va) : va;
    }
    ret();
}
constexpr uint32_t kPlacements = 6;
}  // namespace
}  // namespace guest

GUEST_FUNCTION(FindCameraViewDef, 0x0980C5) { copy_def_field(kDefEye, 3); }
GUEST_FUNCTION(GetCameraViewDefPoint, 0x098124) { copy_def_field(kDefLookAt, 3); }
GUEST_FUNCTION(GetCameraViewDefPointC, 0x098183) { copy_def_field(kDefUp, 3); }
GUEST_FUNCTION(GetCameraViewDefFactorB, 0x0A2409) { copy_def_field(kDefFactorB, 1); }
GUEST_FUNCTION(GetCameraViewDefFactorA, 0x0A245A) { copy_def_field(kDefFactorA, 1); }

// (id) -> the view's own camera, or 0.
GUEST_FUNCTION(GetCameraViewCamera, 0x099C32) { state_of_def(true, kStateCamera); }
// (id) -> the view's state, or 0.
GUEST_FUNCTION(FindCameraViewStateByDef, 0x099C90) { state_of_def(false, 0); }

// (): the placement index runs 0, 1, ..., 5 and back to 0.
GUEST_FUNCTION(AdvanceScenePlacement, 0x099F06) {
    store32(kScenePlacement, load32(kScenePlacement) + 1);
    if (load32(kScenePlacement) == kPlacements) store32(kScenePlacement, 0);
    ret();
}
