// A voice's start into its instance's voice list, its status bits kept in step with the
// library, its destruction, and a debugging play that waits for a voice to end.
#include "host/core/translated.h"
#include "title/common/common_names.h"
#include "title/sound/sound_voice.h"
#include "title/sound/sound_voice_steps.h"

using namespace snd;

namespace guest {
namespace {
bool instance_has_voice(GuestVa inst, GuestVa voice) {
    if (inst == 0) return false;
    for (GuestVa v = load32(inst + kInstVoices); v != 0; v = load32(v + kVoiceNext))
        if (v == voice) return true;
    return false;
}
}  // namespace
}  // namespace guest

// SndVoiceUpdateStatus(voice): the status bits from the library (0x08 playing or 0x20
// stopped, 0x10 looping); a voice without a buffer or whose status cannot be had is stopped.
GUEST_FUNCTION(SndVoiceUpdateStatus, 0x024619) {
    frame_enter(4);
    const GuestVa status = cpu.ebp - 4;
    const GuestVa voice = arg32(0);
    store32(voice + kVoiceFlags, load32(voice + kVoiceFlags) & ~(kVoicePlaying | kVoiceLoopingNow | kVoiceStopped));
    if (load32(voice + kVoiceBuffer) == 0) {
        store32(voice + kVoiceFlags, load32(voice + kVoiceFlags) | kVoiceStopped);
        return guest::answer(0xFFFFFFFFu);
    }
    const uint32_t r =
        guest::call_cdecl(*this, gva::SndBufferGetStatus, gva::SndVoiceUpdateStatus, {load32(voice + kVoiceBuffer), status});
    if (static_cast<int32_t>(r) < 0) {
        store32(voice + kVoiceFlags, load32(voice + kVoiceFlags) | kVoiceStopped);
        return guest::answer(r);
    }
    uint32_t bits = (load32(status) & kStatusPlaying) != 0 ? kVoicePlaying : kVoiceStopped;
    if ((load32(status) & kStatusLooping) != 0) bits |= kVoiceLoopingNow;
    store32(voice + kVoiceFlags, load32(voice + kVoiceFlags) | bits);
    guest::answer(0);
}

// SndInstanceHasVoice(instance, voice): 1 when the instance's list holds the voice.
GUEST_FUNCTION(SndInstanceHasVoice, 0x024CCB) {
    frame_enter();
    guest::answer(guest::instance_has_voice(arg32(0), arg32(1)) ? 1 : 0);
}

// SndVoiceStart(bank, instance, voice, position): a voice already in the instance's list is
// stopped and unlinked first; then a stream plays from the position, or a buffer voice gets its
// levels and plays from the position rounded up to 128 bytes; on success the voice heads the
// instance's list. 0, 1 a failed stream, 2 a failed buffer voice.
GUEST_FUNCTION(SndVoiceStart, 0x024D1E) {
    frame_enter();
    const GuestVa entry = gva::SndVoiceStart;
    const GuestVa bank = arg32(0), inst = arg32(1), voice = arg32(2);
    if (!guest::instance_has_voice(inst, voice)) store32(voice + kVoicePrev, 0);
    if (load32(voice + kVoicePrev) != 0) guest::call_cdecl(*this, gva::SndVoiceStop, entry, {bank, voice});
    uint32_t r = 0, failure = 0;
    if (guest::voice_streamed(voice)) {
        store32(voice + kVoiceStart, arg32(3));
        r = guest::call_cdecl(*this, gva::SndVoicePlayStream, entry, {bank, inst, voice});
        failure = 1;
    } else {
        guest::call_cdecl(*this, gva::SndVoiceApplyParams, entry, {bank, inst, voice});
        store32(cpu.ebp + 20, (arg32(3) + 127) & ~127u);
        guest::call_cdecl(*this, gva::SndBufferSetPosition, entry, {load32(voice + kVoiceBuffer), arg32(3)});
        r = guest::call_cdecl(*this, gva::SndVoicePlayBuffer, entry, {bank, voice});
        failure = 2;
    }
    if (r != 0) return guest::answer(failure);
    if (inst != 0) {
        store32(voice + kVoiceNext, load32(inst + kInstVoices));
        store32(voice + kVoicePrev, inst + kInstListNode);
        store32(inst + kInstVoices, voice);
        if (load32(voice + kVoiceNext) != 0) store32(load32(voice + kVoiceNext) + kVoicePrev, voice);
    }
    guest::answer(0);
}

// SndVoiceDestroy(bank, voice): stopped and unlinked, waited for (a bounded while), a buffer
// voice's pending file request cancelled, the library object given back once and the record
// and its holder freed.
GUEST_FUNCTION(SndVoiceDestroy, 0x024B9A) {
    frame_enter(4);
    const GuestVa status = cpu.ebp - 4;
    const GuestVa entry = gva::SndVoiceDestroy;
    const GuestVa bank = arg32(0), voice = arg32(1);
    guest::call_cdecl(*this, gva::SndVoiceStop, entry, {bank, voice});
    guest::wait_buffer_stopped(*this, load32(voice + kVoiceBuffer), status, entry);
    if (!guest::voice_streamed(voice)) guest::voice_cancel_request(*this, voice, entry);
    if (load32(voice + kVoiceBuffer) != 0) {
        guest::bank_drop_bytes(bank, voice);
        guest::voice_release_library_buffer(*this, voice, guest::voice_streamed(voice) ? kLiveStreams : kLiveBuffers,
                                            entry);
    }
    guest::call_cdecl(*this, gva::WaveClose, entry, {load32(voice + kVoiceHolder)});
    guest::call_cdecl(*this, gva::SndFree, entry, {voice});
    guest::answer(0);
}

// SndVoicePlayBlocking(bank, voice, name): plays the voice without an instance and polls its
// status until it has stopped, or until it reports looping, which never ends by itself.
GUEST_FUNCTION(SndVoicePlayBlocking, 0x024F2B) {
    frame_enter();
    const GuestVa entry = gva::SndVoicePlayBlocking;
    guest::call_cdecl(*this, gva::EmptyStub, entry, {kMsgPlayBlocking, arg32(2) != 0 ? arg32(2) : kMsgNoName});
    guest::call_cdecl(*this, gva::SndVoiceStart, entry, {arg32(0), 0, arg32(1), 0});
    do {
        guest::call_cdecl(*this, gva::SndVoiceUpdateStatus, entry, {arg32(1)});
    } while ((load32(arg32(1) + kVoiceFlags) & (kVoiceStopped | kVoiceLoopingNow)) == 0);
    guest::answer(kVoiceStopped);
}
