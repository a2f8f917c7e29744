// Two kinds that leave kind-6 copies behind them by chance. Their start gives the particle its
// record, size 2.5 and first colour, turns its velocity by at most about two degrees and may make
// the first copy (75 percent for the first kind, 5 for the second). Their steps grow, take the
// colour of their age and end the particle below the ground or at age 20; the first kind's step
// tests the ground before its chance (no draw below it), the second's after (a copy below the
// ground is possible).
#include <cstdint>

#include "host/core/translated.h"
#include "title/effects/effects_names.h"
#include "title/effects/fx_steps.h"

namespace guest {
namespace {
using fx::FloorKindStep;
constexpr float kSize = 2.5f, kTurnSpread = 0.0349066f;
constexpr uint32_t kCopyKind = 6;
constexpr int32_t kLimit = 20;

constexpr GuestVa kColoursA = 0x235EA8, kColoursB = 0x2360F8;
constexpr float kChanceA = 75.0f, kChanceB = 5.0f;
constexpr fx::TurnCopyStart k119999{0x235E94, kSize, kColoursA, kTurnSpread, kChanceA, kCopyKind, 0};
constexpr fx::TurnCopyStart k119EC1{0x2360E4, kSize, kColoursB, kTurnSpread, kChanceB, kCopyKind, 0};
constexpr FloorKindStep kFloorThenCopy{0,        0x2313B8, kColoursA, FloorKindStep::kCopyAboveGround,
                                       kChanceA, kCopyKind, 0,        kLimit};
constexpr FloorKindStep kCopyThenFloor{0,        0x231F48, kColoursB, FloorKindStep::kCopyBeforeGround,
                                       kChanceB, kCopyKind, 0,        kLimit};
}  // namespace
}  // namespace guest

GUEST_FUNCTION(FxNarrowTurnCopyStart_119999, 0x119999) {
    guest::fx::turn_copy_start(*this, guest::k119999, gva::FxNarrowTurnCopyStart_119999);
}
GUEST_FUNCTION(FxNarrowTurnCopyStart_119EC1, 0x119EC1) {
    guest::fx::turn_copy_start(*this, guest::k119EC1, gva::FxNarrowTurnCopyStart_119EC1);
}
GUEST_FUNCTION(FxFloorThenCopyStep, 0x1199F8) {
    guest::fx::floor_kind_step(*this, guest::kFloorThenCopy, gva::FxFloorThenCopyStep);
}
GUEST_FUNCTION(FxCopyThenFloorStep, 0x119F20) {
    guest::fx::floor_kind_step(*this, guest::kCopyThenFloor, gva::FxCopyThenFloorStep);
}
