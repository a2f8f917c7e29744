// Streamed voices: a sound file played through a library buffer of 16 segments that the
// per-frame service refills from the file while the hardware loops over it. The voice holds
// the buffer and one of the bank's 8 stream slots only while it plays.
#include "host/core/translated.h"
#include "title/sound/sound_voice.h"
#include "title/sound/sound_voice_steps.h"
#include "title/sound/wave_support.h"

using namespace snd;

namespace guest {
namespace {
// SndVoicePlayStream and SndVoiceResumeStream: the file reopened when closed, a new buffer
// (levels applied when playing for an instance), a stream slot, 15 segments prefilled and the
// buffer played looped.
void start_stream(Routine& rt, GuestVa entry, GuestVa bank, GuestVa voice, bool apply_levels, GuestVa inst) {
    const GuestVa reader = load32(load32(voice + kVoiceHolder) + kHandleWave);
    if (call_thiscall(rt, gva::SndWaveGetFile, reader, entry) == 0) call_thiscall(rt, gva::WaveFileReopen, reader, entry);
    const uint32_t r = call_cdecl(rt, gva::SndVoiceSetupStream, entry, {bank, voice});
    if (static_cast<int32_t>(r) < 0) uncount_buffer(kLiveStreams);  // a voice without a buffer is never counted down
    if (static_cast<int32_t>(r) < 0 || load32(voice + kVoiceBuffer) == 0) return answer(kNoBuffer);
    if (apply_levels) call_cdecl(rt, gva::SndVoiceApplyParams, entry, {bank, inst, voice});
    store32(voice + kVoiceStreamSlot, 0xFFFFFFFFu);
    if (call_cdecl(rt, gva::SndVoiceReserveStreamSlot, entry, {bank, voice}) != 0) return answer(1);
    const uint32_t prefill = call_cdecl(rt, gva::SndVoicePrefillStream, entry, {voice, load32(voice + kVoiceStart)});
    if (prefill != 0) return answer(prefill);
    if (load32(voice + kVoiceBuffer) == 0) return answer(kNoBuffer);
    const uint32_t played = call_cdecl(rt, gva::SndBufferPlay, entry, {load32(voice + kVoiceBuffer), 0, 0, 1});
    answer(static_cast<int32_t>(played) < 0 ? played : 0);
}
}  // namespace
}  // namespace guest

// SndVoiceCreateStream(bank, name): an idle streamed voice with its sizes learnt from a trial
// buffer, which is given back at once; 0 on failure with everything given back. A path that
// does not fit its 132 bytes is refused.
GUEST_FUNCTION(SndVoiceCreateStream, 0x0264D6) {
    frame_enter(kVoicePathBytes + 4);
    const GuestVa path = cpu.ebp - kVoicePathBytes, voice_slot = cpu.ebp - kVoicePathBytes - 4;
    const GuestVa entry = gva::SndVoiceCreateStream;
    const GuestVa voice = guest::voice_open(*this, path, voice_slot, arg32(0), arg32(1), kStreamSuffix, 1, entry);
    if (voice == 0) return guest::answer(0);
    if (static_cast<int32_t>(guest::call_cdecl(*this, gva::SndVoiceSetupStream, entry, {arg32(0), voice})) < 0) {
        guest::voice_discard(*this, arg32(0), voice, kLiveStreams, entry);
        return guest::answer(0);
    }
    guest::call_cdecl(*this, gva::SndVoiceStopStream, entry, {arg32(0), voice});
    guest::voice_ready(voice, arg32(0));
    guest::answer(voice);
}

// SndVoiceSetupStream(bank, voice): segment and buffer sizes from the format, the data length
// and duration, the progress at the start offset, and a library buffer of 16 segments; 0 or
// the library's negative answer (the counters are raised before the buffer is asked for).
GUEST_FUNCTION(SndVoiceSetupStream, 0x0265DE) {
    frame_enter(kBinsLocal);
    const GuestVa desc = cpu.ebp - kDescLocal, bins = cpu.ebp - kBinsLocal;
    const GuestVa entry = gva::SndVoiceSetupStream;
    const GuestVa bank = arg32(0), voice = arg32(1);
    const GuestVa holder = load32(voice + kVoiceHolder);
    store32(voice + kVoiceRate, load32(holder + kFormatRate));
    const uint32_t align = load16(holder + kFormatBlockAlign);
    uint32_t segment = align + ((load32(holder + kFormatBytesPerSecond) * 3) >> 4);
    if (align != 0) segment -= segment % align;  // a format without alignment keeps the sum
    store32(voice + kVoiceSegment, segment);
    if (load32(voice + kVoiceDataBytes) == 0) {
        const GuestVa info = guest::call_thiscall(*this, gva::SndWaveGetInfo, load32(holder + kHandleWave), entry);
        store32(voice + kVoiceDataBytes, guest::call_thiscall(*this, gva::RiffChunkGetSize, info, entry));
    }
    guest::voice_seconds(*this, voice, load32(voice + kVoiceDataBytes));
    store32(voice + kVoiceBufferBytes, load32(voice + kVoiceSegment) * kVoiceSegments);
    store32(voice + kVoiceEnd, kEndNone);
    store32(voice + kVoiceLoopsFilled, 0);
    store32(voice + kVoiceProgress, load32(voice + kVoiceStart));
    store32(voice + kVoiceLastPlay, load32(voice + kVoiceStart));
    guest::voice_description(desc, kDescStreamFlags, load32(voice + kVoiceBufferBytes), holder + kHandleFormat);
    guest::count_new_buffer(kLiveStreams);
    const uint32_t r = guest::call_cdecl(*this, gva::SndDeviceCreateBuffer, entry,
                                        {load32(bank + kBankDevice), desc, voice + kVoiceBuffer, 0});
    if (static_cast<int32_t>(r) < 0) return guest::answer(r);
    guest::voice_default_bins(*this, load32(voice + kVoiceBuffer), bins, entry);
    store32(bank + kBankBufferBytes, load32(bank + kBankBufferBytes) + load32(voice + kVoiceBufferBytes));
    store32(voice + kVoiceEndSlot, 0xFFFFFFFFu);
    store32(voice + kVoiceStreamSlot, 0xFFFFFFFFu);
    guest::answer(0);
}

