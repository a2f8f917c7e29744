/*
 * Carries out on guest memory the steps of building, filling and taking down a voice for both
 * kinds of voice routine. A voice begins in voice_open, gets its neutral levels and length from
 * voice_ready and voice_seconds, and ends through voice_release or, when set-up failed,
 * voice_discard. Both endings take the buffer's bytes off the bank and lower the live counters as
 * the buffer goes. The voice's buffer word guards this: it is cleared on release, so a second
 * voice_release skips the buffer steps.
 */
#include "title/sound/sound_voice_steps.h"

#include <cstdio>

#include "host/core/translated.h"
#include "title/console/crt/crt_names.h"
#include "title/console/system/system_names.h"
#include "title/sound/sound_voice.h"

using namespace snd;

namespace guest {
namespace {
// Polls of a stopped buffer's status before the wait gives up: the library reports a stopped
// buffer at the next poll, so this only ends a wait that would otherwise never end.
constexpr unsigned kStopPolls = 256;

// The count stops at kVoicePathBytes, so text without a terminator is not read past that; a length
// at the cap already makes voice_path refuse.
uint32_t text_length(GuestVa va) {
    uint32_t n = 0;
    while (n < kVoicePathBytes && load8(va + n) != 0) ++n;
    return n;
}
}  // namespace

bool voice_path(Routine& rt, GuestVa path, GuestVa bank, GuestVa name, GuestVa suffix, GuestVa entry) {
    const uint32_t joined = text_length(bank + kBankFolder) + text_length(name) + text_length(suffix);
    // Equality is refused too, because the terminating zero needs the last byte.
    if (joined >= kVoicePathBytes) {
        std::fprintf(stderr, "sound: voice file path of %u or more characters refused\n", kVoicePathBytes);
        return false;
    }
    call_cdecl(rt, gva::CrtStrcpy, entry, {path, bank + kBankFolder});
    call_cdecl(rt, gva::CrtStrcat, entry, {path, name});
    call_cdecl(rt, gva::CrtStrcat, entry, {path, suffix});
    return true;
}

// Clearing first leaves the words at offsets 16 and 20 zero, which no later store sets.
void voice_description(GuestVa desc, uint32_t flags, uint32_t bytes, GuestVa format) {
    for (uint32_t o = 0; o < kDescBytes; o += 4) store32(desc + o, 0);
    store32(desc + 0, kDescBytes);
    store32(desc + 4, flags);
    store32(desc + 8, bytes);
    store32(desc + 12, format);
}

// Pair k lies at scratch + 8 + 8k, so the sixth ends at byte 56. The header holds the pairs' guest
// address, so scratch must stay valid through the call.
void voice_default_bins(Routine& rt, GuestVa buffer, GuestVa scratch, GuestVa entry) {
    const GuestVa pairs = scratch + 8;
    for (uint32_t k = 0; k < 6; ++k) {
        store32(pairs + 8 * k, k);
        store32(pairs + 8 * k + 4, 0);
    }
    store32(scratch + 0, 6);
    store32(scratch + 4, pairs);
    call_cdecl(rt, gva::SndBufferSetMixBins, entry, {buffer, scratch});
}

void wait_buffer_stopped(Routine& rt, GuestVa buffer, GuestVa status, GuestVa entry) {
    for (unsigned polls = 0;; ++polls) {
        const uint32_t r = call_cdecl(rt, gva::SndBufferGetStatus, entry, {buffer, status});
        // The status word is read only after a successful call; a failed one ends the wait.
        if (static_cast<int32_t>(r) < 0 || (load32(status) & kStatusPlaying) == 0) return;
        if (polls == kStopPolls) {
            std::fprintf(stderr, "sound: buffer %08X still playing %u polls after its stop; going on\n", buffer,
                         kStopPolls);
            return;
        }
    }
}

void voice_cancel_request(Routine& rt, GuestVa voice, GuestVa entry) {
    const GuestVa holder = load32(voice + kVoiceHolder);
    if (holder == 0 || load32(holder + kHandleWave) == 0) return;
    const uint32_t request = call_thiscall(rt, gva::SndWaveGetRequest, load32(holder + kHandleWave), entry);
    if (request == 0) return;
    const GuestVa table = call_cdecl(rt, gva::SndLoaderTable, entry);
    call_slot(rt, table, kFuncCancel, entry, {request});
    call_slot(rt, table, kFuncRelease, entry, {request});
}

// Slot 0 is a real slot and only a negative word means none, so storing -1 makes a second call do
// nothing.
void voice_free_slot(Routine& rt, GuestVa bank, GuestVa voice, bool stream, GuestVa entry) {
    const uint32_t field = stream ? kVoiceStreamSlot : kVoiceEndSlot;
    if (load_s32(voice + field) < 0) return;
    const uint32_t slot = load32(voice + field);
    // End and stream slots share one event table, stream events following the end ones: stream
    // slot 2 uses event kEndSlots + 2 but entry 2 of the bank's stream slots.
    const uint32_t event = stream ? kEndSlots + slot : slot;
    call_stdcall(rt, gva::SysResetEvent, entry, {load32(kEventTable + 4 * event)});
    store32(bank + (stream ? kBankStreamSlots : kBankEndSlots) + 4 * load32(voice + field), 0);
    store32(voice + field, 0xFFFFFFFFu);
}

void voice_release_library_buffer(Routine& rt, GuestVa voice, GuestVa kind_counter, GuestVa entry) {
    uncount_buffer(kind_counter);
    call_cdecl(rt, gva::SndBufferRelease, entry, {load32(voice + kVoiceBuffer)});
    store32(voice + kVoiceBuffer, 0);
}

void voice_release(Routine& rt, GuestVa bank, GuestVa voice, bool stream, GuestVa status, GuestVa entry) {
    if (load32(voice + kVoiceBuffer) != 0) {
        bank_drop_bytes(bank, voice);
        call_cdecl(rt, gva::SndBufferStop, entry, {load32(voice + kVoiceBuffer)});
        wait_buffer_stopped(rt, load32(voice + kVoiceBuffer), status, entry);
        voice_release_library_buffer(rt, voice, stream ? kLiveStreams : kLiveBuffers, entry);
    }
    // Outside the buffer test, so a voice that has no buffer still gives up its request and slot.
    // The holder and the record remain for the caller.
    voice_cancel_request(rt, voice, entry);
    voice_free_slot(rt, bank, voice, stream, entry);
}

// start goes only into the progress and last-play words; the buffer and the holder are both
// rewound to 0.
uint32_t voice_fill_from_start(Routine& rt, GuestVa voice, uint32_t start, uint32_t bytes, GuestVa fill_voice,
                               GuestVa fill_bank, uint32_t fill_slot, GuestVa region, GuestVa length, GuestVa entry) {
    store32(voice + kVoiceEnd, kEndNone);
    store32(voice + kVoiceWrite, 0);
    store32(voice + kVoiceProgress, start);
    store32(voice + kVoiceLastPlay, start);
    call_cdecl(rt, gva::SndBufferSetPosition, entry, {load32(voice + kVoiceBuffer), 0});
    store32(load32(voice + kVoiceHolder) + kHandlePosition, 0);
    if (static_cast<int32_t>(call_cdecl(rt, gva::SndBufferLock, entry,
                                       {load32(voice + kVoiceBuffer), 0, bytes, region, length, 0, 0, 0})) < 0)
        return 2;
    // The fill and the unlock use the region and length the lock handed back, not the bytes asked
    // for.
    if (call_cdecl(rt, gva::SndVoiceFill, entry, {fill_voice, fill_bank, fill_slot, load32(region), load32(length)}) != 0)
        return 3;
    call_cdecl(rt, gva::SndBufferUnlock, entry, {load32(voice + kVoiceBuffer), load32(region), load32(length), 0, 0});
    // The write offset wraps at the buffer's end: 4096 bytes locked in a 16384-byte buffer give
    // 4096, a full 16384 give 0.
    const uint32_t size = load32(voice + kVoiceBufferBytes);
    store32(voice + kVoiceWrite, size != 0 ? load32(length) % size : 0);  // a zero-sized buffer never divides
    return 0;
}

// The voice's own size word stays, so callers test the buffer word first to subtract only once.
void bank_drop_bytes(GuestVa bank, GuestVa voice) {
    store32(bank + kBankBufferBytes, load32(bank + kBankBufferBytes) - load32(voice + kVoiceBufferBytes));
}

void count_new_buffer(GuestVa kind_counter) {
    store32(kLiveVoices, load32(kLiveVoices) + 1);
    store32(kind_counter, load32(kind_counter) + 1);
}

// Undoes one count_new_buffer and must get the same kind_counter.
void uncount_buffer(GuestVa kind_counter) {
    store32(kind_counter, load32(kind_counter) - 1);
    store32(kLiveVoices, load32(kLiveVoices) - 1);
}

GuestVa voice_open(Routine& rt, GuestVa path, GuestVa voice_slot, GuestVa bank, GuestVa name, GuestVa suffix, uint32_t option,
                   GuestVa entry) {
    if (!voice_path(rt, path, bank, name, suffix, entry)) return 0;
    store32(voice_slot, call_cdecl(rt, gva::SndAllocZeroed, entry, {kVoiceBytes}));
    const GuestVa voice = load32(voice_slot);
    if (voice == 0) return 0;
    store32(voice + kVoiceHolder, call_cdecl(rt, gva::WaveOpen, entry, {path, option}));
    if (load32(voice + kVoiceHolder) == 0) {
        // voice_slot still holds the freed address after this, so callers must go by the returned
        // 0.
        call_cdecl(rt, gva::SndFree, entry, {voice});
        return 0;
    }
    return voice;
}

// Expects count_new_buffer to have run: either branch lowers the counters exactly once.
void voice_discard(Routine& rt, GuestVa bank, GuestVa voice, GuestVa kind_counter, GuestVa entry) {
    if (load32(voice + kVoiceBuffer) != 0) {
        bank_drop_bytes(bank, voice);
        voice_release_library_buffer(rt, voice, kind_counter, entry);
    } else {
        uncount_buffer(kind_counter);
    }
    call_cdecl(rt, gva::WaveClose, entry, {load32(voice + kVoiceHolder)});
    call_cdecl(rt, gva::SndFree, entry, {voice});
}

// SndVoiceApplyParams multiplies by the level and adds the pan, so 1 and 0 leave the bank's and
// instance's factors unchanged.
void voice_ready(GuestVa voice, GuestVa bank) {
    store32(voice + kVoiceBank, bank);
    storef32(voice + kVoiceLevel, 1.0f);
    storef32(voice + kVoicePan, 0.0f);
    storef32(voice + kVoicePitch, 1.0f);
}

// Needs the holder from voice_open. For example, 88200 bytes at 44100 bytes per second give 2.0.
void voice_seconds(Routine& rt, GuestVa voice, uint32_t bytes) {
    rt.fld(static_cast<double>(bytes));
    rt.fdiv(static_cast<double>(load32(load32(voice + kVoiceHolder) + kFormatBytesPerSecond)));
    rt.fstp_f32(voice + kVoiceSeconds);
}
}  // namespace guest
