// The movie's sound track: one looping buffer of the console sound library, about three seconds
// long, primed from the player's sound queue when playback starts and refilled behind the play
// cursor once per displayed frame (silence once the track's bytes are all handed over). The bytes
// played, counted from the play cursor's moves, are the movie clock.
//
// A block align of 0 (the format comes from the movie file) would divide by zero in sizing the
// buffer: such a stream is not created, and the movie runs on the frame clock. A failed lock at
// the start fills nothing (the title would fill an address the lock never gave).
#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/audio/audio_names.h"
#include "title/console/crt/crt_names.h"
#include "title/console/system/system_names.h"
#include "title/movie/movie_names.h"
#include "title/movie/movie_records.h"
#include "title/sound/sound_voice.h"

using namespace movie;

namespace {
constexpr uint32_t kDescriptionBytes = 24, kBufferFlags = 0x1A0, kMixBins = 6, kPlayLooping = 1;
constexpr int32_t kVolumeFull = 0, kVolumeSilent = -10000;
constexpr uint32_t kStatusPlaying = 1;
}  // namespace

// SoundStreamRelease(): the buffer stopped and released, then the device.
GUEST_FUNCTION(SoundStreamRelease, 0x082770) {
    constexpr GuestVa self = gva::SoundStreamRelease;
    const GuestVa s = cpu.ecx;
    if (load32(s + kStreamBuffer) != 0) {
        call_cdecl(*this, gva::SndBufferStop, self, {load32(s + kStreamBuffer)});
        call_cdecl(*this, gva::SndBufferRelease, self, {load32(s + kStreamBuffer)});
        store32(s + kStreamBuffer, 0);
    }
    if (load32(s + kStreamDevice) != 0) {
        call_stdcall(*this, gva::SoundDeviceReleaseThunk, self, {load32(s + kStreamDevice)});
        store32(s + kStreamDevice, 0);
    }
    ret();
}

// SilenceValue(bits per sample): the byte of silence, 128 for 8-bit samples, else 0 (the title
// leaves widths other than 4, 8 and 16 undefined).
GUEST_FUNCTION(SilenceValue, 0x0827C5) {
    cpu.eax = (stack_arg32(0) & 0xFFFF) == 8 ? 128 : 0;
    ret(4);
}

