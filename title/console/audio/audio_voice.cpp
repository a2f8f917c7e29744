// What a buffer's voice does: mix bins and volumes, frequency, notifications, play and stop,
// status and positions.
#include "host/devices/apu_register_map.h"
#include "title/console/audio/audio_names.h"
#include "title/console/audio/audio_state.h"

namespace guest::audio {

namespace {

// The play cursor is the next frame the processor fetches. Its next frame of 32 samples, at
// the highest pitch (four times the output rate), reads up to 128 frames past it: the write
// cursor stands beyond them, with room to spare.
constexpr uint32_t kAheadFrames = 160;

uint32_t play_cursor(uint32_t v, const Buffer& b) {
    return bytes_of(b, b.playing && !b.pending ? voice_current(v) : b.position);
}

uint32_t write_cursor(const Buffer& b, uint32_t play) {
    if (!b.playing || b.pending) return play;
    uint32_t ahead = b.adpcm ? (kAheadFrames / kAdpcmFrames + 2) * b.frame_bytes : kAheadFrames * b.frame_bytes;
    if (ahead > b.size) ahead = b.size;
    return (play + ahead) % b.size;
}

}  // namespace

}  // namespace guest::audio

using namespace guest::audio;

// (buffer, list): the output slots and their bins' volumes; slots beyond the list are silent.
GUEST_FUNCTION(SndLibSetMixBins, 0x2066E0) {
    with_buffer(gva::SndLibSetMixBins, 8, [](uint32_t v, Buffer& b) {
        Slot slots[kSlots];
        uint32_t count = 0;
        if (!stack_arg32(1) || !read_mix_bins(stack_arg32(1), slots, &count)) return kErrInvalidArg;
        for (uint32_t i = 0; i < count; ++i) b.slots[i] = slots[i];
        b.slot_count = count;
        write_bins(v);
        write_volumes(v);
        return kOk;
    });
}

// (buffer, list): the volume of each listed bin the buffer feeds, clamped to -10000..0.
GUEST_FUNCTION(SndLibSetMixBinVolumes, 0x2066FC) {
    with_buffer(gva::SndLibSetMixBinVolumes, 8, [](uint32_t v, Buffer& b) {
        const GuestVa list = stack_arg32(1);
        if (!list) return kErrInvalidArg;
        const uint32_t count = load32(list);
        const GuestVa pairs = load32(list + 4);
        if (count > kApuBinCount || (count && !pairs)) return kErrInvalidArg;
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t bin = load32(pairs + 8 * i);
            const int32_t volume = clamp_volume(load_s32(pairs + 8 * i + 4));
            for (uint32_t k = 0; k < b.slot_count; ++k)
                if (b.slots[k].bin == bin) b.slots[k].volume = volume;
        }
        write_volumes(v);
        return kOk;
    });
}

// (buffer, 1/100 dB): added to every bin's volume.
GUEST_FUNCTION(SndLibSetVolume, 0x206638) {
    with_buffer(gva::SndLibSetVolume, 8, [](uint32_t v, Buffer& b) {
        b.volume = clamp_volume(static_cast<int32_t>(stack_arg32(1)));
        write_volumes(v);
        return kOk;
    });
}

// (buffer, Hz): clamped to 188..191983; the pitch is 4096 x log2(Hz / 48,000).
GUEST_FUNCTION(SndLibSetFrequency, 0x20827C) {
    with_buffer(gva::SndLibSetFrequency, 8, [](uint32_t v, Buffer& b) {
        b.pitch = pitch_of(stack_arg32(1));
        write_pitch(v);
        return kOk;
    });
}

