#pragma once
// The APU front end: methods written into the method window (offsets 0x20000-0x2FFFF of the
// register window), the voice record in guest memory and the notifiers.
#include <atomic>
#include <cstdint>
#include <cstring>

#include "host/devices/apu_state.h"

// ApuVoice: 128 bytes per voice at APU_VOICE_BASE + v x 128.
inline constexpr uint32_t kApuVoiceBytes = 128;

// One method: `method` is the offset inside the method window.
void apu_method(MCPXAPUState* s, uint32_t method, uint32_t data);
uint32_t apu_method_window_read(uint32_t offset);

// Switches a voice off; the caller holds the voice's spin lock (the processor inside the voice,
// or the voice-off method).
void apu_voice_off(MCPXAPUState* s, uint32_t voice);
void apu_notify(MCPXAPUState* s, uint32_t voice, uint32_t k, uint8_t status);
void apu_voice_set_lock(MCPXAPUState* s, uint32_t voice, uint32_t value);
// A voice's spin lock (voices 0-255): held by the processor over its reads of the voice's link
// and state and its work on the voice, and by every method over its edits of the voice. It is
// a compare-and-swap that yields while it fails, so the methods may take it inside the fault
// handler; it is held only over host code that runs no guest code, delivers no interrupt and
// takes no other lock (but a second voice's, in voice order), so it never waits on itself.
void apu_voice_spin_lock(MCPXAPUState* s, uint32_t voice);
void apu_voice_spin_unlock(MCPXAPUState* s, uint32_t voice);

// Words and fields of a voice record; reads outside guest memory give 0, writes are dropped.
inline uint32_t apu_voice_word(MCPXAPUState* s, uint32_t voice, uint32_t offset);
inline void apu_voice_set_word(MCPXAPUState* s, uint32_t voice, uint32_t offset, uint32_t value);
inline uint32_t apu_voice_field(MCPXAPUState* s, uint32_t voice, uint32_t offset, uint32_t mask);
inline void apu_voice_set_field(MCPXAPUState* s, uint32_t voice, uint32_t offset, uint32_t mask, uint32_t value);

// The word accessors below are always inlined: the processor makes a few dozen of them per voice
// and frame, and a call for each costs more than the access.

// Host pointer of [bus, bus + length) when the whole range lies in guest RAM or the
// contiguous window, else null.
inline uint8_t* apu_bus_ptr(uint32_t bus, uint32_t length);
// Between these calls (the frame thread's walk of one frame) translations are reused within
// 128-byte runs of bus addresses (a voice record, a notifier pair, a run of SGE entries).
void apu_bus_cache_begin();
void apu_bus_cache_end();
inline uint32_t apu_bus_read32(uint32_t bus);
inline void apu_bus_write32(uint32_t bus, uint32_t value);
// The same bound for a host pointer already translated.
bool apu_host_range_ok(const uint8_t* p, uint32_t length);

// The runs the walk keeps, and the last one used (a voice's words come one after the other).
inline constexpr uint32_t kApuBusRunBytes = 128;
inline constexpr int kApuBusRunSlots = 4;
struct ApuBusRuns {
    bool on;
    int next, last;
    uint32_t run[kApuBusRunSlots];
    uint8_t* host[kApuBusRunSlots];
};
extern thread_local ApuBusRuns apu_bus_runs;
uint8_t* apu_bus_ptr_lookup(uint32_t bus, uint32_t length);

__attribute__((always_inline)) inline uint8_t* apu_bus_ptr(uint32_t bus, uint32_t length) {
    const ApuBusRuns& r = apu_bus_runs;
    const uint32_t at = bus & (kApuBusRunBytes - 1);
    if (r.on && at + length <= kApuBusRunBytes && r.host[r.last] && r.run[r.last] == bus / kApuBusRunBytes)
        return r.host[r.last] + at;
    return apu_bus_ptr_lookup(bus, length);
}

__attribute__((always_inline)) inline uint32_t apu_bus_read32(uint32_t bus) {
    uint32_t v = 0;
    if (const uint8_t* p = apu_bus_ptr(bus, 4)) std::memcpy(&v, p, 4);
    return v;
}

__attribute__((always_inline)) inline uint32_t apu_voice_word(MCPXAPUState* s, uint32_t voice, uint32_t offset) {
    return apu_bus_read32(s->reg(apu_reg::kVoiceBase) + voice * kApuVoiceBytes + offset);
}

__attribute__((always_inline)) inline void apu_bus_write32(uint32_t bus, uint32_t value) {
    if (uint8_t* p = apu_bus_ptr(bus, 4)) std::memcpy(p, &value, 4);
}

// The words of a voice the title's side reads while the processor works on the voice: its state
// (active) and its current offset. They are stored as atomic words, with release: the title's
// side loads the offset with acquire, so the samples the fetch read before it moved the offset
// are behind it before the title rewrites them. Every other access to a voice's words is made
// under the voice's spin lock.
inline bool apu_voice_word_shared(uint32_t offset) { return offset == apu_voice::kState || offset == apu_voice::kCurrent; }

__attribute__((always_inline)) inline void apu_bus_store_release32(uint32_t bus, uint32_t value) {
    uint8_t* p = apu_bus_ptr(bus, 4);
    if (!p) return;
    if (reinterpret_cast<uintptr_t>(p) & 3)
        std::memcpy(p, &value, 4);  // never a voice array the title's library hands the device
    else
        std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(p)).store(value, std::memory_order_release);
}

__attribute__((always_inline)) inline void apu_voice_set_word(MCPXAPUState* s, uint32_t voice, uint32_t offset, uint32_t value) {
    const uint32_t bus = s->reg(apu_reg::kVoiceBase) + voice * kApuVoiceBytes + offset;
    if (apu_voice_word_shared(offset))
        apu_bus_store_release32(bus, value);
    else
        apu_bus_write32(bus, value);
}

inline int apu_mask_shift(uint32_t mask) { return mask ? __builtin_ctz(mask) : 0; }

__attribute__((always_inline)) inline uint32_t apu_voice_field(MCPXAPUState* s, uint32_t voice, uint32_t offset, uint32_t mask) {
    return (apu_voice_word(s, voice, offset) & mask) >> apu_mask_shift(mask);
}

__attribute__((always_inline)) inline void apu_voice_set_field(MCPXAPUState* s, uint32_t voice, uint32_t offset, uint32_t mask,
                                                              uint32_t value) {
    const uint32_t w = apu_voice_word(s, voice, offset);
    apu_voice_set_word(s, voice, offset, (w & ~mask) | ((value << apu_mask_shift(mask)) & mask));
}