// SoundStreamCreate(format, ignored, total bytes, available callback, fill callback, user): the
// format's fields copied, the counters and float factors set, the device and a buffer of three
// seconds (whole blocks) made and routed to the six speaker bins at full volume. This; active
// 0 with nothing held when the device or buffer cannot be made.
GUEST_FUNCTION(SoundStreamCreate, 0x082809) {
    constexpr GuestVa self = gva::SoundStreamCreate;
    frame_enter(kDescriptionBytes + 8 + 8 * kMixBins + 8);
    const GuestVa s = cpu.ecx, fmt = arg32(0);
    const GuestVa description = cpu.ebp - kDescriptionBytes, bins = description - 8,
                  pairs = bins - 8 * kMixBins, value = pairs - 8;
    // An unsigned word to float as the compiler converts it: widened to 64 bits and loaded.
    auto load_unsigned = [&](uint32_t v) { store32(value, v), store32(value + 4, 0), fild64(value); };
    auto to_float = [&](uint32_t v, uint32_t field) { load_unsigned(v), fstp_f32(s + field); };
    store8(s + kStreamActive, 0);
    store32(s + kStreamDevice, 0);
    store32(s + kStreamBuffer, 0);
    store16(s + kStreamFormatTag, load16(fmt + kWaveTag));
    store16(s + kStreamChannels, load16(fmt + kWaveChannels));
    store32(s + kStreamSampleRate, load32(fmt + kWaveRate));
    store32(s + kStreamBytesPerSecond, load32(fmt + kWaveBytesPerSecond));
    store16(s + kStreamBlockAlign, load16(fmt + kWaveBlockAlign));
    store16(s + kStreamBits, load16(fmt + kWaveBits));
    const bool blocks = load16(s + kStreamFormatTag) == kWaveTagBlocks;
    store16(s + kStreamCbSize, blocks ? 2 : 0);
    store16(s + kStreamSamplesPerBlock, blocks ? kBlockSamples : 1);
    store32(s + kStreamWritten, 0);
    store32(s + kStreamPlayed, 0);
    to_float(load32(s + kStreamSampleRate), kStreamSampleRateF);
    to_float(load16(s + kStreamBlockAlign), kStreamBlockAlignF);
    to_float(load16(s + kStreamSamplesPerBlock), kStreamSamplesPerBlockF);
    store32(s + kStreamAvailable, arg32(3));
    store32(s + kStreamFill, arg32(4));
    store32(s + kStreamUser, arg32(5));
    store32(s + kStreamTotalBytes, arg32(2));
    store32(s + kStreamRemaining, arg32(2));
    // durationSeconds = totalBytes / nAvgBytesPerSec, both unsigned
    load_unsigned(load32(s + kStreamTotalBytes));
    load_unsigned(load32(s + kStreamBytesPerSecond));
    fdivp(1);
    fstp_f32(s + kStreamDuration);
    store8(s + kStreamFlag64, 0);

    bool made = static_cast<int32_t>(call_stdcall(*this, gva::SndLibCreateDevice, self, {0, s + kStreamDevice, 0})) >= 0;
    const uint32_t align = load16(s + kStreamBlockAlign);
    made = made && align != 0;
    if (made) {
        uint32_t bytes = align + 3 * load32(s + kStreamBytesPerSecond);
        bytes -= bytes % align;
        store32(s + kStreamBufferBytes, bytes);
        call_cdecl(*this, gva::CrtMemset, self, {description, 0, kDescriptionBytes});
        store32(description + 0, kDescriptionBytes);
        store32(description + 4, kBufferFlags);
        store32(description + 8, load32(s + kStreamBufferBytes));
        store32(description + 12, s + kStreamFormatTag);
        made = static_cast<int32_t>(call_cdecl(*this, gva::SndDeviceCreateBuffer, self,
                                               {load32(s + kStreamDevice), description, s + kStreamBuffer, 0})) >= 0;
    }
    if (made) {
        for (uint32_t bin = 0; bin < kMixBins; ++bin) {
            store32(pairs + 8 * bin, bin);
            store32(pairs + 8 * bin + 4, static_cast<uint32_t>(kVolumeFull));
        }
        store32(bins, kMixBins);
        store32(bins + 4, pairs);
        call_cdecl(*this, gva::SndBufferSetMixBins, self, {load32(s + kStreamBuffer), bins});
        call_stdcall(*this, gva::SoundBufferSettingThunk, self, {load32(s + kStreamBuffer), 0});
        store8(s + kStreamActive, 1);
    } else {
        call_thiscall(*this, gva::SoundStreamRelease, s, self);
    }
    cpu.eax = s;
    frame_leave();
    ret(24);
}

// SoundStreamClose(): released and inactive.
GUEST_FUNCTION(SoundStreamClose, 0x082ACC) {
    const GuestVa s = cpu.ecx;
    if (load8(s + kStreamActive) != 0) {
        call_thiscall(*this, gva::SoundStreamRelease, s, gva::SoundStreamClose);
        store8(s + kStreamActive, 0);
    }
    ret();
}

