// Three kinds that change size and velocity as they age. Two steps continue starts of the burst
// kits: the first grows, takes the colour of its age and (above the ground only) scales its
// velocity, ending at age 15; the second scales its velocity first on every step, then grows and
// takes its colour, ending at age 30; both end below the ground. The turn-copy kind's start gives
// its particle record, size 10 and first colour, turns the velocity by at most about five
// degrees and may make a kind-9 copy before it scales the velocity (so the copy keeps it
// unscaled); its step grows, takes its colour and, above the ground, may copy and then scales,
// ending at age 60.
#include <cstdint>

#include "host/core/translated.h"
#include "title/effects/effects_names.h"
#include "title/effects/fx_steps.h"

namespace guest {
namespace {
using fx::FloorKindStep;
constexpr GuestVa kBurstScale = 0x231F8C, kTurnScale = 0x23ED08;
constexpr GuestVa kTurnColours = 0x235FF0;
constexpr float kTurnCopyChance = 50.0f;
constexpr uint32_t kTurnCopyKind = 9;

constexpr FloorKindStep kGrowDamp{0, 0x23EDB0, 0x235F10, FloorKindStep::kNoCopy, 0, 0, kBurstScale, 15};
constexpr FloorKindStep kDampGrow{kBurstScale, 0x23ED04, 0x235F60, FloorKindStep::kNoCopy, 0, 0, 0, 30};
constexpr fx::TurnCopyStart kTurnCopyStart{0x235FDC, 10.0f,         kTurnColours, 0.0872664f,
                                           kTurnCopyChance, kTurnCopyKind, kTurnScale};
constexpr FloorKindStep kCopyScale{0, 0x23EE34, kTurnColours, FloorKindStep::kCopyAboveGround, kTurnCopyChance,
                                   kTurnCopyKind, kTurnScale, 60};
}  // namespace
}  // namespace guest

GUEST_FUNCTION(FxGrowDampStep, 0x119B85) { guest::fx::floor_kind_step(*this, guest::kGrowDamp, gva::FxGrowDampStep); }
GUEST_FUNCTION(FxDampGrowStep, 0x119CB5) { guest::fx::floor_kind_step(*this, guest::kDampGrow, gva::FxDampGrowStep); }
GUEST_FUNCTION(FxTurnCopyScaleStart, 0x119D5E) {
    guest::fx::turn_copy_start(*this, guest::kTurnCopyStart, gva::FxTurnCopyScaleStart);
}
GUEST_FUNCTION(FxCopyScaleStep, 0x119DF9) {
    guest::fx::floor_kind_step(*this, guest::kCopyScale, gva::FxCopyScaleStep);
}
