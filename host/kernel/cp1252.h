#pragma once
// The console's 8-bit text is Windows-1252. One fixed table serves every conversion between
// it and guest 16-bit text, so results never depend on the host's locale.
#include <cstddef>
#include <cstdint>

// The 16-bit character of an 8-bit one. Every byte has one: the five bytes Windows-1252
// leaves unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the control characters of the same
// value, as the console's converter does.
char16_t cp1252_to_unicode(uint8_t byte);

// The byte of a 16-bit character, or -1 when Windows-1252 has none for it.
int cp1252_from_unicode(char16_t ch);

// The byte written for a character the code page cannot show.
inline constexpr uint8_t kCp1252DefaultChar = '?';

// Converts n bytes into at most max characters; returns the characters written (n when they
// fit, else max).
size_t cp1252_decode(const uint8_t* src, size_t n, char16_t* dst, size_t max);

// Converts n characters into at most max bytes; characters without a byte become '?'.
// Returns the bytes written.
size_t cp1252_encode(const char16_t* src, size_t n, uint8_t* dst, size_t max);
