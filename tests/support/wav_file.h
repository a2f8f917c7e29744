#pragma once
// The samples of a WAV file the host's dump wrote (16-bit stereo after its 44-byte header).
#include <cstdint>
#include <string>
#include <vector>

// The frames (left, right, ...) of the file; empty when it is missing or shorter than a header.
std::vector<int16_t> wav_file_frames(const std::string& path);
