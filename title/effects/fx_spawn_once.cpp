// The one-shot launchers: group routines that switch their group off at its first tick and place
// one particle of kind 0 at the group's position, moving with a velocity of three title words
// (both through the group's matrix when it has one). The particle's own kind functions do the
// rest; starting the group again launches one more. The members differ in their velocity words
// and in the fields some of them give the particle besides.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/effects/effects_names.h"
#include "title/effects/fx_steps.h"

using namespace effects;

namespace guest {
namespace {
// What a launcher gives its particle besides position, velocity and kind.
enum class Extra { kNone, kRecordAndUnitSize, kColour };

struct SpawnOnce {
    GuestVa velocity;  // three words from here
    Extra extra;
};

constexpr GuestVa kLaunchRecord = 0x2641A0, kLaunchColour = 0x2641B0;
constexpr float kLaunchSize = 1.0f;

void spawn_one_child_once(Routine& rt, const SpawnOnce& m, GuestVa self) {
    frame_enter(12);
    const GuestVa pos = cpu.ebp - 12;
    const GuestVa group = arg32(0);
    call_cdecl(rt, gva::GetEffectPos, self, {pos, group});
    // Off before the pool is asked: a launch the pool refuses is not tried again.
    store16(group + kGroupFlags, load16(group + kGroupFlags) & ~kFlagActive);
    const GuestVa child = call_cdecl(rt, gva::TakePoolObjectOrSteal, self);
    if (child != 0) {
        fx::place_launched(rt, child, group, pos, m.velocity, self);
        store8(child + kChildKind, 0);
        switch (m.extra) {
        case Extra::kNone:
            break;
        case Extra::kRecordAndUnitSize:
            store32(child + kChildFrame, kLaunchRecord);
            store32(child + kChildSize, f32_bits(kLaunchSize));
            break;
        case Extra::kColour:
            store32(child + kChildColour, load32(kLaunchColour));
            break;
        }
    }
    frame_leave();
    ret();
}

constexpr SpawnOnce k111452{0x232F94, Extra::kRecordAndUnitSize}, k111D9A{0x2333B0, Extra::kRecordAndUnitSize},
    k1156AF{0x234518, Extra::kNone}, k115FE8{0x2347EC, Extra::kNone}, k116A62{0x234B64, Extra::kNone},
    k117255{0x234F6C, Extra::kColour}, k117EDC{0x2353A4, Extra::kNone}, k1186CF{0x23579C, Extra::kNone};
}  // namespace
}  // namespace guest

GUEST_FUNCTION(FxSpawnOneChildOnce_111452, 0x111452) {
    guest::spawn_one_child_once(*this, guest::k111452, gva::FxSpawnOneChildOnce_111452);
}
GUEST_FUNCTION(FxSpawnOneChildOnce_111D9A, 0x111D9A) {
    guest::spawn_one_child_once(*this, guest::k111D9A, gva::FxSpawnOneChildOnce_111D9A);
}
GUEST_FUNCTION(FxSpawnOneChildOnce_1156AF, 0x1156AF) {
    guest::spawn_one_child_once(*this, guest::k1156AF, gva::FxSpawnOneChildOnce_1156AF);
}
GUEST_FUNCTION(FxSpawnOneChildOnce_115FE8, 0x115FE8) {
    guest::spawn_one_child_once(*this, guest::k115FE8, gva::FxSpawnOneChildOnce_115FE8);
}
GUEST_FUNCTION(FxSpawnOneChildOnce_116A62, 0x116A62) {
    guest::spawn_one_child_once(*this, guest::k116A62, gva::FxSpawnOneChildOnce_116A62);
}
GUEST_FUNCTION(FxSpawnOneChildOnce_117255, 0x117255) {
    guest::spawn_one_child_once(*this, guest::k117255, gva::FxSpawnOneChildOnce_117255);
}
GUEST_FUNCTION(FxSpawnOneChildOnce_117EDC, 0x117EDC) {
    guest::spawn_one_child_once(*this, guest::k117EDC, gva::FxSpawnOneChildOnce_117EDC);
}
GUEST_FUNCTION(FxSpawnOneChildOnce_1186CF, 0x1186CF) {
    guest::spawn_one_child_once(*this, guest::k1186CF, gva::FxSpawnOneChildOnce_1186CF);
}