// SoundStreamRefill(): the library's work; then, while the buffer plays, the bytes played since
// the last service counted and the space behind the play cursor filled from the queue (or with
// silence once the track is all handed over), in two parts when it wraps past the buffer's end.
GUEST_FUNCTION(SoundStreamRefill, 0x082AEF) {
    constexpr GuestVa self = gva::SoundStreamRefill;
    frame_enter(12);
    const GuestVa s = cpu.ecx, cursor = cpu.ebp - 4, region = cpu.ebp - 8, region_bytes = cpu.ebp - 12;
    auto field = [&](uint32_t f) { return load32(s + f); };
    auto available = [&] { return call_cdecl_indirect(*this, field(kStreamAvailable), self, {field(kStreamUser)}); };
    auto lock = [&](uint32_t offset, uint32_t n) {
        return static_cast<int32_t>(call_cdecl(*this, gva::SndBufferLock, self,
                                               {field(kStreamBuffer), offset, n, region, region_bytes, 0, 0, 0})) >= 0;
    };
    auto unlock = [&] {
        call_cdecl(*this, gva::SndBufferUnlock, self, {field(kStreamBuffer), load32(region), load32(region_bytes), 0, 0});
    };
    auto fill = [&](uint32_t n) {
        if (load_s32(s + kStreamRemaining) > 0) {
            call_cdecl_indirect(*this, field(kStreamFill), self, {0, n, load32(region), field(kStreamUser)});
        } else {
            const uint32_t silence = call_thiscall(*this, gva::SilenceValue, s, self, {load16(s + kStreamBits)}) & 0xFFFF;
            call_cdecl(*this, gva::CrtMemset, self, {load32(region), silence, n});
        }
    };
    auto done = [&] {
        frame_leave();
        ret();
    };
    call_stdcall(*this, gva::SndLibDoWork, self);
    if (field(kStreamBuffer) == 0 || (call_thiscall(*this, gva::SoundStreamIsPlaying, s, self) & 0xFF) == 0) return done();
    call_cdecl(*this, gva::SndBufferGetPosition, self, {field(kStreamBuffer), cursor, 0});
    const uint32_t play = load32(cursor);
    int32_t moved = static_cast<int32_t>(play - field(kStreamLastPlay));
    if (moved < 0) moved += static_cast<int32_t>(field(kStreamBufferBytes));
    store32(s + kStreamPlayed, field(kStreamPlayed) + static_cast<uint32_t>(moved));
    store32(s + kStreamLastPlay, play);
    uint32_t n;
    if (load_s32(s + kStreamRemaining) > 0) {
        n = available();
    } else {
        store32(s + kStreamRemaining, 0);
        n = field(kStreamBufferBytes);
    }
    if (n == 0) return done();
    const uint32_t write = field(kStreamWriteCursor);
    const int32_t free = static_cast<int32_t>(write < play ? play - write : field(kStreamBufferBytes) - (write - play));
    if (free < 1) return done();
    if (n > static_cast<uint32_t>(free)) n = static_cast<uint32_t>(free);
    store32(s + kStreamWritten, field(kStreamWritten) + n);
    if (!lock(write, n)) return done();
    if (load32(region_bytes) < n) {
        // The space runs past the buffer's end: its first part, then the rest from offset 0.
        fill(load32(region_bytes));
        unlock();
        store32(s + kStreamWriteCursor, 0);
        store32(s + kStreamRemaining, field(kStreamRemaining) - load32(region_bytes));
        n = available();
        const uint32_t room = play != 0 ? play : field(kStreamBufferBytes);
        if (n > room) n = room;
        if (n == 0) return done();
        if (!lock(0, n)) return done();
    }
    fill(n);
    unlock();
    store32(s + kStreamWriteCursor, (field(kStreamWriteCursor) + n) % field(kStreamBufferBytes));
    store32(s + kStreamRemaining, field(kStreamRemaining) - n);
    done();
}

// SoundStreamStart(): the buffer primed from the queue (at most its size) and played looping
// from 0 at full volume, the counters started. 1 when play started.
GUEST_FUNCTION(SoundStreamStart, 0x082DBC) {
    constexpr GuestVa self = gva::SoundStreamStart;
    frame_enter(8);
    const GuestVa s = cpu.ecx, region = cpu.ebp - 4, region_bytes = cpu.ebp - 8;
    auto field = [&](uint32_t f) { return load32(s + f); };
    uint32_t answer = 0;
    if (load8(s + kStreamActive) != 0 && field(kStreamBuffer) != 0) {
        uint32_t n = call_cdecl_indirect(*this, field(kStreamAvailable), self, {field(kStreamUser)});
        if (n > field(kStreamBufferBytes)) n = field(kStreamBufferBytes);
        call_cdecl(*this, gva::SndBufferSetPosition, self, {field(kStreamBuffer), 0});
        if (static_cast<int32_t>(call_cdecl(*this, gva::SndBufferLock, self,
                                            {field(kStreamBuffer), 0, n, region, region_bytes, 0, 0, 0})) >= 0) {
            call_cdecl_indirect(*this, field(kStreamFill), self, {0, n, load32(region), field(kStreamUser)});
            call_cdecl(*this, gva::SndBufferUnlock, self, {field(kStreamBuffer), load32(region), load32(region_bytes), 0, 0});
        } else {
            n = 0;
        }
        store32(s + kStreamWriteCursor, n == field(kStreamBufferBytes) ? 0 : n);
        store32(s + kStreamStartTick, call_stdcall(*this, gva::SysGetTickCount, self));
        store32(s + kStreamRemaining, field(kStreamRemaining) - n);
        store32(s + kStreamWritten, n);
        store32(s + kStreamPlayed, 0);
        store32(s + kStreamLastPlay, 0);
        call_cdecl(*this, gva::SndBufferSetVolume, self, {field(kStreamBuffer), static_cast<uint32_t>(kVolumeFull)});
        answer = static_cast<int32_t>(call_cdecl(*this, gva::SndBufferPlay, self, {field(kStreamBuffer), 0, 0, kPlayLooping})) >= 0;
    }
    cpu.eax = answer;
    frame_leave();
    ret();
}

