// The short spark: it leaves almost along the velocity it was taken with (a random turn of at
// most about two degrees), grows, takes the colour of its age, sheds a kind-6 clone by an even
// chance each frame and ends below the ground or at age 20. A spark that sinks below the ground
// may still shed its clone in the frame that ends it, so that clone starts below the ground too.
#include <cstdint>

#include "host/core/translated.h"
#include "title/effects/effects_names.h"
#include "title/effects/fx_steps.h"

namespace guest {
namespace {
using fx::FloorKindStep;
constexpr GuestVa kRecord = 0x235BF0, kColours = 0x235C00, kGrowth = 0x231F48;
constexpr float kSize = 2.5f, kTurnSpread = 0.0349066f, kCopyChance = 50.0f;
constexpr uint32_t kCopyKind = 6;

constexpr fx::TurnCopyStart kInit{kRecord, kSize, kColours, kTurnSpread, kCopyChance, kCopyKind, 0};
constexpr FloorKindStep kUpdate{0, kGrowth, kColours, FloorKindStep::kCopyBeforeGround, kCopyChance, kCopyKind, 0, 20};
}  // namespace
}  // namespace guest

GUEST_FUNCTION(FxShortSparkInit, 0x1193CF) { guest::fx::turn_copy_start(*this, guest::kInit, gva::FxShortSparkInit); }
GUEST_FUNCTION(FxShortSparkUpdate, 0x11942E) {
    guest::fx::floor_kind_step(*this, guest::kUpdate, gva::FxShortSparkUpdate);
}
