// The bank update: for every active instance the steps whose time has come (start or stop a
// wave, start a ramp, call back, start a sub-sound, loop back to a label, end), then the ramps,
// the sounding voices' status and parameters, the emitters and the slot queues. The action of a
// step kind comes from the title's step-action table. A loop whose body takes no time runs once
// per update, and every instance after it in that update runs at most one step.
#include "host/core/translated.h"
#include "title/files/table_calls.h"
#include "title/sound/sound_def.h"
#include "title/sound/sound_instance.h"
#include "title/sound/sound_names.h"
#include "title/sound/sound_play.h"

using namespace snd;

namespace {
constexpr float kHeld = 9999999.0f;  // the due time of a sound held at its step
enum class Stage { kStart, kInstanceLoop, kStepLoop, kNextInstance };
// What became of the update after a step's action.
enum class After { kGoOn, kEnded, kJumped };
}  // namespace

namespace guest {
namespace {
// The update's frame: the clock, the zero-time guard, the instance and the one after it.
GuestVa now_local() { return cpu.ebp - 4; }
GuestVa guard_local() { return cpu.ebp - 8; }
GuestVa inst_local() { return cpu.ebp - 12; }
GuestVa next_local() { return cpu.ebp - 16; }
constexpr uint32_t kFrameBytes = 16;

GuestVa step_at(GuestVa def, int32_t i) { return load32(def + kDefSteps) + static_cast<uint32_t>(i) * kStepBytes; }

void sub_sound(Routine& rt, GuestVa bank, GuestVa inst, GuestVa step, GuestVa entry) {
    if (load32(step + kStepName) == 0) return;
    const GuestVa child = without_immediate(
        rt, bank, gva::SndSetPlayByName, entry,
        {load32(inst + kInstSet), load32(step + kStepName), load32(step + kStepStart), load32(step + kStepParam), 0});
    if (child != 0) store32(child + kInstFlags, load32(child + kInstFlags) | kInstDeleteOnStop);
}

// The loop step: counts its repeats, else jumps back to the earliest label of its name; a body
// without any delay sets the guard.
void loop(Routine& rt, GuestVa inst, GuestVa step, GuestVa entry) {
    if (load32(step + kStepCount) != 0) {
        store32(step + kStepRestart, load32(step + kStepRestart) + 1);
        if (load_s32(step + kStepRestart) >= load_s32(step + kStepCount)) {
            store32(step + kStepRestart, 0);
            return;
        }
    }
    const GuestVa def = load32(inst + kInstDef);
    const int32_t at = static_cast<int32_t>((step - load32(def + kDefSteps)) / kStepBytes);
    for (int32_t j = static_cast<int32_t>(call_cdecl(rt, gva::SndDefFindStepBack, entry, {def, uint32_t(at - 1), kStepLabel}));
         j >= 0; j = static_cast<int32_t>(call_cdecl(rt, gva::SndDefFindStepBack, entry, {def, uint32_t(j - 1), kStepLabel}))) {
        const GuestVa label = step_at(def, j);
        if (load32(label + kStepName) == 0 || load32(step + kStepName) == 0 ||
            !names_equal(rt, load32(label + kStepName), load32(step + kStepName), entry))
            continue;
        if (!(loadf32(step + kStepDelay) > K(kNotPaused)) && !(loadf32(label + kStepDelay) > K(kNotPaused))) {
            store32(guard_local(), 1);
            for (GuestVa s = label; s != step; s += kStepBytes) {
                if (!(loadf32(s + kStepDelay) < K(kLoopMinDelay))) {
                    store32(guard_local(), 0);
                    break;
                }
            }
        }
        store32(inst + kInstStep, label);
    }
    store32(load32(inst + kInstStep) + kStepRestart, 0);
}

// Runs the action of the step's kind. A table entry that names none of the actions is followed
// as the title's indirect jump, which goes on with the update on its frame.
After run_action(Routine& rt, GuestVa bank, GuestVa inst, GuestVa step, GuestVa entry) {
    const uint32_t kind = load32(step + kStepKind) - 1;
    if (kind > 7) return After::kGoOn;
    switch (GuestVa action = jump_table_entry(kStepActions, kind)) {
        case kActionStartWave: call_cdecl(rt, gva::SndStepStartWave, entry, {inst, step}); break;
        case kActionStopWave: call_cdecl(rt, gva::SndStepStopVoice, entry, {inst}); break;
        case kActionRamp: call_cdecl(rt, gva::SndStepStartRamp, entry, {inst, step, load32(now_local())}); break;
        case kActionCallback:
            call_cdecl(rt, gva::SndBankRunCallback, entry, {bank, load32(step + kStepName), load32(step + kStepArg)});
            break;
        case kActionSubSound:
            sub_sound(rt, bank, inst, step, entry);
            break;
        case kActionLoop:
            loop(rt, inst, step, entry);
            break;
        case kActionEnd:
            without_immediate(rt, bank, gva::SndInstanceStop, entry, {inst});
            return After::kEnded;
        case kActionNone: break;
        default:
            rt.jump_indirect(action);
            return After::kJumped;
    }
    return After::kGoOn;
}

// The steps of the instance in the frame whose time has come; false when the update went on
// elsewhere.
bool run_steps(Routine& rt, GuestVa bank, GuestVa entry) {
    const GuestVa inst = load32(inst_local());
    while (load32(bank + kBankActive) != 0 && load32(inst + kInstStep) != 0) {
        const GuestVa step = load32(inst + kInstStep);
        if (!(loadf32(now_local()) >= loadf32(inst + kInstDue)) && (load32(step + kStepKind) & kStepDisabled) == 0)
            return true;
        const After after = run_action(rt, bank, inst, step, entry);
        if (after == After::kJumped) return false;
        if (after == After::kEnded || load32(kCurrentInstance) == 0) return true;
        if (load32(inst + kInstStep) == 0) continue;
        const GuestVa def = load32(inst + kInstDef);
        const GuestVa next = load32(inst + kInstStep) + kStepBytes;
        store32(inst + kInstStep, next);
        if (next >= load32(def + kDefSteps) + load32(def + kDefStepCount) * kStepBytes) {
            store32(inst + kInstStep, 0);
            continue;
        }
        if ((load32(next + kStepKind) & kStepDisabled) == 0) {
            if (loadf32(next + kStepDelay) < K(kNotPaused)) {
                storef32(inst + kInstDue, kHeld);
            } else {
                rt.fld_f32(inst + kInstDue);
                rt.fadd(loadf32(next + kStepDelay));
                rt.fstp_f32(inst + kInstDue);
            }
        }
        if (load32(guard_local()) != 0) return true;
    }
    return true;
}

// Ramps, then the status and parameters of every sounding voice, of each running instance.
void refresh_running(Routine& rt, GuestVa bank, GuestVa entry) {
    for (GuestVa inst = load32(bank + kBankActive); inst != 0; inst = load32(inst + kInstNext)) {
        if (loadf32(inst + kInstPaused) != K(kNotPaused)) continue;
        for (GuestVa r = load32(inst + kInstRamps); r != 0;)
            r = call_cdecl(rt, gva::SndRampUpdate, entry, {bank, r, load32(now_local())});
        for (GuestVa v = load32(inst + kInstVoices); v != 0;) {
            const GuestVa next = load32(v + kVoiceNext);
            call_cdecl(rt, gva::SndVoiceUpdateStatus, entry, {v});
            if ((load32(v + kVoiceFlags) & kVoicePlaying) != 0) {
                call_cdecl(rt, gva::SndVoiceApplyParams, entry, {bank, inst, v});
            } else {
                store32(load32(v + kVoicePrev) + kVoiceNext, next);
                if (next != 0) store32(next + kVoicePrev, load32(v + kVoicePrev));
                store32(v + kVoicePrev, 0);
                store32(v + kVoiceNext, 0);
            }
            v = next;
        }
    }
}

// The update from stage on, on its frame; leaves the frame and returns 0.
void bank_update(Routine& rt, Stage stage, GuestVa entry) {
    const GuestVa bank = arg32(0);
    if (stage == Stage::kStart) {
        store32(guard_local(), 0);
        rt.call(gva::SndGetTime, entry);
        rt.fstp_f32(now_local());
        store32(inst_local(), load32(bank + kBankActive));
        stage = load32(inst_local()) == 0 ? Stage::kNextInstance : Stage::kInstanceLoop;
        if (load32(inst_local()) == 0) store32(next_local(), 0);
    }
    for (;;) {
        if (stage == Stage::kInstanceLoop) {
            store32(next_local(), load32(load32(inst_local()) + kInstNext));
            store32(kCurrentInstance, load32(inst_local()));
            stage = Stage::kStepLoop;
        }
        if (stage == Stage::kStepLoop) {
            if (!run_steps(rt, bank, entry)) return;
            stage = Stage::kNextInstance;
        }
        store32(inst_local(), load32(next_local()));
        if (load32(inst_local()) == 0 || load32(bank + kBankActive) == 0) break;
        stage = Stage::kInstanceLoop;
    }
    for (GuestVa r = load32(bank + kBankRamps); r != 0;)
        r = call_cdecl(rt, gva::SndRampUpdate, entry, {bank, r, load32(now_local())});
    refresh_running(rt, bank, entry);
    call_cdecl(rt, gva::SndEmittersUpdate, entry, {bank});
    if (load8(kLoadWaiting) == 0) call_cdecl(rt, gva::SndSlotQueuesUpdate, entry, {bank});
    cpu.eax = 0;
    frame_leave();
    ret();
}
}  // namespace
}  // namespace guest