// SoundStreamStop() and SoundStreamMute(): the buffer stopped, or set silent.
GUEST_FUNCTION(SoundStreamStop, 0x082EF0) {
    const GuestVa s = cpu.ecx;
    if (load8(s + kStreamActive) != 0 && load32(s + kStreamBuffer) != 0)
        call_cdecl(*this, gva::SndBufferStop, gva::SoundStreamStop, {load32(s + kStreamBuffer)});
    ret();
}
GUEST_FUNCTION(SoundStreamMute, 0x082F1A) {
    const GuestVa s = cpu.ecx;
    if (load8(s + kStreamActive) != 0 && load32(s + kStreamBuffer) != 0)
        call_cdecl(*this, gva::SndBufferSetVolume, gva::SoundStreamMute,
                   {load32(s + kStreamBuffer), static_cast<uint32_t>(kVolumeSilent)});
    ret();
}

// SoundStreamIsPlaying(): 1 while the buffer's status says it plays.
GUEST_FUNCTION(SoundStreamIsPlaying, 0x082F49) {
    frame_enter(4);
    const GuestVa s = cpu.ecx, status = cpu.ebp - 4;
    uint32_t answer = 0;
    if (load8(s + kStreamActive) != 0 && load32(s + kStreamBuffer) != 0) {
        call_cdecl(*this, gva::SndBufferGetStatus, gva::SoundStreamIsPlaying, {load32(s + kStreamBuffer), status});
        answer = load32(status) & kStatusPlaying;
    }
    cpu.eax = answer;
    frame_leave();
    ret();
}

// SoundStreamPlayedSeconds(): bytes played / block align x samples per block / sample rate.
GUEST_FUNCTION(SoundStreamPlayedSeconds, 0x082F89) {
    const GuestVa s = cpu.ecx;
    fild32(s + kStreamPlayed);
    fdiv(loadf32(s + kStreamBlockAlignF));
    fmul(loadf32(s + kStreamSamplesPerBlockF));
    fdiv(loadf32(s + kStreamSampleRateF));
    ret();
}

// The movie code's thunks into the sound library: the caller's arguments go to the library.
GUEST_FUNCTION(SoundDeviceReleaseThunk, 0x082FB0) { jump(gva::SndLibReleaseDevice); }
GUEST_FUNCTION(SoundBufferSettingThunk, 0x082FC0) { jump(gva::SndLibSetOutput); }

// SoundStreamDelete(flags): released when active, and freed when bit 0 is set. This.
GUEST_FUNCTION(SoundStreamDelete, 0x086520) {
    const GuestVa s = cpu.ecx;
    if (load8(s + kStreamActive) != 0) {
        call_thiscall(*this, gva::SoundStreamRelease, s, gva::SoundStreamDelete);
        store8(s + kStreamActive, 0);
    }
    if ((stack_arg32(0) & 1) != 0) call_cdecl(*this, gva::CrtOperatorDelete, gva::SoundStreamDelete, {s});
    cpu.eax = s;
    ret(4);
}
