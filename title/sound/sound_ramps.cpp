// Ramps move a level, a pan and a frequency ratio linearly to a step's targets over its
// duration. The target is the bank's main or second factor group, the voice of another step of
// the sound, or the sound instance. A ramp aimed at a disabled step is not made.
#include "host/core/translated.h"
#include "title/files/table_calls.h"
#include "title/sound/sound_instance.h"
#include "title/sound/sound_names.h"
#include "title/sound/sound_play.h"

using namespace snd;

namespace guest {
namespace {
void copy_three(GuestVa to, GuestVa from) {
    for (uint32_t o : {0u, 4u, 8u}) store32(to + o, load32(from + o));
}

// The ramp at the head of the list whose pseudo-node is node (its +48 word is the head).
void link_head(GuestVa ramp, GuestVa node) {
    const GuestVa head = load32(node + kRampNext);
    store32(ramp + kRampNext, head);
    if (head != 0) store32(head + kRampPrev, ramp);
    store32(ramp + kRampPrev, node);
    store32(node + kRampNext, ramp);
}
}  // namespace
}  // namespace guest

// SndStepStartRamp(inst, step, now): a ramp from the target's present values to the step's; 0,
// or 1 when the record cannot be made.
GUEST_FUNCTION(SndStepStartRamp, 0x01F8EB) {
    frame_enter();
    const GuestVa entry = gva::SndStepStartRamp;
    const GuestVa inst = arg32(0), step = arg32(1);
    const GuestVa ramp = guest::call_cdecl(*this, gva::SndAllocZeroed, entry, {kRampBytes});
    if (ramp == 0) return guest::answer(1);
    store32(ramp + kRampFlags, load32(step + kStepFlags));
    const GuestVa bank = load32(inst + kInstBank);
    if ((load32(ramp + kRampFlags) & kRampBankMain) != 0) {
        guest::copy_three(ramp + kRampStartLevel, bank + kBankLevelA);
        guest::link_head(ramp, bank + kBankRampNode);
    } else if ((load32(ramp + kRampFlags) & kRampBankSecond) != 0) {
        guest::copy_three(ramp + kRampStartLevel, bank + kBankLevelB);
        guest::link_head(ramp, bank + kBankRampNode);
    } else {
        guest::copy_three(ramp + kRampStartLevel, inst + kInstLevelA);
        store32(ramp + kRampInstance, inst);
        const int32_t index = load_s32(step + kStepStart);
        const GuestVa def = load32(inst + kInstDef);
        if (index >= 0 && index < load_s32(def + kDefStepCount)) {
            const GuestVa target = load32(def + kDefSteps) + static_cast<uint32_t>(index) * kStepBytes;
            if ((load32(target + kStepKind) & kStepDisabled) != 0) {
                guest::call_cdecl(*this, gva::SndFree, entry, {ramp});
                return guest::answer(0);
            }
            store32(ramp + kRampVoice, load32(target + kStepVoice));
            if (load32(ramp + kRampVoice) != 0) guest::copy_three(ramp + kRampStartLevel, load32(ramp + kRampVoice) + kVoiceLevel);
        }
        guest::link_head(ramp, inst + kInstRampNode);
    }
    store32(ramp + kRampStart, arg32(2));
    fld(argf32(2));
    fadd(loadf32(step + kStepDuration));
    fstp_f32(ramp + kRampEnd);
    guest::copy_three(ramp + kRampLevel, step + kStepLevel);
    guest::answer(0);
}

// SndRampUpdate(bank, ramp, now): the ramp's values at now stored into its target; a ramp at its
// end is unlinked and freed. Answers the ramp that followed it.
GUEST_FUNCTION(SndRampUpdate, 0x01FBC4) {
    frame_enter(16);
    const GuestVa entry = gva::SndRampUpdate;
    const GuestVa t = cpu.ebp - 4, values = cpu.ebp - 16;
    const GuestVa bank = arg32(0), ramp = arg32(1);
    const GuestVa next = load32(ramp + kRampNext);
    store32(t, arg32(2));
    fld(argf32(2));
    if (fcomp(loadf32(ramp + kRampEnd)) != kBelow) store32(t, load32(ramp + kRampEnd));
    bool interpolate = false;
    if (loadf32(t) != loadf32(ramp + kRampEnd)) {
        fld_f32(ramp + kRampStart);
        fadd(KD(kRampMinimum));
        interpolate = fcomp(loadf32(ramp + kRampEnd)) == kBelow;
    }
    for (uint32_t k = 0; k < 3; ++k) {
        const uint32_t o = 4 * k;
        if (!interpolate) {
            store32(values + o, load32(ramp + kRampLevel + o));
            continue;
        }
        fld_f32(ramp + kRampLevel + o);
        fsub(loadf32(ramp + kRampStartLevel + o));
        fld_f32(t);
        fsub(loadf32(ramp + kRampStart));
        fmulp(1);
        fld_f32(ramp + kRampEnd);
        fsub(loadf32(ramp + kRampStart));
        fdivp(1);
        fadd(loadf32(ramp + kRampStartLevel + o));
        fstp_f32(values + o);
    }
    GuestVa to = 0;
    if ((load32(ramp + kRampFlags) & kRampBankSecond) != 0)
        to = bank + kBankLevelB;
    else if ((load32(ramp + kRampFlags) & kRampBankMain) != 0)
        to = bank + kBankLevelA;
    else if (load32(ramp + kRampVoice) != 0)
        to = load32(ramp + kRampVoice) + kVoiceLevel;
    else
        to = load32(ramp + kRampInstance) + kInstLevelA;
    guest::copy_three(to, values);
    fld_f32(t);
    if (fcomp(loadf32(ramp + kRampEnd)) != kBelow) {
        store32(load32(ramp + kRampPrev) + kRampNext, next);
        if (next != 0) store32(next + kRampPrev, load32(ramp + kRampPrev));
        guest::call_cdecl(*this, gva::SndFree, entry, {ramp});
    }
    guest::answer(next);
}
