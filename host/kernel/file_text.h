#pragma once
// Text of the file exports: the title names files in the console's 8-bit code page
// (Windows-1252), host paths are UTF-8, and the last translated path of a thread is kept as
// 16-bit text.
#include <cstddef>
#include <string>

// n bytes of console text as UTF-8 (stops at an embedded zero).
std::string ansi_to_utf8(const char* s, size_t n);
inline std::string ansi_to_utf8(const std::string& s) { return ansi_to_utf8(s.data(), s.size()); }

// UTF-8 as console text; characters the code page cannot show become '?', and so does each
// broken sequence (overlong forms, surrogates and values past U+10FFFF among them).
std::string utf8_to_ansi(const std::string& s);

// UTF-8 into 16-bit text of at most cap - 1 units and a terminator (cap > 0); a broken sequence
// is '?'.
void utf8_to_utf16(const std::string& s, char16_t* out, size_t cap);
// 16-bit text (zero-terminated, at most max units) with each unit narrowed to its low byte.
std::string utf16_low_bytes(const char16_t* s, size_t max);
