// Channel slots and playback. A play claims a slot (reserved slots by number, the pool by a scan
// for a free one), clones the template, puts the clone at the head of the bank's active list and
// names it in the slot. A stop takes it out of the list, silences its voices and frees its ramps;
// an instance marked delete-on-stop also gives its slot back and is deleted, which returns its
// on-demand template use.
#include "host/core/translated.h"
#include "title/files/table_calls.h"
#include "title/sound/sound_instance.h"
#include "title/sound/sound_names.h"
#include "title/sound/sound_play.h"

using namespace snd;

namespace guest {
namespace {
enum class Claim { kTaken, kRefused };

GuestVa current_step(GuestVa inst) { return load32(inst + kInstStep); }

// Claims slot for a sound at priority: the pool's first free slot for kAnySlot, else the slot
// by number, whose occupant is stopped unless it outranks the new sound or (when same_sound is
// given) plays that same sound. The claimed slot goes to *claimed.
Claim claim_slot(Routine& rt, GuestVa bank, uint32_t slot, int32_t priority, GuestVa same_sound, uint32_t* claimed,
                 GuestVa entry) {
    const int32_t reserved = load_s32(bank + kBankReserved);
    if (slot == kAnySlot) {
        for (int32_t i = reserved; i < static_cast<int32_t>(kSlotCount); ++i) {
            if (load32(bank_slot(bank, static_cast<uint32_t>(i)) + kSlotInstance) == 0) {
                *claimed = static_cast<uint32_t>(i);
                return Claim::kTaken;
            }
        }
        return Claim::kRefused;
    }
    if (slot >= static_cast<uint32_t>(reserved)) return Claim::kRefused;  // negative slots too
    const GuestVa occupant = load32(bank_slot(bank, slot) + kSlotInstance);
    if (occupant != 0) {
        if (priority < load_s32(occupant + kInstPriority)) return Claim::kRefused;
        if (same_sound != 0 && load32(same_sound + kInstSet) == load32(occupant + kInstSet) &&
            load32(same_sound + kInstIndex) == load32(occupant + kInstIndex))
            return Claim::kRefused;
        call_cdecl(rt, gva::SndInstanceStop, entry, {occupant});
        store32(bank_slot(bank, slot) + kSlotInstance, 0);
    }
    *claimed = slot;
    return Claim::kTaken;
}

// Counter steps up to the first end step start again from 0; the first step becomes current.
void reset_steps(GuestVa inst) {
    const GuestVa def = load32(inst + kInstDef), steps = load32(def + kDefSteps);
    for (int32_t i = 0; i < load_s32(def + kDefStepCount); ++i) {
        const GuestVa step = steps + static_cast<uint32_t>(i) * kStepBytes;
        if (load32(step + kStepKind) == kStepEnd) break;
        if (load32(step + kStepKind) == kStepCounter) store32(step + kStepRestart, 0);
    }
    store32(inst + kInstStep, steps);
}

// Due time := now + the current step's delay, single precision.
void set_due(Routine& rt, GuestVa inst, GuestVa entry) {
    rt.call(gva::SndGetTime, entry);
    rt.fadd(loadf32(current_step(inst) + kStepDelay));
    rt.fstp_f32(inst + kInstDue);
}

// Not paused, at the head of the bank's active list, named in its slot.
void enter_active(GuestVa bank, GuestVa inst) {
    store32(inst + kInstPaused, 0);
    const GuestVa head = load32(bank + kBankActive);
    store32(inst + kInstPrev, bank + kBankActiveNode);
    store32(inst + kInstNext, head);
    if (head != 0) store32(head + kInstPrev, inst);
    store32(bank + kBankActive, inst);
    store32(bank_slot(bank, load32(inst + kInstSlot)) + kSlotInstance, inst);
}

void update_if_immediate(Routine& rt, GuestVa bank, GuestVa entry) {
    if (load32(bank + kBankImmediate) != 0) call_cdecl(rt, gva::SndBankUpdate, entry, {bank});
}

// The tail of every start: due time, active list, slot, and the immediate update.
void start(Routine& rt, GuestVa bank, GuestVa inst, GuestVa entry) {
    set_due(rt, inst, entry);
    enter_active(bank, inst);
    update_if_immediate(rt, bank, entry);
}

// Claims the instance's own slot at its own priority; the pool slot found goes to +12.
bool claim_own_slot(Routine& rt, GuestVa inst, GuestVa entry) {
    uint32_t claimed = 0;
    if (claim_slot(rt, load32(inst + kInstBank), load32(inst + kInstSlot), load_s32(inst + kInstPriority), 0, &claimed,
                   entry) != Claim::kTaken)
        return false;
    store32(inst + kInstSlot, claimed);
    return true;
}

// Calls routine(bank, voice) for every sounding voice of the instance, each next voice read
// before the call.
void for_each_voice(Routine& rt, GuestVa inst, GuestVa routine, GuestVa entry) {
    for (GuestVa voice = load32(inst + kInstVoices); voice != 0;) {
        const GuestVa next = load32(voice + kVoiceNext);
        call_cdecl(rt, routine, entry, {load32(inst + kInstBank), voice});
        voice = next;
    }
}
}  // namespace
}  // namespace guest

