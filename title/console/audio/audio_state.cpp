#include "title/console/audio/audio_state.h"

#include <cmath>

#include "host/core/guest_atomic.h"
#include "host/devices/apu_register_map.h"
#include "host/kernel/kernel_call.h"

namespace guest::audio {

namespace {
constexpr uint32_t kSlotShift[6] = {0, 5, 10, 16, 21, 26};
}  // namespace

Library& library() {
    static Library lib;
    return lib;
}

bool device_valid(GuestVa device) { return library().set_up && device == device_object(); }

uint32_t buffer_voice(GuestVa object) {
    const Library& lib = library();
    if (!lib.set_up || object < lib.area + kAreaBuffers) return 0;
    const uint32_t offset = object - (lib.area + kAreaBuffers);
    if (offset % kBufferObject || offset / kBufferObject >= kBufferCount) return 0;
    const uint32_t v = kFirstVoice + offset / kBufferObject;
    return lib.buffers[v - kFirstVoice].used ? v : 0;
}

void reg_write(uint32_t offset, uint32_t value) { store32(kApuWindowVa + offset, value); }
uint32_t reg_read(uint32_t offset) { return load32(kApuWindowVa + offset); }
void method(uint32_t m, uint32_t data) { store32(kApuWindowVa + kApuMethodBase + m, data); }

uint32_t bytes_of(const Buffer& b, uint32_t frames) {
    return b.adpcm ? frames / kAdpcmFrames * b.frame_bytes : frames * b.frame_bytes;
}

uint32_t frames_of(const Buffer& b, uint32_t bytes) {
    return b.adpcm ? bytes / b.frame_bytes * kAdpcmFrames : bytes / b.frame_bytes;
}

// The processor stores both words with release: once the offset has passed a frame, the samples
// it read there are behind it, and rewriting them cannot meet its reads.
uint32_t voice_current(uint32_t v) { return guest_load_acquire32(voice_va(v, apu_voice::kCurrent)) & 0xFFFFFF; }
bool voice_active(uint32_t v) { return guest_load_acquire32(voice_va(v, apu_voice::kState)) & apu_voice::kStateActive; }

uint32_t attenuation(int32_t hundredths) {
    if (hundredths <= kSilent) return 0xFFF;
    const uint32_t a = static_cast<uint32_t>(-hundredths * 64 + 50) / 100;
    return a > 0xFFF ? 0xFFF : a;
}

int16_t pitch_of(uint32_t hz) {
    if (hz < kMinFrequency) hz = kMinFrequency;
    if (hz > kMaxFrequency) hz = kMaxFrequency;
    return static_cast<int16_t>(std::lround(4096.0 * std::log2(hz / 48000.0)));
}

int32_t clamp_volume(int32_t hundredths) { return hundredths < kSilent ? kSilent : hundredths > 0 ? 0 : hundredths; }

void write_format(uint32_t v) {
    const Buffer& b = buffer_of(v);
    uint32_t word = b.format | (b.looping ? apu_voice::kFmtLoop : 0);
    if (b.slot_count > 6) word |= b.slots[6].bin;
    if (b.slot_count > 7) word |= b.slots[7].bin << 5;
    method(apu_method::kCurrentVoice, v);
    method(apu_method::kFormat, word);
}

void write_bins(uint32_t v) {
    const Buffer& b = buffer_of(v);
    uint32_t word = 0;
    for (uint32_t i = 0; i < 6 && i < b.slot_count; ++i) word |= b.slots[i].bin << kSlotShift[i];
    method(apu_method::kCurrentVoice, v);
    method(apu_method::kBins, word);
    write_format(v);
}

void write_volumes(uint32_t v) {
    const Buffer& b = buffer_of(v);
    uint32_t att[kSlots];
    for (uint32_t i = 0; i < kSlots; ++i) att[i] = i < b.slot_count ? attenuation(b.volume + b.slots[i].volume) : 0xFFF;
    // Slots 0-5 in the upper 12 bits of each half word; slots 6 and 7 a nibble from each word.
    method(apu_method::kCurrentVoice, v);
    for (uint32_t w = 0; w < 3; ++w)
        method(apu_method::kVolumes + 4 * w, att[2 * w] << 4 | att[2 * w + 1] << 20 | (att[6] >> (4 * w) & 0xF) |
                                                 (att[7] >> (4 * w) & 0xF) << 16);
}

void write_pitch(uint32_t v) {
    method(apu_method::kCurrentVoice, v);
    method(apu_method::kPitch, static_cast<uint32_t>(static_cast<uint16_t>(buffer_of(v).pitch)) << 16);
}

void voice_start(uint32_t v) {
    Buffer& b = buffer_of(v);
    // Paused from before the voice goes on until its position is in place, so the processor
    // never plays a frame from offset 0 of a buffer started elsewhere.
    method(apu_method::kCurrentVoice, v);
    method(apu_method::kPause, v | apu_voice::kStatePaused);
    method(apu_method::kLinkVoice, 1u << 16);  // the head of list 1
    method(apu_method::kVoiceOn, v);          // both envelopes off: full level
    method(apu_method::kCurrentOffset, b.position);
    method(apu_method::kPause, v);
    library().linked[v] = true;
    b.last = bytes_of(b, b.position);
}

void voice_handover(uint32_t v) {
    method(apu_method::kCurrentVoice, v);
    method(apu_method::kVoiceLock, 1);
    method(apu_method::kVoiceLock, 0);
}

void voice_halt(uint32_t v) {
    method(apu_method::kVoiceOff, v);
    // Taking the voice's lock waits until the processor has finished with the voice, so
    // nothing reads the buffer or moves its offset after this.
    voice_handover(v);
}

namespace {

// Events of the entries with lo < offset <= hi, in order of offset.
void passed(const Buffer& b, int64_t lo, int64_t hi, Signals& out) {
    for (uint32_t i = 0; i < b.notify_count; ++i) {
        const int64_t o = b.notify[i].offset;
        if (o > lo && o <= hi && out.count < Signals::kCapacity) out.event[out.count++] = b.notify[i].event;
    }
}

}  // namespace

void look(uint32_t v, Signals& out) {
    Buffer& b = buffer_of(v);
    if (!b.playing || b.pending) return;
    if (!voice_active(v)) {
        // The buffer played to its end: every byte up to the end has been passed, once.
        passed(b, b.last, b.size - 1, out);
        b.playing = false;
        b.position = 0;
        b.last = 0;
        return;
    }
    const uint32_t now = bytes_of(b, voice_current(v));
    if (now >= b.last) {
        passed(b, b.last, now, out);
    } else {  // the looping buffer went round
        passed(b, b.last, b.size - 1, out);
        passed(b, -1, now, out);
    }
    b.last = now;
}

void look_all(Signals& out) {
    for (uint32_t v = kFirstVoice; v < kVoiceCount; ++v)
        if (buffer_of(v).used) look(v, out);
}

void signal_events(Signals& s, GuestVa from) {
    for (uint32_t i = 0; i < s.count; ++i) {
        push32(0);  // no previous state wanted
        push32(s.event[i]);
        kernel_call_export(KernelExport::NtSetEvent, from);
    }
    s.count = 0;
}

namespace {
Signals& taken(Signals& s) {
    if (!s.event) s.event = std::make_unique<uint32_t[]>(Signals::kCapacity);
    return s;
}
}  // namespace

Signals& routine_signals() {
    static thread_local Signals s;
    return taken(s);
}

Signals& interrupt_signals() {
    static thread_local Signals s;
    return taken(s);
}

void relink() {
    Library& lib = library();
    uint32_t head = apu_voice_none, tail = apu_voice_none;
    uint32_t v = reg_read(apu_reg::list_head(1)) & 0xFFFF;
    for (uint32_t n = 0; v < kVoiceCount && n < kVoiceCount; ++n) {
        const uint32_t next = load32(voice_va(v, apu_voice::kLink)) & 0xFFFF;
        if (voice_active(v)) {
            if (tail == apu_voice_none)
                head = v;
            else
                store32(voice_va(tail, apu_voice::kLink), (load32(voice_va(tail, apu_voice::kLink)) & 0xFFFF0000) | v);
            tail = v;
        } else {
            lib.linked[v] = false;
        }
        v = next;
    }
    if (tail != apu_voice_none)
        store32(voice_va(tail, apu_voice::kLink), (load32(voice_va(tail, apu_voice::kLink)) & 0xFFFF0000) | apu_voice_none);
    reg_write(apu_reg::list_head(1), head);
    for (uint32_t w = kFirstVoice; w < kVoiceCount; ++w) {
        Buffer& b = buffer_of(w);
        if (b.used && b.pending && !lib.linked[w]) {
            b.pending = false;
            voice_start(w);
        }
    }
}

}  // namespace guest::audio
