#pragma once
// The stage-0 texture methods as the executor last saw them, and stage 0's validity.
#include <cstdint>

// Stage-0 texture methods (1B00-1B3C): the last value of each and whether it was written.
void texture_method_shadow(uint32_t method, uint32_t value);
int texture_shadow_word(uint32_t index, uint32_t* value);  // index 0..63; 1 when written
void texture_shadow_reset();