// SndTemplatePlay(tmpl, slot, priority, flags): a started clone (with flag bit 3 a clone made
// but not started, in no slot), or 0.
GUEST_FUNCTION(SndTemplatePlay, 0x023158) {
    frame_enter();
    const GuestVa entry = gva::SndTemplatePlay;
    const GuestVa tmpl = arg32(0);
    const uint32_t flags = arg32(3);
    if (tmpl == 0 || load32(load32(tmpl + kInstDef) + kDefStepCount) == 0) return guest::answer(0);
    const GuestVa bank = load32(tmpl + kInstBank);
    uint32_t slot = arg32(1);
    if ((flags & kInstNotStarted) == 0 && guest::claim_slot(*this, bank, arg32(1), static_cast<int32_t>(arg32(2)), tmpl,
                                                            &slot, entry) != guest::Claim::kTaken)
        return guest::answer(0);
    const GuestVa inst = guest::call_cdecl(*this, gva::SndInstanceClone, entry, {tmpl});
    if (inst == 0) return guest::answer(0);
    store32(inst + kInstSlot, slot);
    store32(inst + kInstPriority, arg32(2));
    guest::reset_steps(inst);
    store32(inst + kInstFlags, load32(inst + kInstFlags) | flags);
    if ((flags & kInstNotStarted) == 0) guest::start(*this, bank, inst, entry);
    guest::answer(inst);
}

// SndTemplatePlayAt(tmpl, slot, priority, first): a started clone at step first (the first step
// when first is out of range), the bank update run once afterwards instead of at the start.
GUEST_FUNCTION(SndTemplatePlayAt, 0x02386D) {
    frame_enter();
    const GuestVa entry = gva::SndTemplatePlayAt;
    const GuestVa bank = load32(arg32(0) + kInstBank);
    const uint32_t immediate = load32(bank + kBankImmediate);
    store32(bank + kBankImmediate, 0);
    const GuestVa inst = guest::call_cdecl(*this, gva::SndTemplatePlay, entry, {arg32(0), arg32(1), arg32(2), 0});
    const int32_t first = static_cast<int32_t>(arg32(3));
    if (inst != 0 && first >= 0 && first < load_s32(load32(inst + kInstDef) + kDefStepCount))
        store32(inst + kInstStep, load32(inst + kInstStep) + static_cast<uint32_t>(first) * kStepBytes);
    store32(bank + kBankImmediate, immediate);
    if (immediate != 0 && inst != 0) guest::call_cdecl(*this, gva::SndBankUpdate, entry, {bank});
    guest::answer(inst);
}

// SndInstanceStartNow(inst): a prepared or kept instance started at its current step, whose
// voice gets the step's parameters at once. A refused slot stops the instance. The step's delay
// counts twice into the due time, as the title's routine has it.
GUEST_FUNCTION(SndInstanceStartNow, 0x0233F5) {
    frame_enter();
    const GuestVa entry = gva::SndInstanceStartNow;
    const GuestVa inst = arg32(0);
    if (inst == 0) {
        frame_leave();
        return ret();
    }
    if (!guest::claim_own_slot(*this, inst, entry)) {
        guest::call_cdecl(*this, gva::SndInstanceStop, entry, {inst});
        frame_leave();
        return ret();
    }
    const GuestVa bank = load32(inst + kInstBank);
    guest::set_due(*this, inst, entry);
    guest::enter_active(bank, inst);
    const GuestVa step = guest::current_step(inst);
    if (load32(step + kStepVoice) != 0)
        guest::call_cdecl(*this, gva::SndVoiceSetupFromDefinition, entry, {bank, inst, load32(step + kStepVoice)});
    if ((load32(step + kStepKind) & kStepDisabled) == 0) {
        fld_f32(inst + kInstDue);
        fadd(loadf32(step + kStepDelay));
        fstp_f32(inst + kInstDue);
    }
    guest::update_if_immediate(*this, bank, entry);
    frame_leave();
    ret();
}

// SndInstanceStart(inst) = SndInstanceLaunch(inst)
GUEST_FUNCTION(SndInstanceStart, 0x02361A) {
    frame_enter();
    guest::answer(guest::call_cdecl(*this, gva::SndInstanceLaunch, gva::SndInstanceStart, {arg32(0)}));
}

