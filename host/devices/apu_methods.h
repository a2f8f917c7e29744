#pragma once
// The APU front end: methods written into the method window (offsets 0x20000-0x2FFFF of the
// register window), the voice record in guest memory and the notifiers.
#include <cstdint>
#include <cstring>

#include "host/devices/apu_state.h"

// ApuVoice: 128 bytes per voice at APU_VOICE_BASE + v x 128.
inline constexpr uint32_t kApuVoiceBytes = 128;

// One method: `method` is the offset inside the method window.
void apu_method(MCPXAPUState* s, uint32_t method, uint32_t data);
uint32_t apu_method_window_read(uint32_t offset);

void apu_voice_off(MCPXAPUState* s, uint32_t voice);
void apu_notify(MCPXAPUState* s, uint32_t voice, uint32_t k, uint8_t status);
void apu_voice_set_lock(MCPXAPUState* s, uint32_t voice, uint32_t value);
void apu_voice_spin_lock(MCPXAPUState* s, uint32_t voice);
void apu_voice_spin_unlock(MCPXAPUState* s, uint32_t voice);

// Words and fields of a voice record; reads outside guest memory give 0, writes are dropped.
inline uint32_t apu_voice_word(MCPXAPUState* s, uint32_t voice, uint32_t offset);
inline void apu_voice_set_word(MCPXAPUState* s, uint32_t voice, uint32_t offset, uint32_t value);
inline uint32_t apu_voice_field(MCPXAPUState* s, uint32_t voice, uint32_t offset, uint32_t mask);
inline void apu_voice_set_field(MCPXAPUState* s, uint32_t voice, uint32_t offset, uint32_t mask, uint32_t value);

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

inline uint8_t* apu_bus_ptr(uint32_t bus, uint32_t length) {
    const ApuBusRuns& r = apu_bus_runs;
    const uint32_t at = bus & (kApuBusRunBytes - 1);
    if (r.on && at + length <= kApuBusRunBytes && r.host[r.last] && r.run[r.last] == bus / kApuBusRunBytes)
        return r.host[r.last] + at;
    return apu_bus_ptr_lookup(bus, length);
}

inline uint32_t apu_bus_read32(uint32_t bus) {
    uint32_t v = 0;
    if (const uint8_t* p = apu_bus_ptr(bus, 4)) std::memcpy(&v, p, 4);
    return v;
}

inline uint32_t apu_voice_word(MCPXAPUState* s, uint32_t voice, uint32_t offset) {
    return apu_bus_read32(s->reg(apu_reg::kVoiceBase) + voice * kApuVoiceBytes + offset);
}

inline void apu_bus_write32(uint32_t bus, uint32_t value) {
    if (uint8_t* p = apu_bus_ptr(bus, 4)) std::memcpy(p, &value, 4);
}

inline void apu_voice_set_word(MCPXAPUState* s, uint32_t voice, uint32_t offset, uint32_t value) {
    apu_bus_write32(s->reg(apu_reg::kVoiceBase) + voice * kApuVoiceBytes + offset, value);
}

inline int apu_mask_shift(uint32_t mask) { return mask ? __builtin_ctz(mask) : 0; }

inline uint32_t apu_voice_field(MCPXAPUState* s, uint32_t voice, uint32_t offset, uint32_t mask) {
    return (apu_voice_word(s, voice, offset) & mask) >> apu_mask_shift(mask);
}

inline void apu_voice_set_field(MCPXAPUState* s, uint32_t voice, uint32_t offset, uint32_t mask, uint32_t value) {
    const uint32_t w = apu_voice_word(s, voice, offset);
    apu_voice_set_word(s, voice, offset, (w & ~mask) | ((value << apu_mask_shift(mask)) & mask));
}
