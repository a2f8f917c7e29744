#pragma once
#include <cstdint>

// The four bytes the console keeps of a time-zone name: its first four characters, each one
// outside printable ASCII replaced by '?', zero bytes from the end of the name on.
void xbox_zone_short_name(const char16_t* name, uint8_t out[4]);