// SndInstanceLaunch(inst): the instance started from its first step, or 0 when it finds no slot
// (it is then deleted).
GUEST_FUNCTION(SndInstanceLaunch, 0x02362B) {
    frame_enter();
    const GuestVa entry = gva::SndInstanceLaunch;
    const GuestVa inst = arg32(0);
    if (inst == 0) return guest::answer(0);
    if (!guest::claim_own_slot(*this, inst, entry)) {
        guest::call_cdecl(*this, gva::SndInstanceDelete, entry, {inst});
        return guest::answer(0);
    }
    guest::reset_steps(inst);
    guest::start(*this, load32(inst + kInstBank), inst, entry);
    guest::answer(inst);
}

// SndInstanceRelease(inst) = SndInstanceStop(inst)
GUEST_FUNCTION(SndInstanceRelease, 0x023A68) {
    frame_enter();
    guest::call_cdecl(*this, gva::SndInstanceStop, gva::SndInstanceRelease, {arg32(0)});
    guest::answer(0);
}

// SndInstanceStop(inst): out of the active list, voices silent, ramps freed; with flag bit 0 its
// slot given back (only when the slot still names it) and the record deleted. 0.
GUEST_FUNCTION(SndInstanceStop, 0x023A79) {
    frame_enter();
    const GuestVa entry = gva::SndInstanceStop;
    const GuestVa inst = arg32(0);
    if (load32(inst + kInstPrev) != 0) store32(load32(inst + kInstPrev) + kInstNext, load32(inst + kInstNext));
    if (load32(inst + kInstNext) != 0) store32(load32(inst + kInstNext) + kInstPrev, load32(inst + kInstPrev));
    store32(inst + kInstPrev, 0);
    store32(inst + kInstNext, 0);
    guest::for_each_voice(*this, inst, gva::SndVoiceStop, entry);
    store32(inst + kInstVoices, 0);
    for (GuestVa ramp = load32(inst + kInstRamps); ramp != 0;) {
        const GuestVa next = load32(ramp + kRampNext);
        guest::call_cdecl(*this, gva::SndFree, entry, {ramp});
        ramp = next;
    }
    store32(inst + kInstRamps, 0);
    if ((load32(inst + kInstFlags) & kInstDeleteOnStop) != 0) {
        const uint32_t slot = load32(inst + kInstSlot);
        if (slot < kSlotCount) {
            const GuestVa e = guest::bank_slot(load32(inst + kInstBank), slot);
            if (load32(e + kSlotInstance) == inst) store32(e + kSlotInstance, 0);
            store32(inst + kInstSlot, kNoSlot);
        }
        guest::call_cdecl(*this, gva::SndInstanceDelete, entry, {inst});
    }
    guest::answer(0);
}

// SndInstanceIsActive(inst): 1 while the instance is in a registered bank's active list.
GUEST_FUNCTION(SndInstanceIsActive, 0x023C1E) {
    frame_enter();
    const GuestVa inst = arg32(0);
    const uint32_t listed = guest::call_cdecl(*this, gva::SndInstanceInActiveList, gva::SndInstanceIsActive, {inst});
    guest::answer(listed == 1 && inst != 0 && load32(inst + kInstPrev) != 0 ? 1 : 0);
}

// SndInstancePause(inst): 0 paused, 1 not in an active list, 2 already paused.
GUEST_FUNCTION(SndInstancePause, 0x02390C) {
    frame_enter();
    const GuestVa entry = gva::SndInstancePause;
    const GuestVa inst = arg32(0);
    if (load32(inst + kInstPrev) == 0) return guest::answer(1);
    if (loadf32(inst + kInstPaused) != K(kNotPaused)) return guest::answer(2);
    call(gva::SndGetTime, entry);
    fstp_f32(inst + kInstPaused);
    guest::for_each_voice(*this, inst, gva::SndVoicePause, entry);
    guest::answer(0);
}

// SndInstanceResume(inst): 0 resumed with its ramps shifted by the paused time, 1 not in an
// active list, 2 not paused. The due time is not shifted.
GUEST_FUNCTION(SndInstanceResume, 0x02398C) {
    frame_enter(4);
    const GuestVa entry = gva::SndInstanceResume, now = cpu.ebp - 4;
    const GuestVa inst = arg32(0);
    if (load32(inst + kInstPrev) == 0) return guest::answer(1);
    if (loadf32(inst + kInstPaused) == K(kNotPaused)) return guest::answer(2);
    call(gva::SndGetTime, entry);
    fstp_f32(now);
    guest::for_each_voice(*this, inst, gva::SndVoiceResume, entry);
    for (GuestVa ramp = load32(inst + kInstRamps); ramp != 0; ramp = load32(ramp + kRampNext)) {
        for (uint32_t field : {kRampStart, kRampEnd}) {
            fld_f32(now);
            fsub(loadf32(inst + kInstPaused));
            fadd(loadf32(ramp + field));
            fstp_f32(ramp + field);
        }
    }
    storef32(inst + kInstPaused, 0.0);
    guest::answer(0);
}
