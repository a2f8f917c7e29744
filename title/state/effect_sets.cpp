// The effect set of a match scene: the setup chooses one of the six stadium effects (13, 14, 15,
// 30, 31, 34), the scene's start starts it and its end halts it, and every period frames a draw
// of the run-time's rand may switch between 14 and 15, between 13 and 34, or pick any of the six.
// The routines' own switch tables lie in the title's code and are read at every use.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/effects/effect_trigger_names.h"
#include "title/state/effect_set_names.h"

// Routines of families above this one.
GUEST_EXTERN(GetSetupId, 0x0EA5DA)  // () -> the current setup 1..44, 0 none

namespace guest {
namespace {
using namespace effect_sets;
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr GuestVa kChooseBytes = 0x1624BC, kChooseCases = 0x1624AC, kStartCases = 0x162576, kStopCases = 0x162611,
                  kCycleCases = 0x162946;
constexpr uint32_t kFirstChosenSetup = 9, kChosenSetups = 29, kCaseSets = 8, kCycleSets = 7;
constexpr uint32_t kSetupExtra31 = 9, kSetupExtra30 = 37, kFastPeriod = 100, kStartPeriod = 4096;
constexpr int32_t kLower = 30, kUpper = 70;

void trigger(Routine& rt, GuestVa routine, GuestVa self) { call_cdecl(rt, routine, self); }

// The random pick: one of the six by r's tens, then halts of the other five in a fixed order.
void random_pick(Routine& rt, int32_t r, GuestVa self) {
    struct Effect {
        GuestVa start, halt;
    };
    const Effect e14{gva::StartEffect14, gva::HaltEffect14}, e15{gva::StartEffect15, gva::HaltEffect15},
        e13{gva::StartEffect13WithSpots, gva::HaltEffect13WithSpots},
        e34{gva::StartEffect34WithSpots, gva::HaltEffect34WithSpots}, e30{gva::StartEffect30, gva::HaltEffect30},
        e31{gva::StartEffect31, gva::HaltEffect31};
    const Effect by_tens[10] = {e14, e15, e13, e34, e31, e30, e14, e15, e13, e34};
    const Effect halt_order[6] = {e14, e15, e13, e34, e30, e31};
    const Effect& picked = by_tens[r / 10];
    trigger(rt, picked.start, self);
    for (const Effect& e : halt_order)
        if (e.start != picked.start) call_cdecl(rt, e.halt, self);
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(GetSetupEffectSet, 0x162440) {
    cpu.eax = load32(guest::effect_sets::kSet);
    ret();
}

// (default): set 1, 7, 0 or the default for setups 9 to 37 by the title's tables, the default for
// every other setup.
GUEST_FUNCTION(ChooseSetupEffectSet, 0x16244A) {
    using namespace guest;
    using namespace guest::effect_sets;
    constexpr GuestVa self = gva::ChooseSetupEffectSet;
    const uint32_t index = call_cdecl(*this, gva::GetSetupId, self) - kFirstChosenSetup;
    uint32_t set = stack_arg32(0);
    if (index < kChosenSetups) {
        switch (GuestVa entry = jump_table_entry(kChooseCases, load8(kChooseBytes + index))) {
            case 0x16247E: set = 1; break;
            case 0x162487: set = 7; break;
            case 0x162490: set = 0; break;
            case 0x162499: break;
            default: return jump_indirect(entry);
        }
    }
    store32(kSet, set);
    ret();
}

// (): the set's effect started (or period 100), effect 31 added for setup 9 and 30 for setup 37
// with period -1; the frame count cleared.
GUEST_FUNCTION(StartSetupEffects, 0x1624D9) {
    using namespace guest;
    using namespace guest::effect_sets;
    constexpr GuestVa self = gva::StartSetupEffects;
    const uint32_t id = call_cdecl(*this, gva::GetSetupId, self);
    const uint32_t index = load32(kSet) - 1;
    if (index < kCaseSets) {
        switch (GuestVa entry = jump_table_entry(kStartCases, index)) {
            case 0x162508: trigger(*this, gva::StartEffect30, self); break;
            case 0x16250F: trigger(*this, gva::StartEffect14, self); break;
            case 0x162516: trigger(*this, gva::StartEffect15, self); break;
            case 0x16251D: trigger(*this, gva::StartEffect13WithSpots, self); break;
            case 0x162524: trigger(*this, gva::StartEffect34WithSpots, self); break;
            case 0x16252B: trigger(*this, gva::StartEffect31, self); break;
            case 0x162532: store32(kPeriod, kFastPeriod); break;
            case 0x16253C: break;
            default: return jump_indirect(entry);
        }
    }
    if (id == kSetupExtra31) {
        trigger(*this, gva::StartEffect31, self);
        store32(kPeriod, kNone);
    } else if (id == kSetupExtra30) {
        trigger(*this, gva::StartEffect30, self);
        store32(kPeriod, kNone);
    }
    store32(kCount, 0);
    ret();
}

// (): the set's effect halted (all six for its case), then set 0; count and period kept.
GUEST_FUNCTION(StopSetupEffects, 0x162596) {
    using namespace guest;
    using namespace guest::effect_sets;
    constexpr GuestVa self = gva::StopSetupEffects;
    const uint32_t index = load32(kSet) - 1;
    if (index < kCaseSets) {
        switch (GuestVa entry = jump_table_entry(kStopCases, index)) {
            case 0x1625BB: trigger(*this, gva::HaltEffect30, self); break;
            case 0x1625C2: trigger(*this, gva::HaltEffect14, self); break;
            case 0x1625C9: trigger(*this, gva::HaltEffect15, self); break;
            case 0x1625D0: trigger(*this, gva::HaltEffect13WithSpots, self); break;
            case 0x1625D7: trigger(*this, gva::HaltEffect34WithSpots, self); break;
            case 0x1625DE: trigger(*this, gva::HaltEffect31, self); break;
            case 0x1625E5:
                for (GuestVa halt : {gva::HaltEffect30, gva::HaltEffect14, gva::HaltEffect15, gva::HaltEffect13WithSpots,
                                     gva::HaltEffect34WithSpots, gva::HaltEffect31})
                    trigger(*this, halt, self);
                break;
            case 0x162603: break;
            default: return jump_indirect(entry);
        }
    }
    store32(kSet, 0);
    ret();
}

GUEST_FUNCTION(ResetTriggerState, 0x162631) {
    using namespace guest::effect_sets;
    store32(kSet, 0);
    store32(kCount, 0);
    store32(kPeriod, guest::kStartPeriod);
    ret();
}

// (): the frame counted; when the count equals the period (a plain equality: a period of -1 or one
// at or below the count waits for the count to wrap) the count is cleared, r = rand % 100 drawn and
// the set's case switches effect and set, or picks at random.
GUEST_FUNCTION(EffectTriggerCycle, 0x162668) {
    using namespace guest;
    using namespace guest::effect_sets;
    constexpr GuestVa self = gva::EffectTriggerCycle;
    store32(kCount, load32(kCount) + 1);
    if (load32(kCount) != load32(kPeriod)) return ret();
    store32(kCount, 0);
    const int32_t r = static_cast<int32_t>(call_cdecl(*this, gva::CrtRand, self)) % 100;
    const uint32_t index = load32(kSet) - 2;
    if (index >= kCycleSets) return ret();
    switch (GuestVa entry = jump_table_entry(kCycleCases, index)) {
        case 0x1626DB:
            if (r < kLower) {
                trigger(*this, gva::HaltEffect14, self);
            } else if (r > kUpper) {
                trigger(*this, gva::HaltEffect14, self);
                trigger(*this, gva::StartEffect15, self);
                store32(kSet, 3);
            }
            break;
        case 0x16270B:
            if (r < kLower) {
                trigger(*this, gva::HaltEffect13WithSpots, self);
            } else if (r > kUpper) {
                trigger(*this, gva::HaltEffect13WithSpots, self);
                trigger(*this, gva::StartEffect34WithSpots, self);
                store32(kSet, 6);
            }
            break;
        case 0x16273B:
            if (r < kLower) {
                trigger(*this, gva::StartEffect14, self);
                trigger(*this, gva::HaltEffect15, self);
                store32(kSet, 2);
            }
            break;
        case 0x16275C:
            if (r < kLower) {
                trigger(*this, gva::HaltEffect34WithSpots, self);
                trigger(*this, gva::StartEffect13WithSpots, self);
                store32(kSet, 4);
            }
            break;
        case 0x16277D: random_pick(*this, r, self); break;
        case 0x162942: break;
        default: return jump_indirect(entry);
    }
    ret();
}

GUEST_FUNCTION(SetEffectTriggerPeriod, 0x162962) {
    store32(guest::effect_sets::kPeriod, stack_arg32(0));
    cpu.eax = stack_arg32(0);
    ret();
}

// (): 1 when the set stands in the title's list before its end word -1 (tested first, so an empty
// list answers 0 even for set -1).
GUEST_FUNCTION(IsSetupEffectSetListed, 0x16296F) {
    using namespace guest;
    using namespace guest::effect_sets;
    const uint32_t set = call_cdecl(*this, gva::GetSetupEffectSet, gva::IsSetupEffectSetListed);
    cpu.eax = 0;
    for (GuestVa p = kListedSets;; p += 4) {
        if (load32(p) == kNone) break;
        if (load32(p) == set) {
            cpu.eax = 1;
            break;
        }
    }
    ret();
}
