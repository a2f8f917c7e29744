// The per-frame sound service: the file loader advanced, then for every registered bank the
// library's periodic work, one poll of the 56 notification events (the first signalled one is
// handled: a pass of a counted buffer voice, or a stream refill) and the bank's update.
#include "host/core/translated.h"
#include "title/common/common_names.h"
#include "title/console/audio/audio_names.h"
#include "title/console/system/system_names.h"
#include "title/files/loader_names.h"
#include "title/sound/sound_voice.h"

using namespace snd;

// SndUpdate(): once per frame.
GUEST_FUNCTION(SndUpdate, 0x026BEE) {
    frame_enter(4);
    const GuestVa i = cpu.ebp - 4;
    const GuestVa entry = gva::SndUpdate;
    guest::call_cdecl(*this, gva::RunFileRequests, entry);
    for (store32(i, 0); load32(i) < load32(kBankCount); store32(i, load32(i) + 1))
        guest::call_cdecl(*this, gva::SndBankService, entry, {load32(kBankTable + 4 * load32(i))});
    frame_leave();
    ret();
}

// SndBankService(bank): while a bank loads only the time stamps move (end steps keep theirs);
// otherwise the first signalled event is handled and the bank updated.
GUEST_FUNCTION(SndBankService, 0x026C2D) {
    frame_enter(4);
    const GuestVa now = cpu.ebp - 4;
    const GuestVa entry = gva::SndBankService;
    const GuestVa bank = arg32(0);
    if (load8(kLoadWaiting) != 0) {
        call(gva::SndGetTime, entry);
        fstp_f32(now);
        for (GuestVa inst = load32(bank + kBankActive); inst != 0; inst = load32(inst + kInstNext))
            if (load32(inst + kInstStep) == 0 || load32(load32(inst + kInstStep) + kStepKind) != kStepEnd)
                store32(inst + kInstDue, load32(now));
        frame_leave();
        return ret();
    }
    guest::call_stdcall(*this, gva::SndLibDoWork, entry);
    const uint32_t r = guest::call_stdcall(*this, gva::SysWaitForMultipleObjects, entry, {kEventCount, kEventTable, 0, 0});
    if (r != kWaitTimeout && r < kEventCount) {
        if (r < kEndSlots) {
            const GuestVa voice = load32(bank + kBankEndSlots + 4 * r);
            if (voice != 0) {
                store32(voice + kVoiceLoopsPlayed, load32(voice + kVoiceLoopsPlayed) + 1);
                if (load_s32(voice + kVoiceLoopsPlayed) < load_s32(voice + kVoiceLoops))
                    guest::call_cdecl(*this, gva::SndVoiceSetPosition, entry, {voice, load32(voice + kVoiceLoopStart)});
                else
                    guest::call_cdecl(*this, gva::SndVoiceStop, entry, {bank, voice});
            }
        } else if (static_cast<int32_t>(guest::call_cdecl(*this, gva::SndVoiceRefillStream, entry, {bank, r - kEndSlots})) <
                   0) {
            guest::call_cdecl(*this, gva::EmptyStub, entry, {kMsgRefillFailed});
        }
    }
    guest::call_cdecl(*this, gva::SndBankUpdate, entry, {bank});
    frame_leave();
    ret();
}

// SndFreeSegments(size, segment, play, write): whole segments between the write cursor and
// the play cursor; equal cursors leave the whole buffer free. A segment of 0 bytes has none.
GUEST_FUNCTION(SndFreeSegments, 0x0271ED) {
    frame_enter();
    const int32_t play = static_cast<int32_t>(arg32(2)), write = static_cast<int32_t>(arg32(3));
    const int32_t free = play > write ? play - write : static_cast<int32_t>(arg32(0)) - write + play;
    const int32_t segment = static_cast<int32_t>(arg32(1));
    guest::answer(segment != 0 ? static_cast<uint32_t>(free / segment) : 0);
}

