#pragma once
// Output lines for the installer that reads the tools' standard output: each line is formatted
// whole and handed to the descriptor in one write, so it arrives at once and lines written by
// two threads never mix. Lines end in LF.
#include <cstddef>
#include <string>

namespace tools {

void write_line(int fd, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Characters of UTF-8 text (code points; bytes that start no character are not counted).
size_t utf8_length(const std::string& text);

// Text from outside (a server's words, a name read from a disc image) made fit for one line:
// control characters become '?', and at most max_bytes bytes are kept.
std::string printable(const std::string& text, size_t max_bytes = 256);

}  // namespace tools
