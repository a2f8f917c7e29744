#pragma once
// The key state table: one byte per Windows virtual-key code, 1 while the key is down. The
// game window writes it (key events, focus loss, its overlays); the pad emulation reads it on
// the controller thread through a snapshot.
#include <cstdint>

void key_state_set(uint32_t vk, int down);  // codes of 256 and above are ignored
void key_state_clear();
int key_state_get(uint32_t vk);              // 1 when vk <= 255 and its byte is set
// Copies all 256 bytes.
void key_state_snapshot(uint8_t out[256]);
