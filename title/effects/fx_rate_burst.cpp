// The rate burst: while its group is active the group routine adds a title rate to the carry it
// keeps in the group (+44) and, each call the carry reaches the title's threshold, sets it back
// to 0 and makes one child of kind 0 at the group's position moving with the group's movement
// since the previous call times a title factor; the call that sees a counter of 60 switches the
// group off. The movement is measured on the untransformed position, while the pool recorded the
// transformed one at the start: on a group with a matrix the first child's velocity mixes the two
// frames, as the title has it. A kind-0 child bursts into forty kind-1 copies at its start, acts
// on even ages only and ends at age 2 with that age's colour.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/effects/effects_names.h"
#include "title/effects/fx_steps.h"

using namespace effects;

namespace guest {
namespace {
constexpr GuestVa kMoveFactor = 0x231238, kRate = 0x2320E8, kThreshold = 0x2311C8;
constexpr uint32_t kEmitSteps = 60;
constexpr float kBurstSize = 3.0f;
constexpr GuestVa kRecord = 0x2383CC, kColours = 0x2383DC;
constexpr uint32_t kBurstKind = 1, kBurstCopies = 40;
constexpr int32_t kLimit = 2;
}  // namespace
}  // namespace guest

// A refused take returns before the recorded position is rewritten, so the next movement spans
// both steps; the carry was set back all the same.
GUEST_FUNCTION(FxRateMoveEmit, 0x120CEA) {
    using namespace guest;
    fx::rate_move_emit(*this, {kMoveFactor, kRate, kThreshold, kEmitSteps, kBurstSize}, gva::FxRateMoveEmit);
}

// The copies carry the record, first colour and size of their maker as they now are.
GUEST_FUNCTION(FxLookBurstStart, 0x120E55) {
    using namespace guest;
    frame_enter();
    const GuestVa o = arg32(0);
    store32(o + kChildFrame, kRecord);
    fx::colour_by_age(o, kColours, 0);
    fx::take_clones(*this, o, kBurstKind, kBurstCopies, gva::FxLookBurstStart);
    frame_leave();
    ret();
}

GUEST_FUNCTION(FxEvenAgeColourStep, 0x120E80) {
    using namespace guest;
    frame_enter();
    const GuestVa o = arg32(0);
    const int32_t age = fx::age_of(o);
    if ((age & 1) == 0) {
        fx::colour_by_age(o, kColours, age);
        if (age >= kLimit) fx::mark_dead(*this, o, gva::FxEvenAgeColourStep);
    }
    frame_leave();
    ret();
}