// SndBankUpdate(bank): 0.
GUEST_FUNCTION(SndBankUpdate, 0x01FDCF) {
    frame_enter(guest::kFrameBytes);
    guest::bank_update(*this, Stage::kStart, gva::SndBankUpdate);
}

// The update's instance loop, step loop and way back to the instance loop, on its frame.
GUEST_FUNCTION(SndBankUpdateInstanceLoop, 0x01FDF2) {
    guest::bank_update(*this, Stage::kInstanceLoop, gva::SndBankUpdate);
}
GUEST_FUNCTION(SndBankUpdateStepLoop, 0x01FE26) { guest::bank_update(*this, Stage::kStepLoop, gva::SndBankUpdate); }
GUEST_FUNCTION(SndBankUpdateNextInstance, 0x0200FA) {
    guest::bank_update(*this, Stage::kNextInstance, gva::SndBankUpdate);
}

// SndStepStartWave(inst, step): the step's voice gets its parameters and starts at the step's
// position; 0.
GUEST_FUNCTION(SndStepStartWave, 0x02034C) {
    frame_enter();
    const GuestVa inst = arg32(0), step = arg32(1), voice = load32(step + kStepVoice);
    if (voice != 0) {
        store32(voice + kVoiceLevel, load32(step + kStepLevel));
        store32(voice + kVoicePan, load32(step + kStepPan));
        store32(voice + kVoiceRatio, load32(step + kStepRatio));
        store32(voice + kVoiceRestart, load32(step + kStepRestart));
        if (load32(step + kStepCount) != 1) store32(voice + kVoiceFlags, load32(voice + kVoiceFlags) | kVoiceLooped);
        if ((load32(step + kStepFlags) & 1) != 0)
            store32(voice + kVoiceFlags, load32(voice + kVoiceFlags) | kVoiceSecondGroup);
        guest::call_cdecl(*this, gva::SndVoiceStart, gva::SndStepStartWave,
                         {load32(inst + kInstBank), inst, voice, load32(step + kStepStart)});
    }
    guest::answer(0);
}