// (buffer, count, entries {offset, event}): the events to signal as the play position passes
// each offset. Offsets beyond the buffer are refused and leave the old entries.
GUEST_FUNCTION(SndLibSetNotifications, 0x206844) {
    with_buffer(gva::SndLibSetNotifications, 12, [](uint32_t, Buffer& b) {
        const uint32_t count = stack_arg32(1);
        const GuestVa entries = stack_arg32(2);
        if (count > kMaxNotifications || (count && !entries)) return kErrInvalidArg;
        for (uint32_t i = 0; i < count; ++i)
            if (load32(entries + 8 * i) >= b.size) return kErrInvalidArg;
        // Kept in order of offset (entries of one offset in the caller's order): the order in
        // which the play position passes them.
        for (uint32_t i = 0; i < count; ++i) {
            const Notification n = {load32(entries + 8 * i), load32(entries + 8 * i + 4)};
            uint32_t k = i;
            for (; k > 0 && b.notify[k - 1].offset > n.offset; --k) b.notify[k] = b.notify[k - 1];
            b.notify[k] = n;
        }
        b.notify_count = count;
        return kOk;
    });
}

// (buffer, 0, 0, flags: 1 loop): the voice goes on at the buffer's position with both
// envelopes off (full level). A playing buffer only takes the loop flag.
GUEST_FUNCTION(SndLibPlay, 0x206718) {
    with_buffer(gva::SndLibPlay, 16, [](uint32_t v, Buffer& b) {
        b.looping = stack_arg32(3) & 1;
        if (!library().present) return kOk;  // nothing would ever play it
        write_format(v);
        if (b.playing) return kOk;
        b.playing = true;
        if (library().linked[v])
            b.pending = true;  // the interrupt routine starts it once the voice is unlinked
        else
            voice_start(v);
        return kOk;
    });
}

// (buffer): voice off; the position stays for the next play.
GUEST_FUNCTION(SndLibStop, 0x206760) {
    with_buffer(gva::SndLibStop, 4, [](uint32_t v, Buffer& b) {
        if (!b.playing) return kOk;
        if (!b.pending) {
            voice_halt(v);
            b.position = voice_current(v);
            if (b.position >= b.frames) b.position = 0;
            b.last = bytes_of(b, b.position);
        }
        b.playing = b.pending = false;
        return kOk;
    });
}

// (buffer, status out): 1 playing, with 4 when looping.
GUEST_FUNCTION(SndLibGetStatus, 0x2067BC) {
    with_buffer(gva::SndLibGetStatus, 8, [](uint32_t, Buffer& b) {
        if (const GuestVa out = stack_arg32(1)) store32(out, b.playing ? 1u | (b.looping ? 4u : 0u) : 0u);
        return kOk;
    });
}

// (buffer, play cursor out, write cursor out or 0): byte offsets; an ADPCM buffer counts whole
// blocks. Between the two cursors lies what the processor reads next: no place to write.
GUEST_FUNCTION(SndLibGetPosition, 0x2067D8) {
    with_buffer(gva::SndLibGetPosition, 12, [](uint32_t v, Buffer& b) {
        const uint32_t play = play_cursor(v, b);
        if (const GuestVa out = stack_arg32(1)) store32(out, play);
        if (const GuestVa out = stack_arg32(2)) store32(out, write_cursor(b, play));
        return kOk;
    });
}

// (buffer, byte offset): where the buffer plays on, or starts at its next play; offsets passed
// by the move signal nothing.
GUEST_FUNCTION(SndLibSetPosition, 0x2067F8) {
    with_buffer(gva::SndLibSetPosition, 8, [](uint32_t v, Buffer& b) {
        const uint32_t offset = stack_arg32(1);
        if (offset >= b.size) return kErrInvalidArg;
        const uint32_t frame = frames_of(b, offset);
        if (b.playing && !b.pending) {
            // Paused, and the processor done with the voice, while the offset changes.
            method(apu_method::kCurrentVoice, v);
            method(apu_method::kPause, v | apu_voice::kStatePaused);
            method(apu_method::kVoiceLock, 1);
            method(apu_method::kCurrentOffset, frame);
            method(apu_method::kVoiceLock, 0);
            method(apu_method::kPause, v);
        } else {
            b.position = frame;
        }
        b.last = bytes_of(b, frame);
        return kOk;
    });
}
