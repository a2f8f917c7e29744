// Voice operations by kind: the sound manager creates, duplicates, stops, pauses and resumes
// voices through these without caring whether a voice is a buffer voice or a streamed one.
#include "host/core/translated.h"
#include "title/common/common_names.h"
#include "title/sound/sound_voice.h"

using namespace snd;

// SndVoiceSetPosition(voice, position): the buffer's play position, rounded up to a multiple
// of 128 bytes (the rounded value kept in the argument slot).
GUEST_FUNCTION(SndVoiceSetPosition, 0x024995) {
    frame_enter();
    store32(cpu.ebp + 12, (arg32(1) + 127) & ~127u);
    guest::call_cdecl(*this, gva::SndBufferSetPosition, gva::SndVoiceSetPosition,
                     {load32(arg32(0) + kVoiceBuffer), arg32(1)});
    guest::answer(0);
}

// SndVoiceCreate(bank, name, flags): a streamed voice for flag 0x02, else a buffer voice (its
// file opened with option 1 unless flag 0x40 is set); the flags replace the voice's own.
GUEST_FUNCTION(SndVoiceCreate, 0x0249B8) {
    frame_enter(4);
    const GuestVa voice = cpu.ebp - 4;
    const GuestVa entry = gva::SndVoiceCreate;
    if ((arg32(2) & kVoiceStreamed) != 0)
        store32(voice, guest::call_cdecl(*this, gva::SndVoiceCreateStream, entry, {arg32(0), arg32(1)}));
    else
        store32(voice, guest::call_cdecl(*this, gva::SndVoiceCreateBuffer, entry,
                                        {arg32(0), arg32(1), (arg32(2) & kVoiceRetain) == 0 ? 1u : 0u}));
    if (load32(voice) != 0) store32(load32(voice) + kVoiceFlags, arg32(2));
    guest::answer(load32(voice));
}

// SndVoiceDuplicate(bank, voice): a buffer voice's duplicate; a streamed voice is its own
// (one stream serves every instance); 0 for 0. The result is kept in the voice argument slot.
GUEST_FUNCTION(SndVoiceDuplicate, 0x024A1B) {
    frame_enter();
    const GuestVa entry = gva::SndVoiceDuplicate;
    if (arg32(1) == 0) return guest::answer(0);
    if (guest::voice_streamed(arg32(1)))
        store32(cpu.ebp + 12, guest::call_cdecl(*this, gva::ReturnSecondArg, entry, {arg32(0), arg32(1)}));
    else
        store32(cpu.ebp + 12, guest::call_cdecl(*this, gva::SndVoiceDuplicateBuffer, entry, {arg32(0), arg32(1)}));
    guest::answer(arg32(1));
}

// SndVoiceReleaseDuplicate(bank, voice): a buffer voice's duplicate freed; nothing for a
// streamed voice.
GUEST_FUNCTION(SndVoiceReleaseDuplicate, 0x024A62) {
    frame_enter();
    const GuestVa entry = gva::SndVoiceReleaseDuplicate;
    if (guest::voice_streamed(arg32(1)))
        guest::call_cdecl(*this, gva::EmptyStub, entry, {arg32(0), arg32(1)});
    else
        guest::call_cdecl(*this, gva::SndVoiceFreeDuplicate, entry, {arg32(0), arg32(1)});
    frame_leave();
    ret();
}

// SndVoiceStop(bank, voice): stopped by kind and unlinked from its instance's voice list (the
// first voice's previous link is the instance's head node, so the head moves on too).
GUEST_FUNCTION(SndVoiceStop, 0x024A96) {
    frame_enter();
    const GuestVa entry = gva::SndVoiceStop;
    const GuestVa voice = arg32(1);
    guest::call_cdecl(*this, guest::voice_streamed(voice) ? gva::SndVoiceStopStream : gva::SndVoiceStopBuffer, entry, {arg32(0), voice});
    if (load32(voice + kVoicePrev) != 0) store32(load32(voice + kVoicePrev) + kVoiceNext, load32(voice + kVoiceNext));
    if (load32(voice + kVoiceNext) != 0) store32(load32(voice + kVoiceNext) + kVoicePrev, load32(voice + kVoicePrev));
    store32(voice + kVoicePrev, 0);
    store32(voice + kVoiceNext, 0);
    guest::answer(0);
}

// SndVoicePause(bank, voice): stopped by kind; the voice stays in its instance's list.
GUEST_FUNCTION(SndVoicePause, 0x024B2E) {
    frame_enter();
    const GuestVa voice = arg32(1);
    guest::call_cdecl(*this, guest::voice_streamed(voice) ? gva::SndVoiceStopStream : gva::SndVoiceStopBuffer, gva::SndVoicePause,
                     {arg32(0), voice});
    guest::answer(0);
}

// SndVoiceResume(bank, voice): started again by kind; the result is dropped.
GUEST_FUNCTION(SndVoiceResume, 0x024B64) {
    frame_enter();
    const GuestVa voice = arg32(1);
    guest::call_cdecl(*this, guest::voice_streamed(voice) ? gva::SndVoiceResumeStream : gva::SndVoiceResumeBuffer, gva::SndVoiceResume,
                     {arg32(0), voice});
    guest::answer(0);
}

// SndVoiceSetupFromDefinition(bank, instance, voice): the instance's step's levels, loop count
// and loop start copied into the step's voice, its looping and second-set flags raised as the
// step asks; a streamed voice's buffer is started looped again.
GUEST_FUNCTION(SndVoiceSetupFromDefinition, 0x024E2F) {
    frame_enter();
    const GuestVa step = load32(arg32(1) + kInstStep);
    const GuestVa v = load32(step + kStepVoice);
    store32(v + kVoiceLevel, load32(step + kStepLevel));
    store32(v + kVoicePan, load32(step + kStepPan));
    store32(v + kVoicePitch, load32(step + kStepRatio));
    store32(v + kVoiceLoopStart, load32(step + kStepRestart));
    store32(v + kVoiceLoops, load32(step + kStepCount));
    if (load32(step + kStepCount) != 1) store32(v + kVoiceFlags, load32(v + kVoiceFlags) | kVoiceLooping);
    if ((load32(step + kStepFlags) & kStepSecondSet) != 0)
        store32(v + kVoiceFlags, load32(v + kVoiceFlags) | kVoiceSecondSet);
    if (guest::voice_streamed(arg32(2)))
        guest::call_cdecl(*this, gva::SndVoiceRestartStream, gva::SndVoiceSetupFromDefinition, {arg32(0), arg32(2)});
    guest::answer(0);
}

// SndVoiceGetDuration(voice): the length in seconds, on the x87 stack.
GUEST_FUNCTION(SndVoiceGetDuration, 0x024F1D) {
    frame_enter();
    fld_f32(arg32(0) + kVoiceSeconds);
    frame_leave();
    ret();
}