// SndVoiceStreamProgress(bank, slot, count): the play progress advanced by what was played
// since the last step (loop passes counted, the voice stopped at its loop count) and the number
// of segments to refill; 0 refill them, 1 no voice or position, 2 stopped, 3 nothing to refill.
GUEST_FUNCTION(SndVoiceStreamProgress, 0x026FCA) {
    frame_enter(8);
    const GuestVa play = cpu.ebp - 4, write = cpu.ebp - 8;
    const GuestVa entry = gva::SndVoiceStreamProgress;
    const GuestVa voice = load32(arg32(0) + kBankStreamSlots + 4 * arg32(1));
    store32(arg32(2), 0);
    if (voice == 0 || load32(voice + kVoiceBuffer) == 0) return guest::answer(1);
    if (static_cast<int32_t>(
            guest::call_cdecl(*this, gva::SndBufferGetPosition, entry, {load32(voice + kVoiceBuffer), play, write})) < 0)
        return guest::answer(1);
    const uint32_t last = load32(voice + kVoiceLastPlay);
    const uint32_t delta =
        load32(play) >= last ? load32(play) - last : load32(voice + kVoiceBufferBytes) - last + load32(play);
    store32(voice + kVoiceLastPlay, load32(play));
    store32(voice + kVoiceProgress, load32(voice + kVoiceProgress) + delta);
    while (load32(voice + kVoiceProgress) > load32(voice + kVoiceDataBytes)) {
        if (load32(voice + kVoiceLoops) != 0) {
            store32(voice + kVoiceLoopsPlayed, load32(voice + kVoiceLoopsPlayed) + 1);
            if (load_s32(voice + kVoiceLoopsPlayed) >= load_s32(voice + kVoiceLoops)) {
                guest::call_cdecl(*this, gva::SndVoiceStopStream, entry, {load32(voice + kVoiceBank), voice});
                return guest::answer(2);
            }
        }
        store32(voice + kVoiceProgress, load32(voice + kVoiceProgress) -
                                            (load32(voice + kVoiceDataBytes) - load32(voice + kVoiceLoopStart)));
    }
    const uint32_t n = guest::call_cdecl(*this, gva::SndFreeSegments, entry,
                                        {load32(voice + kVoiceBufferBytes), load32(voice + kVoiceSegment), load32(play),
                                         load32(voice + kVoiceWrite)});
    store32(arg32(2), n);
    if (static_cast<int32_t>(n) <= 0) {
        store32(arg32(2), 0);
        return guest::answer(3);
    }
    if (load32(voice + kVoiceWrite) > load32(play) && load32(voice + kVoiceWrite) < load32(write)) {
        store32(arg32(2), 0);
        return guest::answer(3);
    }
    guest::answer(0);
}

// SndVoiceRefillStream(bank, slot): the free segments after the write cursor filled from the
// file (both regions when the lock wraps), and a one-shot stream stopped once its progress is
// within a segment of the end of its data; 0, 1 nothing to refill, or the failed lock's answer.
GUEST_FUNCTION(SndVoiceRefillStream, 0x026D6B) {
    frame_enter(20);
    const GuestVa n = cpu.ebp - 4, r1 = cpu.ebp - 8, l1 = cpu.ebp - 12, r2 = cpu.ebp - 16, l2 = cpu.ebp - 20;
    const GuestVa entry = gva::SndVoiceRefillStream;
    const GuestVa bank = arg32(0);
    const uint32_t r = guest::call_cdecl(*this, gva::SndVoiceStreamProgress, entry, {bank, arg32(1), n});
    if (r == 1) return guest::answer(1);
    if (r == 2 || r == 3) return guest::answer(0);
    const GuestVa voice = load32(bank + kBankStreamSlots + 4 * arg32(1));
    if (voice == 0) return guest::answer(1);
    const GuestVa reader = load32(load32(voice + kVoiceHolder) + kHandleWave);
    if (guest::call_thiscall(*this, gva::SndWaveGetFile, reader, entry) == 0) {
        cpu.ecx = reader;
        call(gva::WaveFileReopen, entry);
    }
    const uint32_t locked = guest::call_cdecl(*this, gva::SndBufferLock, entry,
                                             {load32(voice + kVoiceBuffer), load32(voice + kVoiceWrite),
                                              load32(n) * load32(voice + kVoiceSegment), r1, l1, r2, l2, 0});
    if (static_cast<int32_t>(locked) < 0) return guest::answer(locked);
    guest::call_cdecl(*this, gva::SndVoiceFill, entry, {voice, bank, arg32(1), load32(r1), load32(l1)});
    guest::call_cdecl(*this, gva::SndVoiceFill, entry, {voice, bank, arg32(1), load32(r2), load32(l2)});
    guest::call_cdecl(*this, gva::SndBufferUnlock, entry,
                     {load32(voice + kVoiceBuffer), load32(r1), load32(l1), load32(r2), load32(l2)});
    if (load32(voice + kVoiceEnd) == kEndData) {
        const GuestVa info = guest::call_thiscall(*this, gva::SndWaveGetInfo, reader, entry);
        const uint32_t length = guest::call_thiscall(*this, gva::RiffChunkGetSize, info, entry);
        const uint32_t segment = load32(voice + kVoiceSegment);
        const uint32_t mark = length > segment ? length - segment : length;
        if (load32(voice + kVoiceProgress) >= mark) {
            guest::call_cdecl(*this, gva::SndVoiceStopStream, entry, {load32(voice + kVoiceBank), voice});
            return guest::answer(0);
        }
    }
    const uint32_t size = load32(voice + kVoiceBufferBytes);
    const uint32_t moved = load32(voice + kVoiceWrite) + load32(l1) + load32(l2);
    store32(voice + kVoiceWrite, size != 0 ? moved % size : 0);
    guest::answer(0);
}