// SndStepStopVoice(inst): the voice of the step the current step names stopped; 0.
GUEST_FUNCTION(SndStepStopVoice, 0x01F87C) {
    frame_enter();
    const GuestVa inst = arg32(0), def = load32(inst + kInstDef);
    const int32_t target = load_s32(load32(inst + kInstStep) + kStepStart);
    if (target >= 0 && target < load_s32(def + kDefStepCount)) {
        const GuestVa step = guest::step_at(def, target);
        if ((load32(step + kStepKind) & kStepDisabled) == 0 && load32(step + kStepVoice) != 0)
            guest::call_cdecl(*this, gva::SndVoiceStop, gva::SndStepStopVoice, {load32(inst + kInstBank), load32(step + kStepVoice)});
    }
    guest::answer(0);
}

// SndBankStopInstances(bank): every active instance stopped.
GUEST_FUNCTION(SndBankStopInstances, 0x0203FF) {
    frame_enter();
    const GuestVa bank = arg32(0);
    for (GuestVa inst = load32(bank + kBankActive); inst != 0;) {
        const GuestVa next = load32(inst + kInstNext);
        guest::without_immediate(*this, bank, gva::SndInstanceStop, gva::SndBankStopInstances, {inst});
        inst = next;
    }
    frame_leave();
    ret();
}

// SndBankStopAll(bank) = SndBankStopInstances(bank)
GUEST_FUNCTION(SndBankStopAll, 0x020457) {
    frame_enter();
    guest::call_cdecl(*this, gva::SndBankStopInstances, gva::SndBankStopAll, {arg32(0)});
    frame_leave();
    ret();
}
