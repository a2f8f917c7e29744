#pragma once
// The APU front end: methods written into the method window (offsets 0x20000-0x2FFFF of the
// register window), the voice record in guest memory and the notifiers.
#include <cstdint>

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
uint32_t apu_voice_word(MCPXAPUState* s, uint32_t voice, uint32_t offset);
void apu_voice_set_word(MCPXAPUState* s, uint32_t voice, uint32_t offset, uint32_t value);
uint32_t apu_voice_field(MCPXAPUState* s, uint32_t voice, uint32_t offset, uint32_t mask);
void apu_voice_set_field(MCPXAPUState* s, uint32_t voice, uint32_t offset, uint32_t mask, uint32_t value);

// Host pointer of [bus, bus + length) when the whole range lies in guest RAM or the
// contiguous window, else null.
uint8_t* apu_bus_ptr(uint32_t bus, uint32_t length);
// Between these calls (the frame thread's walk of one frame) translations are reused within
// 128-byte runs of bus addresses.
void apu_bus_cache_begin();
void apu_bus_cache_end();
uint32_t apu_bus_read32(uint32_t bus);
void apu_bus_write32(uint32_t bus, uint32_t value);
// The same bound for a host pointer already translated.
bool apu_host_range_ok(const uint8_t* p, uint32_t length);