// SndVoiceReserveStreamSlot(bank, voice): the first free stream slot, its event signalled as
// the play position enters each of the 16 segments; 0, 2 when the library refuses, 3 when all
// 8 are taken.
GUEST_FUNCTION(SndVoiceReserveStreamSlot, 0x0263D3) {
    frame_enter();
    const GuestVa entry = gva::SndVoiceReserveStreamSlot;
    const GuestVa bank = arg32(0), voice = arg32(1);
    uint32_t k = 0;
    while (k < kStreamSlots && load32(bank + kBankStreamSlots + 4 * k) != 0) ++k;
    if (k == kStreamSlots) return guest::answer(3);
    for (uint32_t j = 0; j < kVoiceSegments; ++j) {
        store32(voice + kVoiceNotes + 8 * j, j * load32(voice + kVoiceSegment));
        store32(voice + kVoiceNotes + 8 * j + 4, load32(kEventTable + 4 * (kEndSlots + k)));
    }
    store32(voice + kVoiceNoteMark, 0xFFFFFFFFu);
    if (static_cast<int32_t>(guest::call_cdecl(*this, gva::SndBufferSetNotifications, entry,
                                              {load32(voice + kVoiceBuffer), kVoiceSegments, voice + kVoiceNotes})) < 0)
        return guest::answer(2);
    store32(bank + kBankStreamSlots + 4 * k, voice);
    store32(voice + kVoiceStreamSlot, k);
    guest::answer(0);
}

// SndVoicePrefillStream(voice, start): all segments but one filled from the start of the data
// (whatever the start offset, which only sets the progress); 0, 1 without a buffer, 2 when the
// lock fails, 3 when the fill fails.
GUEST_FUNCTION(SndVoicePrefillStream, 0x026953) {
    frame_enter(12);
    const GuestVa n = cpu.ebp - 4, region = cpu.ebp - 8, length = cpu.ebp - 12;
    const GuestVa voice = arg32(0);
    store32(n, load32(voice + kVoiceBufferBytes) - load32(voice + kVoiceSegment));
    if (load32(voice + kVoiceBuffer) == 0) return guest::answer(1);
    guest::answer(guest::voice_fill_from_start(*this, voice, arg32(1), load32(n), 0, load32(voice + kVoiceBank),
                                               load32(voice + kVoiceStreamSlot), region, length,
                                               gva::SndVoicePrefillStream));
}

// SndVoicePlayStream(bank, instance, voice): 0 playing, 1 no stream slot (the buffer goes back
// at the next stop), 2 or 3 a failed prefill, or a negative failure.
GUEST_FUNCTION(SndVoicePlayStream, 0x026863) {
    frame_enter();
    guest::start_stream(*this, gva::SndVoicePlayStream, arg32(0), arg32(2), true, arg32(1));
}

// SndVoiceResumeStream(bank, voice): as SndVoicePlayStream without the levels.
GUEST_FUNCTION(SndVoiceResumeStream, 0x026B28) {
    frame_enter();
    guest::start_stream(*this, gva::SndVoiceResumeStream, arg32(0), arg32(1), false, 0);
}

// SndVoiceRestartStream(bank, voice): the buffer played looped again; 0 or the failure.
GUEST_FUNCTION(SndVoiceRestartStream, 0x026A85) {
    frame_enter();
    const uint32_t r =
        guest::call_cdecl(*this, gva::SndBufferPlay, gva::SndVoiceRestartStream, {load32(arg32(1) + kVoiceBuffer), 0, 0, 1});
    guest::answer(static_cast<int32_t>(r) < 0 ? r : 0);
}

// SndVoiceStopStream(bank, voice): back to idle.
GUEST_FUNCTION(SndVoiceStopStream, 0x026AAF) {
    frame_enter();
    guest::call_cdecl(*this, gva::SndVoiceReleaseStream, gva::SndVoiceStopStream, {arg32(0), arg32(1)});
    guest::answer(0);
}

// SndVoiceReleaseStream(bank, voice): the buffer stopped (waiting a bounded while for the
// library to say so) and given back, the reader's pending request cancelled, the slot freed.
GUEST_FUNCTION(SndVoiceReleaseStream, 0x025351) {
    frame_enter(4);
    const GuestVa status = cpu.ebp - 4;
    const GuestVa entry = gva::SndVoiceReleaseStream;
    guest::voice_release(*this, arg32(0), arg32(1), true, status, entry);
    frame_leave();
    ret();
}

// SndVoiceHaltStream(bank, voice): stopped and its slot freed; the buffer stays.
GUEST_FUNCTION(SndVoiceHaltStream, 0x026AC6) {
    frame_enter();
    const GuestVa entry = gva::SndVoiceHaltStream;
    if (load32(arg32(1) + kVoiceBuffer) != 0)
        guest::call_cdecl(*this, gva::SndBufferStop, entry, {load32(arg32(1) + kVoiceBuffer)});
    guest::voice_free_slot(*this, arg32(0), arg32(1), true, entry);
    guest::answer(0);
}
